// CMGridCellFormat: the drawing attributes every cell record of the multi-row grid shares
// (draw type, margins, align, border, colours, font, display format, date mask) and its nine
// '@' attribute slots. A getter whose slot holds an expression evaluates it for the
// evaluation row; a failing one gives the stored field and is reported once per expression.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/colour.h"
#include "mgrid/expr/expr.h"
#include "platform/gdi/font.h"
#include "platform/gdi/types.h"

// Attribute slots of '@' expressions (slot i sets flag bit 1 << i).
enum AttrSlot : int {
  kSlotColor = 0,
  kSlotBgColor = 1,
  kSlotBorderColor = 2,
  kSlotFontSize = 3,
  kSlotFontName = 4,
  kSlotFontStyle = 5,
  kSlotCursor = 6,
  kSlotText = 7,
  kSlotDisplayFormat = 8,
};
constexpr int kAttrSlotCount = 9;
// The flag word of a view cell that shows a literal text instead of the bound value.
constexpr int kStaticTextFlag = 0x200;

// Evaluates an attribute expression; null when it fails (reported through the expression's
// host once per expression).
const VARIANT* EvaluateAttribute(CMGridExpr* expression);

class CMGridCellFormat {
 public:
  CMGridCellFormat();
  virtual ~CMGridCellFormat() = default;
  CMGridCellFormat(const CMGridCellFormat&) = default;
  CMGridCellFormat& operator=(const CMGridCellFormat&) = default;

  // Binds an expression to slot 0-8: sets flag bit 1 << slot. A null expression or another
  // slot does nothing.
  void SetAttrExpression(int slot, CMGridExpr* expression);
  CMGridExpr* GetAttrExpression(int slot) const;
  int GetExprFlags() const { return expr_flags_; }
  void SetExprFlags(int flags) { expr_flags_ = flags; }
  bool HasExpression(int slot) const { return (expr_flags_ >> slot) & 1; }

  // Attribute getters through the expression rule.
  COLORREF GetColor() const;
  COLORREF GetBgColor() const;
  COLORREF GetBorderColor() const;
  int GetFontSize() const;
  std::u16string GetFontName() const;
  int GetFontStyle() const;
  std::u16string GetDisplayFormat() const;
  int GetCursorAttr(int stored) const;  // the cursor of a cell that has one
  std::u16string GetTextAttr(const std::u16string& stored) const;
  // The text slot's value as the expression gives it (a number stays a number), for the
  // value formatting of display texts; false when the slot holds no expression or it fails.
  bool GetTextValue(VARIANT* out) const;

  void SetColor(COLORREF c) { color_ = c; }
  void SetBgColor(COLORREF c) { bg_color_ = c; }
  void SetBorderColor(COLORREF c) { border_color_ = c; }
  COLORREF GetStoredColor() const { return color_; }
  COLORREF GetStoredBgColor() const { return bg_color_; }
  COLORREF GetStoredBorderColor() const { return border_color_; }
  // Font size in points; the LOGFONT height follows (96 pixels per logical inch).
  void SetFontSize(int points);
  int GetStoredFontSize() const { return font_size_; }
  // Style flags; the LOGFONT weight, italic and underline follow.
  void SetFontStyle(int flags);
  int GetStoredFontStyle() const { return font_style_; }
  // The face, cut to the 31 characters the face field holds.
  void SetFontName(std::u16string_view face);
  std::u16string GetStoredFontName() const;
  // The same without a copy: valid while the format stands and its face is not set again.
  std::u16string_view GetStoredFontNameView() const { return font_.lfFaceName; }
  // The LOGFONT with the font attributes that are expressions applied for the current row.
  LOGFONTW GetLogFont() const;
  void SetDisplayFormat(std::u16string_view f) { display_format_ = f; }
  const std::u16string& GetStoredDisplayFormat() const { return display_format_; }

  int GetDrawType() const { return draw_type_; }
  void SetDrawType(int t) { draw_type_ = t; }
  int GetAlphaRate() const { return alpha_rate_; }
  void SetAlphaRate(int r) { alpha_rate_ = r; }
  COLORREF GetTransparentColor() const { return transparent_color_; }
  void SetTransparentColor(COLORREF c) { transparent_color_ = c; }
  HBITMAP GetImage() const { return image_; }
  // Stores a handle without owning it (pictures of the engine or of a picture cache).
  void SetImageHandle(HBITMAP image) { image_ = image; }
  int GetMargin(int side) const { return margins_[side]; }  // 0 left, 1 top, 2 right, 3 bottom
  void SetMargin(int side, int pixels) { margins_[side] = pixels; }
  int GetAlign() const { return align_; }
  void SetAlign(int flags) { align_ = flags; }
  int GetBorderStyle() const { return border_style_; }
  void SetBorderStyle(int style) { border_style_ = style; }
  int GetDecimals() const { return decimals_; }
  void SetDecimals(int d) { decimals_ = d; }
  int GetIconState() const { return icon_state_; }
  void SetIconState(int s) { icon_state_ = s; }
  int GetUseDateMask() const { return use_date_mask_; }
  void SetUseDateMask(int v) { use_date_mask_ = v; }
  const std::u16string& GetDateOrder() const { return date_order_; }
  void SetDateOrder(std::u16string_view v) { date_order_ = v; }
  const std::u16string& GetDateMask() const { return date_mask_; }
  void SetDateMask(std::u16string_view v) { date_mask_ = v; }

 private:
  int draw_type_ = 0;
  int alpha_rate_ = 20;
  COLORREF transparent_color_ = static_cast<COLORREF>(-1);
  HBITMAP image_ = nullptr;
  int margins_[4] = {3, 3, 3, 3};
  int align_ = 18;
  int border_style_ = 1;
  COLORREF border_color_;
  COLORREF color_ = 0;
  COLORREF bg_color_;
  int font_size_ = 0;
  int font_style_ = 0;
  LOGFONTW font_{};
  std::u16string display_format_;
  int decimals_ = 0;
  int icon_state_ = 0;
  int expr_flags_ = 0;
  std::array<CMGridExpr*, kAttrSlotCount> expressions_{};
  int use_date_mask_ = 0;
  std::u16string date_order_;
  std::u16string date_mask_;
};

// The font height of a point size and back, at the screen's 96 pixels per logical inch.
int PointsToHeight(int points);
int HeightToPoints(int height);
