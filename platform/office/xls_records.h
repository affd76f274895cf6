// The workbook record vocabulary: the records of a "Workbook" stream that the workbook reader
// understands, the two string structures, RK numbers and the shared string table.
//
// A record is   offset width field
//               0      2     record id (little-endian, as every number here)
//               2      2     data size n
//               4      n     data
// and any CONTINUE (003C) records that follow it carry more of its data. Records are read from
// a byte view of the whole stream; a record whose data would reach past the end of the stream
// reads as nothing (0 bytes consumed), which ends the reader's walk. A field beyond a short
// record's data keeps its default.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xls {
constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kTable = 0x0036;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kWindow1 = 0x003D;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kShrFmlaOld = 0x00BC;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kMulBlank = 0x00BE;
constexpr uint16_t kDbCell = 0x00D7;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kExtSst = 0x00FF;
constexpr uint16_t kDimensions = 0x0200;
constexpr uint16_t kBlank = 0x0201;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kBoolErr = 0x0205;
constexpr uint16_t kString = 0x0207;
constexpr uint16_t kRow = 0x0208;
constexpr uint16_t kIndex = 0x020B;
constexpr uint16_t kArray = 0x0221;
constexpr uint16_t kWindow2 = 0x023E;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kStyle = 0x0293;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kShrFmla = 0x04BC;
constexpr uint16_t kBof = 0x0809;

// BOF substream types.
constexpr uint16_t kGlobalsSubstream = 5;
constexpr uint16_t kWorksheetSubstream = 16;

// The record id at a stream position, or 0xFFFF when no whole header is there. (Inline, as
// RecordExtent: they run for every record of a sheet.)
inline uint16_t PeekId(std::span<const uint8_t> stream, size_t pos) {
  if (pos > stream.size() || stream.size() - pos < 4) return 0xFFFF;
  return static_cast<uint16_t>(stream[pos] | stream[pos + 1] << 8);
}
// The bytes a record and the CONTINUE records after it occupy; 0 when its data leaves the
// stream. A CONTINUE whose data leaves the stream is not merged.
inline size_t RecordExtent(std::span<const uint8_t> stream, size_t pos) {
  if (pos > stream.size() || stream.size() - pos < 4) return 0;
  size_t end = pos + 4 + (stream[pos + 2] | stream[pos + 3] << 8);
  if (end > stream.size()) return 0;
  while (stream.size() - end >= 4 && PeekId(stream, end) == kContinue) {
    const size_t next = end + 4 + (stream[end + 2] | stream[end + 3] << 8);
    if (next > stream.size()) break;
    end = next;
  }
  return end - pos;
}

// An RK number: bit 1 set = a signed 30-bit integer in the upper bits; clear = the upper 30
// bits of an IEEE double whose low half is zero; bit 0 set = divided by 100 (times 0.01).
double DecodeRk(uint32_t rk);
}  // namespace xls

// The base of every record: its id, its data with the data of merged CONTINUE records
// appended, and the offsets in that data where each CONTINUE's bytes begin.
class CXlsRecord {
 public:
  explicit CXlsRecord(uint16_t id = 0) : id_(id) {}
  virtual ~CXlsRecord() = default;
  CXlsRecord(const CXlsRecord&) = default;
  CXlsRecord(CXlsRecord&&) noexcept = default;
  CXlsRecord& operator=(const CXlsRecord&) = default;
  CXlsRecord& operator=(CXlsRecord&&) noexcept = default;

  // Reads the record at `pos`; returns the bytes consumed (0 when nothing could be read).
  virtual size_t Read(std::span<const uint8_t> stream, size_t pos);
  virtual size_t DataSize() const { return data_.size(); }
  virtual size_t RecordSize() const { return record_size_; }

  uint16_t id() const { return id_; }
  std::span<const uint8_t> data() const { return data_; }
  const std::vector<uint32_t>& boundaries() const { return boundaries_; }

 protected:
  uint16_t id_;
  std::vector<uint8_t> data_;
  size_t record_size_ = 4;
  std::vector<uint32_t> boundaries_;
};

// Characters of a string, stored narrow (8-bit, U+0000 to U+00FF as bytes) or wide (UTF-16).
struct CXlsText {
  bool wide = false;
  std::string narrow;
  std::u16string wide_text;
  bool empty() const { return wide ? wide_text.empty() : narrow.empty(); }
};

// A string with an 8-bit count: count u8, option u8 (bit 0 = 16-bit characters), characters.
struct CXlsShortString : CXlsText {
  // Reads at `at` of `data`; returns the bytes consumed (characters past the data are cut).
  size_t Read(std::span<const uint8_t> data, size_t at);
};

// A string with a 16-bit count, as in the shared string table:
//   0 count u16; 2 option u8 (bit 0 16-bit, bit 2 phonetic block, bit 3 rich text);
//   [run count u16]; [phonetic size u32]; characters; 4 x runs; phonetic block.
struct CXlsLongString : CXlsText {
  // Reads within one stretch of data (no CONTINUE boundaries); returns the bytes consumed.
  size_t Read(std::span<const uint8_t> data, size_t at);
  // Appends characters of the given width. The storage width is fixed by the first part; a
  // narrow string that meets a 16-bit character above U+00FF becomes wide so nothing is lost.
  void AppendPart(std::span<const uint8_t> bytes, bool sixteen_bit);

  uint16_t run_count = 0;
  uint32_t phonetic_size = 0;
};

struct CXlsBof : CXlsRecord {
  CXlsBof() : CXlsBof(xls::kGlobalsSubstream) {}
  explicit CXlsBof(uint16_t type) : CXlsRecord(xls::kBof), type(type) {}
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint16_t version = 0x0600, type, build = 6560, year = 1997;
  uint32_t history = 0xC0C9, lowest_version = 774;
};

struct CXlsWindow1 : CXlsRecord {
  CXlsWindow1() : CXlsRecord(xls::kWindow1) {}
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint16_t h_pos = 120, v_pos = 120, width = 15135, height = 9300, options = 0x38, active_sheet = 0,
           first_tab = 0, selected_tabs = 1, tab_ratio = 600;
};

struct CXlsFont : CXlsRecord {
  CXlsFont();
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint16_t height = 200, options = 0, colour = 0x7FFF, weight = 400, escapement = 0;
  uint8_t underline = 0, family = 0, charset = 0, reserved = 0;
  CXlsShortString name;
};

struct CXlsXf : CXlsRecord {
  CXlsXf() : CXlsRecord(xls::kXf) {}
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint16_t font = 0, format = 0, type = 0xFFF5;
  uint8_t alignment = 0x20, rotation = 0, indent = 0, used = 0;
  uint32_t borders = 0, border_colours = 0;
  uint16_t fill = 0x20C0;
};

struct CXlsStyle : CXlsRecord {
  CXlsStyle() : CXlsRecord(xls::kStyle) {}
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint16_t xf = 0x8000;
  uint8_t style_id = 0, outline = 255;
  CXlsLongString name;
};

// A number format: its index (what an XF names) and its format text (a long string without
// runs). Kept for the automation backend, which shows a cell's number format.
struct CXlsFormat : CXlsRecord {
  CXlsFormat() : CXlsRecord(xls::kFormat) {}
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint16_t index = 0;
  CXlsLongString text;
};

struct CXlsBoundSheet : CXlsRecord {
  CXlsBoundSheet();
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint32_t bof_position = 0;
  uint8_t visibility = 0, sheet_type = 0;
  CXlsShortString name;
};

// The shared string table: total uses, unique count, then the strings, which may cross the
// CONTINUE boundaries (a string's characters resume after a fresh option byte).
// Makes the strings of one string table. They are carved from shared blocks that stay until
// the last string made from them goes, so a table of half a million strings costs a few
// dozen allocations instead of one a string; past the first megabyte the blocks are mapped
// ones in 2 MiB pages.
class CXlsStringMaker {
 public:
  CXlsStringMaker();
  // A new empty string.
  std::shared_ptr<CXlsLongString> Make();

  // The blocks, counted by the allocators that point at them (one is kept with every
  // string), and the allocator that carves strings from them.
  class Arena;
  template <typename T>
  class Allocator {
   public:
    using value_type = T;
    explicit Allocator(Arena* arena);
    Allocator(const Allocator& other) : Allocator(other.arena_) {}
    template <typename U>
    Allocator(const Allocator<U>& other) : Allocator(other.arena_) {}
    Allocator& operator=(const Allocator&) = delete;
    ~Allocator();
    T* allocate(size_t n);
    void deallocate(T*, size_t) {}  // the memory goes with the blocks
    template <typename U>
    bool operator==(const Allocator<U>& other) const {
      return arena_ == other.arena_;
    }

   private:
    template <typename U>
    friend class Allocator;
    Arena* arena_;
  };

 private:
  Allocator<char> allocator_;
};

class CXlsStringMaker::Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Frees the blocks with the last reference.
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  // `bytes` aligned to `align` (at most 16); throws std::bad_alloc when memory runs out.
  void* Allocate(size_t bytes, size_t align);

 private:
  ~Arena();
  struct Block {
    unsigned char* data;
    size_t bytes;
    bool mapped;
  };
  std::atomic<size_t> refs_{0};
  std::vector<Block> blocks_;
  size_t used_ = 0;  // bytes taken from the last block
  size_t held_ = 0;  // bytes of every block
};

template <typename T>
CXlsStringMaker::Allocator<T>::Allocator(Arena* arena) : arena_(arena) {
  arena_->AddRef();
}

template <typename T>
CXlsStringMaker::Allocator<T>::~Allocator() {
  arena_->Release();
}

template <typename T>
T* CXlsStringMaker::Allocator<T>::allocate(size_t n) {
  return static_cast<T*>(arena_->Allocate(n * sizeof(T), alignof(T)));
}

// The strings of a shared string table, kept together: the characters of every string in one
// block of 8-bit characters or one of UTF-16 characters, each followed by a NUL, and a small
// entry per string. A table of half a million strings is a few allocations, and the cells that
// show a string point at its characters in place. Characters stay where they are until the
// table is changed or goes.
class CXlsStringTable {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The string at `i` made afresh as a string of its own (its characters, width, runs and
  // phonetic size), for a caller that keeps one; `i` < size().
  std::shared_ptr<const CXlsLongString> operator[](size_t i) const;

  bool IsWide(size_t i) const { return entries_[i].wide; }
  size_t Length(size_t i) const { return entries_[i].length; }
  // The NUL-terminated characters of string `i` in its width (8-bit or UTF-16); null in the
  // other width.
  const char* Narrow(size_t i) const;
  const char16_t* Wide(size_t i) const;

  // Adds a string as it is stored (its width, characters, runs and phonetic size).
  void Add(const CXlsLongString& s);
  // Adds a text stored 8-bit when every character fits in 8 bits, else as UTF-16.
  void Add(std::u16string_view text);
  void clear();
  // Room for `strings` entries and `narrow_chars` 8-bit characters with their NULs.
  void reserve(size_t strings, size_t narrow_chars);

 private:
  struct Entry {
    size_t offset;  // into narrow_ or wide_
    uint32_t length;
    uint32_t phonetic_size;
    uint16_t run_count;
    bool wide;
  };
  std::vector<Entry> entries_;
  std::vector<char> narrow_;
  std::vector<char16_t> wide_;
};

struct CXlsSst : CXlsRecord {
  CXlsSst() : CXlsRecord(xls::kSst) {}
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint32_t total = 0, unique = 0;
  // Shown by the cells in place.
  CXlsStringTable strings;
};

struct CXlsExtSst : CXlsRecord {
  CXlsExtSst() : CXlsRecord(xls::kExtSst) {}
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  struct Bucket {
    uint32_t position;
    uint16_t offset;
  };
  uint16_t per_bucket = 0;
  std::vector<Bucket> buckets;
};

struct CXlsDimensions : CXlsRecord {
  CXlsDimensions() : CXlsRecord(xls::kDimensions) {}
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint32_t first_row = 0, last_row_plus_1 = 0;
  uint16_t first_column = 0, last_column_plus_1 = 0;
};

struct CXlsIndex : CXlsRecord {
  CXlsIndex() : CXlsRecord(xls::kIndex), dbcells(1, 0) {}
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint32_t first_row = 0, last_row_plus_1 = 0;
  std::vector<uint32_t> dbcells;
};

struct CXlsWindow2 : CXlsRecord {
  CXlsWindow2() : CXlsRecord(xls::kWindow2) {}
  size_t Read(std::span<const uint8_t> stream, size_t pos) override;
  uint16_t options = 0x06B6, first_row = 0, first_column = 0, grid_colour = 64,
           page_break_zoom = 0, normal_zoom = 0;
};

// ROW and DBCELL are kept as plain values: a large sheet has many of them.
struct CXlsRow {
  size_t Read(std::span<const uint8_t> stream, size_t pos);
  uint16_t row = 0, first_column = 0, last_column_plus_1 = 0, height = 255;
  uint32_t options = 0;
};

struct CXlsDbCell {
  size_t Read(std::span<const uint8_t> stream, size_t pos);
  uint32_t first_row_offset = 0;
  std::vector<uint16_t> cell_offsets;
};

// One cell record of the eight cell kinds, kept compact and read straight from the stream.
// A FORMULA consumes the ARRAY, SHRFMLA or TABLE and then the STRING that follow it.
class CXlsCellRecord {
 public:
  static bool IsCellId(uint16_t id) {
    switch (id) {
      case xls::kFormula:
      case xls::kMulRk:
      case xls::kMulBlank:
      case xls::kLabelSst:
      case xls::kBlank:
      case xls::kNumber:
      case xls::kBoolErr:
      case xls::kRk:
        return true;
      default:
        return false;
    }
  }
  // Reads the record at `pos` by its id; any other id reads nothing and returns 0.
  size_t Read(std::span<const uint8_t> stream, size_t pos);

  uint16_t id() const { return id_; }
  uint16_t GetRow() const { return row_; }
  uint16_t GetColumn() const { return column_; }
  uint16_t last_column() const { return last_column_; }
  uint16_t xf() const { return xf_; }
  double number() const { return number_; }                   // NUMBER
  uint32_t rk() const { return value_; }                       // RK
  uint32_t sst_index() const { return value_; }                // LABELSST
  uint8_t bool_value() const { return static_cast<uint8_t>(value_); }  // BOOLERR
  bool is_error() const { return is_error_; }                  // BOOLERR
  const std::vector<uint32_t>& rks() const { return rks_; }    // MULRK, one per column
  const std::vector<uint16_t>& xfs() const { return xfs_; }    // MULRK, one per column

 private:
  void Parse(std::span<const uint8_t> data);

  uint16_t id_ = 0, row_ = 0, column_ = 0, last_column_ = 0, xf_ = 0;
  bool is_error_ = false;
  uint32_t value_ = 0;
  double number_ = 0.0;
  std::vector<uint32_t> rks_;
  std::vector<uint16_t> xfs_;
};
