// The form document reader: encodings by byte-order mark, namespaces and prefixes, parse
// errors with line and column, and external entities fetched over HTTP and from files.
#include "runtime/convert/plexo_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/settings.h"
#include "platform/text/code_page.h"
#include "runtime/convert/tests/convert_fixture.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

namespace {

// Records what reaches the converter, one line per event.
class RecordingConverter : public IPlexoDocumentConverter {
 public:
  int Bind(CPathTree*, CPlexoDocument*) override { return 0; }
  void OnStartElement(std::u16string_view name, std::u16string_view prefix,
                      std::span<const PlexoAttribute> attributes,
                      std::u16string_view namespace_text) override {
    std::u16string line = u"<" + Qualified(name, prefix);
    for (const auto& a : attributes) {
      line += u" [";
      line += a.name;
      line += u"]=";
      line += a.value;
    }
    line += namespace_text;
    events.push_back(line + u">");
  }
  int OnEndElement(std::u16string_view name, std::u16string_view prefix) override {
    events.push_back(u"</" + Qualified(name, prefix) + u">");
    return 0;
  }
  void OnCharacterData(std::u16string_view text) override {
    if (!events.empty() && events.back().starts_with(u"text:")) {
      events.back() += text;
    } else {
      events.push_back(u"text:" + std::u16string(text));
    }
  }
  std::u16string Text() const {
    std::u16string all;
    for (const auto& e : events) {
      if (e.starts_with(u"text:")) all += e.substr(5);
    }
    return all;
  }

  std::vector<std::u16string> events;

 private:
  static std::u16string Qualified(std::u16string_view name, std::u16string_view prefix) {
    return prefix.empty() ? std::u16string(name)
                          : std::u16string(prefix) + u":" + std::u16string(name);
  }
};

// Entities are fetched by the runtime's client.
class PlexoDocument : public ::testing::Test {
 protected:
  void SetUp() override { SetPlexoEntityFetcher(nullptr); }
};

struct Parsed {
  int result = 0;
  int kind = -1;
  std::u16string text;
  std::u16string error;
  std::vector<std::u16string> events;
};

// Parses the chunks (a final empty call follows) with base URL `base`. The document's events
// are recorded; an external entity's document has a form converter of its own, over the
// built-in table, and no writer.
Parsed ParseChunks(std::initializer_list<std::string> chunks, std::u16string_view base = u"") {
  static convert_test::Table table;
  RecordingConverter converter;
  CPlexoDocument doc(&converter);
  Parsed p;
  EXPECT_EQ(doc.Create(table.tree(), nullptr, nullptr, base, nullptr, nullptr), kPlexoDocOk);
  bool first = true;
  for (const auto& chunk : chunks) {
    int rc = doc.Parse(chunk.data(), static_cast<int>(chunk.size()), 1, first ? &p.kind : nullptr);
    first = false;
    if (rc != 0) {
      p.result = rc;
      break;
    }
  }
  if (p.result == 0) p.result = doc.Parse(nullptr, 0, 0, first ? &p.kind : nullptr);
  p.text = converter.Text();
  p.error = doc.ErrorText();
  p.events = converter.events;
  return p;
}

TEST_F(PlexoDocument, EncodingByByteOrderMark) {
  plat::settings::ScopedSetting acp("ansi_code_page", "949");
  const std::string ga_utf8 = "\xEA\xB0\x80";  // U+AC00
  const std::string ga_949 = "\xB0\xA1";
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    int kind;
    std::u16string text;
  };
  const Case kCases[] = {
      {"UTF-8 mark", {"\xEF\xBB\xBF<a>" + ga_utf8 + "</a>"}, kEncodingUtf8, u"\uAC00"},
      {"UTF-16LE mark",
       {std::string("\xFF\xFE<\0a\0>\0\x00\xAC<\0/\0a\0>\0", 18)},
       kEncodingUtf16Le,
       u"\uAC00"},
      {"UTF-16BE mark",
       {std::string("\xFE\xFF\0<\0a\0>\xAC\x00\0<\0/\0a\0>", 18)},
       kEncodingUtf16Be,
       u"\uAC00"},
      {"CP949 without mark", {"<a>" + ga_949 + "</a>"}, kEncodingAnsi, u"\uAC00"},
      {"CP949 whatever the declaration",
       {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>" + ga_949 + "</a>"},
       kEncodingAnsi,
       u"\uAC00"},
      {"UTF-8 declared without mark",
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + ga_utf8 + "</a>"},
       kEncodingUtf8,
       u"\uAC00"},
      {"first chunk of 1 byte", {"<", "a>" + ga_utf8 + "</a>"}, kEncodingUndecided, u"\uAC00"},
      {"first chunk of 2 bytes", {"<a", ">" + ga_utf8 + "</a>"}, kEncodingUndecided, u"\uAC00"},
      {"first chunk of 2 bytes, declared euc-kr",
       {"<?", "xml version=\"1.0\" encoding=\"euc-kr\"?><a>" + ga_949 + "</a>"},
       kEncodingUndecided,
       u"\uAC00"},
      {"lead byte 0xFE takes the next byte", {"<a>\xFE\xA1</a>"}, kEncodingAnsi, u"\uFFFD"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RecordingConverter converter;
    CPlexoDocument doc(&converter);
    ASSERT_EQ(doc.Create(nullptr, nullptr, nullptr, u"", nullptr, nullptr), kPlexoDocOk);
    int kind = -1;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      ASSERT_EQ(doc.Parse(c.chunks[i].data(), static_cast<int>(c.chunks[i].size()), 1,
                          i == 0 ? &kind : nullptr),
                0)
          << plat::text::FromUtf16(doc.ErrorText(), CP_UTF8);
    }
    ASSERT_EQ(doc.Parse(nullptr, 0, 0), 0) << plat::text::FromUtf16(doc.ErrorText(), CP_UTF8);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(converter.Text(), c.text);
  }
  // EF BB and another byte: nothing is decided, nothing skipped.
  Parsed p = ParseChunks({"\xEF\xBBx<a/>"});
  EXPECT_EQ(p.kind, kEncodingUndecided);
  EXPECT_EQ(p.result, 1);
}

TEST_F(PlexoDocument, UnreadableEncodingIsRefused) {
  // With a UTF-8 ANSI code page, "euc-kr" and other unknown names cannot be read.
  plat::settings::ScopedSetting acp("ansi_code_page", "65001");
  Parsed p = ParseChunks({"<a>x</a>"});
  EXPECT_EQ(p.result, 1);
  EXPECT_NE(p.error.find(u"unknown encoding"), std::u16string::npos);
  EXPECT_TRUE(p.error.ends_with(u")\r\n"));
}

TEST_F(PlexoDocument, NamespacesAndPrefixes) {
  Parsed p =
      ParseChunks({"<p:plexo xmlns:p=\"http://www.korvane.com/2005/plexos1.5\" "
                   "xmlns:h=\"http://www.w3.org/1999/xhtml\" xmlns:f=\"urn:foreign\">"
                   "<h:div id=\"d\"/><f:x f:attr=\"1\"/></p:plexo>"});
  ASSERT_EQ(p.result, 0) << plat::text::FromUtf16(p.error, CP_UTF8);
  std::vector<std::u16string> expected = {
      u"<plexo xmlns:p=\"http://www.korvane.com/2005/plexos1.5\" "
      u"xmlns:h=\"http://www.w3.org/1999/xhtml\" xmlns:f=\"urn:foreign\">",
      u"<div [id]=d>",
      u"</div>",
      u"<f:x [urn:foreign attr]=1>",
      u"</f:x>",
      u"</plexo>",
  };
  EXPECT_EQ(p.events, expected);

  // Nested declarations of one prefix: the outer one is in force again after the inner
  // element ends.
  p = ParseChunks({"<r xmlns:a=\"urn:1\"><s xmlns:a=\"urn:2\"><a:t/></s><a:u/></r>"});
  ASSERT_EQ(p.result, 0);
  expected = {u"<r xmlns:a=\"urn:1\">",
              u"<s xmlns:a=\"urn:2\">",
              u"<a:t>",
              u"</a:t>",
              u"</s>",
              u"<a:u>",
              u"</a:u>",
              u"</r>"};
  EXPECT_EQ(p.events, expected);

  // Over-long names are cut to 29 characters.
  p = ParseChunks({"<" + std::string(40, 'n') + "/>"});
  ASSERT_EQ(p.events.size(), 2u);
  EXPECT_EQ(p.events[0], u"<" + std::u16string(kPlexoNameMax, u'n') + u">");
}

TEST_F(PlexoDocument, CommentsEntitiesAndCdata) {
  Parsed p =
      ParseChunks({"<!DOCTYPE a [<!ENTITY w \"world\">]><a><!-- c --><?pi x?>"
                   "hello &w; &amp;<![CDATA[<b>]]></a>"});
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.text, u"hello world &<b>");
}

TEST_F(PlexoDocument, ParseErrorsAndLifecycle) {
  RecordingConverter converter;
  CPlexoDocument doc(&converter);
  ASSERT_EQ(doc.Create(nullptr, nullptr, nullptr, u"", nullptr, nullptr), kPlexoDocOk);
  EXPECT_EQ(doc.Create(nullptr, nullptr, nullptr, u"", nullptr, nullptr), kPlexoDocHasParser);
  std::string text = "<a>\n<b></a>";
  EXPECT_EQ(doc.Parse(text.data(), static_cast<int>(text.size()), 0), 1);
  EXPECT_EQ(doc.ErrorText(), u"mismatched tag (line : 2, column : 5)\r\n");
  EXPECT_FALSE(doc.HasParser());
  // The failure stays: later calls report it, the final one too.
  EXPECT_EQ(doc.Parse(text.data(), static_cast<int>(text.size()), 1), 1);
  EXPECT_EQ(doc.Parse(nullptr, 0, 0), 1);
  // A new Create clears the error text.
  ASSERT_EQ(doc.Create(nullptr, nullptr, nullptr, u"", nullptr, nullptr), kPlexoDocOk);
  EXPECT_TRUE(doc.ErrorText().empty());

  // Repeated failures are cut, never unbounded.
  for (int i = 0; i < 1000; ++i) doc.AppendError(u"0123456789");
  EXPECT_EQ(doc.ErrorText().size(), kPlexoErrorTextMax);
}

TEST_F(PlexoDocument, EntityBombAndLoopsEndInErrors) {
  std::string bomb = "<!DOCTYPE a [<!ENTITY x0 \"xxxxxxxxxxxxxxxx\">";
  for (int i = 1; i < 12; ++i) {
    std::string prev = "&x" + std::to_string(i - 1) + ";";
    std::string body;
    for (int k = 0; k < 10; ++k) body += prev;
    bomb += "<!ENTITY x" + std::to_string(i) + " \"" + body + "\">";
  }
  bomb += "]><a>&x11;</a>";
  Parsed p = ParseChunks({bomb});
  EXPECT_EQ(p.result, 1);
  EXPECT_FALSE(p.error.empty());

  p = ParseChunks({"<!DOCTYPE a [<!ENTITY l \"&m;\"><!ENTITY m \"&l;\">]><a>&l;</a>"});
  EXPECT_EQ(p.result, 1);
  EXPECT_NE(p.error.find(u"recursive entity reference"), std::u16string::npos);
}

TEST_F(PlexoDocument, ExternalEntityAnswering404StopsTheDocument) {
  testkit::LoopbackServer server;
  server.AddReply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  std::u16string base = plat::text::ToUtf16(server.Url("/forms/page.pxm"), CP_UTF8);
  Parsed p = ParseChunks({"<!DOCTYPE a [<!ENTITY e SYSTEM \"ent.xml\">]><a>&e;</a>"}, base);
  EXPECT_EQ(p.result, 1);
  std::u16string url = plat::text::ToUtf16(server.Url("/forms/ent.xml"), CP_UTF8);
  EXPECT_NE(p.error.find(u"HTTP CODE : 404\r\nURL       : " + url), std::u16string::npos)
      << plat::text::FromUtf16(p.error, CP_UTF8);
  ASSERT_TRUE(server.WaitForConnections(1, std::chrono::seconds(5)));
  EXPECT_TRUE(server.Requests()[0].starts_with("GET /forms/ent.xml HTTP/1.1\r\n"));
}

TEST_F(PlexoDocument, ExternalEntityCutShortStopsTheDocument) {
  testkit::LoopbackServer server;
  server.AddReply(
      "HTTP/1.1 200 OK\r\nContent-Length: 40\r\nConnection: close\r\n\r\n<b>whole?</b>");
  std::u16string base = plat::text::ToUtf16(server.Url("/forms/page.pxm"), CP_UTF8);
  Parsed p = ParseChunks({"<!DOCTYPE a [<!ENTITY e SYSTEM \"ent.xml\">]><a>&e;</a>"}, base);
  EXPECT_EQ(p.result, 1);
  EXPECT_NE(p.error.find(u"after 13 of 40 body bytes"), std::u16string::npos)
      << plat::text::FromUtf16(p.error, CP_UTF8);
}

TEST_F(PlexoDocument, ExternalEntitiesFromFiles) {
  testkit::TempDir dir;
  std::ofstream(dir / "ent.xml") << "<b>inside</b>";
  std::ofstream(dir / "bad.xml") << "<b>";
  std::ofstream(dir / "loop.xml") << "<c>&l;</c>";
  std::u16string base = plat::text::ToUtf16("file://" + dir.path() + "/page.pxm", CP_UTF8);

  // The entity is parsed, but without a writer its content adds nothing.
  Parsed p = ParseChunks({"<!DOCTYPE a [<!ENTITY e SYSTEM \"ent.xml\">]><a>x&e;y</a>"}, base);
  ASSERT_EQ(p.result, 0) << plat::text::FromUtf16(p.error, CP_UTF8);
  EXPECT_EQ(p.events, (std::vector<std::u16string>{u"<a>", u"text:xy", u"</a>"}));

  p = ParseChunks({"<!DOCTYPE a [<!ENTITY e SYSTEM \"bad.xml\">]><a>&e;</a>"}, base);
  EXPECT_EQ(p.result, 1);
  EXPECT_NE(p.error.find(u"URL       : " + base.substr(0, base.size() - 8) + u"bad.xml"),
            std::u16string::npos);

  // An entity that includes itself ends at the nesting bound (or expat's own check).
  p = ParseChunks({"<!DOCTYPE a [<!ENTITY l SYSTEM \"loop.xml\">]><a>&l;</a>"}, base);
  EXPECT_EQ(p.result, 1);

  // A document from a web server may not read local files through an entity.
  p = ParseChunks(
      {"<!DOCTYPE a [<!ENTITY e SYSTEM \"" +
       plat::text::FromUtf16(base.substr(0, base.size() - 8), CP_UTF8) + "ent.xml\">]><a>&e;</a>"},
      u"http://127.0.0.1:1/page.pxm");
  EXPECT_EQ(p.result, 1);
  EXPECT_NE(p.error.find(u"Entity refused"), std::u16string::npos);
}

TEST_F(PlexoDocument, HugeAttributeIsDelivered) {
  std::string value(1 << 20, 'v');
  Parsed p = ParseChunks({"<a x=\"" + value + "\"/>"});
  ASSERT_EQ(p.result, 0);
  ASSERT_EQ(p.events.size(), 2u);
  EXPECT_EQ(p.events[0].size(), value.size() + 8);  // "<a [x]=" value ">"
}

}  // namespace
