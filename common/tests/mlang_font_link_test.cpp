#include "common/mlang_font_link.h"

#include <gtest/gtest.h>

#include "common/str_array.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/language_service.h"
#include "platform/gdi/surface.h"
#include "testing/live_objects.h"

namespace {

struct ServiceRegistration {
  explicit ServiceRegistration(plat::ClassFactory factory) {
    plat::RegisterComClass({CLSID_CMultiLanguage, u"Test.MultiLanguage.1", u"", u"", factory});
  }
  ~ServiceRegistration() { plat::UnregisterComClass(CLSID_CMultiLanguage); }
};

// A service that offers only the multi-language interface.
class MultiLanguageOnly : public plat::ComObject<IMultiLanguage> {
 public:
  HRESULT GetCodePageInfo(UINT, MIMECPINFO*) override { return E_FAIL; }
};

// The platform's service, with calls that can be made to fail.
class Faulty : public plat::ComObject<IMultiLanguage, IMLangFontLink> {
 public:
  Faulty() { plat::gdi::CreateLanguageService(plat::iid_of<IMLangFontLink>(), (void**)&real_); }
  bool fail_release = false;
  bool fail_map = false;
  UINT wrong_code_page = 0;  // CodePagesToCodePage answers this when set
  int map_calls = 0;
  HRESULT GetCodePageInfo(UINT cp, MIMECPINFO* info) override {
    plat::CComPtr<IMultiLanguage> ml;
    real_->QueryInterface(plat::iid_of<IMultiLanguage>(), (void**)&ml);
    return ml->GetCodePageInfo(cp, info);
  }
  HRESULT GetCharCodePages(WCHAR c, DWORD* p) override { return real_->GetCharCodePages(c, p); }
  HRESULT GetStrCodePages(const WCHAR* t, long n, DWORD pr, DWORD* p, long* r) override {
    return real_->GetStrCodePages(t, n, pr, p, r);
  }
  HRESULT CodePageToCodePages(UINT cp, DWORD* p) override {
    return real_->CodePageToCodePages(cp, p);
  }
  HRESULT CodePagesToCodePage(DWORD p, UINT d, UINT* cp) override {
    if (wrong_code_page) {
      *cp = wrong_code_page;
      return S_OK;
    }
    return real_->CodePagesToCodePage(p, d, cp);
  }
  HRESULT GetFontCodePages(HDC dc, HFONT f, DWORD* p) override {
    return real_->GetFontCodePages(dc, f, p);
  }
  HRESULT MapFont(HDC dc, DWORD p, HFONT s, HFONT* m) override {
    ++map_calls;
    return fail_map ? E_FAIL : real_->MapFont(dc, p, s, m);
  }
  HRESULT ReleaseFont(HFONT f) override {
    HRESULT hr = real_->ReleaseFont(f);
    return fail_release ? E_FAIL : hr;
  }
  HRESULT ResetFontMapping() override { return real_->ResetFontMapping(); }

 private:
  plat::CComPtr<IMLangFontLink> real_;
};

HFONT MakeFont(const char16_t* face, BYTE charset) {
  LOGFONTW lf;
  lf.lfHeight = -10;
  lf.lfWeight = 400;
  lf.lfCharSet = charset;
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// A recording DC with a Latin font selected, and the platform's service registered.
class FontLinkTest : public ::testing::Test {
 protected:
  FontLinkTest()
      : reg_(plat::gdi::CreateLanguageService), surface_(100, 40, plat::gdi::Backend::kRecording) {}
  void SetUp() override {
    objects_ = plat::gdi::LiveObjects();
    dc_ = surface_.CreateDC();
    latin_ = MakeFont(u"Arial", ANSI_CHARSET);
    SelectObject(dc_, latin_);
    recording_.Clear();
  }
  void TearDown() override {
    DeleteDC(dc_);
    DeleteObject(latin_);
    EXPECT_EQ(plat::gdi::LiveObjects(), objects_);  // mapped fonts were given back
  }
  ServiceRegistration reg_;
  plat::gdi::Recording recording_;
  plat::gdi::Surface surface_;
  HDC dc_ = nullptr;
  HFONT latin_ = nullptr;
  long objects_ = 0;
};

}  // namespace

TEST(MLangFontLink, WithoutTheServiceEveryOperationFailsAndDrawsNothing) {
  const long before = testkit::SettledComObjects();
  {
    plat::gdi::Recording recording;
    plat::gdi::Surface surface(10, 10, plat::gdi::Backend::kRecording);
    HDC dc = surface.CreateDC();
    CMLangFontLink link;
    EXPECT_EQ(link.MultiLanguage(), nullptr);
    EXPECT_EQ(link.FontLink(), nullptr);
    EXPECT_EQ(link.CodePages(), nullptr);
    EXPECT_TRUE(link.LastError().empty());
    DWORD pages = 0;
    long run = 0;
    UINT family = 0;
    MIMECPINFO info;
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(link.GetFontCodePages(dc, nullptr, &pages), 0);
    EXPECT_EQ(link.GetStrCodePages(u"a", &run, &pages), 0);
    EXPECT_EQ(link.QueryCodePage(949, &family), 0);
    EXPECT_EQ(link.ResolveCodePages(FS_LATIN1, &info), 0);
    EXPECT_EQ(link.TextOut(dc, 1, 1, nullptr, 0, 0, u"a"), 0);
    EXPECT_EQ(link.TextOutLinked(dc, 0, 0, u"a", 1), 0);
    EXPECT_EQ(link.DrawTextLinked(dc, &r, u"a", 1, 0), 0);
    EXPECT_EQ(recording.Text(), "");
    DeleteDC(dc);
  }
  EXPECT_EQ(testkit::SettledComObjects(), before);
}

TEST(MLangFontLink, TheFirstFailedQueryEndsTheQueries) {
  ServiceRegistration reg(plat::MakeClassFactory<MultiLanguageOnly>());
  CMLangFontLink link;
  EXPECT_NE(link.MultiLanguage(), nullptr);
  EXPECT_EQ(link.FontLink(), nullptr);
  EXPECT_EQ(link.CodePages(), nullptr);
}

TEST_F(FontLinkTest, AStringInTheFontsCodePagesIsDrawnOnceWithTheSelectedFont) {
  CMLangFontLink link;
  EXPECT_EQ(link.TextOutLinked(dc_, 2, 3, u"Hello", 5), 1);
  EXPECT_EQ(recording_.Text(), "TextOutW(dc1, 2, 3, \"Hello\")\n");
}

TEST_F(FontLinkTest, AStringStartingInKoreanIsDrawnWithTheMappedFontWhichIsReleased) {
  CMLangFontLink link;
  EXPECT_EQ(link.TextOutLinked(dc_, 0, 0, u"\ud55c\uae00 ok", 5), 1);
  EXPECT_EQ(recording_.Text(),
            "SelectObject(dc1, font2{\"Noto Sans CJK KR\" -10 400 charset 129})\n"
            "TextOutW(dc1, 0, 0, \"한글 ok\")\n"
            "SelectObject(dc1, font1)\n");
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), latin_);
}

TEST_F(FontLinkTest, ALatinFirstRunThatDoesNotCoverTheStringDrawsAllOfItInTheRunsFont) {
  CMLangFontLink link;
  RECT r{0, 0, 100, 40};
  EXPECT_EQ(link.DrawTextLinked(dc_, &r, u"ab\uac00", 3, DT_SINGLELINE), 1);
  EXPECT_EQ(recording_.Text(),
            "SelectObject(dc1, font2{\"DejaVu Sans\" -10 400 charset 0})\n"
            "DrawTextW(dc1, \"ab가\", (0,0,100,40), 32)\n"
            "SelectObject(dc1, font1)\n");
}

TEST_F(FontLinkTest, ExtTextOutLinkedSearchesCountButDrawsTheWholeText) {
  CMLangFontLink link;
  RECT r{0, 0, 50, 20};
  EXPECT_EQ(link.ExtTextOutLinked(dc_, 1, 2, u"ab\uac00", 2, &r, ETO_CLIPPED), 1);
  EXPECT_EQ(recording_.Text(), "ExtTextOutW(dc1, 1, 2, 4, (0,0,50,20), \"ab가\")\n");
}

TEST_F(FontLinkTest, DrawingWithCallerSetsMapsOnlyWhenTheSetsDoNotMeet) {
  auto faulty = plat::MakeComObject<Faulty>();
  ServiceRegistration reg([&](REFIID iid, void** out) { return faulty->QueryInterface(iid, out); });
  CMLangFontLink link;
  EXPECT_EQ(link.TextOut(dc_, FS_LATIN1 | FS_WANSUNG, FS_LATIN1, latin_, 1, 1, u"a"), 1);
  EXPECT_EQ(faulty->map_calls, 0);
  EXPECT_EQ(link.TextOut(dc_, FS_JISJAPAN, FS_LATIN1, latin_, 1, 1, u"\u3042"), 1);
  EXPECT_EQ(faulty->map_calls, 1);
  EXPECT_EQ(recording_.Text(),
            "TextOutW(dc1, 1, 1, \"a\")\n"
            "SelectObject(dc1, font2{\"Noto Sans CJK JP\" -10 400 charset 128})\n"
            "TextOutW(dc1, 1, 1, \"あ\")\n"
            "SelectObject(dc1, font1)\n");
  // A failing release reports 0 once the drawing is done; a failing map draws nothing.
  faulty->fail_release = true;
  EXPECT_EQ(link.TextOut(dc_, FS_JISJAPAN, FS_LATIN1, latin_, 1, 1, u"\u3042"), 0);
  faulty->fail_release = false;
  faulty->fail_map = true;
  recording_.Clear();
  EXPECT_EQ(link.DrawText(dc_, FS_JISJAPAN, FS_LATIN1, latin_, nullptr, u"\u3042", 0), 0);
  EXPECT_EQ(link.TextOutLinked(dc_, 0, 0, u"\u3042", 1), 0);
  EXPECT_EQ(recording_.Text(), "");
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), latin_);
}

TEST_F(FontLinkTest, CodePageQueries) {
  CMLangFontLink link;
  DWORD pages = 0;
  long run = 0;
  EXPECT_EQ(link.GetStrCodePages(nullptr, &run, &pages), 0);
  EXPECT_EQ(link.GetStrCodePages(u"", &run, &pages), 0);
  ASSERT_EQ(link.GetStrCodePages(u"\uac00a\u0e01", &run, &pages), 1);
  EXPECT_EQ(run, 2);  // Thai is not in the Korean run's code page
  EXPECT_EQ(pages, FS_WANSUNG);
  UINT family = 0;
  EXPECT_EQ(link.QueryCodePage(51949, &family), 1);
  EXPECT_EQ(family, 949u);
  MIMECPINFO info;
  info.uiCodePage = 7;
  EXPECT_EQ(link.ResolveCodePages(0, &info), 1);
  EXPECT_EQ(info.uiCodePage, 7u);  // an empty set takes nothing
  EXPECT_EQ(link.ResolveCodePages(FS_LATIN1 | FS_WANSUNG, &info), 1);
  EXPECT_EQ(info.uiCodePage, 949u);  // the last one taken
  EXPECT_EQ(link.GetFontCodePages(dc_, latin_, &pages), 1);
  EXPECT_EQ(pages, FS_LATIN1);
}

TEST_F(FontLinkTest, ResolvingASetWhoseCodePageLeavesItNeverLoops) {
  auto faulty = plat::MakeComObject<Faulty>();
  faulty->wrong_code_page = 1252;  // its bit is not in the set below
  ServiceRegistration reg([&](REFIID iid, void** out) { return faulty->QueryInterface(iid, out); });
  CMLangFontLink link;
  MIMECPINFO info;
  EXPECT_EQ(link.ResolveCodePages(FS_WANSUNG, &info), 0);
}

TEST(MLangFontLinkHelpers, RecreateFontAsTahoma) {
  HFONT font = MakeFont(u"TAHOMA", HANGUL_CHARSET);
  HFONT kept = font;
  EXPECT_EQ(RecreateFontAsTahoma(ANSI_CHARSET, -12, &font), 0);
  EXPECT_EQ(font, kept);
  HFONT arial = MakeFont(u"Arial", ANSI_CHARSET);
  HFONT old = arial;
  EXPECT_EQ(RecreateFontAsTahoma(HANGUL_CHARSET, -13, &arial), 1);
  EXPECT_EQ(GetObjectType(old), 0u);  // deleted
  LOGFONTW lf;
  ASSERT_EQ(GetObjectW(arial, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(std::u16string_view(lf.lfFaceName), u"Tahoma");
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfCharSet, HANGUL_CHARSET);
  EXPECT_EQ(lf.lfItalic, 0);
  DeleteObject(font);
  DeleteObject(arial);
}

TEST(MLangFontLinkHelpers, EnumRegistrySubKeys) {
  plat::registry::Reset();
  CStrArray names;
  names.Add(u"before");
  EXPECT_EQ(EnumRegistrySubKeys(HKEY_CURRENT_USER, u"Software\\Missing", 64, &names), 0);
  EXPECT_EQ(names.GetCount(), 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Fonts\\Empty", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(EnumRegistrySubKeys(HKEY_CURRENT_USER, u"Software\\Fonts\\Empty", 64, &names), 1);
  EXPECT_EQ(names.GetCount(), 1);
  for (const char16_t* sub : {u"Software\\Fonts\\Gulim", u"Software\\Fonts\\Batang"}) {
    RegCreateKeyExW(HKEY_CURRENT_USER, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
  }
  EXPECT_EQ(EnumRegistrySubKeys(HKEY_CURRENT_USER, u"Software\\Fonts", 64, &names), 1);
  ASSERT_EQ(names.GetCount(), 4);
  EXPECT_EQ(std::u16string_view(names[1]), u"Batang");
  EXPECT_EQ(std::u16string_view(names[2]), u"Empty");
  EXPECT_EQ(std::u16string_view(names[3]), u"Gulim");
  // A name longer than the buffer fails the enumeration.
  EXPECT_EQ(EnumRegistrySubKeys(HKEY_CURRENT_USER, u"Software\\Fonts", 4, &names), 0);
  plat::registry::Reset();
}
