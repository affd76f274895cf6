// The attribute keys of the grid's columns and header cells: one table of keys with their
// aliases serves the Format parser and ColumnProp, in both directions. The Format rules of
// each key (value forms "{...}" expression, "$" column, "@" page name, constants; crosstab
// expansion of "_$$") live here; ColumnProp's read and write rules are in column_prop.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "grid/format/column_model.h"

enum class ColumnKey {
  kNone,
  kId,
  kValue,
  kTitle,
  kShow,
  kWidth,
  kAlign,
  kTitleAlign,
  kTitleVAlign,
  kLeftMargin,
  kRightMargin,
  kRightLine,
  kLeftLineColor,
  kLeftLineWidth,
  kRightLineColor,
  kRightLineWidth,
  kSuppress,
  kSort,
  kTopId,
  kNameMask,
  kHeadBgColor,
  kHeadColor,
  kHeadFontStyle,
  kHeadMove,
  kHeadCheck,
  kHeadCheckShow,
  kHeadCheckEnable,
  kHeadCheckColor,
  kBgColor,
  kTextColor,
  kSubBgColor,
  kSubTextColor,
  kSum,
  kSumPlusText,
  kSumText2,
  kSumPlusText2,
  kSubSum,
  kSumTextAlign,
  kSumTextAlign2,
  kSumBgColor,
  kSumTextColor,
  kSumBgColor2,
  kSumTextColor2,
  kSumFontStyle,
  kSumLeftLineColor,
  kSumLeftLineWidth,
  kSumRightLineColor,
  kSumRightLineWidth,
  kDec,
  kDecao,
  kRound,
  kMask,
  kDisplayFormat,
  kEdit,
  kEditStyle,
  kData,
  kListCount,
  kListWidth,
  kListAlign,
  kListLine,
  kListWheel,
  kComboCellClick,
  kSearchLookup,
  kLookupDisplay,
  kLookupDefaultString,
  kMultiLine,
  kScroll,
  kReadOnly,
  kWordWrap,
  kEditLimit,
  kEditLimitText,
  kPassword,
  kLanguage,
  kAlwaysShowEditStyle,
  kUseDateMask,
  kDateOrder,
  kDateMask,
  kCheckBoxText,
  kCheckBoxColor,
  kChangeDisabledCheckColor,
  kFontStyle,
  kBodyFontStyle,
  kFontExpr,
  kCursor,
  kCursorExpr,
  kImgCol,
  kImgFitStyle,
  kImgVAlign,
  kImgHAlign,
  kToolTipText,
  kToolTipColumn,
  kToolTipShow,
  kDragMode,
  kDropMode,
  kDetailId,
  kGteColumnType,
  kGteSummaryType,
};

enum class CellKey {
  kNone,
  kId,
  kTitle,
  kShow,
  kAlign,
  kVAlign,
  kBgColor,
  kTextColor,
  kMask,
  kFontStyle,
  kHeadFontStyle,
  kFixAlign,
  kTopId,
  kToolTipText,
  kHeadMove,
};

// Where a spelling of a key is understood.
enum KeyUse : unsigned { kInFormat = 1, kInColumnProp = 2 };

ColumnKey FindColumnKey(std::u16string_view name, KeyUse use);
CellKey FindCellKey(std::u16string_view name, KeyUse use);

// The font style code of a style word; nullopt for a word not in the table.
std::optional<int> FontStyleCode(std::u16string_view word);
// ParseFontStyle: *out = the code of a style word, unchanged for another word; returns 1.
template <class Code>
int ParseFontStyle(std::u16string_view word, Code* out) {
  if (auto code = FontStyleCode(word)) *out = static_cast<Code>(*code);
  return 1;
}
// The upper-case name of a font style code ("BOLD", ..., "DEFAULT").
std::u16string_view FontStyleName(int code);

// "_$$" replaced by "_" and k everywhere; 1 when a replacement was made, else 0 (texts of
// three characters or fewer are never expanded).
int ExpandCrosstabKey(std::u16string_view text, int k, std::u16string* out);
// The expanded text, or the text itself when nothing was replaced.
std::u16string Expanded(std::u16string_view text, int k);
// The same written into *out, which keeps its room; text must not view *out.
void AssignExpanded(std::u16string* out, std::u16string_view text, int k);

// The column's combo items and lookup definition taken again from its list data.
// keep_lookup_on_short: a lookup text of fewer than two parts leaves the definition as it
// was (ColumnProp) instead of emptying it (Format).
void SplitListData(CGridColumn* column, bool keep_lookup_on_short);

// Size and decimals "n" or "n.m" into *size and *dec (m = 0 without a point); any other
// text gives -1 and -1. Returns 1 when the text was read.
int ParseSizeAndDecimals(std::u16string_view text, int* size, int* dec);

// One Format attribute on a column (index col) or a header cell. value is null for a key
// given without "=": it then reads as the empty text, except where a key ignores it.
// remembered: the element is the one that takes a "topid".
void ApplyColumnFormatKey(CColumnModel* model, int col, ColumnKey key,
                          const std::u16string_view* value, int k, bool remembered);
void ApplyCellFormatKey(CColumnModel* model, CGridHeaderCell* cell, CellKey key,
                        const std::u16string_view* value, int k, bool remembered);
