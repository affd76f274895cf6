// The radio group's items and their places: the Format text ("code^text[^disabled]" items
// separated by ","), the matching of DisableRadioItem, and the grid of Cols columns the
// item windows are placed on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/types.h"

// One item: the shown text, the code written back, and whether it can be chosen. Texts and
// codes are kept whole, whatever their length.
struct CRadioItem {
  std::u16string text;
  std::u16string code;
  bool disabled = false;
};

// The items of a Format text: split at "," and each item at "^", quotes honoured (a quoted
// part may hold "," or "^") and stripped. Two fields are code and text; three add a flag,
// and "disabled" (A-Z folded) disables the item; any other field count is skipped.
std::vector<CRadioItem> ParseRadioFormat(std::u16string_view format);

// Equal with A to Z folded (DisableRadioItem's comparison).
bool SameRadioText(std::u16string_view a, std::u16string_view b);

// The cells of the items: rows of Cols cells over a rectangle, either equal cells or, packed,
// cells as wide as their items that follow each other from the left edge.
class CRadioLayout {
 public:
  // The width an item takes beside its text: the radio box and its gap.
  static constexpr LONG kMarkWidth = 22;

  CRadioLayout(int item_count, int columns, const RECT& rect)
      : item_count_(item_count), columns_(columns < 1 ? 1 : columns), rect_(rect) {}

  // The cell of item i (from 0) of width w; cells are asked for in item order, since the
  // packed ones follow the running x.
  RECT CellRect(int i, LONG w, bool packed);
  void SetRect(const RECT& rect) { rect_ = rect; }
  const RECT& Rect() const { return rect_; }
  int ItemCount() const { return item_count_; }
  int Columns() const { return columns_; }

 private:
  int item_count_;
  int columns_;
  RECT rect_;
  LONG running_x_ = 0;
};
