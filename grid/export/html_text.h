// The text pieces of the grid's HTML exports: escaping, runs of blanks as the spreadsheet's
// non-breaking spans, colours as "#rrggbb", and the title items of SetNexcelTitle and
// SetExcelTitle ("value:Sales total;font-bold;skiprow:1;") with their CSS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gridkit/writers/markup_text.h"
#include "platform/gdi/types.h"

namespace gridexport {

// Bounds on what one title item may ask for: the empty rows after it, and the rows of all
// titles together (one data row must still fit a sheet of 65536 rows).
constexpr int kMaxTitleSkipRows = 65535;
constexpr int kSheetRows = 65536;

// Appends the text with "&", "<", ">" and '"' written as entities.
inline void AppendEscaped(std::u16string* out, std::u16string_view text) {
  gridkit::AppendEscaped(out, text, gridkit::kEscapeQuotes);
}
// Appends a number in decimal.
void AppendInt(std::u16string* out, long long value);
using gridkit::AppendUtf16Le;
using gridkit::HtmlColour;

// A body cell's text: each run of blanks becomes "<span style='mso-spacerun:yes'>" with one
// "&nbsp;" per blank and "</span>"; with `line_breaks` CR LF and then LF become "<br>";
// everything else is escaped.
void AppendCellText(std::u16string* out, std::u16string_view text, bool line_breaks);

// One pair of a title item: a key with its value, or a key alone (a flag such as
// "font-bold").
struct TitlePair {
  std::u16string key;
  std::u16string value;
  bool has_value = false;
};

// A title item read: its text ("value"), the empty rows after it ("skiprow") and the style
// pairs in order. Pairs end with ";": text after the last ";" is ignored. Blanks are dropped
// except inside the value of "value"; keys are compared without regard to case.
struct TitleItem {
  std::u16string text;
  int skip_rows = 0;
  std::vector<TitlePair> pairs;  // every pair but "value" and "skiprow"
};
TitleItem ParseTitleItem(std::u16string_view title);

// The CSS declarations of a title item's style pairs. Only known keys are written, and only
// values that cannot leave the declaration (no quote, angle bracket, brace, backslash,
// semicolon or comment mark); flag keys are written alone whatever value they carry.
std::u16string TitleCss(const TitleItem& item);
// Appends a title's text: a line feed becomes "<BR>", a blank
// "<span style='mso-spacerun:yes'>&nbsp</span>" (the entity closed by ";" with
// `closed_entity`, as a file that HTML checkers read needs), everything else escaped.
// Answers the number of line feeds.
int AppendTitleText(std::u16string* out, std::u16string_view text, bool closed_entity = false);

// The number-format CSS of a cell ("mso-number-format:'#,##0.00_ ';"), from the column's
// export type text ("number:2:true", "currency:0:us$", "percent:1", "date:1", "text",
// "general"); with an empty type, from the dataset type (2 and 9 integers, 3 decimal).
// `decimals` is the cell's decimals code, `declared` the dataset column's decimals and
// `cell_text` the cell's text (for decimals that drop trailing zeros).
std::u16string ExcelNumberFormatCss(std::u16string_view type_text, bool summary, int data_type,
                                    int32_t decimals, int declared, std::u16string_view cell_text);

}  // namespace gridexport
