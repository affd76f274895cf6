// What the spreadsheet application's automation objects keep of the workbooks a client
// builds: per sheet its cells (value, number format and style), merged blocks, column widths,
// row heights, the range properties set by call (fonts, fills, borders, alignments) in call
// order, the HTML documents pasted at a cell, and the page setup. The application's clipboard
// is the paste buffer here: a client places a document and the next Paste takes it; nothing
// goes through the desktop's clipboard. A pasted document is read into cells, styles and
// merges as it is pasted; saving writes the model through the book interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::office {

// A block of cells, 0-based and inclusive.
struct SheetRange {
  uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  bool operator==(const SheetRange&) const = default;
};

// Colours are 0xRRGGBB; kNoColor leaves the writer's automatic colour.
constexpr uint32_t kNoColor = 0xFFFFFFFF;

// How a cell shows, apart from its number format.
struct CellStyle {
  std::u16string font_name;  // empty: the default font
  double font_size = 0;      // points; 0: the default size
  bool bold = false, italic = false, underline = false, wrap = false;
  uint32_t font_color = kNoColor, fill_color = kNoColor, border_color = kNoColor;
  int border = 0;   // 0 none, 1 thin, 2 medium (all four sides)
  int align_h = 0;  // 0 general, 1 left, 2 center, 3 right
  int align_v = 2;  // 0 top, 1 center, 2 bottom
  auto operator<=>(const CellStyle&) const = default;
};

// What a cell's value text is: typed as the application types what a user enters (a number
// when it reads as one, unless the format is text or it begins with an apostrophe), text
// whatever it reads as, or a number put as one.
enum class CellKind : uint8_t { kEntered, kText, kNumber };

struct SheetCell {
  std::u16string value;
  std::u16string number_format;  // empty: General
  CellKind kind = CellKind::kEntered;
  uint32_t style = 0;  // index into SheetModel::styles
};

// One property put on a range: "Font.Name", "Interior.Color", "Borders.LineStyle",
// "HorizontalAlignment", ... with its value as text.
struct RangeProperty {
  SheetRange range;
  std::u16string name;
  std::u16string value;
};

// A document pasted with its top-left cell at `row` and `column` (0-based).
struct PastedDocument {
  uint32_t row = 0;
  std::u16string html;
  uint32_t column = 0;
};

// How much pasted text a sheet keeps for its record of the pastes.
constexpr size_t kKeptPasteChars = size_t(4) << 20;

// Memory for the cells of a sheet: a pool over the large-block allocator, so that the entries
// of a large sheet (a pasted export adds a million of them) lie in 2 MiB pages rather than in
// hundreds of thousands of small ones that each fault in on first use.
class SheetCellMemory final : public std::pmr::memory_resource {
 public:
  std::pmr::memory_resource* Pool() { return &pool_; }

 private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void* data, size_t bytes, size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
  // Chunks of up to 64Ki entries: a large sheet's chunks reach the 2 MiB pages soon.
  std::pmr::unsynchronized_pool_resource pool_{{size_t(1) << 16, 0}, this};
};

struct SheetModel {
  SheetModel() = default;
  SheetModel(SheetModel&&) = default;
  SheetModel& operator=(SheetModel&&) = delete;  // the cells would outlive their pool

  std::u16string name;
  // The cells' entries come from the sheet's own memory; declared before them, it is freed
  // after them.
  std::unique_ptr<SheetCellMemory> cell_memory = std::make_unique<SheetCellMemory>();
  std::pmr::map<std::pair<uint32_t, uint32_t>, SheetCell> cells{
      cell_memory->Pool()};  // (row, column)
  std::vector<SheetRange> merges;
  std::map<uint32_t, double> column_widths;  // characters, by column
  std::map<uint32_t, double> row_heights;    // points, by row
  std::vector<RangeProperty> properties;
  // The documents pasted, in order; each one's text is kept only while the sheet's kept texts
  // stay under kKeptPasteChars (a large export keeps where each chunk went, not its text).
  std::vector<PastedDocument> pasted;
  size_t pasted_chars = 0;
  std::map<std::u16string, double> page_setup;  // "TopMargin", ..., "Orientation"
  // The cells' styles; the first is the default style.
  std::vector<CellStyle> styles{CellStyle()};
  std::map<CellStyle, uint32_t> style_index{{CellStyle(), 0}};

  // The index of a style, added when new.
  uint32_t StyleOf(const CellStyle& style);
  // Adds a merged block, dropping the blocks it overlaps (the later merge wins).
  void AddMerge(const SheetRange& range);
};

struct WorkbookModel {
  std::u16string opened_from;  // the file Workbooks.Open read, empty for a new workbook
  // The sheets the client added (an opened workbook's own sheets stay in its file).
  std::vector<std::shared_ptr<SheetModel>> sheets;
  bool saved = false;
  std::u16string saved_to;  // the file the last save wrote
};

// Reads an Excel-HTML document (one TABLE of TR rows and TD cells with rowspan and colspan,
// STYLE class rules and inline styles with the "mso-" extensions, FONT, B, I, U, spacerun
// spans and BR) into the sheet with its first cell at `row`, `column`: texts and their
// types, number formats, fonts, fills, borders, alignments and merges. A BR starts a new
// sheet row within the cell's column unless "mso-data-placement:same-cell" keeps it in the
// cell. False, with the reason, when the document cannot be read (nothing is changed then);
// cells past the sheet's last row or column are dropped.
bool PasteExcelHtml(SheetModel& sheet, uint32_t row, uint32_t column, std::u16string_view html,
                    std::string* error);
// The two readers behind PasteExcelHtml, to check one against the other. The lean one reads
// the documents in the plain form the grids write, straight from their text, and answers false
// (changing nothing) for any other document; the other reads any document with the platform's
// HTML parser. Where the lean one reads a document, both put the same on the sheet.
bool PasteExcelHtmlLean(SheetModel& sheet, uint32_t row, uint32_t column, std::u16string_view html);
bool PasteExcelHtmlParsed(SheetModel& sheet, uint32_t row, uint32_t column,
                          std::u16string_view html, std::string* error);

// The workbook file kinds a save can write.
enum class SaveKind { kXls, kXlsx, kOds };
// The kind a save writes: by the FileFormat argument when given (0 when missing: 56, 43 and
// -4143 are .xls, 51 is .xlsx, 60 is .ods), else by the path's extension, else the
// application version's own format (.xls below 12). False for a format not written here.
bool SaveKindFor(int file_format, std::u16string_view path, double version, SaveKind* kind);
// Writes the workbook's sheets to `path` through the book interface (a temporary file beside
// it, renamed over it when the whole workbook was written); an opened workbook keeps its
// file's sheets before the added ones. False with the reason in words.
bool WriteWorkbookModel(const WorkbookModel& book, const std::string& path, SaveKind kind,
                        std::string* error);

// The workbooks the applications added or opened, oldest first, while an application, a
// workbook or a sheet object holds them; under the test runner (settings::Testing()) also
// after that, until cleared. Process-wide.
std::vector<std::shared_ptr<WorkbookModel>> WorkbookModels();
void ClearWorkbookModels();

// Places a document for the next Paste of any application (replacing one not yet pasted).
void PlaceForPaste(std::u16string_view document);
// True while a placed document waits for its paste.
bool PastePending();

// The application's "Version" text: the one set here, else the setting "excel_version"
// (environment PLEXO_EXCEL_VERSION), else "12.0". Below 12 a save without a format or a
// known extension writes the 97-2003 workbook.
void SetApplicationVersion(std::u16string version);
std::u16string ApplicationVersion();

// Cell names: "A1", "AB12" or "A1:B2" as 0-based row and column; false for anything else.
bool ParseCellName(std::u16string_view name, uint32_t* row, uint32_t* column);

}  // namespace plat::office
