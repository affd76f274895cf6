// Font objects of the automation layer: IFont, and IFontDisp (its properties by dispatch),
// made with OleCreateFontIndirect from a FONTDESC. A container gives one as its ambient font;
// a control clones it or reads its face, size (points in currency units, 10000 per point),
// weight, style and charset, and asks get_hFont for a drawing-layer font of that description
// (96 dpi). The handle belongs to the font object and lives as long as it does.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/gdi/font.h"
#include "platform/gdi/types.h"

constexpr SHORT FW_NORMAL = 400;
constexpr SHORT FW_BOLD = 700;

// The font's properties as IFontDisp members.
constexpr DISPID DISPID_FONT_NAME = 0;
constexpr DISPID DISPID_FONT_SIZE = 2;
constexpr DISPID DISPID_FONT_BOLD = 3;
constexpr DISPID DISPID_FONT_ITALIC = 4;
constexpr DISPID DISPID_FONT_UNDER = 5;
constexpr DISPID DISPID_FONT_STRIKE = 6;
constexpr DISPID DISPID_FONT_WEIGHT = 7;
constexpr DISPID DISPID_FONT_CHARSET = 8;

struct FONTDESC {
  UINT cbSizeofstruct = sizeof(FONTDESC);
  LPCOLESTR lpstrName = nullptr;
  CY cySize{};  // points * 10000
  SHORT sWeight = FW_NORMAL;
  SHORT sCharset = DEFAULT_CHARSET;
  BOOL fItalic = 0;
  BOOL fUnderline = 0;
  BOOL fStrikethrough = 0;
};

struct IFont : IUnknown {
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT get_Size(CY* size) = 0;
  virtual HRESULT put_Size(CY size) = 0;
  virtual HRESULT get_Bold(BOOL* bold) = 0;
  virtual HRESULT put_Bold(BOOL bold) = 0;
  virtual HRESULT get_Italic(BOOL* italic) = 0;
  virtual HRESULT put_Italic(BOOL italic) = 0;
  virtual HRESULT get_Underline(BOOL* underline) = 0;
  virtual HRESULT put_Underline(BOOL underline) = 0;
  virtual HRESULT get_Strikethrough(BOOL* strikethrough) = 0;
  virtual HRESULT put_Strikethrough(BOOL strikethrough) = 0;
  virtual HRESULT get_Weight(SHORT* weight) = 0;
  virtual HRESULT put_Weight(SHORT weight) = 0;
  virtual HRESULT get_Charset(SHORT* charset) = 0;
  virtual HRESULT put_Charset(SHORT charset) = 0;
  // The drawing-layer font of this description; the font object keeps it.
  virtual HRESULT get_hFont(HFONT* font) = 0;
  // A new font object of the same description.
  virtual HRESULT Clone(IFont** copy) = 0;
  // S_OK when the other font has the same description, S_FALSE when not.
  virtual HRESULT IsEqual(IFont* other) = 0;
  virtual HRESULT SetRatio(LONG logical, LONG himetric) = 0;
  virtual HRESULT QueryTextMetrics(TEXTMETRICW* metrics) = 0;
  virtual HRESULT AddRefHfont(HFONT font) = 0;
  virtual HRESULT ReleaseHfont(HFONT font) = 0;
  virtual HRESULT SetHdc(HDC dc) = 0;
};
PLAT_INTERFACE_IID(IFont, IUnknown, "BEF6E002-A874-101A-8BBA-00AA00300CAB");

struct IFontDisp : IDispatch {};
PLAT_INTERFACE_IID(IFontDisp, IDispatch, "BEF6E003-A874-101A-8BBA-00AA00300CAB");

// A new font object of the description, answering iid (IFont, IFontDisp, IDispatch or
// IUnknown). A null or empty face is "MS Sans Serif" 8 points, the platform's default.
HRESULT OleCreateFontIndirect(const FONTDESC* description, REFIID iid, void** font);

namespace plat::gdi {
// A font object from a face and a size in points ("Tahoma", 9).
CComPtr<IFont> CreateFontObject(std::u16string_view face, double points,
                                SHORT charset = DEFAULT_CHARSET);
}  // namespace plat::gdi
