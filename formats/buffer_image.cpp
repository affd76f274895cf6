// The dataset's buffer image: building it row by row (parsing it back: buffer_image_parser.cpp;
// reading its values: buffer_image_value_reader.cpp).
// Everything read from an image is checked against the bytes present before it is used: an
// image that does not hold together is refused whole, never half taken.
//
// Prefix (13 bytes):
//   offset width content
//   0      1     0xFF
//   1      1     kind letter G, S, F, X or B (the builder writes G)
//   2      10    body length L as "%10d"
//   12     1     0xFF
// Body (L bytes) = header (80) + C column records (64 each) + R index entries (8 each)
//                  + value area (V) + constant area (K), without gaps.
// Header:
//   offset width order      field
//   0      40    bytes      name, NUL-terminated when shorter than 40
//   40     4     big-endian reserved, 0
//   44     12    -          three working words, written as 0 and ignored on reading
//   56     4     big-endian V, size of the value area
//   60     4     big-endian used bytes of the value area (= V when built here)
//   64     4     big-endian R, index entries
//   68     4     big-endian N, rows (= R when built here; a reader requires N <= R)
//   72     4     big-endian C, column records
//   76     4     big-endian K, size of the constant area
// Column record:
//   0      40    bytes      id, NUL-terminated (a 40-byte id is read whole)
//   40     4     -          value pointer, written as 0 and ignored on reading
//   44     4     big-endian constant column: value length in the constant area; else 0
//   48     4     big-endian type code
//   52     4     big-endian key kind (15: constant column, no room in the rows)
//   56     4     big-endian declared size
//   60     4     big-endian decimals (types 4 and 244), else 0
// Index entry: offset of the row in the value area (4, big-endian), row length (4, big-endian).
// Row: status word (4, big-endian), one offset word per row column (4 each, big-endian,
// counted from the data part), then the data part; a value runs to the next offset, the last
// one to the end of the row.
// Values: type 2 four bytes big-endian, 13 eight bytes big-endian, 4 number text and NUL,
// 9/11 bytes as they are, text per data code page (1200: FF FE, UTF-16LE, 2-byte NUL; 65001:
// UTF-8 and NUL; others: the code page's bytes), encoded types the provider's output.
// Constant area: per constant with a value, in column order: type 4 a 32-byte field of number
// text padded with NULs, type 2 four bytes, 13 eight bytes, others value-length bytes.
#include "formats/buffer_image.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "formats/buffer_image_bytes.h"
#include "platform/com/bstr.h"
#include "platform/com/large_task_block.h"
#include "platform/com/variant.h"
#include "platform/text/code_page.h"
#include "support/fixed_text.h"
#include "support/large_buffer.h"

namespace {

constexpr int kMaxDecimalText = 31;

using buffer_image::CopySmall;
using buffer_image::kMark;
using buffer_image::kMinValueBytes;
using buffer_image::PutBE32;
using buffer_image::StoreValue;

// As PutBE32 for eight bytes, in one store where it can.
void PutBE64(BYTE* at, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    v = __builtin_bswap64(v);
    std::memcpy(at, &v, sizeof v);
  } else {
    PutBE32(at, static_cast<uint32_t>(v >> 32));
    PutBE32(at + 4, static_cast<uint32_t>(v));
  }
}

// Most stored decimals are short decimal numbers (prices, rates, quantities), and those are
// written without the general conversion: a value that is the nearest double to m / 10^d, for
// an integer m of at most 15 digits, has m / 10^d as its 15-digit text (every decimal of 15
// digits or fewer comes back from its nearest double at 15 digits), which is then written as
// m's digits with the point d from the right, the form the general one takes from 10^-4 up.
// The test is exact: m and 10^d are exact doubles, so their one correctly rounded quotient is
// that nearest double. Its length, or 0 for any other value, which goes the general way.
size_t ShortDecimalText(double value, BYTE* text) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr double kDigitsBelow = 1e15;  // m has at most 15 digits
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4) || magnitude >= kDigitsBelow) return 0;
  int d = 0;
  double scaled = magnitude;
  // The fewest decimals that make the value whole; a value that none up to 15 makes whole
  // (within the 15 digits) goes the general way.
  auto whole = [](double x) { return static_cast<double>(static_cast<int64_t>(x)) == x; };
  while (!whole(scaled)) {
    if (++d >= static_cast<int>(std::size(kPowersOfTen))) return 0;
    scaled = magnitude * kPowersOfTen[d];
    if (scaled >= kDigitsBelow) return 0;
  }
  uint64_t m = static_cast<uint64_t>(scaled);
  if (static_cast<double>(m) / kPowersOfTen[d] != magnitude) return 0;
  // Trailing zeros of the decimals go, as the general form drops them.
  while (d > 0 && m % 10 == 0) {
    m /= 10;
    --d;
  }
  // The text's length first (the sign, m's digits or the 0 before the point, the point and
  // the d decimals), so that it is written backwards straight where it goes: text built in a
  // buffer of bytes and then copied out as words would wait on those bytes' stores.
  // m's digits from its bit width: 1233 / 4096 is just above log10(2), which gives the count
  // or one less; one compare with a power of ten settles it.
  static constexpr uint64_t kTens[] = {1,
                                       10,
                                       100,
                                       1000,
                                       10000,
                                       100000,
                                       1000000,
                                       10000000,
                                       100000000,
                                       1000000000,
                                       10000000000,
                                       100000000000,
                                       1000000000000,
                                       10000000000000,
                                       100000000000000,
                                       1000000000000000};
  const size_t below = static_cast<size_t>(std::bit_width(m) * 1233) >> 12;  // m < 10^15: <= 15
  const size_t digits = below + (m >= kTens[below]);
  const size_t length = (value < 0) + (d > 0 ? std::max(digits, size_t(d) + 1) + 1 : digits);
  BYTE* const end = text + length;
  support::WriteScaledBackwards(end, m, d, value < 0);
  return length;
}

// The number text of a decimal value, in the ANSI code page, into `text` (room for
// kMaxDecimalText bytes, no NUL written); its length, 0 when the value is not a finite number
// (the platform's text for those would not read back). The platform's variant conversion of a
// double to text is plat::NumberToText, whatever the locale. For a finite value that text is
// to_chars' general form with 15 digits and a capital E, plain ASCII (the same bytes in every
// ANSI code page), written here straight where it goes without the UTF-16 round trip: a row
// of decimals is written once per value.
size_t DecimalText(double value, BYTE* text) {
  if (!std::isfinite(value)) return 0;
  if (value == 0) {
    text[0] = '0';  // also for -0
    return 1;
  }
  if (const size_t n = ShortDecimalText(value, text)) return n;
  char* const begin = reinterpret_cast<char*>(text);
  const auto [end, error] =
      std::to_chars(begin, begin + kMaxDecimalText, value, std::chars_format::general, 15);
  if (error != std::errc()) return 0;
  for (char* c = begin; c != end; ++c) {
    if (*c == 'e') *c = 'E';
  }
  return static_cast<size_t>(end - begin);
}

int32_t PlainType(int32_t type) { return CDataBuffer::IsEncoded(type) ? type - 0xF0 : type; }

bool EqualNoCaseAscii(std::string_view a, const char* b) {
  size_t n = strnlen(b, CDataBuffer::kNameSize);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

CDataBuffer::CDataBuffer(const CDataSettings* settings) : settings_(settings) { Reset(); }

CDataBuffer::~CDataBuffer() { Clear(); }

void CDataBuffer::Reset() {
  std::memset(name_, 0, sizeof name_);
  values_.clear();
  CoTaskMemFree(block_);
  block_ = nullptr;
  block_head_ = block_size_ = block_capacity_ = 0;
  expected_rows_ = 0;
  borrowed_ = nullptr;
  borrowed_size_ = 0;
  arriving_ = false;
  borrowed_index_ = nullptr;
  borrowed_rows_ = 0;
  index_.clear();
  columns_.clear();
  read_steps_made_ = false;
  rows_unchecked_ = false;
  id_lengths_.clear();
  row_columns_ = 0;
  const_size_ = 0;
  ids_distinct_ = false;
  next_hint_ = 0;
}

void CDataBuffer::Clear() {
  Reset();
  values_.Release();
  index_.Release();
  columns_.shrink_to_fit();
}

bool CDataBuffer::IsAcceptedType(int32_t type) {
  constexpr int32_t kAccepted[] = {1,   2,   4,   8,   9,   10,  11,  12,  13,
                                   241, 242, 244, 248, 249, 250, 251, 252, 253};
  return std::find(std::begin(kAccepted), std::end(kAccepted), type) != std::end(kAccepted);
}

bool CDataBuffer::WideText() const {
  return settings_ && (settings_->code_page == CP_UTF16LE || settings_->code_page == CP_UTF8);
}

bool CDataBuffer::NoTextValues() const {
  return settings_ && (settings_->code_page == CP_UTF16BE || settings_->code_page == CP_UTF7);
}

bool CDataBuffer::ProviderReady() const {
  return settings_ && settings_->security && settings_->security_ready == VARIANT_TRUE;
}

// Kept with the columns: every row read needs the count, every value set the id lengths.
void CDataBuffer::CountRowColumns() {
  row_columns_ = static_cast<int>(std::count_if(
      columns_.begin(), columns_.end(), [](const auto& c) { return c.kind != kKindConstant; }));
  id_lengths_.resize(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) {
    id_lengths_[i] = static_cast<uint8_t>(strnlen(columns_[i].id, kNameSize));
  }
  MakeForms();
  read_steps_made_ = false;
}

// Numbers take their width, binary and encoded values their length (widening the column),
// text its length cut at the declared size unless the data code page is a wide one (whole) or
// one without text values (none).
void CDataBuffer::MakeForms() {
  forms_code_page_ = settings_ ? settings_->code_page : -1;
  forms_.resize(columns_.size());
  row_order_.clear();
  constant_order_.clear();
  sized_order_.clear();
  row_fixed_room_ = 4;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const int32_t type = columns_[i].type;
    ValueForm& f = forms_[i];
    f.column = static_cast<uint32_t>(i);
    f.ends_in_nul = type == kText || type == kChar || IsEncoded(type);
    f.unbounded = false;
    switch (type) {
      case kInt32:
        f.form = RowForm::kInt32;
        break;
      case kInt64:
        f.form = RowForm::kInt64;
        break;
      case kDecimal:
        f.form = RowForm::kDecimal;
        break;
      case kBinary:
      case kBinary11:
      case kEncoded + kText:
      case kEncoded + kInt32:
      case kEncoded + kDecimal:
      case kEncoded + kDate:
      case kEncoded + kBinary:
      case kEncoded + kBinary11:
      case kEncoded + kChar:
      case kEncoded + kInt64:
        f.form = RowForm::kWiden;
        break;
      default:
        f.form = NoTextValues() && !WideText() ? RowForm::kNone : RowForm::kBytes;
        f.unbounded = WideText();
        break;
    }
    if (columns_[i].kind == kKindConstant) {
      constant_order_.push_back(static_cast<uint32_t>(i));
      continue;
    }
    row_order_.push_back(f);
    row_order_.back().target = &columns_[i];
    // An offset word, and a number's longest form (a decimal's text takes at most
    // kMaxDecimalText bytes and its NUL; a number left out no more).
    row_fixed_room_ += 4;
    switch (f.form) {
      case RowForm::kInt32:
        row_fixed_room_ += 4;
        break;
      case RowForm::kInt64:
        row_fixed_room_ += 8;
        break;
      case RowForm::kDecimal:
        row_fixed_room_ += kMaxDecimalText + 1;
        break;
      case RowForm::kNone:
        break;
      case RowForm::kBytes:
      case RowForm::kWiden:
        sized_order_.push_back(static_cast<uint32_t>(i));
        break;
    }
  }
  // Text cut at its declared size takes no more than that: where those sizes add up to little,
  // a row takes their room at once instead of measuring each value first.
  constexpr size_t kCountSizesBelow = size_t{1} << 16;
  size_t sizes = 0;
  for (uint32_t j : sized_order_) {
    if (forms_[j].form == RowForm::kBytes && !forms_[j].unbounded) {
      sizes += static_cast<size_t>(std::max(columns_[j].size, 0));
    }
  }
  const bool count_sizes = sizes < kCountSizesBelow;
  row_room_ = row_fixed_room_ + (count_sizes ? sizes : 0);
  measured_order_.clear();
  for (uint32_t j : sized_order_) {
    forms_[j].room_by_size =
        count_sizes && forms_[j].form == RowForm::kBytes && !forms_[j].unbounded;
    if (!forms_[j].room_by_size) measured_order_.push_back(j);
  }
  for (ValueForm& f : row_order_) f.room_by_size = forms_[f.column].room_by_size;
}

int CDataBuffer::BeginBuild() {
  Clear();
  // The areas grow geometrically from here; the first reservation only saves early moves.
  index_.Reserve(100 * kIndexEntrySize);
  return 1;
}

int CDataBuffer::SetName(std::string_view name) {
  std::memset(name_, 0, sizeof name_);
  size_t n = std::min<size_t>(name.size(), kNameSize);
  std::memcpy(name_, name.data(), n);
  return static_cast<int>(n);
}

std::string_view CDataBuffer::Name() const { return {name_, strnlen(name_, kNameSize)}; }

int CDataBuffer::SetColumns(const BufferColumn* records, int count) {
  if (!columns_.empty() || !records || count < 1) return 0;
  for (int i = 0; i < count; ++i) {
    const BufferColumn& r = records[i];
    if (r.id[0] == 0 || !IsAcceptedType(r.type) || r.size < 1) return 0;
    const int32_t plain = PlainType(r.type);
    const bool text = plain != kInt32 && plain != kDecimal && plain != kInt64;
    if (text && NoTextValues()) return 0;
  }
  std::vector<CBufferColumn> columns(count);
  for (int i = 0; i < count; ++i) {
    const BufferColumn& r = records[i];
    CBufferColumn& c = columns[i];
    std::memcpy(c.id, r.id, kNameSize);
    c.type = r.type;
    c.kind = r.kind;
    c.size = r.size;
    c.decimals = (r.type == kDecimal || r.type == kEncoded + kDecimal) ? r.decimals : 0;
    c.value.assign(kMinValueBytes, 0);
    if (c.kind != kKindConstant) continue;
    int32_t length = std::max<int32_t>(r.value_length, 0);
    if (length > 0 && !r.value) return 0;
    if (c.size < length) {
      const bool number = r.type == kInt32 || r.type == kDecimal;
      c.size = (WideText() && !number) ? length / 2 : length;
    }
    StoreValue(c, r.value, length, length);
  }
  columns_ = std::move(columns);
  CountRowColumns();
  ids_distinct_ = true;
  for (size_t i = 0; i < columns_.size() && ids_distinct_; ++i) {
    for (size_t j = i + 1; j < columns_.size(); ++j) {
      if (EqualNoCaseAscii(std::string_view(columns_[i].id, strnlen(columns_[i].id, kNameSize)),
                           columns_[j].id)) {
        ids_distinct_ = false;
        break;
      }
    }
  }
  next_hint_ = 0;
  return 1;
}

void CDataBuffer::ClearValues() {
  for (CBufferColumn& c : columns_) {
    if (c.kind == kKindConstant || c.size <= 0) continue;
    if (NoTextValues() && PlainType(c.type) != kInt32 && PlainType(c.type) != kDecimal &&
        PlainType(c.type) != kInt64) {
      continue;
    }
    // The value length stays: a column the writer does not set again goes out as zeros. Only
    // its value and the three bytes after it are cleared: a row uses no other byte.
    const size_t used = std::min(c.value.size(), static_cast<size_t>(c.value_length) + 3);
    std::memset(c.value.data(), 0, std::max(used, std::min(c.value.size(), kMinValueBytes)));
  }
}

// The id of column `i` equals `id` without regard to ASCII case; the same spelling is the
// quick answer.
bool CDataBuffer::IdMatches(size_t i, std::string_view id) const {
  if (id.size() != id_lengths_[i]) return false;
  const char* own = columns_[i].id;
  return std::memcmp(id.data(), own, id.size()) == 0 || EqualNoCaseAscii(id, own);
}

void CDataBuffer::SetValue(const BufferValue& value) {
  // Writers give values in column order: with distinct ids the column after the last one set
  // is the first to try, and the only one that can match if it does.
  size_t found = columns_.size();
  if (ids_distinct_ && next_hint_ < columns_.size() && IdMatches(next_hint_, value.id)) {
    found = next_hint_;
  } else {
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (IdMatches(i, value.id)) {
        found = i;
        break;
      }
    }
  }
  if (found == columns_.size()) return;
  SetValueAt(found, value.data, value.length);
}

int CDataBuffer::FindColumn(std::string_view id) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (IdMatches(i, id)) return static_cast<int>(i);
  }
  return -1;
}

void CDataBuffer::SetValue(int column, const BYTE* data, int32_t length) {
  if (column < 0 || column >= ColumnCount()) return;
  SetValueAt(static_cast<size_t>(column), data, length);
}

void CDataBuffer::SetValueAt(size_t found, const BYTE* data, int32_t length) {
  next_hint_ = found + 1;
  CBufferColumn& c = columns_[found];
  UpdateForms();
  const ValueForm form = forms_[found];
  const int32_t given = data ? std::max<int32_t>(length, 0) : 0;
  const int32_t stored = StoredLength(c, form, given);
  c.value_length = stored;
  if (stored < 1) return;
  if (c.value.size() < std::max<size_t>(stored + 3, kMinValueBytes)) {
    c.value.resize(std::max<size_t>(stored + 3, kMinValueBytes));
  }
  // Integers and doubles shorter than their width are completed with zeros, and three zero
  // bytes follow the value.
  const int32_t copied = std::min(stored, given);
  if (copied > 0) std::memcpy(c.value.data(), data, copied);
  std::memset(c.value.data() + copied, 0, static_cast<size_t>(stored - copied) + 3);
  if (form.ends_in_nul) c.value[stored - 1] = 0;
}

// The row of the value buffers: each row column's value as SetValue stored it, a column never
// set (or of no length) left out.
int CDataBuffer::AppendRow(int32_t status) {
  if (columns_.empty()) return 0;
  row_values_.resize(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) {
    const CBufferColumn& c = columns_[i];
    // A length that a row given whole left behind has no bytes in the value buffer, which
    // ClearValues has zeroed: it is left out, which gives as many zeros.
    const bool held = c.value_length > 0 && c.value.size() >= static_cast<size_t>(c.value_length);
    row_values_[i] =
        c.kind == kKindConstant || !held ? RowValue{} : RowValue{c.value.data(), c.value_length};
  }
  UpdateForms();
  return WriteRow(status, row_values_.data());
}

int CDataBuffer::AppendRow(int32_t status, const RowValue* values) {
  if (columns_.empty() || !values) return 0;
  UpdateForms();
  // A constant has no room in the rows: its one value goes to the constant area.
  for (uint32_t k : constant_order_) {
    if (values[k].length != kLeftOut) SetValueAt(k, values[k].data, values[k].length);
  }
  return WriteRow(status, values);
}

namespace {

// A number given as `given` bytes of its own in-memory form: the first bytes when fewer are
// given, the rest zero.
template <typename T>
[[gnu::noinline]] T ShortGivenValue(const BYTE* data, int32_t given) {
  T v{};
  if (given > 0) std::memcpy(&v, data, static_cast<size_t>(given));
  return v;
}

template <typename T>
inline T GivenValue(const BYTE* data, int32_t given) {
  // A whole number, nearly every one, is one load into a register; fewer bytes go out of line,
  // so that their copy of a variable length does not put every number through memory.
  if (given >= static_cast<int32_t>(sizeof(T))) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
  }
  return ShortGivenValue<T>(data, given);
}

}  // namespace

// A column left out goes as after ClearValues: its last length in zeros (a decimal as the
// text of 0).
size_t CDataBuffer::WriteLeftOut(const CBufferColumn& c, const ValueForm& form, BYTE* at) {
  if (c.value_length <= 0) return 0;
  const size_t n = form.form == RowForm::kDecimal ? 2
                   : form.form == RowForm::kInt32 ? 4
                   : form.form == RowForm::kInt64 ? 8
                                                  : static_cast<size_t>(c.value_length);
  std::memset(at, 0, n);
  if (form.form == RowForm::kDecimal) at[0] = '0';
  return n;
}

// A value the quick forms of WriteRowValues leave: as ClearValues, SetValue and AppendRow
// would write it.
size_t CDataBuffer::WriteOtherValue(CBufferColumn& c, const ValueForm& f, RowValue v, BYTE* at) {
  if (v.length == kLeftOut) return WriteLeftOut(c, f, at);
  const int32_t given = v.data && v.length > 0 ? v.length : 0;
  switch (f.form) {
    case RowForm::kInt32:
      c.value_length = 4;
      PutBE32(at, static_cast<uint32_t>(GivenValue<int32_t>(v.data, given)));
      return 4;
    case RowForm::kInt64:
      c.value_length = 8;
      PutBE64(at, static_cast<uint64_t>(GivenValue<int64_t>(v.data, given)));
      return 8;
    case RowForm::kDecimal: {
      c.value_length = 8;
      const size_t n = DecimalText(GivenValue<double>(v.data, given), at);
      at[n] = 0;
      return n + 1;
    }
    case RowForm::kNone:
      c.value_length = 0;
      return 0;
    case RowForm::kWiden:
    case RowForm::kBytes:
      break;
  }
  // The bytes widen the column, or their first up to its declared size go. (A parsed column
  // may declare a negative size, which cuts text to nothing.)
  const int32_t stored = StoredLength(c, f, given);
  c.value_length = stored;
  if (stored < 1) return 0;
  CopySmall(at, v.data, static_cast<size_t>(stored));
  if (f.ends_in_nul) at[stored - 1] = 0;
  return static_cast<size_t>(stored);
}

size_t CDataBuffer::RowRoom(const RowValue* values, const std::vector<uint32_t>& measured,
                            size_t fixed) const {
  size_t room = fixed;
  for (uint32_t j : measured) {
    const RowValue& v = values[j];
    const int32_t n = v.length == kLeftOut ? columns_[j].value_length : v.data ? v.length : 0;
    room += static_cast<size_t>(std::max<int32_t>(n, 0));
  }
  return room;
}

// Each value in the form AppendRow gives the value SetValue stores: a decimal as its number
// text and NUL, integers most significant byte first, other bytes as they are, completed with
// zeros to their stored length (text ending in NUL). Each keeps its column's value length as
// SetValue keeps it. The values most rows hold (whole numbers, bytes that are not cut to
// nothing) are written in line, each form with one test; the others out of line.
inline size_t CDataBuffer::WriteRowValues(BYTE* row, const RowValue* values, bool sizes_counted) {
  BYTE* word = row + 4;
  BYTE* const part = row + 4 + 4 * row_order_.size();
  BYTE* at = part;
  for (const ValueForm& f : row_order_) {
    PutBE32(word, static_cast<uint32_t>(at - part));
    word += 4;
    CBufferColumn& c = *f.target;
    const RowValue v = values[f.column];
    switch (f.form) {
      case RowForm::kInt32:
        if (v.length < 4 || !v.data) break;
        c.value_length = 4;
        PutBE32(at, static_cast<uint32_t>(GivenValue<int32_t>(v.data, 4)));
        at += 4;
        continue;
      case RowForm::kInt64:
        if (v.length < 8 || !v.data) break;
        c.value_length = 8;
        PutBE64(at, static_cast<uint64_t>(GivenValue<int64_t>(v.data, 8)));
        at += 8;
        continue;
      case RowForm::kDecimal: {
        if (v.length < 8 || !v.data) break;
        c.value_length = 8;
        const size_t n = DecimalText(GivenValue<double>(v.data, 8), at);
        at[n] = 0;
        at += n + 1;
        continue;
      }
      case RowForm::kBytes:
      case RowForm::kWiden: {
        if (v.length < 1 || !v.data) break;
        const int32_t stored = StoredLength(c, f, v.length);
        if (stored < 1) break;
        c.value_length = stored;
        CopySmall(at, v.data, static_cast<size_t>(stored));
        at += stored;
        if (f.ends_in_nul) at[-1] = 0;
        continue;
      }
      case RowForm::kNone:
        break;
    }
    // A value left out writes its column's last length in zeros, which for text counted by its
    // declared size may be more than the room taken.
    if (sizes_counted && f.room_by_size && v.length == kLeftOut &&
        c.value_length > std::max(c.size, 0)) [[unlikely]] {
      return kNoRoom;
    }
    at += WriteOtherValue(c, f, v, at);
  }
  return static_cast<size_t>(at - row);
}

BYTE* CDataBuffer::ExtendArea(size_t count) {
  if (!block_) return values_.Extend(count);
  const size_t end = block_head_ + block_size_;
  if (count > block_capacity_ - end && !GrowBlock(end + count)) return nullptr;
  block_size_ += count;
  return block_ + end;
}

// The block holds the first rows: the room of the rest is judged from them, a tenth more
// (and at least what is asked), and taken as a new block (one of 2 MiB pages when that large)
// into which the few rows written so far are copied. A block that proves too small after all
// grows by half.
bool CDataBuffer::GrowBlock(size_t needed) {
  const size_t written = RowCount();
  if (expected_rows_ > written && written > 0) {
    const size_t per_row = block_size_ / written + 1;
    const size_t rest = (expected_rows_ - written) * per_row;
    const size_t room = std::max(needed, block_head_ + block_size_ + rest + rest / 10);
    expected_rows_ = 0;  // judged once
    if (room < static_cast<size_t>(kMovePagesFrom)) {
      if (auto* moved = static_cast<BYTE*>(plat::TaskMemAllocLarge(room))) {
        std::memcpy(moved + block_head_, block_ + block_head_, block_size_);
        CoTaskMemFree(block_);
        block_ = moved;
        block_capacity_ = room;
        return true;
      }
    }
  }
  const size_t room = std::max(needed, block_capacity_ + block_capacity_ / 2);
  auto* grown = static_cast<BYTE*>(CoTaskMemRealloc(block_, room));
  if (!grown) return false;
  block_ = grown;
  block_capacity_ = room;
  return true;
}

void CDataBuffer::TruncateArea(size_t size) {
  if (block_) {
    block_size_ = std::min(block_size_, size);
  } else {
    values_.Truncate(size);
  }
}

void CDataBuffer::ExpectRows(int32_t rows) {
  if (rows < 1 || columns_.empty() || block_ || borrowed_ || borrowed_index_ ||
      values_.size() != 0 || RowCount() != 0) {
    return;
  }
  UpdateForms();
  const int64_t head = kPrefixSize + kHeaderSize + kColumnRecordSize * int64_t{ColumnCount()} +
                       kIndexEntrySize * int64_t{rows};
  // An image whose rows may reach kMovePagesFrom (by their longest forms where those are
  // known, texts cut at their sizes) takes the value area's pages instead. The block first
  // holds a few rows, from which the room of the rest is judged (GrowBlock).
  const int64_t longest = int64_t{rows} * static_cast<int64_t>(row_room_);
  if (head + longest >= kMovePagesFrom) return;
  const int64_t room = head + std::min<int64_t>(longest, kFirstBlockRows * row_room_);
  block_ = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<SIZE_T>(room)));
  if (!block_) return;
  block_head_ = static_cast<size_t>(head);
  block_capacity_ = static_cast<size_t>(room);
  block_size_ = 0;
  expected_rows_ = static_cast<size_t>(rows);
  index_.Reserve(static_cast<size_t>(kIndexEntrySize) * rows);
}

// A borrowed value area and index become the buffer's own before a row is added to them.
bool CDataBuffer::OwnArea() {
  if (borrowed_index_) {
    index_.clear();
    if (!index_.Append(borrowed_index_, static_cast<size_t>(kIndexEntrySize) * borrowed_rows_))
      return false;
    borrowed_index_ = nullptr;
    borrowed_rows_ = 0;
  }
  if (!borrowed_) return true;
  values_.clear();
  if (!values_.Append(borrowed_, borrowed_size_)) return false;
  borrowed_ = nullptr;
  borrowed_size_ = 0;
  return true;
}

// The row in room for its longest form, taken at once; the area then keeps only what it used.
int CDataBuffer::WriteRow(int32_t status, const RowValue* values) {
  if ((borrowed_ || borrowed_index_) && !OwnArea()) return 0;
  const size_t used = AreaSize();
  BYTE* row = ExtendArea(RowRoom(values, measured_order_, row_room_));
  if (!row) return 0;
  size_t row_length = WriteRowValues(row, values, true);
  if (row_length == kNoRoom) {
    // Room for each value as it is: a value left out longer than its text column's size.
    TruncateArea(used);
    row = ExtendArea(RowRoom(values, sized_order_, row_fixed_room_));
    if (!row) return 0;
    row_length = WriteRowValues(row, values, false);
  }
  // The whole image must stay addressable by 32-bit signed sizes; a refused row leaves the
  // area as it was.
  if (used + row_length > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2) ||
      !PushIndexEntry(static_cast<uint32_t>(used), static_cast<uint32_t>(row_length))) {
    TruncateArea(used);
    return 0;
  }
  PutBE32(row, static_cast<uint32_t>(status));
  TruncateArea(used + row_length);
  return 1;
}

int32_t CDataBuffer::BuildConstArea(std::vector<BYTE>* area) const {
  area->clear();
  for (const CBufferColumn& c : columns_) {
    if (c.kind != kKindConstant || c.value_length <= 0) continue;
    const size_t at = area->size();
    if (c.type == kDecimal) {
      double d;
      std::memcpy(&d, c.value.data(), sizeof d);
      area->resize(at + kDecimalField, 0);
      DecimalText(d, area->data() + at);
    } else if (c.type == kInt32) {
      int32_t v;
      std::memcpy(&v, c.value.data(), 4);
      area->resize(at + 4);
      PutBE32(area->data() + at, static_cast<uint32_t>(v));
    } else if (c.type == kInt64) {
      int64_t v;
      std::memcpy(&v, c.value.data(), 8);
      area->resize(at + 8);
      PutBE64(area->data() + at, static_cast<uint64_t>(v));
    } else {
      area->insert(area->end(), c.value.begin(), c.value.begin() + c.value_length);
    }
  }
  return static_cast<int32_t>(area->size());
}

int32_t CDataBuffer::Build(BYTE** image, int32_t* size) { return MakeImage(image, size, false); }

int32_t CDataBuffer::BuildAndClear(BYTE** image, int32_t* size) {
  const int32_t total = MakeImage(image, size, true);
  Clear();
  return total;
}

// The value area's pages become the image's from `head` on, the rows shifted first within
// their mapping so that they lie where the image holds them: a shift within 2 MiB pages and a
// move of whole ones, where a copy would fill as many new pages again. False, the area as it
// was, when its pages cannot move there.
bool CDataBuffer::MoveValuesInto(BYTE* out, size_t head) {
  constexpr size_t kPage = support::kHugePageBytes;
  const size_t v = values_.size();
  if (borrowed_ || block_ || v == 0 || reinterpret_cast<uintptr_t>(out) % kPage != 0) return false;
  const size_t shift = head % kPage;
  if (!values_.Reserve(shift + v)) return false;
  BYTE* area = values_.data();
  std::memmove(area + shift, area, v);
  if (values_.MovePagesTo(out + (head - shift), support::LargeBlockLength(shift + v))) return true;
  std::memmove(area, area + shift, v);
  return false;
}

// The prefix, header, column records and index of an image of a body of `body` bytes at `out`.
void CDataBuffer::WriteHead(BYTE* out, int64_t body, int64_t v, int32_t k) const {
  const int64_t c = ColumnCount(), r = RowCount();
  // Only the fixed parts have bytes that stay zero; every later byte is written below.
  std::memset(out, 0, kPrefixSize + kHeaderSize + kColumnRecordSize * c);

  out[0] = kMark;
  out[1] = 'G';
  char digits[11];
  std::snprintf(digits, sizeof digits, "%10d", static_cast<int>(body));
  std::memcpy(out + 2, digits, 10);
  out[12] = kMark;

  BYTE* h = out + kPrefixSize;
  std::memcpy(h, name_, kNameSize);
  // Offsets 40-55: reserved word and working words stay 0.
  PutBE32(h + 56, static_cast<uint32_t>(v));
  PutBE32(h + 60, static_cast<uint32_t>(v));
  PutBE32(h + 64, static_cast<uint32_t>(r));
  PutBE32(h + 68, static_cast<uint32_t>(r));
  PutBE32(h + 72, static_cast<uint32_t>(c));
  PutBE32(h + 76, static_cast<uint32_t>(k));

  BYTE* at = h + kHeaderSize;
  for (const CBufferColumn& col : columns_) {
    std::memcpy(at, col.id, kNameSize);
    // Word 40 (the writer's value pointer) stays 0.
    PutBE32(at + 44, col.kind == kKindConstant ? static_cast<uint32_t>(col.value_length) : 0);
    PutBE32(at + 48, static_cast<uint32_t>(col.type));
    PutBE32(at + 52, static_cast<uint32_t>(col.kind));
    PutBE32(at + 56, static_cast<uint32_t>(col.size));
    PutBE32(at + 60, static_cast<uint32_t>(col.decimals));
    at += kColumnRecordSize;
  }
  if (r) std::memcpy(at, IndexBytes(), static_cast<size_t>(kIndexEntrySize) * r);
}

int32_t CDataBuffer::MakeImage(BYTE** image, int32_t* size, bool give_rows) {
  if (image) *image = nullptr;
  if (size) *size = 0;
  if (!image) return -1;
  std::vector<BYTE> consts;
  const int32_t k = BuildConstArea(&consts);
  const int64_t c = ColumnCount(), r = RowCount(), v = GetValueAreaSize();
  const int64_t body = kHeaderSize + kColumnRecordSize * c + kIndexEntrySize * r + v + k;
  if (kPrefixSize + body > std::numeric_limits<int32_t>::max()) return -1;
  const int32_t total = static_cast<int32_t>(kPrefixSize + body);
  const int64_t head = kPrefixSize + kHeaderSize + kColumnRecordSize * c + kIndexEntrySize * r;
  if (give_rows && block_) return TakeBlockImage(image, size, consts, head, total);
  // A large image starts on a 2 MiB page: it is filled once, through as few pages as can be.
  BYTE* out = static_cast<BYTE*>(plat::TaskMemAllocLarge(total));
  if (!out) return -1;
  // A large image given the rows takes the value area's pages. They replace whole pages of the
  // block from the one the head ends in, so every byte outside the rows is written after.
  const bool moved =
      give_rows && total >= kMovePagesFrom && MoveValuesInto(out, static_cast<size_t>(head));
  WriteHead(out, body, v, k);
  if (v && !moved) std::memcpy(out + head, Area(), v);
  if (k) std::memcpy(out + head + v, consts.data(), k);

  *image = out;
  if (size) *size = total;
  return total;
}

// The rows already lie in the block, after room for the head of the row count expected: the
// head goes before them and the constant area after, the rows moved first where the count
// differs. The block, cut to the image, becomes the image.
int32_t CDataBuffer::TakeBlockImage(BYTE** image, int32_t* size, const std::vector<BYTE>& consts,
                                    int64_t head, int32_t total) {
  const size_t v = block_size_, k = consts.size();
  const size_t want = static_cast<size_t>(head) + v + k;
  if (want > block_capacity_) {
    auto* grown = static_cast<BYTE*>(CoTaskMemRealloc(block_, want));
    if (!grown) return -1;
    block_ = grown;
    block_capacity_ = want;
  }
  if (static_cast<size_t>(head) != block_head_) {
    std::memmove(block_ + head, block_ + block_head_, v);
    block_head_ = static_cast<size_t>(head);
  }
  WriteHead(block_, total - kPrefixSize, static_cast<int64_t>(v), static_cast<int32_t>(k));
  if (k) std::memcpy(block_ + head + v, consts.data(), k);
  BYTE* out = block_;
  if (want < block_capacity_) {
    // Cut to the image; where the heap will not, the block stays as large, which is harmless.
    if (auto* cut = static_cast<BYTE*>(CoTaskMemRealloc(block_, want))) out = cut;
  }
  block_ = nullptr;
  block_head_ = block_size_ = block_capacity_ = 0;
  *image = out;
  if (size) *size = total;
  return total;
}
