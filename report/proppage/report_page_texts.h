// The report page's three small texts, each with the reader that fills its editor and the
// writer that composes it again:
//   BandSelection    title:1;header:a,b,c          (band id ":" value1 ["," value2])
//   SuppressColumns  1:PageSkip,a,b;2:c            (index ":" ["PageSkip,"] column ids)
//   Background       Type=T,Pos=BottomRight,Src=Copy,FontName=Arial,FontSize=20,Color=#FF0000
// The suppress editor shows a record as a head row (index, page skip, first column) and one
// row per further column.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

struct CBandSelRow {
  std::u16string band_id, value1, value2;
  friend bool operator==(const CBandSelRow&, const CBandSelRow&) = default;
};
// Reads the pieces up to the first that does not hold exactly one ":".
std::vector<CBandSelRow> ParseBandSelectionText(std::u16string_view text);
std::u16string BuildBandSelectionText(const std::vector<CBandSelRow>& rows);

struct CSuppressRecord {
  std::u16string index;
  bool page_skip = false;
  std::vector<std::u16string> columns;  // at least one
};
// Reads the pieces up to the first that does not hold exactly one ":". Blanks are dropped
// from the columns part; "PageSkip" (A to Z folded) counts as a mark wherever it stands
// among the columns.
std::vector<CSuppressRecord> ParseSuppressColumnsText(std::u16string_view text);

// A row of the suppress list: a head row has its index; a further row's index is empty.
struct SuppressRow {
  std::u16string index;
  std::u16string page_skip;  // "TRUE" or "FALSE" on a head row, empty on a further row
  std::u16string column;
};
std::vector<SuppressRow> SuppressRows(const std::vector<CSuppressRecord>& records);
// A head row: it has an index or a page skip cell (a record's index may be empty).
bool IsHeadRow(const SuppressRow& row);
std::u16string BuildSuppressColumnsText(const std::vector<SuppressRow>& rows);

struct CBackgroundSpec {
  std::optional<bool> image;  // none: the text named no type
  std::u16string pos, src, font_name, font_size, color;
};
// Nothing is taken from a text with fewer than two commas; reading stops at a piece without
// "=" or with another key. Keys and values lose the blanks around them.
CBackgroundSpec ParseBackgroundText(std::u16string_view text);
// The background text of the fields, or none when the position or the source is empty.
std::optional<std::u16string> BuildBackgroundText(const CBackgroundSpec& parts);

// "#RRGGBB" of a COLORREF in upper-case hexadecimal; empty for a value above 0xFFFFFF.
std::u16string ReportColourText(DWORD colour);
