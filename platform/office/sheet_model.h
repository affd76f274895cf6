// What the spreadsheet application's automation objects keep of the workbooks a client
// builds: per sheet its cells (value and number format), merged blocks, column widths, the
// range properties set by call (fonts, fills, borders, alignments) in call order, the HTML
// documents pasted at a row, and the page setup. The application's clipboard is the paste
// buffer here: a client places a document and the next Paste takes it; nothing goes through
// the desktop's clipboard.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat::office {

// A block of cells, 0-based and inclusive.
struct SheetRange {
  uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  bool operator==(const SheetRange&) const = default;
};

struct SheetCell {
  std::u16string value;
  std::u16string number_format;
};

// One property put on a range: "Font.Name", "Interior.Color", "Borders.LineStyle",
// "HorizontalAlignment", ... with its value as text.
struct RangeProperty {
  SheetRange range;
  std::u16string name;
  std::u16string value;
};

// A document pasted with its top-left cell in column A of `row` (0-based).
struct PastedDocument {
  uint32_t row = 0;
  std::u16string html;
};

struct SheetModel {
  std::u16string name;
  std::map<std::pair<uint32_t, uint32_t>, SheetCell> cells;  // by (row, column)
  std::vector<SheetRange> merges;
  std::map<uint32_t, double> column_widths;  // characters, by column
  std::vector<RangeProperty> properties;
  std::vector<PastedDocument> pasted;
  std::map<std::u16string, double> page_setup;  // "TopMargin", ..., "Orientation"
};

struct WorkbookModel {
  std::u16string opened_from;  // the file Workbooks.Open read, empty for a new workbook
  std::vector<std::shared_ptr<SheetModel>> sheets;
  bool saved = false;
};

// The workbooks the applications added or opened, oldest first. Process-wide.
std::vector<std::shared_ptr<WorkbookModel>> WorkbookModels();
void ClearWorkbookModels();

// Places a document for the next Paste of any application (replacing one not yet pasted).
void PlaceForPaste(std::u16string document);
// True while a placed document waits for its paste.
bool PastePending();

// The application's "Version" text: "12.0" unless set here or by the environment variable
// PLEXO_EXCEL_VERSION.
void SetApplicationVersion(std::u16string version);
std::u16string ApplicationVersion();

// Cell names: "A1", "AB12" or "A1:B2" as 0-based row and column; false for anything else.
bool ParseCellName(std::u16string_view name, uint32_t* row, uint32_t* column);

}  // namespace plat::office
