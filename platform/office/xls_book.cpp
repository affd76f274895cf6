// The workbook reader: the walk over the substreams of the "Workbook" stream, the worksheet's
// row blocks, and the typed cell grids built from the cell records. Every loop is bounded by
// the end of the stream, and every grid by the BIFF8 sheet size.
#include "platform/office/xls_book.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/office/xlsx_book.h"
#include "platform/sys/files.h"
#include "platform/text/code_page.h"
#include "support/le_bytes.h"

// --- CXlsCell -------------------------------------------------------------------------------

int32_t CXlsCell::GetInteger() const {
  if (kind_ == kInteger) return integer_;
  if (kind_ != kDouble || std::isnan(double_)) return 0;
  // Truncated towards zero; a value outside 32 bits is clamped rather than left undefined.
  const double t = std::trunc(double_);
  if (t >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (t <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(t);
}

double CXlsCell::GetDouble() const {
  if (kind_ == kDouble) return double_;
  if (kind_ == kInteger) return integer_;
  return 0.0;
}

const char* CXlsCell::GetString() const { return kind_ == kNarrowText ? narrow_ : nullptr; }

const char16_t* CXlsCell::GetWString() const { return kind_ == kWideText ? wide_ : nullptr; }

void CXlsCell::SetInteger(int32_t value) {
  kind_ = kInteger;
  integer_ = value;
  text_.reset();
}

void CXlsCell::SetDouble(double value) {
  kind_ = kDouble;
  double_ = value;
  text_.reset();
}

void CXlsCell::SetString(std::string_view text) {
  auto s = std::make_shared<CXlsLongString>();
  s->narrow.assign(text);
  SetShared(std::move(s));
}

void CXlsCell::SetWString(std::u16string_view text) {
  auto s = std::make_shared<CXlsLongString>();
  s->wide = true;
  s->wide_text.assign(text);
  SetShared(std::move(s));
}

void CXlsCell::SetShared(std::shared_ptr<const CXlsLongString> text) {
  if (!text || text->empty()) {
    Clear();
    return;
  }
  text_ = std::move(text);
  if (text_->wide) {
    kind_ = kWideText;
    wide_ = text_->wide_text.c_str();
  } else {
    kind_ = kNarrowText;
    narrow_ = text_->narrow.c_str();
  }
}

void CXlsCell::SetTableString(const CXlsStringTable& table, size_t index) {
  text_.reset();
  if (table.Length(index) == 0) {
    Clear();
  } else if (table.IsWide(index)) {
    kind_ = kWideText;
    wide_ = table.Wide(index);
  } else {
    kind_ = kNarrowText;
    narrow_ = table.Narrow(index);
  }
}

void CXlsCell::Clear() {
  kind_ = kEmpty;
  double_ = 0.0;
  text_.reset();
}

// --- CXlsSheet ------------------------------------------------------------------------------

namespace {
// Cells of the first block of a sheet, and of the largest.
constexpr size_t kFirstBlockCells = 256;
// Blocks stay below the allocator's mapping threshold (128 KiB), so that a sheet read again
// reuses the heap instead of faulting in fresh pages.
constexpr size_t kLargestBlockCells = 2048;
}  // namespace

CXlsCell* CXlsSheet::TakeCells(uint32_t n) {
  if (mode_ != Mode::kGrid) {
    cell_slots_ += n;  // counted as the grid would hold them, never made
    return nullptr;
  }
  if (n > block_size_ - block_used_) {
    block_size_ = std::max<size_t>(
        n, blocks_.empty() ? kFirstBlockCells : std::min(block_size_ * 2, kLargestBlockCells));
    blocks_.push_back(std::make_unique<CXlsCell[]>(block_size_));
    block_used_ = 0;
  }
  CXlsCell* cells = blocks_.back().get() + block_used_;
  block_used_ += n;
  cell_slots_ += n;
  return cells;
}

void CXlsSheet::WidenRow(Row& row, uint32_t width) {
  if (row.size >= width) return;
  CXlsCell* cells = TakeCells(width);
  if (cells != nullptr) std::move(row.cells, row.cells + row.size, cells);
  row.cells = cells;
  row.size = width;
}

void CXlsSheet::Resize(uint32_t rows, uint32_t columns) {
  if (mode_ == Mode::kGrid) EnsureGrid();
  // Cells set before the size was known (a DIMENSIONS after the cells) keep the grid that
  // holds them. Only the count changes: rows get their entries when they get cells.
  row_count_ = std::max(std::min(rows, max_rows_), static_cast<uint32_t>(rows_.size()));
  // A sheet being counted or streamed takes its row entries at once (at most the sheet size).
  if (mode_ != Mode::kGrid) rows_.reserve(row_count_);
  const uint32_t wanted = std::min(columns, max_columns_);
  if (wanted > column_count_) {
    column_count_ = wanted;
    for (auto& r : rows_)
      if (r.size != 0) WidenRow(r, column_count_);
  }
}

CXlsCell* CXlsSheet::Cell(uint32_t row, uint32_t column) {
  if (row >= max_rows_ || column >= max_columns_) return nullptr;
  if (mode_ == Mode::kGrid) EnsureGrid();
  if (row >= row_count_) row_count_ = row + 1;
  if (row >= rows_.size()) rows_.resize(row + 1);
  if (column >= column_count_) column_count_ = column + 1;
  Row& r = rows_[row];
  if (r.size <= column) {
    // A row that widens doubles, so that a row filled from left to right costs twice its
    // cells at most.
    const uint32_t doubled = std::min(std::max(r.size * 2, column + 1), max_columns_);
    WidenRow(r, r.size == 0 ? column_count_ : doubled);
  }
  switch (mode_) {
    case Mode::kGrid:
      return &r.cells[column];
    case Mode::kCount:
      if (any_cell_ && row < last_row_) rows_in_order_ = false;
      any_cell_ = true;
      last_row_ = row;
      scratch_.Clear();
      return &scratch_;
    case Mode::kStream:
      break;
  }
  if (row != stream_row_) {
    FlushStreamRow();
    stream_row_ = row;
  }
  if (column >= stream_cells_.size()) stream_cells_.resize(column + 1);
  return &stream_cells_[column];
}

const CXlsCell* CXlsSheet::Find(uint32_t row, uint32_t column) const {
  EnsureGrid();
  if (row >= rows_.size() || column >= rows_[row].size) return nullptr;
  return &rows_[row].cells[column];
}

std::span<const CXlsCell> CXlsSheet::RowCells(uint32_t row) const {
  EnsureGrid();
  if (row >= rows_.size()) return {};
  return {rows_[row].cells, std::min(rows_[row].size, column_count_)};
}

size_t CXlsSheet::GetCellSlots() const {
  EnsureGrid();
  return cell_slots_;
}

size_t CXlsSheet::GetRowSlots() const {
  EnsureGrid();
  return rows_.size();
}

void CXlsSheet::ClearGrid() {
  rows_.clear();
  rows_.shrink_to_fit();
  blocks_.clear();
  block_size_ = block_used_ = cell_slots_ = 0;
  row_count_ = column_count_ = 0;
}

void CXlsSheet::EnsureGrid() const {
  if (!lazy_) return;
  lazy_ = false;
  // The build reads the same records again, under the bound as the book stood when the sheet
  // was first read, and comes to the same grid that a build at load would have made.
  auto* self = const_cast<CXlsSheet*>(this);
  self->ClearGrid();
  CXlsSheetRecords records;
  records.keep_blocks = false;
  book_->ReadSheet(*self, substream_, records);
}

void CXlsSheet::FlushStreamRow() {
  if (stream_cells_.empty()) return;
  (*sink_)(stream_row_, stream_cells_);
  for (CXlsCell& cell : stream_cells_) cell.Clear();
}

void CXlsSheet::ForEachRow(const RowSink& sink) {
  if (lazy_ && rows_in_order_) {
    const uint32_t rows = row_count_, columns = column_count_;
    ClearGrid();
    mode_ = Mode::kStream;
    sink_ = &sink;
    stream_cells_.clear();
    stream_row_ = 0;
    rows_.reserve(rows);  // the rows the sheet was counted to have, at once
    CXlsSheetRecords records;
    records.keep_blocks = false;
    book_->ReadSheet(*this, substream_, records);
    FlushStreamRow();
    mode_ = Mode::kGrid;
    sink_ = nullptr;
    std::vector<CXlsCell>().swap(stream_cells_);
    ClearGrid();
    row_count_ = rows;
    column_count_ = columns;
    return;
  }
  for (uint32_t row = 0; row < row_count_; ++row) {
    const std::span<const CXlsCell> cells = RowCells(row);
    if (!cells.empty()) sink(row, cells);
  }
}

// --- substreams -----------------------------------------------------------------------------

size_t CXlsGlobals::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t start = pos;
  size_t n = bof.Read(stream, pos);
  while (n != 0) {
    pos += n;
    const uint16_t id = xls::PeekId(stream, pos);
    switch (id) {
      case xls::kEof:
        n = eof.Read(stream, pos);
        return pos + n - start;
      case xls::kWindow1:
        n = window1.Read(stream, pos);
        break;
      case xls::kFont:
        n = fonts.emplace_back().Read(stream, pos);
        break;
      case xls::kXf:
        n = xfs.emplace_back().Read(stream, pos);
        break;
      case xls::kStyle:
        n = styles.emplace_back().Read(stream, pos);
        break;
      case xls::kBoundSheet:
        n = sheets.emplace_back().Read(stream, pos);
        break;
      case xls::kFormat:
        n = formats.emplace_back().Read(stream, pos);
        break;
      case xls::kSst:
        n = sst.Read(stream, pos);
        break;
      case xls::kExtSst:
        n = extsst.Read(stream, pos);
        break;
      default:
        n = xls::RecordExtent(stream, pos);
        break;
    }
  }
  return pos - start;  // the stream ended without an EOF
}

size_t CXlsSheetRecords::Read(std::span<const uint8_t> stream, size_t pos) {
  auto on_cell = [this](const CXlsCellRecord& cell) {
    if (cell_target) cell_target(cell);
  };
  return ReadWith(stream, pos, on_cell);
}

size_t CXlsSheetRecords::ReadRowBlocks(std::span<const uint8_t> stream, size_t pos) {
  auto on_cell = [this](const CXlsCellRecord& cell) {
    if (cell_target) cell_target(cell);
  };
  return ReadRowBlocksWith(stream, pos, on_cell);
}

template <typename OnCell>
size_t CXlsSheetRecords::ReadWith(std::span<const uint8_t> stream, size_t pos, OnCell& on_cell) {
  const size_t start = pos;
  size_t n = bof.Read(stream, pos);
  while (n != 0) {
    pos += n;
    switch (xls::PeekId(stream, pos)) {
      case xls::kEof:
        n = eof.Read(stream, pos);
        return pos + n - start;
      case xls::kDimensions:
        n = dimensions.Read(stream, pos);
        if (n != 0 && dimensions_target) dimensions_target(dimensions);
        break;
      case xls::kIndex:
        n = index.Read(stream, pos);
        break;
      case xls::kWindow2:
        n = window2.Read(stream, pos);
        break;
      case xls::kRow:
        n = ReadRowBlocksWith(stream, pos, on_cell);
        break;
      default:
        n = xls::RecordExtent(stream, pos);  // cells outside a row block are dropped too
        break;
    }
  }
  return pos - start;
}

template <typename OnCell>
size_t CXlsSheetRecords::ReadRowBlocksWith(std::span<const uint8_t> stream, size_t pos,
                                           OnCell& on_cell) {
  const size_t start = pos;
  CXlsCellRecord cell;
  CXlsRowBlock unkept;
  while (xls::PeekId(stream, pos) == xls::kRow) {
    CXlsRowBlock& block = keep_blocks ? blocks.emplace_back() : unkept;
    // A block ends at its DBCELL; a block without one ends before the substream's EOF, or
    // where the stream ends. ROW and DBCELL records not kept are stepped over: they take
    // the bytes their reads would.
    for (bool open = true; open;) {
      const uint16_t id = xls::PeekId(stream, pos);
      size_t n;
      if (id == xls::kRow) {
        n = keep_blocks ? block.rows.emplace_back().Read(stream, pos)
                        : xls::RecordExtent(stream, pos);
      } else if (CXlsCellRecord::IsCellId(id)) {
        n = cell.Read(stream, pos);
        if (n != 0) {
          ++block.cell_count;
          on_cell(cell);
        }
      } else if (id == xls::kDbCell) {
        n = keep_blocks ? block.dbcell.Read(stream, pos) : xls::RecordExtent(stream, pos);
        open = false;
      } else if (id == xls::kEof || id == xls::kBof) {
        return pos - start;
      } else {
        n = xls::RecordExtent(stream, pos);
      }
      if (n == 0) return pos - start;
      pos += n;
    }
  }
  return pos - start;
}

// --- CXlsBook -------------------------------------------------------------------------------

namespace {
const char16_t kWorkbookStream[] = u"Workbook";
}  // namespace

bool CXlsBook::Load(const char* path) {
  if (path == nullptr) return false;
  return Load(plat::text::ToUtf16(path, CP_ACP));
}

bool CXlsBook::Load(std::u16string_view path) {
  container_.Close();
  const std::string utf8 = plat::text::FromUtf16(path, CP_UTF8);
  if (IsPackage(utf8)) {
    std::optional<std::string> bytes = plat::files::ReadWhole(utf8, CXlsxReader::kMaxPackageBytes);
    if (!bytes) {
      Reset();
      load_error_ = errno == EFBIG ? CXlsxReader::kErrFileTooLarge : CXlsxReader::kErrOpen;
      return false;
    }
    const int rc = CXlsxReader::Read(
        std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), *this);
    if (rc != CXlsxReader::kOk) Reset();  // no half-read book
    load_error_ = rc;
    return rc == CXlsxReader::kOk;
  }
  // The file is only read, so it is opened for reading alone: a read-only workbook loads.
  if (!container_.Open(path, CSectorFile::kModeRead)) {
    Reset();
    load_error_ = kErrNotWorkbook;
    return false;
  }
  return LoadOpened();
}

bool CXlsBook::IsPackage(const std::string& utf8_path) {
  const int fd = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t head[4] = {};
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  return got == static_cast<ssize_t>(sizeof head) && CXlsxReader::LooksLikePackage(head);
}

void CXlsBook::Reset() {
  globals_ = CXlsGlobals{};
  substreams_.clear();
  sheets_.clear();
  load_error_ = 0;
  grid_slots_ = 0;
  stream_.clear();
  stream_.shrink_to_fit();
}

bool CXlsBook::LoadOpened() {
  std::vector<uint8_t> stream;
  if (container_.ReadStream(kWorkbookStream, stream) != CCompoundDoc::kOk) {
    Reset();
    load_error_ = kErrNotWorkbook;
    return false;
  }
  LoadStream(std::move(stream));
  return true;
}

void CXlsBook::LoadStream(std::vector<uint8_t> stream) {
  Reset();
  stream_ = std::move(stream);
  ParseStream();
  // The sheets' grids are built from the stream when they are first used.
}

void CXlsBook::ParseStream() {
  const std::span<const uint8_t> s(stream_);
  size_t pos = 0;
  while (xls::PeekId(s, pos) == xls::kBof) {
    // The substream type is at offset 2 of the BOF's data.
    const uint16_t type = support::LeU16(s, pos + 6);
    size_t n;
    if (type == xls::kGlobalsSubstream) {
      n = globals_.Read(s, pos);
    } else if (type == xls::kWorksheetSubstream) {
      // The records are read once here for the sheet's size, its share of the bound and
      // whether its rows come in order; its cells are read again when they are used.
      auto sheet = std::make_unique<CXlsSheet>(this, static_cast<int>(sheets_.size()));
      sheet->mode_ = CXlsSheet::Mode::kCount;
      sheet->bound_before_ = grid_slots_;
      n = ReadSheet(*sheet, pos, substreams_.emplace_back());
      const uint32_t rows = sheet->row_count_, columns = sheet->column_count_;
      sheet->mode_ = CXlsSheet::Mode::kGrid;
      sheet->ClearGrid();
      sheet->row_count_ = rows;
      sheet->column_count_ = columns;
      sheet->scratch_.Clear();
      sheet->substream_ = pos;
      sheet->lazy_ = true;
      sheets_.push_back(std::move(sheet));
    } else {
      n = xls::RecordExtent(s, pos);  // a chart, macro sheet or module: its BOF alone
    }
    if (n == 0) break;
    pos += n;
  }
}

size_t CXlsBook::ReadSheet(CXlsSheet& sheet, size_t pos, CXlsSheetRecords& records) {
  // A sheet read again stands under the bound as the book stood when it was first read; the
  // book's count stays what the first reads made it.
  const bool first = sheet.mode_ == CXlsSheet::Mode::kCount;
  const size_t book_slots = grid_slots_;
  grid_slots_ = sheet.bound_before_;
  records.dimensions_target = [this, &sheet](const CXlsDimensions& d) {
    // A wider grid widens every row that has cells: within the budget, or not at all.
    const uint32_t columns = std::min<uint32_t>(d.last_column_plus_1, CXlsSheet::kMaxColumns);
    const size_t widening =
        columns > sheet.column_count_ ? sheet.rows_.size() * (columns - sheet.column_count_) : 0;
    const bool fits = grid_slots_ + widening <= kMaxGridSlots;
    const size_t before = sheet.cell_slots_;
    sheet.Resize(d.last_row_plus_1, fits ? columns : sheet.column_count_);
    grid_slots_ += sheet.cell_slots_ - before;
  };
  auto on_cell = [this, &sheet](const CXlsCellRecord& r) { LoadCell(sheet, r); };
  const size_t n = records.ReadWith(std::span<const uint8_t>(stream_), pos, on_cell);
  records.dimensions_target = nullptr;
  if (!first) grid_slots_ = book_slots;
  return n;
}

void CXlsBook::LoadCell(CXlsSheet& sheet, const CXlsCellRecord& r) {
  if (grid_slots_ > kMaxGridSlots) return;
  const size_t before = sheet.Slots();
  LoadCellRecord(sheet, r);
  grid_slots_ += sheet.Slots() - before;
}

void CXlsBook::LoadCellRecord(CXlsSheet& sheet, const CXlsCellRecord& r) {
  const auto& strings = globals_.sst.strings;
  const uint32_t row = r.GetRow(), column = r.GetColumn();
  CXlsCell* c = nullptr;
  switch (r.id()) {
    case xls::kNumber:
      if ((c = sheet.Cell(row, column))) c->SetDouble(r.number());
      break;
    case xls::kRk:
      if ((c = sheet.Cell(row, column))) c->SetDouble(xls::DecodeRk(r.rk()));
      break;
    case xls::kMulRk:
      for (size_t k = 0; k < r.rks().size(); ++k)
        if (CXlsCell* m = sheet.Cell(row, column + static_cast<uint32_t>(k))) {
          m->SetDouble(xls::DecodeRk(r.rks()[k]));
          m->SetXf(r.xfs()[k]);
        }
      break;
    case xls::kLabelSst:
      // An index past the strings read is dropped; an empty string leaves the cell empty.
      if (r.sst_index() < strings.size() && (c = sheet.Cell(row, column)))
        c->SetTableString(strings, r.sst_index());
      break;
    case xls::kBoolErr:
      if (!r.is_error() && (c = sheet.Cell(row, column))) c->SetInteger(r.bool_value());
      break;
    default:  // BLANK, MULBLANK and FORMULA leave the cell as it was
      break;
  }
  if (c != nullptr) c->SetXf(r.xf());
}

CXlsSheet* CXlsBook::GetSheetByName(std::string_view narrow_name) {
  const auto& entries = globals_.sheets;
  for (size_t i = 0; i < sheets_.size() && i < entries.size(); ++i)
    if (!entries[i].name.wide && entries[i].name.narrow == narrow_name) return sheets_[i].get();
  return nullptr;
}

CXlsSheet* CXlsBook::GetSheetByName(std::u16string_view wide_name) {
  const auto& entries = globals_.sheets;
  for (size_t i = 0; i < sheets_.size() && i < entries.size(); ++i)
    if (entries[i].name.wide && entries[i].name.wide_text == wide_name) return sheets_[i].get();
  return nullptr;
}
