#include "platform/gdi/language_service.h"

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"

namespace {

HFONT MakeFont(const char16_t* face, BYTE charset) {
  LOGFONTW lf;
  lf.lfHeight = -16;
  lf.lfCharSet = charset;
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

plat::CComPtr<IMLangFontLink> Service() {
  plat::CComPtr<IMLangFontLink> link;
  plat::gdi::CreateLanguageService(plat::iid_of<IMLangFontLink>(), reinterpret_cast<void**>(&link));
  return link;
}

}  // namespace

TEST(LanguageService, CharactersBelongToTheCodePagesThatHoldThem) {
  auto link = Service();
  struct Case {
    char16_t c;
    DWORD in, out;
  };
  const Case cases[] = {{u'A', FS_LATIN1 | FS_WANSUNG | FS_JISJAPAN, 0},
                        {u'\uac00', FS_WANSUNG, FS_LATIN1 | FS_JISJAPAN | FS_CHINESESIMP},
                        {u'\u3042', FS_JISJAPAN | FS_WANSUNG, FS_LATIN1},
                        {u'\u00e9', FS_LATIN1, 0},
                        {static_cast<char16_t>(0xD800), 0, ~DWORD{0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    DWORD pages = 0;
    ASSERT_EQ(link->GetCharCodePages(c.c, &pages), S_OK);
    EXPECT_EQ(pages & c.in, c.in);
    EXPECT_EQ(pages & c.out, 0u);
  }
  UINT cp = 0;
  EXPECT_EQ(link->CodePagesToCodePage(FS_LATIN1 | FS_WANSUNG, 949, &cp), S_OK);
  EXPECT_EQ(cp, 949u);
  EXPECT_EQ(link->CodePagesToCodePage(FS_LATIN1 | FS_WANSUNG, 932, &cp), S_OK);
  EXPECT_EQ(cp, 1252u);
  DWORD bits = 0;
  EXPECT_EQ(link->CodePageToCodePages(0, &bits), S_OK);
  EXPECT_EQ(bits, FS_WANSUNG);  // the ANSI code page setting
  EXPECT_EQ(link->CodePageToCodePages(12345, &bits), E_FAIL);
}

TEST(LanguageService, OnTheRasterBackendAFontCoversWhatItsGlyphsCover) {
  auto link = Service();
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_EQ(plat::gdi::BackendOf(dc), plat::gdi::Backend::kRaster);
  HFONT latin = MakeFont(u"DejaVu Sans", ANSI_CHARSET);
  HFONT korean = MakeFont(u"\uad74\ub9bc", HANGUL_CHARSET);  // stands for a CJK face here
  DWORD pages = 0;
  ASSERT_EQ(link->GetFontCodePages(dc, latin, &pages), S_OK);
  EXPECT_TRUE(pages & FS_LATIN1);
  EXPECT_TRUE(pages & FS_CYRILLIC);
  EXPECT_FALSE(pages & FS_WANSUNG);
  ASSERT_EQ(link->GetFontCodePages(dc, korean, &pages), S_OK);
  EXPECT_TRUE(pages & FS_WANSUNG);
  HFONT mapped = nullptr;
  ASSERT_EQ(link->MapFont(dc, FS_WANSUNG, latin, &mapped), S_OK);
  ASSERT_EQ(link->GetFontCodePages(dc, mapped, &pages), S_OK);
  EXPECT_TRUE(pages & FS_WANSUNG);
  HFONT again = nullptr;
  ASSERT_EQ(link->MapFont(dc, FS_WANSUNG, latin, &again), S_OK);
  EXPECT_EQ(again, mapped);  // from the cache
  EXPECT_EQ(link->ReleaseFont(mapped), S_OK);
  EXPECT_EQ(link->ReleaseFont(mapped), S_OK);
  EXPECT_EQ(link->ReleaseFont(mapped), E_FAIL);
  DeleteObject(latin);
  DeleteObject(korean);
  DeleteDC(dc);
}
