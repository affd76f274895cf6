// ColumnProp: one attribute of one column or header cell read and written by key from
// script. The keys and aliases are those of the Format (column_keys.h); reading gives a
// text, a number, "TRUE"/"FALSE", an upper-case keyword, or -1 for not set; writing parses
// the text as the Format does and says what the grid must refresh.
#pragma once

#include <string>
#include <string_view>

#include "grid/format/column_model.h"
#include "platform/com/variant.h"

// The element a colid names: the last column with that id, else the last G cell, else the
// last X cell (ids compared with A to Z folded).
struct PropTarget {
  CGridColumn* column = nullptr;
  CGridHeaderCell* cell = nullptr;
  bool title_cell = false;  // an X cell
  explicit operator bool() const { return column || cell; }
};
PropTarget FindPropTarget(CColumnModel* model, std::u16string_view colid);

enum class PropRefresh {
  kNone,
  kHeader,     // the header repainted
  kFull,       // the header and the visible rows repainted
  kLayout,     // the layout refreshed, the row position read again
  kLayout0,    // the layout refreshed without reading the row position
  kEdit,       // kFull unless BlockInvalidateGridForEdit
  kImmediate,  // the header and the visible rows repainted at once, whatever Redraw says
};

struct PropPutResult {
  PropRefresh refresh = PropRefresh::kNone;
  bool rebind = false;                // bind the columns to the dataset again first
  bool reload_images = false;         // empty the image caches and load the pictures again
  bool refresh_current_cell = false;  // the input mode of the current cell
  bool width_set = false;             // a width was set explicitly
};

// The value of the key; VT_EMPTY for an unknown key. visible: how the view sees the
// column (read by "show").
plat::CComVariant GetColumnProp(const CColumnModel& model, const PropTarget& target,
                                std::u16string_view key, bool visible);
// Writes the key from text (null: no text). Unknown keys change nothing.
PropPutResult PutColumnProp(CColumnModel* model, const PropTarget& target, std::u16string_view key,
                            const std::u16string* text);
