// The dataset's buffer image: the binary form in which a dataset's columns and rows travel
// between processes and controls. CDataBuffer builds an image one row at a time through
// per-column value buffers, and parses an image to hand its rows back the same way.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "support/large_buffer.h"

struct ILuSecurityU;

// The owning dataset's data settings as far as the image uses them.
namespace buffer_image {

// Stores a word of the image, most significant byte first, in one store where it can.
inline void PutBE32(BYTE* at, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    v = __builtin_bswap32(v);
    std::memcpy(at, &v, sizeof v);
  } else {
    at[0] = static_cast<BYTE>(v >> 24);
    at[1] = static_cast<BYTE>(v >> 16);
    at[2] = static_cast<BYTE>(v >> 8);
    at[3] = static_cast<BYTE>(v);
  }
}

}  // namespace buffer_image

struct CDataSettings {
  int32_t code_page = -1;  // data code page of text values
  ILuSecurityU* security = nullptr;
  VARIANT_BOOL security_ready = VARIANT_FALSE;
};

// A column record as a writer hands it to CDataBuffer::SetColumns. `value` and
// `value_length` carry the single value of a constant column (kind 15).
struct BufferColumn {
  char id[40] = {};
  const BYTE* value = nullptr;
  int32_t value_length = 0;
  int32_t type = 0;
  int32_t kind = 0;
  int32_t size = 0;
  int32_t decimals = 0;
};

// One value handed to CDataBuffer::SetValue: the column id as narrow text and the bytes.
struct BufferValue {
  std::string_view id;
  const BYTE* data = nullptr;
  int32_t length = 0;
};

// A column of the working object. `value` is the column's value buffer; after a value it
// always holds at least three zero bytes, so narrow and UTF-16 text in it is terminated.
struct CBufferColumn {
  char id[41] = {};  // NUL-terminated; an image id of 40 bytes keeps all of them
  int32_t value_length = 0;
  int32_t type = 0;
  int32_t kind = 0;
  int32_t size = 0;
  int32_t decimals = 0;
  std::vector<BYTE> value;
};

class CDataBuffer {
 public:
  // Type codes of column records. 0xF0 + a plain code is the encoded form of that code.
  static constexpr int32_t kText = 1;
  static constexpr int32_t kInt32 = 2;
  static constexpr int32_t kDecimal = 4;
  static constexpr int32_t kDate = 8;
  static constexpr int32_t kBinary = 9;
  static constexpr int32_t kText10 = 10;
  static constexpr int32_t kBinary11 = 11;
  static constexpr int32_t kChar = 12;
  static constexpr int32_t kInt64 = 13;
  static constexpr int32_t kEncoded = 0xF0;
  // Key kinds.
  static constexpr int32_t kKindNormal = 0;
  static constexpr int32_t kKindNotNull = 1;
  static constexpr int32_t kKindKey = 3;
  static constexpr int32_t kKindSequence = 7;
  static constexpr int32_t kKindConstant = 15;
  // Row status words of the images the dataset builds.
  static constexpr int32_t kStatusInsert = 2;
  static constexpr int32_t kStatusUpdate = 3;
  static constexpr int32_t kStatusDelete = 4;
  // Results of ReadRow besides the status word.
  static constexpr int32_t kReadNoColumns = -1;
  static constexpr int32_t kReadBadRow = -100;
  static constexpr int32_t kReadNoSettings = -200;
  static constexpr int32_t kReadNotReady = -59007;
  static constexpr int32_t kReadDecryptFailed = -51021;
  // Sizes of the fixed parts.
  static constexpr int32_t kPrefixSize = 13;
  static constexpr int32_t kHeaderSize = 80;
  static constexpr int32_t kColumnRecordSize = 64;
  static constexpr int32_t kIndexEntrySize = 8;
  static constexpr int32_t kNameSize = 40;
  static constexpr int32_t kDecimalField = 32;  // constant-area field of a decimal

  explicit CDataBuffer(const CDataSettings* settings = nullptr);
  ~CDataBuffer();
  CDataBuffer(const CDataBuffer&) = delete;
  CDataBuffer& operator=(const CDataBuffer&) = delete;

  void Reset();
  void Clear();
  int BeginBuild();
  int SetName(std::string_view name);
  int SetColumns(const BufferColumn* records, int count);
  void ClearValues();
  void SetValue(const BufferValue& value);
  // The column that SetValue gives a value of this id to (the first whose id equals it without
  // regard to ASCII case), -1 for none.
  int FindColumn(std::string_view id) const;
  // As SetValue, for the column at `column` (0-based, as in SetColumns), without looking up
  // its id: a writer that knows where each value goes saves the search.
  void SetValue(int column, const BYTE* data, int32_t length);
  int AppendRow(int32_t status);
  // A row given whole: `values` holds one entry per column (0-based, as in SetColumns), and the
  // row is written once where it goes in the value area, its room taken in one step. The bytes
  // are those that ClearValues, SetValue of each entry and AppendRow make: an entry of length
  // kLeftOut leaves its column out (its last length in zeros), one of a constant column sets
  // its one value for the constant area. A writer that knows its columns fills the entries
  // once per row, pointing at the values where they lie, and saves the value buffers' copies.
  // Rows of SetValue after rows given whole begin with ClearValues. Answers as AppendRow.
  static constexpr int32_t kLeftOut = INT32_MIN;
  struct RowValue {
    const BYTE* data = nullptr;
    int32_t length = kLeftOut;
  };
  int AppendRow(int32_t status, const RowValue* values);
  // A writer that knows how many rows it will append says so after SetColumns, before the
  // first row: the rows are then written into a task-allocator block after room for the
  // image's head, which BuildAndClear fills and gives as the image in place of a copy of the
  // rows (an image of up to kMovePagesFrom bytes by the rows' longest forms). The image is
  // the same whatever the count said; another count costs one move of the rows.
  void ExpectRows(int32_t rows);
  // Makes the prefixed image in a new task-allocator block that the caller frees.
  int32_t Build(BYTE** image, int32_t* size);
  // As Build, for a writer done with the buffer: a large image takes the value area's pages
  // in place of a copy of its rows. The buffer is left as after Clear either way.
  int32_t BuildAndClear(BYTE** image, int32_t* size);
  int32_t ParsePrefixed(const BYTE* image, int32_t length);
  int32_t ParseBody(const BYTE* body, int32_t length);
  int32_t ParseBodyMP(const BYTE* body, int32_t length);
  // When a parse checks that each row holds together (lies in the value area, holds its words,
  // its offsets rise within it). kAtParse: every row before the parse answers, so that an image
  // with a broken row is refused whole. kAtRead: each row as ReadRow reads it, which answers
  // kReadBadRow for a broken one; for a reader that reads every row at once into something no
  // one sees yet and drops it all on the first broken row, which refuses the image as whole as
  // the parse would, in one pass over its bytes instead of two.
  enum class RowCheck : uint8_t { kAtParse, kAtRead };
  // As ParsePrefixed and ParseBodyMP, but the rows are read from the caller's bytes where they
  // lie instead of a copy: the bytes must stay unchanged until the buffer is parsed again,
  // reset or destroyed. A reader that holds the whole image anyway saves a copy of its rows.
  int32_t ParsePrefixedInPlace(const BYTE* image, int32_t length,
                               RowCheck check = RowCheck::kAtParse);
  int32_t ParseBodyMPInPlace(const BYTE* body, int32_t length, RowCheck check = RowCheck::kAtParse);
  // Row n's values into the columns' value buffers: its status word, or one of the kRead
  // errors (kReadBadRow also for a row that does not hold together, where the parse left the
  // check to the read, unless a value before the break fails first with its own error).
  int32_t ReadRow(int32_t n);
  // Reading an image in place while its bytes arrive. ParseHeadInPlace reads the header, the
  // column records and the row index once the first `available` bytes of a body of `length`
  // bytes hold them: 1 then, 0 while they do not, -1 when they cannot begin an image of that
  // length. Each row is then read with ReadRow once RowArrived answers 1 for it; the constant
  // area is not read (the parse of the whole image reads it and checks every row again).
  // MoveInPlace follows the body when the caller's bytes move.
  int32_t ParseHeadInPlace(const BYTE* body, int64_t length, int64_t available);
  void MoveInPlace(const BYTE* body);
  // Row n (1-based) after ParseHeadInPlace: 1 when it lies whole in the first `available`
  // bytes of the body and holds together as the whole parse checks it, 0 while its bytes have
  // not all arrived, -1 when it cannot hold together.
  int RowArrived(int32_t n, int64_t available) const;
  // Row n (1-based) holds together as the parse checks each row (RowCheck): it lies in the
  // value area, holds its status and offset words, and its offsets rise within its data part.
  // A reader that left the check to ReadRow asks this of a row that did not read, whose status
  // word may equal a kRead error: the image is broken exactly when the row does not hold.
  bool RowHoldsTogether(int32_t n) const;
  // Ends that parse once the whole body has arrived: the rows after the first `checked` (those
  // RowArrived has passed) are checked and the constant area is read. The row count, or -1
  // (the buffer cleared) where the parse of the whole image fails.
  int32_t EndParseInPlace(int32_t checked);
  // Where row n's bytes begin in the body; whether every row begins at or after the one
  // before it (the bytes before a row are then not read again once it is read).
  int64_t RowStart(int32_t n) const;
  bool RowsInOrder() const;
  // The body length a prefixed image states, -1 when its 13-byte prefix does not hold
  // together with `length` (as ParsePrefixed checks it).
  static int64_t PrefixedBodyLength(const BYTE* image, int32_t length);

  int32_t GetValueAreaSize() const { return static_cast<int32_t>(AreaSize()); }
  int32_t GetRowIndexSize() const { return kIndexEntrySize * RowCount(); }
  int32_t GetColumnTableSize() const { return kColumnRecordSize * ColumnCount(); }
  int32_t GetConstAreaSize() const { return const_size_; }

  // What a reader takes after a parse.
  int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  int32_t RowCount() const {
    return borrowed_index_ ? borrowed_rows_ : static_cast<int32_t>(index_.size() / kIndexEntrySize);
  }
  const CBufferColumn& Column(int index) const { return columns_[index]; }
  // The name field up to its first NUL (all 40 bytes when it has none).
  std::string_view Name() const;

  static bool IsEncoded(int32_t type) { return type > kEncoded; }
  static bool IsAcceptedType(int32_t type);

 private:
  struct IndexEntry {
    uint32_t offset;
    uint32_t length;
  };
  // Row i's entry (0-based): the buffer's own, or read where an in-place parse left it.
  IndexEntry Entry(size_t i) const;
  const BYTE* IndexBytes() const { return borrowed_index_ ? borrowed_index_ : index_.data(); }
  // Appends an entry to the buffer's own index; false when memory runs out.
  bool PushIndexEntry(uint32_t offset, uint32_t length) {
    BYTE* at = index_.Extend(kIndexEntrySize);
    if (!at) return false;
    buffer_image::PutBE32(at, offset);
    buffer_image::PutBE32(at + 4, length);
    return true;
  }

  // The value area while it is built or copied: one block whose growth never copies a large
  // area's rows (a large buffer of support/, which moves its pages instead).
  using ValueArea = support::LargeBytes;

  bool WideText() const;      // data code page 1200 or 65001
  bool NoTextValues() const;  // data code page 1201 or 65000
  bool ProviderReady() const;
  int RowColumnCount() const { return row_columns_; }
  void CountRowColumns();
  // How a column's value is stored and goes into a row: a number's bytes most significant
  // first, a decimal's text, or bytes (cut at the declared size, or widening the column to
  // them). Fixed by the column's type and the data code page, so that a row asks neither again
  // per value.
  enum class RowForm : uint8_t { kInt32, kInt64, kDecimal, kBytes, kWiden, kNone };
  struct ValueForm {
    RowForm form = RowForm::kNone;
    bool ends_in_nul = false;   // text, char and encoded values end in a NUL
    bool unbounded = false;     // kBytes values keep their whole length (wide data code pages)
    bool room_by_size = false;  // a row's room counts the declared size, not the value's length
    uint32_t column = 0;        // in the row order: the column's index
    // In the row order: columns_[column], while the forms stand (every change of columns_
    // makes them again before a row is written).
    CBufferColumn* target = nullptr;
  };
  // The forms of the columns and the order of the row columns, for the data code page.
  void MakeForms();
  void UpdateForms() {
    if (forms_code_page_ != (settings_ ? settings_->code_page : -1)) MakeForms();
  }
  // The length a value of `given` bytes takes in column c (a binary column widens to it): the
  // one rule for values set and written alike.
  [[gnu::always_inline]] static int32_t StoredLength(CBufferColumn& c, const ValueForm& form,
                                                     int32_t given) {
    switch (form.form) {
      case RowForm::kInt32:
        return 4;
      case RowForm::kInt64:
      case RowForm::kDecimal:
        return 8;
      case RowForm::kNone:
        return 0;
      case RowForm::kWiden:
        if (c.size < given) c.size = given;
        return given;
      case RowForm::kBytes:
        break;
    }
    return form.unbounded ? given : std::min(given, c.size);
  }
  static size_t WriteLeftOut(const CBufferColumn& c, const ValueForm& form, BYTE* at);
  // A value of a row that the row's quick forms do not take (left out, none, short, cut to
  // nothing) at `at`, as WriteRow writes it; the bytes written.
  static size_t WriteOtherValue(CBufferColumn& c, const ValueForm& form, RowValue v, BYTE* at);
  // Appends a row of an entry per column, the forms made for the data code page.
  int WriteRow(int32_t status, const RowValue* values);
  // The room a row takes: `fixed` and the lengths of the values of the columns `measured`.
  size_t RowRoom(const RowValue* values, const std::vector<uint32_t>& measured, size_t fixed) const;
  // Writes the values of a row at `row` (room made for them), its offset words included; the
  // row's length, or kNoRoom when `sizes_counted` (the room counted declared sizes) and a
  // value left out is longer than its column's size.
  static constexpr size_t kNoRoom = SIZE_MAX;
  size_t WriteRowValues(BYTE* row, const RowValue* values, bool sizes_counted);
  void ZeroValue(CBufferColumn& column) const;
  int32_t BuildConstArea(std::vector<BYTE>* area) const;
  // From this image size on, BuildAndClear moves the value area's pages into the image. A
  // task block this large is a mapping of the C heap's own, whose pages may be replaced.
  static constexpr int64_t kMovePagesFrom = int64_t{32} << 20;
  int32_t MakeImage(BYTE** image, int32_t* size, bool give_rows);
  bool MoveValuesInto(BYTE* out, size_t head);
  int32_t ParseBodyAt(const BYTE* body, int64_t length, bool in_place,
                      RowCheck check = RowCheck::kAtParse);
  struct BodyCounts {
    int64_t head = -1;  // the header, column records and index: where the value area begins
    int64_t values = 0, rows = 0, rows_used = 0, columns = 0, constants = 0;
  };
  static BodyCounts ReadBodyCounts(const BYTE* body, int64_t length);
  // Reads the name and column records, and the index too unless `borrow_index` (the index is
  // then read where it lies); returns where the value area begins, null when memory for the
  // index runs out.
  const BYTE* ReadHead(const BYTE* body, const BodyCounts& counts, bool borrow_index);
  const BYTE* Area() const {
    return borrowed_ ? borrowed_ : block_ ? block_ + block_head_ : values_.data();
  }
  size_t AreaSize() const {
    return borrowed_ ? borrowed_size_ : block_ ? block_size_ : values_.size();
  }
  // Adds `count` bytes at the end of the buffer's own value area (null when memory runs out),
  // or keeps its first `size`.
  BYTE* ExtendArea(size_t count);
  bool GrowBlock(size_t needed);  // room for `needed` bytes of the block in all
  void TruncateArea(size_t size);
  // The head of an image of a value area of `v` bytes (taken before its pages move).
  void WriteHead(BYTE* out, int64_t body, int64_t v, int32_t k) const;
  int32_t TakeBlockImage(BYTE** image, int32_t* size, const std::vector<BYTE>& consts, int64_t head,
                         int32_t total);
  bool OwnArea();  // copies a borrowed value area and index into the buffer before they change
  bool CheckRows() const;
  // Row entry `e` lies in the value area, holds its status and `p` offset words, and its
  // offsets rise within its data part, so that its values are read without a look outside it.
  bool RowHolds(IndexEntry e, size_t p) const;
  bool ReadConstArea(const BYTE* area);
  bool IdMatches(size_t i, std::string_view id) const;
  void SetValueAt(size_t column, const BYTE* data, int32_t length);
  int ReadEncoded(CBufferColumn& column, const BYTE* stored, int32_t length);
  // How ReadRow takes a row column's value, fixed by the column's type and the data code page
  // once per image, so that a row asks neither again per value.
  enum class ReadForm : uint8_t {
    kInt32, kInt64, kDecimal, kBinary, kEncoded, kUtf16, kUtf8, kNoText, kBytes
  };
  struct ReadStep {
    CBufferColumn* target = nullptr;  // columns_[column], while the steps stand
    uint32_t column = 0;  // index in columns_
    ReadForm form = ReadForm::kBytes;
    int64_t limit = INT64_MAX;  // longer values are cut to this (date columns)
  };
  void MakeReadSteps();
  int32_t ReadValue(CBufferColumn& c, const ReadStep& step, const BYTE* at, int64_t length);
  // `end`: the value area's end, up to which the bytes after the value may be read.
  int32_t ReadRowValue(CBufferColumn& c, const ReadStep& step, const BYTE* at, uint32_t length,
                       const BYTE* end);
  // ReadRow of a row left unchecked by the parse whose offsets do not hold together.
  int32_t ReadBrokenRow(const BYTE* row, size_t p, uint32_t data_size);

  const CDataSettings* settings_ = nullptr;
  char name_[kNameSize] = {};
  ValueArea values_;  // the value area; row words big-endian already
  // After ExpectRows, the value area instead: a task block holding it from block_head_ on,
  // block_size_ bytes of block_capacity_, the room before it kept for the image's head.
  BYTE* block_ = nullptr;
  size_t block_head_ = 0, block_size_ = 0, block_capacity_ = 0;
  size_t expected_rows_ = 0;  // the rows ExpectRows was told, until the block is judged by them
  static constexpr int64_t kFirstBlockRows = 64;  // the rows the first block has room for
  const BYTE* borrowed_ = nullptr;  // the caller's value area after an in-place parse
  size_t borrowed_size_ = 0;
  bool arriving_ = false;  // read by ParseHeadInPlace, until EndParseInPlace: rows arrive
  int64_t area_at_ = 0;  // where the value area begins in a body read by ParseHeadInPlace
  // The index as the image holds it (entries big-endian), so that it is written once: a large
  // one grows by moving its pages, and goes into the image in one copy.
  support::LargeBytes index_;
  // The caller's index after an in-place parse of a whole image (index_ then stays empty):
  // each row's entry is read where it lies rather than copied first.
  const BYTE* borrowed_index_ = nullptr;
  int32_t borrowed_rows_ = 0;
  std::vector<CBufferColumn> columns_;
  int row_columns_ = 0;  // columns with room in the rows (all but the constant ones)
  int32_t const_size_ = 0;                  // K
  std::vector<uint8_t> id_lengths_;         // of each column's id, for SetValue
  bool ids_distinct_ = false;               // no two column ids equal without regard to case
  size_t next_hint_ = 0;                    // the column after the one SetValue set last
  std::vector<ValueForm> forms_;         // per column, for the data code page below
  std::vector<ValueForm> row_order_;     // those of the row columns (all but the constant ones)
  std::vector<uint32_t> constant_order_;  // the constant columns
  std::vector<uint32_t> sized_order_;     // the row columns whose values take their length
  size_t row_fixed_room_ = 0;  // the head of a row and the most its numbers take
  // The room a row takes before the values measured per row (measured_order_): its fixed room
  // and, where their sum stays small, the declared sizes of the texts cut at them, so that a
  // row measures only the values that may be longer (binary, wide text).
  size_t row_room_ = 0;
  std::vector<uint32_t> measured_order_;
  int32_t forms_code_page_ = 0;
  std::vector<RowValue> row_values_;  // AppendRow's entries from the value buffers
  std::vector<ReadStep> read_steps_;  // per row column, for the data code page below
  int32_t read_steps_code_page_ = 0;
  bool read_steps_made_ = false;
  bool rows_unchecked_ = false;  // the parse left each row's check to ReadRow
};

// The double of a UTF-16 text whose units carry the number text in their low bytes.
double LowBytesToDouble(std::u16string_view text);
