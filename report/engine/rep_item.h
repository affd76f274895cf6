// The report's items: every opening tag of a definition becomes one CRepItem (a drawing item
// or the marker of a band or region), with its rectangle in 0.1 mm (top and bottom negated),
// pen, alignment, number and mask settings, its id text and, once a font attribute was
// given, a CRepFont. Only the definition parser writes items; renderers read them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/gdi/font.h"
#include "platform/gdi/types.h"

// Item types (m_Type of a drawing item) by tag letter.
constexpr LONG kItemLine = 10;    // L
constexpr LONG kItemColumn = 11;  // C
constexpr LONG kItemText = 12;    // T (also the type a band marker keeps without an id)
constexpr LONG kItemImage = 13;   // I
constexpr LONG kItemBox = 14;     // X
constexpr LONG kItemSum = 15;     // S
constexpr LONG kItemExtra = 16;   // E
// Item kinds (m_Kind).
constexpr LONG kKindDrawing = 0;
constexpr LONG kKindBand = 1;
constexpr LONG kKindRegionBands = 2;  // R
constexpr LONG kKindRegionItems = 3;  // O
// decao=n stores n with these high bits: at most n decimals, trailing zeros dropped.
constexpr LONG kDecAutoFlag = 0x7FFF0000;

// The leading integer of a text as the C library's wtoi reads it (blanks, a sign, digits);
// 0 when there is none. Values beyond 32 bits are clamped.
LONG RepWtoi(std::u16string_view text);

class CRepFont {
 public:
  CRepFont() { Reset(); }
  virtual ~CRepFont() = default;
  CRepFont(const CRepFont&) = default;
  CRepFont& operator=(const CRepFont&) = default;

  void Reset();
  // 0 for n < 0 (nothing changes); else the size and lfHeight = n * 10 / 3.
  int SetSize(LONG n);
  // 0 for a text shorter than 2 characters; a face longer than the LOGFONT holds is cut.
  int SetFace(std::u16string_view face);
  void SetItalic(int flag) { m_LogFont.lfItalic = flag ? 1 : 0; }
  void SetBold(int flag) { m_LogFont.lfWeight = flag ? 700 : 400; }
  void SetUnderline(int value) { m_LogFont.lfUnderline = static_cast<BYTE>(value); }
  std::u16string GetFace() const { return m_LogFont.lfFaceName; }
  LONG GetSize() const { return m_Size; }
  int IsItalic() const { return m_LogFont.lfItalic; }
  LONG GetWeight() const { return m_LogFont.lfWeight; }
  int IsUnderline() const { return m_LogFont.lfUnderline; }
  bool operator==(const CRepFont& other) const;

  LONG m_Size = 10;
  LOGFONTW m_LogFont;
  COLORREF m_BgColor = 0xFFFFFF;
  COLORREF m_FgColor = 0;
};

class CRepItemBase {
 public:
  CRepItemBase() = default;
  virtual ~CRepItemBase() = default;
  CRepItemBase(const CRepItemBase& other) { *this = other; }
  CRepItemBase& operator=(const CRepItemBase& other);

  RECT m_Rect{0, 0, 0, 0};
  LONG m_PenStyle = 0;
  LONG m_PenWidth = 1;
  LONG m_PenSet = 0;
  LONG m_CharSet = -1;
  LONG m_MarginX = 0;
  LONG m_Border = 0;
  std::unique_ptr<CRepFont> m_pFont;
  COLORREF m_PenColor = 0;
};

class CRepItem : public CRepItemBase {
 public:
  CRepItem() = default;
  ~CRepItem() override = default;
  CRepItem(const CRepItem&) = default;
  CRepItem& operator=(const CRepItem&) = default;

  CRepFont& EnsureFont();
  void SetFace(std::u16string_view face) { EnsureFont().SetFace(face); }
  void SetFontSize(LONG n) { EnsureFont().SetSize(n); }
  void SetItalic(int flag) { EnsureFont().SetItalic(flag); }
  void SetBold(int flag) { EnsureFont().SetBold(flag); }
  void SetUnderline(int value) { EnsureFont().SetUnderline(value); }
  void SetBgColor(COLORREF c) { EnsureFont().m_BgColor = c; }
  void SetFgColor(COLORREF c) { EnsureFont().m_FgColor = c; }
  // The font's colours; an item without a font gets one with the defaults first.
  COLORREF GetBgColor() { return EnsureFont().m_BgColor; }
  COLORREF GetFgColor() { return EnsureFont().m_FgColor; }
  // Empty without a font.
  std::u16string GetFaceName() const { return m_pFont ? m_pFont->GetFace() : std::u16string(); }
  LONG GetFontSize() const { return m_pFont ? m_pFont->GetSize() : 0; }
  int IsItalic() const { return m_pFont ? m_pFont->IsItalic() : 0; }
  int IsUnderline() const { return m_pFont ? m_pFont->IsUnderline() : 0; }
  LONG GetWeight() const { return m_pFont ? m_pFont->GetWeight() : -1; }
  LONG GetCharSet() const { return m_CharSet; }
  // The charset table's value of the name (A-Z folded); 0 and nothing changed when unknown.
  int SetCharSetName(std::u16string_view name);
  RECT GetRect() const { return m_Rect; }
  void SetId(std::u16string_view id) { m_Id = id; }
  const std::u16string& GetId() const { return m_Id; }
  void SetMask(std::u16string_view mask) { m_Mask = mask; }
  const std::u16string& GetMask() const { return m_Mask; }
  // The key of a C item: from "{...,0,key,...}" the piece after the first "0" piece when a
  // comma follows it; otherwise the whole id.
  void SetColumnKey(std::u16string_view id);
  const std::u16string& GetColumnKey() const { return m_ColumnKey; }
  // 1 and m_AreaNo = wtoi of the text from the fifth character, for an id of at least 5.
  int SetAreaNo(std::u16string_view id);
  LONG GetMarginX() const { return m_MarginX * 10; }
  LONG GetDec() const { return m_Dec; }
  LONG GetAlign() const { return m_Align; }
  LONG GetVAlign() const { return m_VAlign; }
  LONG GetSuppLevel() const { return m_SuppLevel; }
  LONG GetKind() const { return m_Kind; }
  COLORREF GetPenColor() const { return m_PenColor; }
  LONG IsPenSet() const { return m_PenSet; }

  LONG m_Dec = -1;
  LONG m_Type = kItemText;
  LONG m_Align = 0;
  LONG m_Kind = kKindDrawing;
  LONG m_SuppLevel = -1;
  std::u16string m_ColumnKey;
  std::u16string m_Id;
  std::u16string m_Mask;
  LONG m_CRFlag = 0;
  LONG m_PageSkip = 0;
  LONG m_AreaNo = -1;
  LONG m_MultiLine = 0;
  LONG m_VMode = 0;
  LONG m_VAlign = 0;
  // An image item's entry in the report's image list, -1 when its source registered none.
  mutable LONG m_ImageIndex = -1;
};
