// The readers of the multi-row grid's layout texts: ColumnInfo (columns with their header,
// view, summary, group, suppress, editor and tree elements), the combo item list,
// IndicatorInfo, BackgroundInfo and MenuInfo. Each answers 1 when the text was read, 0 when
// it fails; records read before a failure stay.
#pragma once

#include <string_view>

#include "mgrid/layout/cells.h"
#include "mgrid/layout/layout_host.h"
#include "mgrid/layout/row_tree.h"
#include "platform/xml/xml_document.h"

// Deepest nesting of menu items; a deeper MenuInfo fails.
constexpr int kMaxMenuDepth = 32;
// Longest integer text read; a longer one leaves its field unchanged.
constexpr size_t kMaxIntegerChars = 19;

// Appends one column per COLUMN element (at any depth, in document order) to the list.
int ParseColumnInfo(std::u16string_view text, CMGridColumnList* columns, CMGridRowTree* tree,
                    CMGridLayoutHost* host);
// Reads a CHILD element into the column's editor record.
int ParseChild(const plat::xml::Node& element, CMGridEditInfo* edit, CMGridLayoutHost* host);
// Appends the COMBOITEM elements of a list text (read unprepared) to the list.
int ParseComboItemList(std::u16string_view text, CMGridList<CMGridComboItem>* items);
int ParseIndicatorInfo(std::u16string_view text, CMGridIndicator* indicator,
                       CMGridLayoutHost* host);
int ParseBackgroundInfo(std::u16string_view text, CMGridBackground* background,
                        CMGridLayoutHost* host);
// Appends the menu's items (read unprepared) to the list.
int ParseMenuInfo(std::u16string_view text, CMGridMenuList* items);
int ParseMenuItem(const plat::xml::Node& element, CMGridMenuItem* item, int depth = 1);

// An integer attribute value: at most 19 characters, leading blanks and sign, then digits;
// no digits read as 0. False (field unchanged) for a longer text.
bool ReadIntegerText(std::u16string_view text, int* value);
