// The grid's column model: one CGridColumn per column, left to right, and one
// CGridHeaderCell per cell of the group band (G) and the top band (X) above the columns.
// The model describes columns only; cell data is always read from the bound dataset.
// Strings are never null here: an empty text stands for a null one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "interfaces/dataset.h"
#include "platform/com/unknown.h"
#include "platform/gdi/types.h"
#include "support/rare_block.h"

// Where a value, title, summary or header text comes from.
constexpr int SOURCE_NONE = 0;
constexpr int SOURCE_CONST = 1;   // the text itself
constexpr int SOURCE_COLUMN = 2;  // the dataset column named by the text
constexpr int SOURCE_EXPR = 4;    // the expression at the stored index

// Where a cell or subtotal colour comes from.
constexpr int COLOR_SRC_FIXED = 0;     // a COLORREF; -1 or 0xFF000000 is the default colour
constexpr int COLOR_SRC_NEGATIVE = 1;  // text only: red for negative values
constexpr int COLOR_SRC_COLUMN = 2;    // the dataset column named by m_colorNames[value]
constexpr int COLOR_SRC_EVENT = 3;     // the page's answer to OnUserColor for that name
constexpr int COLOR_SRC_EXPR = 4;      // the expression at index value

// Where a check box's colour comes from.
constexpr int CHECKCOLOR_NONE = 0;
constexpr int CHECKCOLOR_FIXED = 1;
constexpr int CHECKCOLOR_COLUMN = 5;
constexpr int CHECKCOLOR_EXPR = 6;

// The colour value that means "not set" in colour fields and slots.
constexpr LONG kGridNoColor = 0x1000000;
// The default-colour marker of subtotal colours.
constexpr LONG kGridDefaultColor = static_cast<LONG>(0xFF000000u);

// Edit styles.
constexpr int EDITSTYLE_PLAIN = 0;
constexpr int EDITSTYLE_COMBO = 11;
constexpr int EDITSTYLE_LOOKUP = 12;
constexpr int EDITSTYLE_POPUP = 13;
constexpr int EDITSTYLE_CHECKBOX = 21;
constexpr int EDITSTYLE_AUTOCOMMA = 24;
constexpr int EDITSTYLE_DATECHECK = 25;
// The edit kind of a column that is not editable ("edit" NONE).
constexpr int EDIT_NONE = -1;

// The width and declared width the Format parser gives every declared column.
constexpr int kDeclaredColumnWidth = 60;

// The lookup dataset of a column: a counted reference that a copy of the column does not
// take over. The copy cannot throw, so that a column moves (in a growing list) rather than
// being copied whole.
struct LookupDataSet {
  LookupDataSet() = default;
  LookupDataSet(const LookupDataSet&) noexcept {}
  LookupDataSet& operator=(const LookupDataSet&) {
    p.Release();
    return *this;
  }
  plat::CComPtr<IDataSetU> p;
};

// The properties that almost every column leaves at their defaults: summaries, cursors, list,
// lookup and check-box settings, images, tool tips, per-cell expressions, date and export hints.
// They live in a block of their own, allocated when one of them is first set, so that a column
// of a large page costs a fraction of the full record.
struct CGridColumnRare {
  CGridColumnRare();

  int m_popupFix = 0;
  int m_round = 0;
  int m_subsumKind = SOURCE_NONE;
  int m_subsumExpr = -1;
  int m_sumKind = SOURCE_NONE;
  int m_sumExpr = -1;
  int m_cursor = 0;
  int m_cursorExpr = -1;
  int m_cursorTypeExpr = -1;
  int m_subBackColorSrc = COLOR_SRC_FIXED;
  int m_subTextColorSrc = COLOR_SRC_FIXED;
  LONG m_subBackColor = kGridDefaultColor;
  LONG m_subTextColor = kGridDefaultColor;
  int m_sumFontStyle = 0;
  int m_fontExpr = -1;
  int m_fontStyleExpr = -1;
  int m_listCount = 10;
  int m_listWidth = -1;
  int m_listWheel = 0;
  int m_language = -1;
  int m_editLimit = -1;
  int m_editLimitDec = -1;
  int m_editLimitText = -1;
  int m_password = 0;
  int m_passwordExpr = -1;
  int m_sumTextAlign = 0;
  int m_maskKind = 0;
  int m_maskExpr = -1;
  int m_displayFormatExpr = -1;
  int m_imageColumn = 0;
  int m_imageFitStyle = 0;
  int m_imageVAlign = 1;
  int m_imageHAlign = 1;
  int m_toolTipShow = 0;
  int m_headCheck = 0;
  int m_headCheckShow = 0;
  int m_headCheckEnable = 1;
  int m_dragMode = -1;
  int m_dropMode = -1;
  int m_checkColorSrc = CHECKCOLOR_NONE;
  LONG m_headCheckColor = kGridNoColor;
  LONG m_checkColor = kGridNoColor;
  int m_changeDisabledCheckColor = 1;
  int m_useDateMask = 0;
  int m_editExpr = -1;
  int m_showExpr = -1;
  int m_alignExpr = -1;
  int m_alwaysShowEditStyle = 0;
  int m_sumLeftLineWidth = 1;
  int m_sumRightLineWidth = 1;
  LONG m_sumLeftLineColor = kGridNoColor;
  LONG m_sumRightLineColor = kGridNoColor;
  int m_searchLookup = 0;
  int m_multiLine = 0;
  int m_widthPercent = -1;
  int m_sumKind2 = SOURCE_NONE;
  int m_sumExpr2 = -1;
  int m_sumTextAlign2 = 0;
  int m_comboCellClick = 0;
  int m_listAlign = 0;  // drop-down list alignment 1 left, 2 center, 3 right; 0 unset
  int m_listLine = 0;   // the drop-down list draws lines between its items
  int m_suppress = 0;  // the suppress level: equal cells of a run show once
  int m_titleVAlign = 2;
  int m_sortState = 0;  // 0 unsorted, 1 ascending, 2 descending
  int m_headMove = 1;
  int m_formatHidden = 0;  // hidden by the Format ("show" 0) rather than by a later call
  COLORREF m_sumBackColor2;
  COLORREF m_sumTextColor2;
  COLORREF m_sumBackColor;  // the summary row's colours
  COLORREF m_sumTextColor;
  int m_leftMargin = 3;  // the cell text's margins
  int m_rightMargin = 3;
  int m_leftLineWidth = 1;  // the cell's own left and right lines
  int m_rightLineWidth = 1;
  LONG m_leftLineColor = kGridNoColor;
  LONG m_rightLineColor = kGridNoColor;
  std::u16string m_decimalsSource;
  std::u16string m_mask;  // the display mask of the column's cells
  std::u16string m_titleMask;
  std::u16string m_subsumText;
  std::u16string m_sumText;
  std::u16string m_sumPlusText;
  std::u16string m_checkText;
  std::u16string m_topId;
  std::vector<std::u16string> m_listItems;
  std::u16string m_lookupDataId;
  std::u16string m_lookupKeyCol;
  LookupDataSet m_pLookupDataSet;  // the dataset m_lookupDataId names, once found
  std::vector<std::u16string> m_lookupCols;
  std::u16string m_lookupExtra;
  std::u16string m_detailId;
  std::u16string m_toolTipText;
  std::u16string m_toolTipColumn;
  std::u16string m_dateOrder;
  std::u16string m_dateMask;
  std::u16string m_editExprText;
  std::u16string m_showExprText;
  std::u16string m_lookupDisplay;
  std::u16string m_lookupDefaultString;
  std::u16string m_displayFormat;
  std::u16string m_sumText2;
  std::u16string m_sumPlusText2;
  std::u16string m_gteColumnType;  // export hints kept for the Excel export
  std::u16string m_gteSummaryType;
};

class CGridColumn {
 public:
  // A copy takes every field but the lookup dataset, which the copy finds again by its id
  // on first use (see LookupDataSet).
  CGridColumn();

  // The rarely-set properties for reading: all at their defaults when none has been set.
  const CGridColumnRare& Rare() const { return rare_.Read(); }
  // The same for writing: the block is allocated on first use.
  CGridColumnRare& MutableRare() { return rare_.Write(); }
  // Whether a rarely-set property has been written (the block is made).
  bool HasRareBlock() const { return rare_.Made(); }
  // Sets one rarely-set property; a value it already has (most often its default, which many
  // keys restore) allocates no block.
  template <class T, class V>
  void SetRare(T CGridColumnRare::*field, V value) {
    if (!(Rare().*field == value)) MutableRare().*field = value;
  }

  // The texts first, then the four-byte fields, then the codes of a few values each (kinds,
  // alignments, styles, flags) in a byte each: a page holds tens of thousands of columns.
  std::u16string m_id;
  std::u16string m_valueSource;
  std::u16string m_title;
  std::u16string m_listData;
  int m_valueIndex = -1;
  int m_gCell = -1;
  int m_xCell = -1;
  int m_dataType = 0;
  int m_dataDecimals = -1;
  int m_decimals = -1;
  int m_titleExpr = -1;
  int m_width = 256;
  COLORREF m_headBackColor;
  COLORREF m_headTextColor;
  LONG m_backColor = -1;
  LONG m_textColor = -1;
  int m_origWidth = 256;
  int m_editOptions = 0;
  int m_decaoDigits = -1;
  int8_t m_fixed = 0;
  int8_t m_visible = 1;
  int8_t m_valueKind = SOURCE_COLUMN;
  int8_t m_titleKind = SOURCE_CONST;
  int8_t m_decimalsKind = SOURCE_NONE;
  int8_t m_editKind = 0;  // EDIT_NONE or an edit kind code
  int8_t m_editStyle = EDITSTYLE_PLAIN;
  int8_t m_titleAlign = 2;
  int8_t m_align = 0;
  int8_t m_backColorSrc = COLOR_SRC_FIXED;
  int8_t m_textColorSrc = COLOR_SRC_FIXED;
  int8_t m_fontStyle = 0;
  int8_t m_headFontStyle = 0;
  int8_t m_sortable = 0;
  int8_t m_rightLine = 1;

 private:
  support::RareBlock<CGridColumnRare> rare_;
};
// A growing list of columns moves them.
static_assert(std::is_nothrow_move_constructible_v<CGridColumn>);

class CGridHeaderCell {
 public:
  CGridHeaderCell();

  int m_fixed = 0;
  int m_visible = 1;
  std::u16string m_id;
  int m_textKind = SOURCE_CONST;
  std::u16string m_text;
  std::u16string m_mask;
  int m_xCell = -1;
  int m_firstCol = 0;
  int m_lastCol = 0;
  int m_textExpr = -1;
  int m_align = 2;
  int m_vAlign = 2;
  int m_fixAlign = 0;
  COLORREF m_backColor;
  COLORREF m_textColor;
  int m_fontStyle = 0;
  std::u16string m_topId;
  std::u16string m_toolTipText;
  int m_headMove = 1;
};
