// The automation layer's colours and fonts: OLE_COLOR forms, the font object, and the face
// table by charset over fontconfig.
#include "platform/gdi/ole_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/ole_color.h"

namespace {

using plat::CComPtr;
using plat::CComVariant;

TEST(OleTranslateColorTest, EachForm) {
  // A palette of three entries for the palette forms.
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[2];
  } palette_bytes{};
  palette_bytes.head.palVersion = 0x300;
  palette_bytes.head.palNumEntries = 3;
  HPALETTE palette = CreatePalette(&palette_bytes.head);
  ASSERT_NE(palette, nullptr);
  struct Case {
    OLE_COLOR colour;
    HPALETTE palette;
    HRESULT result;
    COLORREF out;
  };
  const Case kCases[] = {
      {0x00123456, nullptr, S_OK, 0x00123456},                     // plain
      {0x80000005, nullptr, S_OK, GetSysColor(COLOR_WINDOW)},      // system: window
      {0x80000008, nullptr, S_OK, GetSysColor(COLOR_WINDOWTEXT)},  // system: window text
      {0x8000001E, nullptr, S_OK, GetSysColor(COLOR_MENUBAR)},     // the last system colour
      {0x8000001F, nullptr, E_INVALIDARG, 0},
      {0x8000FFFF, nullptr, E_INVALIDARG, 0},
      {0x01000002, palette, S_OK, 0x01000002},  // an index inside the palette
      {0x01000003, palette, E_INVALIDARG, 0},   // past its end
      {0x01000007, nullptr, S_OK, 0x01000007},  // without a palette: as it is
      {0x02102030, palette, S_OK, 0x02102030},  // the nearest palette colour
      {0x40000000, nullptr, E_INVALIDARG, 0},
      {0xFF000000, nullptr, E_INVALIDARG, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.colour);
    COLORREF out = 0xDEADBEEF;
    EXPECT_EQ(OleTranslateColor(c.colour, c.palette, &out), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(out, c.out);
    } else {
      EXPECT_EQ(out, 0xDEADBEEFu);  // untouched
    }
  }
  EXPECT_EQ(OleTranslateColor(0x80000005, nullptr, nullptr), S_OK);
  DeleteObject(palette);
}

TEST(OleFontTest, DescriptionPropertiesDispatchAndHandle) {
  FONTDESC description;
  description.lpstrName = u"Tahoma";
  description.cySize.int64 = 90000;
  description.sWeight = FW_BOLD;
  description.sCharset = HANGUL_CHARSET;
  CComPtr<IFont> font;
  ASSERT_EQ(
      OleCreateFontIndirect(&description, plat::iid_of<IFont>(), reinterpret_cast<void**>(&font.p)),
      S_OK);
  BOOL bold = FALSE;
  font->get_Bold(&bold);
  EXPECT_TRUE(bold);
  SHORT charset = 0;
  font->get_Charset(&charset);
  EXPECT_EQ(charset, HANGUL_CHARSET);

  // The same properties by dispatch (IFontDisp).
  auto dispatch = plat::ComQuery<IFontDisp>(font.get());
  ASSERT_TRUE(dispatch);
  CComVariant name, size;
  ASSERT_EQ(plat::DispatchCall(dispatch.get(), DISPID_FONT_NAME, DISPATCH_PROPERTYGET, {}, &name),
            S_OK);
  EXPECT_EQ(plat::BstrView(name.bstrVal), u"Tahoma");
  ASSERT_EQ(plat::DispatchCall(dispatch.get(), DISPID_FONT_SIZE, DISPATCH_PROPERTYGET, {}, &size),
            S_OK);
  EXPECT_EQ(size.vt, VT_CY);
  EXPECT_EQ(size.cyVal.int64, 90000);
  ASSERT_EQ(plat::DispatchCallByName(dispatch.get(), u"Size", DISPATCH_PROPERTYPUT,
                                     {CComVariant(12.0)}, nullptr),
            S_OK);
  CY cy{};
  font->get_Size(&cy);
  EXPECT_EQ(cy.int64, 120000);

  // The handle: 12 points at 96 dpi is a 16-pixel character height, bold, Korean.
  HFONT handle = nullptr;
  ASSERT_EQ(font->get_hFont(&handle), S_OK);
  LOGFONTW lf;
  ASSERT_EQ(GetObjectW(handle, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfCharSet, HANGUL_CHARSET);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma");

  // A clone is equal until one of them changes.
  CComPtr<IFont> copy;
  ASSERT_EQ(font->Clone(&copy.p), S_OK);
  EXPECT_EQ(font->IsEqual(copy), S_OK);
  copy->put_Italic(TRUE);
  EXPECT_EQ(font->IsEqual(copy), S_FALSE);
  copy.Release();
  EXPECT_EQ(
      OleCreateFontIndirect(nullptr, plat::iid_of<IFont>(), reinterpret_cast<void**>(&copy.p)),
      E_POINTER);
}

int CountFaces(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return 940302;  // what a caller answers to learn that the face exists
}

TEST(FontEnumTest, FacesByCharsetFromLanguageCoverageAndKept) {
  struct Case {
    const char16_t* face;
    BYTE charset;
    bool exists;
  };
  const Case kCases[] = {
      {u"Noto Sans CJK KR", HANGUL_CHARSET, true},  // a CJK face in Korean
      {u"noto sans cjk kr", HANGUL_CHARSET, true},  // faces compare without case
      {u"DejaVu Sans", HANGUL_CHARSET, false},      // a Latin face is not Korean
      {u"DejaVu Sans", DEFAULT_CHARSET, true},      // charset 1 takes any face
      {u"DejaVu Sans", RUSSIAN_CHARSET, true},     {u"No Such Face Here", DEFAULT_CHARSET, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.face, c.face + std::char_traits<char16_t>::length(c.face)));
    LOGFONTW lf;
    lf.lfCharSet = c.charset;
    std::u16string(c.face).copy(lf.lfFaceName, LF_FACESIZE - 1);
    int calls = 0;
    int answer =
        EnumFontFamiliesExW(nullptr, &lf, &CountFaces, reinterpret_cast<LPARAM>(&calls), 0);
    EXPECT_EQ(calls, c.exists ? 1 : 0);
    EXPECT_EQ(answer, c.exists ? 940302 : 1);
    // The second ask of the pair is answered from the table.
    uint64_t before = plat::gdi::FontQueryCount();
    EXPECT_EQ(plat::gdi::FaceExistsInCharset(c.face, c.charset), c.exists);
    EXPECT_EQ(plat::gdi::FontQueryCount(), before);
  }
}

}  // namespace
