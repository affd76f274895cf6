// The workbook reader: opens an .xls file, reads its "Workbook" stream, parses the workbook
// globals and every worksheet, and turns each worksheet into a grid of typed cells. An .xlsx
// file (a zip package) is read into the same book by the package reader (xlsx_book.h).
// Sheets and cells belong to the book; pointers to them stay valid until the book is loaded
// again or destroyed (or the grid grows through CXlsSheet::Cell). An .xls sheet's grid is built
// from the stream the first time one of its cells is asked for; ForEachRow reads its rows
// straight from the stream without building it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/office/compound_doc.h"
#include "platform/office/xls_records.h"

// One cell: 0 empty, 1 integer, 2 double, 3 narrow text, 4 wide text. A book's cell that
// shows a shared string points into the book's string table, so its text (a copy of the
// cell too) lasts as long as the book.
class CXlsCell {
 public:
  static constexpr int kEmpty = 0;
  static constexpr int kInteger = 1;
  static constexpr int kDouble = 2;
  static constexpr int kNarrowText = 3;
  static constexpr int kWideText = 4;

  int GetKind() const { return kind_; }
  // The XF index (cell format) of the record that set the cell; 0 for cells never set.
  uint16_t GetXf() const { return xf_; }
  void SetXf(uint16_t xf) { xf_ = xf; }
  // Kind 1: the integer; kind 2: the double truncated towards zero (clamped to 32 bits).
  int32_t GetInteger() const;
  double GetDouble() const;
  // NUL-terminated text of kind 3 or 4; null for other kinds.
  const char* GetString() const;
  const char16_t* GetWString() const;

  void SetInteger(int32_t value);
  void SetDouble(double value);
  // An empty text makes the cell empty.
  void SetString(std::string_view text);
  void SetWString(std::u16string_view text);
  void Clear();
  // Shows a shared string (narrow or wide as it is stored) without copying it.
  void SetShared(std::shared_ptr<const CXlsLongString> text);
  // Shows string `index` of a string table in place: the cell holds no share of the table,
  // which must outlive it (a book's cells go with the book's table).
  void SetTableString(const CXlsStringTable& table, size_t index);

 private:
  uint8_t kind_ = kEmpty;
  uint16_t xf_ = 0;
  union {
    int32_t integer_;
    double double_ = 0.0;
    const char* narrow_;      // kind 3: in text_ or a string table
    const char16_t* wide_;    // kind 4: likewise
  };
  std::shared_ptr<const CXlsLongString> text_;  // a text of the cell's own, or null
};

class CXlsBook;

class CXlsSheet {
 public:
  // The BIFF8 sheet size.
  static constexpr uint32_t kMaxRows = 65536;
  static constexpr uint32_t kMaxColumns = 256;

  // The grid of an .xls sheet holds at most kMaxRows by kMaxColumns cells; other formats
  // give their own size.
  CXlsSheet(CXlsBook* book, int index, uint32_t max_rows = kMaxRows,
            uint32_t max_columns = kMaxColumns)
      : book_(book), index_(index), max_rows_(max_rows), max_columns_(max_columns) {}

  int GetIndex() const { return index_; }
  CXlsBook* GetBook() const { return book_; }
  uint32_t GetRowCount() const { return row_count_; }
  uint32_t GetColumnCount() const { return column_count_; }
  // Calls sink(row, cells) for every row that has cells, in ascending row order, with RowCells'
  // cells of that row (a row may end before the sheet's last column: the cells after it are
  // empty). A sheet whose cell records come in row order is read straight from the stream,
  // one row at a time, and builds no grid.
  using RowSink = std::function<void(uint32_t row, std::span<const CXlsCell> cells)>;
  void ForEachRow(const RowSink& sink);
  // The cell at (row, column), growing the grid to reach it; null past the sheet size. A row
  // is made as wide as the grid; a column past the grid's width widens only the row asked for
  // (the other rows read it as empty through Find).
  CXlsCell* Cell(uint32_t row, uint32_t column);
  // The cell when it exists in the grid; null otherwise (never grows the grid).
  const CXlsCell* Find(uint32_t row, uint32_t column) const;
  // The cells of a row that lie within the sheet's columns, Find's cells of that row in
  // order; empty for a row without cells or past the sheet.
  std::span<const CXlsCell> RowCells(uint32_t row) const;

  // Sets the declared size (capped at the sheet size); cells already set are kept.
  void Resize(uint32_t rows, uint32_t columns);
  // Cells held in the grid's rows, empty ones included (what the grid costs).
  size_t GetCellSlots() const;
  // Row entries the grid holds: one for every row up to the last that was given cells (a
  // declared size adds none).
  size_t GetRowSlots() const;

 private:
  friend class CXlsBook;
  // Where Cell() puts cells: in the grid; nowhere (while the book is loaded), keeping the
  // grid's account of rows and cell slots and checking the row order; or in a one-row window
  // handed to a row sink, keeping the same account. The account alone decides what the book's
  // bound lets in, so every mode keeps the same cells.
  enum class Mode { kGrid, kCount, kStream };
  // The grid of a sheet read from a workbook stream, built on first use.
  void EnsureGrid() const;
  void FlushStreamRow();
  // Forgets the grid and its account (the sizes too), before the stream is read again.
  void ClearGrid();
  // What the grid holds in the book's bound, without building a lazy grid.
  size_t Slots() const { return cell_slots_ + rows_.size(); }

  // A row's cells: a stretch of one of the sheet's cell blocks.
  struct Row {
    CXlsCell* cells = nullptr;
    uint32_t size = 0;
  };
  void WidenRow(Row& row, uint32_t width);
  // `n` fresh empty cells from the blocks.
  CXlsCell* TakeCells(uint32_t n);

  CXlsBook* book_;
  int index_;
  uint32_t max_rows_, max_columns_;
  size_t cell_slots_ = 0;
  uint32_t row_count_ = 0;
  uint32_t column_count_ = 0;
  // A row is given its cells when a cell of it is first set or asked for, so a large declared
  // size costs nothing until it is used. Cells live in blocks that grow from small to large,
  // so a large sheet is not one allocation per row; a row that widens takes a new stretch
  // and leaves its old one unused until the sheet goes.
  std::vector<Row> rows_;
  std::vector<std::unique_ptr<CXlsCell[]>> blocks_;
  size_t block_size_ = 0, block_used_ = 0;

  Mode mode_ = Mode::kGrid;
  size_t substream_ = 0;       // where the sheet's BOF lies in the book's stream
  size_t bound_before_ = 0;    // the book's grid slots when the sheet was first read
  mutable bool lazy_ = false;  // the grid is still to be built from the stream
  bool rows_in_order_ = true;  // no cell record goes back to an earlier row
  bool any_cell_ = false;
  uint32_t last_row_ = 0;  // the row of the last cell record while counting
  CXlsCell scratch_;       // the cell written while counting
  // The row window of ForEachRow.
  const RowSink* sink_ = nullptr;
  uint32_t stream_row_ = 0;
  std::vector<CXlsCell> stream_cells_;
};

// The records of the workbook globals substream that the reader keeps.
struct CXlsGlobals {
  // Reads from the BOF at `pos` through its EOF; returns the bytes consumed.
  size_t Read(std::span<const uint8_t> stream, size_t pos);

  CXlsBof bof;
  CXlsWindow1 window1;
  std::vector<CXlsFont> fonts;
  std::vector<CXlsXf> xfs;
  std::vector<CXlsStyle> styles;
  std::vector<CXlsFormat> formats;
  std::vector<CXlsBoundSheet> sheets;
  CXlsSst sst;
  CXlsExtSst extsst;
  CXlsRecord eof{xls::kEof};
};

// A row block: its ROW records, the number of its cell records and the DBCELL that closes it.
// Cell records go to the sheet's grid as they are read (CXlsSheetRecords::cell_target), which
// keeps what they said: a large sheet is not held twice.
struct CXlsRowBlock {
  std::vector<CXlsRow> rows;
  size_t cell_count = 0;
  CXlsDbCell dbcell;
};

// The records of one worksheet substream.
struct CXlsSheetRecords {
  size_t Read(std::span<const uint8_t> stream, size_t pos);
  size_t ReadRowBlocks(std::span<const uint8_t> stream, size_t pos);

  // Where the DIMENSIONS record and the cell records of row blocks go, in stream order.
  std::function<void(const CXlsDimensions&)> dimensions_target;
  std::function<void(const CXlsCellRecord&)> cell_target;
  // False when only the cells are wanted: the row blocks are walked as ever but not kept.
  bool keep_blocks = true;

  CXlsBof bof{xls::kWorksheetSubstream};
  CXlsIndex index;
  CXlsDimensions dimensions;
  std::vector<CXlsRowBlock> blocks;
  CXlsWindow2 window2;
  CXlsRecord eof{xls::kEof};

 private:
  friend class CXlsBook;
  // Read and ReadRowBlocks with the cell records going to `on_cell` (called directly, so that
  // the book's reads of large sheets make no indirect call per cell); cell_target is not used.
  template <typename OnCell>
  size_t ReadWith(std::span<const uint8_t> stream, size_t pos, OnCell& on_cell);
  template <typename OnCell>
  size_t ReadRowBlocksWith(std::span<const uint8_t> stream, size_t pos, OnCell& on_cell);
};

class CXlsBook {
 public:
  CXlsBook() = default;
  CXlsBook(const CXlsBook&) = delete;
  CXlsBook& operator=(const CXlsBook&) = delete;

  // Loads the workbook at a path in the system ANSI code page. False when the file cannot be
  // opened as a compound document or has no readable "Workbook" stream, or is a zip package
  // that the .xlsx reader refuses (LoadError() tells why).
  bool Load(const char* path);
  // The same for a UTF-16 path.
  bool Load(std::u16string_view path);
  // Why the last load failed: 0 after a success, kErrNotWorkbook for an .xls failure, or a
  // code of the .xlsx reader (CXlsxReader, CZipArchive).
  int LoadError() const { return load_error_; }
  static constexpr int kErrNotWorkbook = -100;
  // Parses a "Workbook" stream held in memory (the loads above end here).
  void LoadStream(std::vector<uint8_t> stream);
  // Cell and row slots the grids of one book may hold together (GetCellSlots and
  // GetRowSlots of every sheet): as many cells as the largest sheet has. Cell records past it,
  // and a DIMENSIONS that would widen the rows past it, are dropped, as records past a
  // damaged spot are, so that small sheets with one far cell each cannot make the grids grow
  // without bound.
  static constexpr size_t kMaxGridSlots = size_t{65536} * 256;

  int GetSheetCount() const { return static_cast<int>(sheets_.size()); }
  CXlsSheet* GetSheet(int index) { return sheets_[index].get(); }
  // The first sheet whose name is stored in the same width and equals the name exactly.
  CXlsSheet* GetSheetByName(std::string_view narrow_name);
  CXlsSheet* GetSheetByName(std::u16string_view wide_name);
  // Empties the book: no sheets, default globals.
  void Reset();

  const CXlsGlobals& globals() const { return globals_; }
  const std::vector<CXlsSheetRecords>& substreams() const { return substreams_; }

 private:
  friend class CXlsxReader;  // fills the globals and sheets from a package
  friend class CXlsSheet;    // builds its grid or reads its rows from the stream

  bool LoadOpened();
  // True when the file starts like a zip package.
  static bool IsPackage(const std::string& utf8_path);
  void ParseStream();
  // Reads a worksheet substream at `pos` into the sheet (as its mode says) and the records,
  // within kMaxGridSlots.
  size_t ReadSheet(CXlsSheet& sheet, size_t pos, CXlsSheetRecords& records);
  // Applies one cell record to the sheet's grid, within kMaxGridSlots.
  void LoadCell(CXlsSheet& sheet, const CXlsCellRecord& r);
  void LoadCellRecord(CXlsSheet& sheet, const CXlsCellRecord& r);

  CCompoundDoc container_;
  std::vector<uint8_t> stream_;
  CXlsGlobals globals_;
  std::vector<CXlsSheetRecords> substreams_;
  std::vector<std::unique_ptr<CXlsSheet>> sheets_;
  int load_error_ = 0;
  size_t grid_slots_ = 0;  // what the sheets' grids hold together, counted by LoadCell
};
