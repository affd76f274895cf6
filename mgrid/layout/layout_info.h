// LayoutInfo: one attribute of the grid's layout records read or written by an info type
// ("columninfo", "indicatorinfo", "backgroundinfo") and a "::" item path (a column id, a
// section such as "<VIEW>", an attribute), with the keywords and conversions of the layout
// languages. Changes go to the records at once; a refused value changes nothing.
#pragma once

#include <string_view>

#include "mgrid/layout/cells.h"
#include "mgrid/layout/layout_host.h"
#include "mgrid/layout/row_tree.h"
#include "platform/com/variant.h"

// The records LayoutInfo reads and writes.
struct CMGridLayoutRecords {
  CMGridColumnList* columns = nullptr;
  CMGridRowTree* tree = nullptr;
  CMGridIndicator* indicator = nullptr;
  CMGridBackground* background = nullptr;
  const int* window_border = nullptr;
};

// The attribute's value, or VT_EMPTY when the path names nothing.
void GetLayoutInfo(const CMGridLayoutRecords& records, std::u16string_view info_type,
                   std::u16string_view item, VARIANT* out);
// True when the value was taken (the caller redraws); false changes nothing.
bool PutLayoutInfo(const CMGridLayoutRecords& records, CMGridLayoutHost* host,
                   std::u16string_view info_type, std::u16string_view item, const VARIANT& value);
