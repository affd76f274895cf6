// The closed workbook library's book interface: a book of sheets, formats and fonts written to
// a workbook file of one of three kinds: .xls (BIFF8, the project's own record and container
// writers), .xlsx (libxlsxwriter in its constant-memory mode) and .ods (zip and XML written
// here). Rows and columns are 0-based 32-bit indexes; each kind refuses cells past its sheet
// size.
//
// Cells are written row by row: a sheet holds its current row (cells, height and the merges
// that start in it) and hands it to the writer when a later row is touched, so a book of a
// million rows holds one row at a time. A write to a row above the current one is refused.
// A merge must be set while its first row is current; the other cells it covers are written
// blank with the format of its first cell as their rows go out.
//
// Formats and fonts are the book's; a format takes the font's settings and its own when a
// cell first uses it, so they are set up before that cell is written (later changes do not
// reach cells already written).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::office {

// Target kinds.
enum class BookType { kXls, kXlsx, kOds };

// The library's constants.
constexpr int ALIGNH_GENERAL = 0;
constexpr int ALIGNH_LEFT = 1;
constexpr int ALIGNH_CENTER = 2;
constexpr int ALIGNH_RIGHT = 3;
constexpr int ALIGNV_TOP = 0;
constexpr int ALIGNV_CENTER = 1;
constexpr int ALIGNV_BOTTOM = 2;
constexpr int BORDERSTYLE_NONE = 0;
constexpr int BORDERSTYLE_THIN = 1;
constexpr int BORDERSTYLE_MEDIUM = 2;
constexpr int FILLPATTERN_NONE = 0;
constexpr int FILLPATTERN_SOLID = 1;
constexpr int UNDERLINE_NONE = 0;
constexpr int UNDERLINE_SINGLE = 1;
constexpr int NUMFORMAT_GENERAL = 0;
constexpr int NUMFORMAT_NUMBER = 1;      // "0"
constexpr int NUMFORMAT_NUMBER_D2 = 2;   // "0.00"
constexpr int NUMFORMAT_NUMBER_SEP = 3;  // "#,##0"
constexpr int NUMFORMAT_NUMBER_SEP_D2 = 4;
constexpr int NUMFORMAT_PERCENT = 9;  // "0%"
constexpr int NUMFORMAT_PERCENT_D2 = 10;
constexpr int NUMFORMAT_TEXT = 49;  // "@"
// Custom number formats are numbered from here.
constexpr int kFirstCustomNumFormat = 164;

// Colours are 0xRRGGBB (ColorPack); kColorAuto is the writer's default.
constexpr uint32_t kColorAuto = 0xFFFFFFFF;

// Cell text past this many UTF-16 units is cut (the workbook formats' own limit).
constexpr size_t kMaxCellText = 32767;
// A sheet name holds at most this many characters.
constexpr size_t kMaxSheetName = 31;

class Font {
 public:
  void SetSize(double points) { size_ = points; }
  void SetItalic(bool on) { italic_ = on; }
  void SetColor(uint32_t rgb) { color_ = rgb; }
  void SetBold(bool on) { bold_ = on; }
  void SetUnderline(int style) { underline_ = style; }
  void SetName(std::u16string_view name) { name_ = name; }

  // Empty name and size 0 mean the book's default font.
  const std::u16string& Name() const { return name_; }
  double Size() const { return size_; }
  bool Italic() const { return italic_; }
  bool Bold() const { return bold_; }
  int Underline() const { return underline_; }
  uint32_t Color() const { return color_; }

 private:
  std::u16string name_;
  double size_ = 0;
  bool italic_ = false, bold_ = false;
  int underline_ = UNDERLINE_NONE;
  uint32_t color_ = kColorAuto;
};

class Format {
 public:
  void SetFont(const Font* font) { font_ = font ? *font : Font(); }
  void SetNumFormat(int id) { num_format_ = id; }
  void SetAlignH(int align) { align_h_ = align; }
  void SetAlignV(int align) { align_v_ = align; }
  void SetWrap(bool on) { wrap_ = on; }
  void SetBorder(int style) { border_ = style; }
  void SetBorderColor(uint32_t rgb) { border_color_ = rgb; }
  void SetFillPattern(int pattern) { fill_ = pattern; }
  void SetPatternForegroundColor(uint32_t rgb) { fill_color_ = rgb; }

  const Font& GetFont() const { return font_; }
  int NumFormat() const { return num_format_; }
  int AlignH() const { return align_h_; }
  int AlignV() const { return align_v_; }
  bool Wrap() const { return wrap_; }
  int Border() const { return border_; }
  uint32_t BorderColor() const { return border_color_; }
  int FillPattern() const { return fill_; }
  uint32_t FillColor() const { return fill_color_; }

  // The writer's handle for this format once a cell used it (-1 before).
  int realized = -1;

 private:
  Font font_;
  int num_format_ = NUMFORMAT_GENERAL;
  int align_h_ = ALIGNH_GENERAL, align_v_ = ALIGNV_BOTTOM;
  bool wrap_ = false;
  int border_ = BORDERSTYLE_NONE;
  uint32_t border_color_ = kColorAuto;
  int fill_ = FILLPATTERN_NONE;
  uint32_t fill_color_ = kColorAuto;
};

// One cell of a row handed to the writer.
struct BookCell {
  enum class Kind { kText, kNumber, kBlank };
  uint32_t column = 0;
  Kind kind = Kind::kBlank;
  double number = 0;
  std::u16string text;
  Format* format = nullptr;
  // A cell under a merge other than its first.
  bool covered = false;
  // The merge that starts here: its last row and column (a cell of one row and column when
  // none).
  uint32_t merge_last_row = 0, merge_last_column = 0;
  bool merge_first = false;
};

struct BookRow {
  uint32_t row = 0;
  double height = -1;  // points; below 0 the default
  bool hidden = false;
  Format* format = nullptr;
  std::vector<BookCell> cells;  // by column, ascending
};

struct BookColumn {
  uint32_t first = 0, last = 0;
  double width = 0;  // characters of the default font
  bool hidden = false;
  Format* format = nullptr;
};

struct BookMerge {
  uint32_t first_row, last_row, first_column, last_column;
};

class Book;

class Sheet {
 public:
  virtual ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // False past the sheet size, above the current row, or when the writer fails.
  bool WriteStr(uint32_t row, uint32_t column, std::u16string_view text, Format* format = nullptr);
  bool WriteNum(uint32_t row, uint32_t column, double value, Format* format = nullptr);
  bool WriteBlank(uint32_t row, uint32_t column, Format* format);
  // Width in characters of the default font; every later call for a column wins.
  bool SetCol(uint32_t first, uint32_t last, double width, Format* format = nullptr,
              bool hidden = false);
  // Height in points.
  bool SetRow(uint32_t row, double height, Format* format = nullptr, bool hidden = false);
  // False for a single cell, a range past the sheet, or one whose first row has gone out.
  bool SetMerge(uint32_t first_row, uint32_t last_row, uint32_t first_column, uint32_t last_column);

  const std::u16string& Name() const { return name_; }
  const std::vector<BookColumn>& Columns() const { return columns_; }
  const std::vector<BookMerge>& Merges() const { return merges_; }

 protected:
  Sheet(Book* book, std::u16string name) : book_(book), name_(std::move(name)) {}
  // Receives each row in ascending order, with its covered cells filled in.
  virtual bool EmitRow(const BookRow& row) = 0;
  Book* book_;

 private:
  friend class Book;
  struct OpenMerge {
    BookMerge range;
    Format* format;
  };
  // Sends the current row out.
  bool Flush();
  // Sends out the current row and the rows that merges still cover; called before the book
  // is saved and before the next sheet is added.
  bool Finish();
  // Makes `row` current, sending the rows before it out.
  bool Reach(uint32_t row);
  // An empty current row numbered `row`.
  void StartRow(uint32_t row);
  BookCell& CellAt(uint32_t column);
  bool Check(uint32_t row, uint32_t column) const;

  std::u16string name_;
  BookRow current_;
  // Texts of the cells of rows sent out, kept for the cells of rows to come (their room).
  std::vector<std::u16string> spare_texts_;
  bool has_current_ = false;
  bool emitted_ = false;  // a row went out; last_row_ is the last one
  uint32_t last_row_ = 0;
  std::vector<BookColumn> columns_;
  std::vector<BookMerge> merges_;
  // Merges still covering rows to come.
  std::vector<OpenMerge> open_merges_;
};

class Book {
 public:
  static std::unique_ptr<Book> Create(BookType type);
  virtual ~Book();
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  BookType Type() const { return type_; }
  uint32_t MaxRows() const;
  uint32_t MaxColumns() const;

  // Reads a workbook of this kind so that sheets added later follow its own. False (with
  // ErrorMessage) when the file cannot be read; the book is then as before.
  virtual bool Load(const std::string& path);
  // Writes the book to `path` through the platform's output files: the old file is replaced
  // only when the whole book was written. False with ErrorMessage on failure.
  bool Save(const std::string& path);
  // A new sheet that becomes the one written; null (with ErrorMessage) for a name that is
  // empty, longer than kMaxSheetName, holds one of []:*?/\, begins or ends with "'", or equals
  // a sheet's name with the letters' case ignored.
  Sheet* AddSheet(std::u16string_view name);
  Format* AddFormat(const Format* like = nullptr);
  Font* AddFont(const Font* like = nullptr);
  // The id of a custom number format; the same text gives the same id.
  int AddCustomNumFormat(std::u16string_view text);
  static uint32_t ColorPack(int red, int green, int blue);
  // Colours are always 0xRRGGBB here; kept for the callers that switch it on.
  void SetRgbMode(bool on) { rgb_mode_ = on; }
  const std::string& ErrorMessage() const { return error_; }

  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  Sheet* GetSheet(int index) { return sheets_[index].get(); }
  // The format text of a number format id (built-in or custom); empty when unknown.
  std::u16string NumFormatText(int id) const;
  const std::vector<std::u16string>& CustomNumFormats() const { return custom_; }

 protected:
  explicit Book(BookType type) : type_(type) {}
  virtual std::unique_ptr<Sheet> NewSheet(std::u16string name) = 0;
  // Writes the whole file to the path of the output being made.
  virtual bool WriteFile(int fd, const std::string& write_path) = 0;
  void SetError(std::string text) { error_ = std::move(text); }
  std::vector<std::unique_ptr<Sheet>>& sheets() { return sheets_; }
  std::vector<std::unique_ptr<Format>>& formats() { return formats_; }
  // Names of the sheets a loaded workbook already has; AddSheet refuses them too.
  std::vector<std::u16string>& loaded_names() { return loaded_names_; }

 private:
  BookType type_;
  bool rgb_mode_ = false;
  std::string error_;
  std::vector<std::unique_ptr<Sheet>> sheets_;
  std::vector<std::unique_ptr<Format>> formats_;
  std::vector<std::unique_ptr<Font>> fonts_;
  std::vector<std::u16string> custom_;
  std::vector<std::u16string> loaded_names_;
};

// UTF-8 of UTF-16 text for the XML writers: unpaired surrogates become U+FFFD, and control
// characters that XML 1.0 cannot hold (all below U+0020 but tab, line feed and carriage
// return, and U+FFFE, U+FFFF) are left out.
std::string XmlUtf8(std::u16string_view text);
// The same into `out` (its room kept): for writers that convert cell after cell.
void XmlUtf8Into(std::u16string_view text, std::string* out);

}  // namespace plat::office
