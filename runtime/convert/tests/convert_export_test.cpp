// The mapping-table export (files and memory, in three encodings) and the source-line map
// (line pairs of script blocks), both over the built-in table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/code_page.h"
#include "runtime/convert/host_objects.h"
#include "runtime/convert/plexo_sync.h"
#include "runtime/convert/tr_map_export.h"
#include "testing/prompt_capture.h"
#include "testing/temp_dir.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::u16string Wide(const std::string& s) { return plat::text::ToUtf16(s, CP_UTF8); }
std::string Utf8(std::u16string_view s) { return plat::text::FromUtf16(s, CP_UTF8); }

std::string Utf16Bytes(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::u16string ErrorOf(CTrMapExport* e) {
  plat::CComBSTR text;
  e->GetErrorMsg(&text);
  return std::u16string(text.view());
}

// A label with a Korean text: its bytes differ in every encoding.
const char kForm[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<plexo><components><label id=\"l\">\xED\x95\x9C</label></components></plexo>\n";

TEST(TrMapExport, FileEncodingsAndMarks) {
  testkit::TempDir dir;
  WriteFile(dir / "a.pxm", kForm);
  auto e = plat::MakeComObject<CTrMapExport>();
  EXPECT_EQ(ErrorOf(e.get()), u"Ok");
  struct Case {
    const char16_t* encoding;
    std::string mark;
    UINT code_page;
  };
  const Case kCases[] = {{u"UTF8", "\xEF\xBB\xBF", CP_UTF8},
                         {u"unicode", "\xFF\xFE", 1200},
                         {u"utf16", "\xFF\xFE", 1200},
                         {u"", "", CP_ACP}};
  std::string utf8_page;
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.encoding));
    // Each export compiles the table again (the previous one destroyed it).
    ASSERT_EQ(
        e->TrmExportFile(plat::CComBSTR(Wide(dir / "a.pxm")), plat::CComBSTR(Wide(dir / "a.html")),
                         plat::CComBSTR(c.encoding), nullptr),
        S_OK)
        << Utf8(ErrorOf(e.get()));
    const std::string page = ReadFile(dir / "a.html");
    ASSERT_EQ(page.substr(0, c.mark.size()), c.mark);
    std::u16string text = c.code_page == 1200
                              ? std::u16string(reinterpret_cast<const char16_t*>(page.data() + 2),
                                               (page.size() - 2) / 2)
                              : plat::text::ToUtf16(page.substr(c.mark.size()), c.code_page);
    EXPECT_NE(text.find(u">\uD55C</span>"), std::u16string::npos);
    EXPECT_EQ(text.rfind(u"<html>", 0), 0u);
  }
  EXPECT_EQ(ErrorOf(e.get()), u"Ok");  // success never touches the error text
}

TEST(TrMapExport, FileFailures) {
  testkit::TempDir dir;
  WriteFile(dir / "bad.pxm", "<plexo><components></plexo>");
  WriteFile(dir / "cut.pxm", "<plexo><components>");
  auto e = plat::MakeComObject<CTrMapExport>();
  const std::u16string missing = Wide(dir / "none.pxm");
  EXPECT_EQ(e->TrmExportFile(plat::CComBSTR(missing), plat::CComBSTR(Wide(dir / "o.html")), nullptr,
                             nullptr),
            S_FALSE);
  EXPECT_EQ(ErrorOf(e.get()), u"[" + missing + u"] File not found");
  EXPECT_EQ(e->TrmExportFile(plat::CComBSTR(Wide(dir / "bad.pxm")),
                             plat::CComBSTR(Wide(dir / "no/dir/o.html")), nullptr, nullptr),
            S_FALSE);
  EXPECT_EQ(ErrorOf(e.get()), u"[" + Wide(dir / "bad.pxm") + u"] Target file create fail");
  for (const char* name : {"bad.pxm", "cut.pxm"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(e->TrmExportFile(plat::CComBSTR(Wide(dir / name)),
                               plat::CComBSTR(Wide(dir / "o.html")), nullptr, nullptr),
              S_FALSE);
    EXPECT_NE(Utf8(ErrorOf(e.get())).find("(line : 1, column : "), std::string::npos)
        << Utf8(ErrorOf(e.get()));
  }
}

TEST(TrMapExport, ParameterNamesAProjectFileWhoseResourcesExpand) {
  InstallRuntimeHostObjects();
  testkit::TempDir dir;
  WriteFile(dir / "res.txt", "\"greeting\" = \"Hello there\"");
  WriteFile(dir / "app.mgr", "ImportResource \"file://" + (dir / "res.txt") + "\", true\r\n");
  WriteFile(dir / "f.pxm",
            "<plexo><components><label id=\"l\">${greeting} ${unknown}</label></components>"
            "</plexo>");
  auto e = plat::MakeComObject<CTrMapExport>();
  const std::u16string parameter = u"user=a&mgrfile=file://" + Wide(dir / "app.mgr");
  ASSERT_EQ(
      e->TrmExportFile(plat::CComBSTR(Wide(dir / "f.pxm")), plat::CComBSTR(Wide(dir / "f.html")),
                       plat::CComBSTR(u"utf8"), plat::CComBSTR(parameter)),
      S_OK)
      << Utf8(ErrorOf(e.get()));
  const std::string page = ReadFile(dir / "f.html");
  EXPECT_NE(page.find(">Hello there ${unknown}</span>"), std::string::npos) << page;
}

TEST(TrMapExport, RootAttributeLoadsProjectFilesOfThePageOriginOnly) {
  InstallRuntimeHostObjects();
  testkit::TempDir dir;
  WriteFile(dir / "res.txt", "\"greeting\" = \"Hello there\"");
  WriteFile(dir / "app.mgr", "ImportResource \"file://" + (dir / "res.txt") + "\", true\r\n");
  const std::string body = "><components><label id=\"l\">${greeting}</label></components></plexo>";
  WriteFile(dir / "local.pxm", "<plexo mgrfile=\"file://" + (dir / "app.mgr") + "\"" + body);
  WriteFile(dir / "remote.pxm", "<plexo mgrfile=\"http://127.0.0.1:9/app.mgr\"" + body);
  auto e = plat::MakeComObject<CTrMapExport>();
  for (const char* name : {"local", "remote"}) {
    ASSERT_EQ(
        e->TrmExportFile(plat::CComBSTR(Wide(dir / (std::string(name) + ".pxm"))),
                         plat::CComBSTR(Wide(dir / "o.html")), plat::CComBSTR(u"utf8"), nullptr),
        S_OK);
    const std::string page = ReadFile(dir / "o.html");
    const bool expanded = page.find(">Hello there</span>") != std::string::npos;
    EXPECT_EQ(expanded, std::string(name) == "local") << name << ": " << page;
  }
}

TEST(TrMapExport, SourceInMemory) {
  auto e = plat::MakeComObject<CTrMapExport>();
  BYTE* bytes = nullptr;
  INT length = -1;
  // Without U+FEFF the text's bytes are read in the ANSI code page: not well-formed, yet the
  // result is 0 and the message stands in the error text.
  EXPECT_EQ(
      e->TrmExportSource(plat::CComBSTR(u"<plexo/>"), plat::CComBSTR(u"utf8"), &bytes, &length),
      S_OK);
  EXPECT_NE(Utf8(ErrorOf(e.get())).find("(line : "), std::string::npos);

  auto fresh = plat::MakeComObject<CTrMapExport>();
  const std::u16string source =
      u"\uFEFF<plexo><components><label id=\"x\">\uD55C</label>"
      u"</components></plexo>";
  ASSERT_EQ(
      fresh->TrmExportSource(plat::CComBSTR(source), plat::CComBSTR(u"unicode"), &bytes, &length),
      S_OK);
  ASSERT_NE(bytes, nullptr);
  const std::string first(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  EXPECT_EQ(first.substr(0, 2), "\xFF\xFE");
  EXPECT_NE(first.find(Utf16Bytes(u">\uD55C</span>")), std::string::npos);
  EXPECT_EQ(ErrorOf(fresh.get()), u"Ok");
  // Exports to memory add up: the second answer holds both pages.
  ASSERT_EQ(
      fresh->TrmExportSource(plat::CComBSTR(source), plat::CComBSTR(u"unicode"), &bytes, &length),
      S_OK);
  const std::string both(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  EXPECT_EQ(both.size(), 2 * first.size());
  EXPECT_EQ(both.substr(first.size(), 2), "\xFF\xFE");
}

// Script blocks of the built-in table: script, and event inside events.
const char kSyncForm[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"                                  // line 0
    "<plexo>\n"                                                                     // 1
    "<script>a();\n"                                                                // 2
    "b();</script>\n"                                                               // 3
    "<components><label id=\"l\" title=\"two&#10;lines\">t</label></components>\n"  // 4
    "<events><event for=\"b\" eventname=\"onclick\">x();</event>\n"                 // 5
    "<event for=\"c\" eventname=\"onclick\">y();</event></events>\n"                // 6
    "</plexo>\n";

// The page lines on which the script blocks of kSyncForm start, found in the page itself.
std::vector<uint32_t> ScriptPageLines() {
  auto e = plat::MakeComObject<CTrMapExport>();
  std::u16string source = u"\uFEFF" + Wide(kSyncForm).substr(Wide(kSyncForm).find(u"<plexo>"));
  BYTE* bytes = nullptr;
  INT length = 0;
  e->TrmExportSource(plat::CComBSTR(source), plat::CComBSTR(u"utf8"), &bytes, &length);
  std::string page(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  std::vector<uint32_t> lines;
  uint32_t line = 0;
  size_t at = 0;
  while (at < page.size()) {
    size_t end = page.find('\n', at);
    std::string text = page.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (text.find("a();") != std::string::npos ||
        text.find("event=\"onclick\"") != std::string::npos) {
      lines.push_back(line);
    }
    if (end == std::string::npos) break;
    at = end + 1;
    ++line;
  }
  return lines;
}

TEST(PlexoSync, PairsOfScriptBlocks) {
  testkit::TempDir dir;
  WriteFile(dir / "s.pxm", kSyncForm);
  const std::vector<uint32_t> page_lines = ScriptPageLines();
  ASSERT_EQ(page_lines.size(), 3u);
  // The XML declaration is on its own line in the file but absent from the memory source.
  auto sync = plat::MakeComObject<CPlexoSync>();
  UINT count = 0;
  ASSERT_EQ(sync->CollectionSyncData(plat::CComBSTR(Wide(dir / "s.pxm")), &count), S_OK);
  ASSERT_EQ(count, 3u);
  const uint32_t form_lines[] = {2, 5, 6};
  for (UINT i = 0; i < 3; ++i) {
    tagPlexoSyncInfo info{};
    ASSERT_EQ(sync->GetSyncLine(i, &info), S_OK);
    EXPECT_EQ(info.ulXmlStartLine, form_lines[i]) << i;
    EXPECT_EQ(info.ulTransLine, page_lines[i]) << i;
  }
  tagPlexoSyncInfo beyond{7, 7};
  EXPECT_EQ(sync->GetSyncLine(3, &beyond), S_FALSE);
  EXPECT_EQ(beyond.ulXmlStartLine, 0u);
  EXPECT_EQ(beyond.ulTransLine, 0u);
  // Without Reset the next file's pairs come behind the first file's.
  ASSERT_EQ(sync->CollectionSyncData(plat::CComBSTR(Wide(dir / "s.pxm")), &count), S_OK);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(sync->Reset(), S_OK);
  plat::CComBSTR error;
  sync->GetErrorString(&error);
  EXPECT_EQ(error.m_str, nullptr);
}

TEST(PlexoSync, MissingAndMalformedFiles) {
  testkit::TempDir dir;
  auto sync = plat::MakeComObject<CPlexoSync>();
  UINT count = 9;
  const std::u16string missing = Wide(dir / "none.pxm");
  EXPECT_EQ(sync->CollectionSyncData(plat::CComBSTR(missing), &count), 1);
  plat::CComBSTR error;
  sync->GetErrorString(&error);
  EXPECT_EQ(error.view(), u"[" + missing + u"] File not found");

  WriteFile(dir / "bad.pxm", "<plexo>\n<script>a();</script>\n<oops></plexo>");
  ASSERT_EQ(sync->Reset(), S_OK);
  EXPECT_EQ(sync->CollectionSyncData(plat::CComBSTR(Wide(dir / "bad.pxm")), &count), 1);
  EXPECT_EQ(count, 1u);  // the pair found before the error stays
  sync->GetErrorString(&error);
  EXPECT_NE(Utf8(error.view()).find("(line : 3, column : "), std::string::npos)
      << Utf8(error.view());
}

}  // namespace
