#include "common/font_fix.h"

#include <gtest/gtest.h>

#include <string>

namespace {

HFONT MakeFont(const char16_t* face, LONG height) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfCharSet = HANGUL_CHARSET;
  std::u16string f(face);
  f.copy(lf.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

std::u16string Face(HFONT font) {
  LOGFONTW lf;
  EXPECT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  return lf.lfFaceName;
}

}  // namespace

TEST(FontFix, ReplacesTheFaceOnlyUnderUnicodeCodePages) {
  struct Case {
    UINT code_page;
    const char16_t* face;
    int replaced;
    const char16_t* face_after;
  };
  const Case cases[] = {
      {65001, u"Gulim", 1, u"Tahoma"},
      {1200, u"Arial", 1, u"Tahoma"},
      {1201, u"Arial", 1, u"Tahoma"},
      {65000, u"Arial", 1, u"Tahoma"},
      {65001, u"3 OF 9 barcode", 0, u"3 OF 9 barcode"},
      {65001, u"tahoma", 0, u"tahoma"},
      {949, u"Gulim", 0, u"Gulim"},
      {1252, u"Arial", 0, u"Arial"},
  };
  long before = plat::gdi::LiveObjects();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    HFONT font = MakeFont(c.face, -12);
    HFONT original = font;
    EXPECT_EQ(FixFontForUnicodeCodePage(c.code_page, &font), c.replaced);
    EXPECT_EQ(Face(font), c.face_after);
    EXPECT_EQ(font != original, c.replaced == 1);
    LOGFONTW lf;
    GetObjectW(font, sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -12);  // everything but the face is kept
    EXPECT_EQ(lf.lfCharSet, HANGUL_CHARSET);
    DeleteObject(font);
  }
  EXPECT_EQ(plat::gdi::LiveObjects(), before);  // the replaced handle was deleted
}

TEST(FontFix, NoFontDoesNothing) {
  HFONT none = nullptr;
  EXPECT_EQ(FixFontForUnicodeCodePage(65001, &none), 0);
  EXPECT_EQ(FixFontForUnicodeCodePage(65001, nullptr), 0);
}
