// Message catalogues, the message loader's choice of catalogue by code page, and the control
// code page rule (ambient code page, "err_lang" META, system locale).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "common/control_error.h"
#include "common/msg_resource.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "platform/web/page.h"

namespace {

using plat::settings::ScopedSetting;

std::u16string Load(UINT code_page, UINT id, int size = 256) {
  WCHAR buffer[256];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  buffer[255] = 0;
  CMsgResource messages;
  int loaded = messages.LoadMessage(code_page, id, buffer, size);
  std::u16string text(buffer);
  EXPECT_EQ(loaded, text.empty() || text[0] == u'#' ? 0 : 1);
  return text;
}

const std::u16string kUntouched(255, u'#');

TEST(MessagesTest, CatalogueFileSyntax) {
  MessageCatalog catalog = MessageCatalog::Parse(
      "# comment\n"
      "1\tplain\r\n"
      "2\tline\\none\\ttab\\\\slash\\q\n"
      "1\tsecond text of 1 is ignored\n"
      "x\tnot an id\n"
      "\tno id\n"
      "3 no tab\n"
      "1234567890\ttoo many digits\n"
      "4\tbad \xff bytes\n"
      "5\t\n"
      "6\tlast line without newline");
  EXPECT_EQ(*catalog.Find(1), u"plain");
  EXPECT_EQ(*catalog.Find(2), u"line\none\ttab\\slash\\q");
  EXPECT_EQ(*catalog.Find(4), u"bad \uFFFD bytes");
  EXPECT_EQ(*catalog.Find(5), u"");
  EXPECT_EQ(*catalog.Find(6), u"last line without newline");
  EXPECT_EQ(catalog.Find(3), nullptr);
  EXPECT_EQ(catalog.Size(), 5u);
  EXPECT_FALSE(MessageCatalog::Load(PLEXO_TEST_DATA "/no_such_file.txt"));
}

TEST(MessagesTest, InstalledCataloguesHoldTheSameIds) {
  ScopedSetting folder("messages_dir", PLEXO_SOURCE_DIR "/messages");
  std::set<UINT> ids[kMessageLanguageCount];
  for (int i = 0; i < kMessageLanguageCount; ++i) {
    std::string path =
        std::string(PLEXO_SOURCE_DIR "/messages/") + MessageCatalogFileName(MessageLanguage(i));
    auto bytes = MessageCatalog::Load(path);
    ASSERT_TRUE(bytes) << path;
    const MessageCatalog* catalog = FindMessageCatalog(MessageLanguage(i));
    ASSERT_NE(catalog, nullptr);
    for (UINT id = 0; id < 70000; ++id) {
      if (const std::u16string* text = catalog->Find(id)) {
        ids[i].insert(id);
        EXPECT_FALSE(text->empty()) << id;
        EXPECT_EQ(text->find(u'\uFFFD'), std::u16string::npos) << id;
      }
    }
    // 602 is used as a format with one integer; no other text may hold a conversion.
    for (UINT id : ids[i]) {
      const std::u16string& text = *catalog->Find(id);
      size_t percent = text.find(u'%');
      if (id == 602) {
        EXPECT_EQ(text.substr(percent, 2), u"%d");
        EXPECT_EQ(text.find(u'%', percent + 1), std::u16string::npos);
      } else {
        EXPECT_EQ(percent, std::u16string::npos) << id;
      }
    }
  }
  EXPECT_GT(ids[0].size(), 150u);
  for (int i = 1; i < kMessageLanguageCount; ++i) EXPECT_EQ(ids[i], ids[0]);
  // Texts the controls show as they stand.
  EXPECT_EQ(Load(1252, 603), u"Total Page :");
  EXPECT_EQ(Load(1252, 50084), u"The DataSet size can't be over 8k.");
  EXPECT_EQ(Load(1252, 903), u"Arial");
  EXPECT_EQ(Load(949, 902), u"합계");
}

TEST(MessagesTest, CodePageChoosesTheCatalogue) {
  ScopedSetting folder("messages_dir", PLEXO_TEST_DATA "/messages_all");
  EXPECT_EQ(Load(949, 100), u"한국어 텍스트");
  EXPECT_EQ(Load(932, 100), u"日本語テキスト");
  EXPECT_EQ(Load(936, 100), u"中文文本");
  EXPECT_EQ(Load(950, 100), u"default text");
  EXPECT_EQ(Load(1252, 100), u"default text");
  EXPECT_EQ(Load(0, 100), u"default text");
  // The chosen catalogue decides; no fallback for a missing id.
  EXPECT_EQ(Load(932, 200), u"");
  EXPECT_EQ(Load(1252, 999), u"");
  EXPECT_EQ(Load(1252, 300), u"");  // an empty text counts as none
  // The text is cut to the buffer.
  EXPECT_EQ(Load(1252, 100, 5), u"defa");
  EXPECT_EQ(Load(1252, 100, 1), u"");
}

TEST(MessagesTest, ControlErrorMessageAddsTheDetailAndCutsTheWhole) {
  ScopedSetting folder("messages_dir", PLEXO_TEST_DATA "/messages_all");
  const std::u16string head = u"[RDIO-100] default text";
  const std::u16string long_detail(3000, u'x');
  struct Case {
    LONG id;
    std::u16string_view detail;
    size_t limit;
    std::u16string expected;
  };
  const Case cases[] = {
      {100, u"", 2047, head},
      {100, u"row 3", 2047, head + u"\nrow 3"},
      {999, u"", 2047, u"[RDIO-999] "},  // no message: the prefix alone
      {100, long_detail, 2047, (head + u"\n" + long_detail).substr(0, 2047)},
      {100, long_detail, 2048, (head + u"\n" + long_detail).substr(0, 2048)},
      {100, u"row 3", 12, head.substr(0, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(ControlErrorMessage("RDIO", c.id, 1252, c.detail, c.limit), c.expected);
  }
}

TEST(MessagesTest, MissingCatalogues) {
  ScopedSetting folder("messages_dir", PLEXO_TEST_DATA "/messages_default_only");
  // Korean pages never fall back: no text, the caller's buffer as it was.
  EXPECT_EQ(Load(949, 100), kUntouched);
  EXPECT_EQ(Load(932, 100), u"default text");
  EXPECT_EQ(Load(936, 100), u"default text");
  ScopedSetting none("messages_dir", PLEXO_TEST_DATA "/no_messages_here");
  EXPECT_EQ(Load(1252, 100), kUntouched);
  CMsgResource messages;
  EXPECT_EQ(messages.LoadMessage(1252, 100, nullptr, 10), 0);
}

TEST(MessagesTest, MessagesFolderDefaultsToTheProgramFolder) {
  ScopedSetting folder("messages_dir", "");
  std::string path = MessagesFolder();
  EXPECT_EQ(path, std::string(PLEXO_BINARY_DIR "/bin/messages"));
}

TEST(MessagesTest, CharsetsAndCharsetNames) {
  struct Case {
    UINT code_page;
    BYTE charset;
    const char16_t* name;  // null: the buffer stays as it was
  };
  constexpr Case kCases[] = {
      {1252, DEFAULT_CHARSET, nullptr},         {949, HANGUL_CHARSET, u"KS_C_5601-1987"},
      {932, SHIFTJIS_CHARSET, u"Shift-JIS"},    {936, GB2312_CHARSET, nullptr},
      {950, DEFAULT_CHARSET, nullptr},          {0, DEFAULT_CHARSET, nullptr},
      {50220, DEFAULT_CHARSET, u"ISO-2022-JP"}, {50221, DEFAULT_CHARSET, u"ISO-2022-JP"},
      {51932, DEFAULT_CHARSET, u"EUC-JP"},      {51949, DEFAULT_CHARSET, u"EUC-KR"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code_page);
    EXPECT_EQ(CodePageToCharset(c.code_page), c.charset);
    EXPECT_EQ(CMsgResource::CodePageToCharset(c.code_page), c.charset);
    WCHAR buffer[16] = u"unchanged";
    CodePageToCharsetName(c.code_page, buffer);
    EXPECT_EQ(std::u16string(buffer), c.name ? c.name : u"unchanged");
  }
}

class ControlCodePageTest : public ::testing::Test {
 protected:
  plat::web::Document page_;
  plat::web::ClientSite site_{&page_};
};

TEST_F(ControlCodePageTest, UnicodePageTakesTheErrLangMeta) {
  ScopedSetting folder("messages_dir", PLEXO_TEST_DATA "/messages_all");
  page_.AddElement(u"TITLE");
  page_.AddMeta(u"ERR_LANG", u"932");
  page_.AddMeta(u"err_lang", u"949");
  for (UINT unicode : {1200u, 1201u, 65000u, 65001u}) {
    site_.SetAmbientCodePage(unicode);
    UINT code_page = GetControlCodePage(&site_);
    EXPECT_EQ(code_page, 932u);
    EXPECT_EQ(Load(code_page, 100), u"日本語テキスト");
  }
  // Any other ambient page is used as it is, META or not.
  site_.SetAmbientCodePage(949);
  EXPECT_EQ(GetControlCodePage(&site_), 949u);
  site_.SetAmbientCodePage(51949);
  EXPECT_EQ(GetControlCodePage(&site_), 949u);
  site_.SetAmbientCodePage(50949);
  EXPECT_EQ(GetControlCodePage(&site_), 949u);
  site_.SetAmbientCodePage(1252);
  EXPECT_EQ(GetControlCodePage(&site_), 1252u);
  // Only a VT_UI4 counts; anything else is code page 0.
  site_.SetAmbientProperty(DISPID_AMBIENT_CODEPAGE, plat::CComVariant(LONG{949}));
  EXPECT_EQ(GetControlCodePage(&site_), 0u);
  site_.RemoveAmbientProperty(DISPID_AMBIENT_CODEPAGE);
  EXPECT_EQ(GetControlCodePage(&site_), 0u);
  EXPECT_EQ(GetControlCodePage(nullptr), 0u);
}

// The list and input controls' reading: VT_I4 counts too, a Unicode page shows its messages in
// the META's code page, and with no ambient page the messages take the system's ANSI page or 0.
TEST_F(ControlCodePageTest, SiteCodePagesOfTheListAndInputControls) {
  page_.AddElement(u"TITLE");
  page_.AddMeta(u"err_lang", u"932");
  struct Case {
    std::optional<plat::CComVariant> ambient;
    bool ansi_when_none;
    UINT want_ambient, want_message;
  };
  const Case cases[] = {
      {plat::CComVariant(ULONG{51949}), true, 949, 949},
      {plat::CComVariant(LONG{1252}), false, 1252, 1252},
      {plat::CComVariant(ULONG{65001}), false, 65001, 932},
      {std::nullopt, true, 0, GetACP()},
      {std::nullopt, false, 0, 0},
  };
  for (const Case& c : cases) {
    if (c.ambient)
      site_.SetAmbientProperty(DISPID_AMBIENT_CODEPAGE, *c.ambient);
    else
      site_.RemoveAmbientProperty(DISPID_AMBIENT_CODEPAGE);
    const SiteCodePages pages = ReadSiteCodePages(&site_, c.ansi_when_none);
    EXPECT_EQ(pages.ambient, c.want_ambient) << c.want_message;
    EXPECT_EQ(pages.message, c.want_message) << c.want_ambient;
  }
}

TEST_F(ControlCodePageTest, ErrLangMetaRules) {
  LONG out = 0;
  EXPECT_EQ(FindErrLangMeta(&site_, &out), 0);
  EXPECT_EQ(out, -1);
  // An empty charset does not end the walk; the next META decides.
  page_.AddMeta(u"err_lang", u"");
  page_.AddElement(u"DIV", {{u"name", u"err_lang"}, {u"charset", u"936"}});
  page_.AddMeta(u"err_lang", u"  +950xyz");
  EXPECT_EQ(FindErrLangMeta(&site_, &out), 1);
  EXPECT_EQ(out, 950);

  plat::web::Document words;
  words.AddMeta(u"Err_Lang", u"korean");  // not a number: code page 0
  plat::web::ClientSite site(&words);
  site.SetAmbientCodePage(65001);
  EXPECT_EQ(GetControlCodePage(&site), 0u);
  EXPECT_EQ(CodePageToCharset(0), DEFAULT_CHARSET);

  plat::web::Document huge;
  huge.AddMeta(u"err_lang", u"99999999999999999999");
  site.SetDocument(&huge);
  EXPECT_EQ(FindErrLangMeta(&site, &out), 1);
  EXPECT_EQ(out, 2147483647);
  EXPECT_EQ(FindErrLangMeta(nullptr, &out), 0);
  EXPECT_EQ(out, -1);
}

TEST_F(ControlCodePageTest, WithoutMetaTheSystemLocaleDecides) {
  struct Case {
    const char* locale;
    UINT code_page;
  };
  constexpr Case kCases[] = {
      {"1042", 949}, {"2052", 936}, {"1028", 950}, {"1041", 932}, {"1033", 1252},
  };
  site_.SetAmbientCodePage(65001);
  for (const Case& c : kCases) {
    ScopedSetting locale("system_locale", c.locale);
    EXPECT_EQ(GetControlCodePage(&site_), c.code_page) << c.locale;
    LONG out = 0;
    EXPECT_EQ(GetMessageCodePage(nullptr, &out), 1);
    EXPECT_EQ(out, static_cast<LONG>(c.code_page));
  }
}

}  // namespace
