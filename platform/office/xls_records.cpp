// Reading of the workbook records: CONTINUE merging, strings, the shared string table across
// CONTINUE boundaries, RK numbers and the fields of each record type.
#include "platform/office/xls_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "support/large_block.h"
#include "support/le_bytes.h"

using support::LeF64;
using support::LeU16;
using support::LeU32;
using support::LeU8;

namespace {

constexpr size_t kHeader = 4;

// The data of the record at `pos` that occupies `extent` bytes: a view of the stream when no
// CONTINUE follows it, else the merged data in `scratch`.
std::span<const uint8_t> RecordData(std::span<const uint8_t> stream, size_t pos, size_t extent,
                                    std::vector<uint8_t>& scratch,
                                    std::vector<uint32_t>* boundaries = nullptr) {
  const size_t first = LeU16(stream, pos + 2);
  if (extent == kHeader + first && boundaries == nullptr)
    return stream.subspan(pos + kHeader, first);
  scratch.clear();
  scratch.reserve(extent);
  support::AdviseHugePages(scratch.data(), scratch.capacity());  // a large table's strings
  if (boundaries != nullptr) boundaries->clear();
  for (size_t p = pos; p < pos + extent;) {
    const size_t n = LeU16(stream, p + 2);
    if (p != pos && boundaries != nullptr) boundaries->push_back(static_cast<uint32_t>(scratch.size()));
    scratch.insert(scratch.end(), stream.begin() + p + kHeader, stream.begin() + p + kHeader + n);
    p += kHeader + n;
  }
  return scratch;
}

}  // namespace

namespace xls {

double DecodeRk(uint32_t rk) {
  double value;
  if (rk & 2) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  if (rk & 1) value *= 0.01;
  return value;
}

}  // namespace xls

// --- base record ----------------------------------------------------------------------------

size_t CXlsRecord::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t extent = xls::RecordExtent(stream, pos);
  if (extent == 0) return 0;
  id_ = LeU16(stream, pos);
  std::vector<uint8_t> merged;
  RecordData(stream, pos, extent, merged, &boundaries_);
  data_ = std::move(merged);
  record_size_ = extent;
  return extent;
}

// --- strings --------------------------------------------------------------------------------

namespace {

// Appends `count` characters of the given width from `bytes` at `at` to a text, cut at the end.
void AppendChars(CXlsText& text, std::span<const uint8_t> bytes, size_t at, size_t count,
                 bool sixteen_bit) {
  const size_t width = sixteen_bit ? 2 : 1;
  if (at > bytes.size()) return;
  count = std::min(count, (bytes.size() - at) / width);
  auto part = bytes.subspan(at, count * width);
  if (sixteen_bit) {
    for (size_t i = 0; i < count; ++i)
      text.wide_text.push_back(static_cast<char16_t>(part[2 * i] | (part[2 * i + 1] << 8)));
  } else {
    text.narrow.append(reinterpret_cast<const char*>(part.data()), part.size());
  }
}

}  // namespace

size_t CXlsShortString::Read(std::span<const uint8_t> data, size_t at) {
  const size_t count = LeU8(data, at);
  wide = LeU8(data, at + 1) & 1;
  narrow.clear();
  wide_text.clear();
  AppendChars(*this, data, at + 2, count, wide);
  return 2 + count * (wide ? 2 : 1);
}

void CXlsLongString::AppendPart(std::span<const uint8_t> bytes, bool sixteen_bit) {
  if (sixteen_bit == wide) {
    AppendChars(*this, bytes, 0, bytes.size() / (wide ? 2 : 1), wide);
    return;
  }
  if (!sixteen_bit) {  // 8-bit characters into a wide string: each byte widens
    for (uint8_t b : bytes) wide_text.push_back(b);
    return;
  }
  // 16-bit characters into a narrow string: narrowed while they fit in a byte.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit > 0xFF && !wide) {
      wide = true;
      wide_text.assign(narrow.begin(), narrow.end());
      for (char& c : narrow) wide_text[&c - narrow.data()] = static_cast<uint8_t>(c);
      narrow.clear();
    }
    if (wide)
      wide_text.push_back(unit);
    else
      narrow.push_back(static_cast<char>(unit));
  }
}

size_t CXlsLongString::Read(std::span<const uint8_t> data, size_t at) {
  const size_t count = LeU16(data, at);
  const uint8_t option = LeU8(data, at + 2);
  wide = option & 1;
  narrow.clear();
  wide_text.clear();
  size_t p = at + 3;
  run_count = 0;
  phonetic_size = 0;
  if (option & 8) {
    run_count = LeU16(data, p);
    p += 2;
  }
  if (option & 4) {
    phonetic_size = LeU32(data, p);
    p += 4;
  }
  AppendChars(*this, data, p, count, wide);
  p += count * (wide ? 2 : 1) + 4 * static_cast<size_t>(run_count) + phonetic_size;
  return p - at;
}

// --- the shared string table ----------------------------------------------------------------

namespace {

// Walks the merged SST data, knowing where each CONTINUE's bytes begin.
class SstReader {
 public:
  SstReader(std::span<const uint8_t> data, const std::vector<uint32_t>& boundaries)
      : data_(data), boundaries_(boundaries) {}

  bool AtEnd() const { return pos_ >= data_.size(); }
  size_t pos() const { return pos_; }
  void Skip(size_t n) { pos_ = n > data_.size() - pos_ ? data_.size() : pos_ + n; }
  uint8_t U8() { return pos_ < data_.size() ? data_[pos_++] : 0; }
  uint16_t U16() {
    const uint16_t v = LeU16(data_, pos_);
    Skip(2);
    return v;
  }
  uint32_t U32() {
    const uint32_t v = LeU32(data_, pos_);
    Skip(4);
    return v;
  }

  // Reads `count` characters starting in the given width; at each boundary met while
  // characters remain, the byte there is a fresh option byte. False on data that ends early.
  bool Chars(CXlsLongString& s, size_t count, bool sixteen_bit) {
    while (count > 0) {
      const size_t next = NextBoundary();
      if (pos_ == next && next < data_.size()) {
        sixteen_bit = data_[pos_++] & 1;
        continue;
      }
      const size_t width = sixteen_bit ? 2 : 1;
      const size_t take = std::min(count, (next - pos_) / width);
      if (take == 0) return false;  // data ends, or a character straddles a boundary
      s.AppendPart(data_.subspan(pos_, take * width), sixteen_bit);
      pos_ += take * width;
      count -= take;
    }
    return true;
  }

 private:
  // The first boundary at or after the position, or the end of the data.
  size_t NextBoundary() {
    while (b_ < boundaries_.size() && boundaries_[b_] < pos_) ++b_;
    return b_ < boundaries_.size() ? boundaries_[b_] : data_.size();
  }

  std::span<const uint8_t> data_;
  const std::vector<uint32_t>& boundaries_;
  size_t pos_ = 0;
  size_t b_ = 0;
};

}  // namespace

// --- CXlsStringMaker ------------------------------------------------------------------------

namespace {
constexpr size_t kFirstArenaBlock = size_t{16} << 10;
constexpr size_t kLargestHeapArenaBlock = size_t{1} << 20;
constexpr size_t kMappedArenaBlock = size_t{8} << 20;
}  // namespace

CXlsStringMaker::Arena::~Arena() {
  for (const Block& b : blocks_) {
    if (b.mapped) {
      support::UnmapLargeBlock(b.data, b.bytes);
    } else {
      std::free(b.data);
    }
  }
}

void* CXlsStringMaker::Arena::Allocate(size_t bytes, size_t align) {
  // Blocks start 16-aligned; `align` is a power of two of at most 16.
  used_ = (used_ + align - 1) & ~(align - 1);
  if (blocks_.empty() || bytes > blocks_.back().bytes - std::min(used_, blocks_.back().bytes)) {
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.size() * 2 + 8);
    Block block{nullptr, 0, false};
    if (held_ >= kLargestHeapArenaBlock && bytes <= kMappedArenaBlock) {
      block = {static_cast<unsigned char*>(support::MapLargeBlock(kMappedArenaBlock)),
               kMappedArenaBlock, true};
    }
    if (block.data == nullptr) {
      const size_t last = blocks_.empty() ? kFirstArenaBlock / 2 : blocks_.back().bytes;
      block.bytes = std::max(bytes, std::min(last * 2, kLargestHeapArenaBlock));
      block.data = static_cast<unsigned char*>(std::malloc(block.bytes));
      block.mapped = false;
      if (block.data == nullptr) throw std::bad_alloc();
    }
    blocks_.push_back(block);
    held_ += block.bytes;
    used_ = 0;
  }
  void* at = blocks_.back().data + used_;
  used_ += bytes;
  return at;
}

CXlsStringMaker::CXlsStringMaker() : allocator_(new Arena) {}

std::shared_ptr<CXlsLongString> CXlsStringMaker::Make() {
  return std::allocate_shared<CXlsLongString>(Allocator<CXlsLongString>(allocator_));
}

// --- CXlsStringTable ------------------------------------------------------------------------

std::shared_ptr<const CXlsLongString> CXlsStringTable::operator[](size_t i) const {
  const Entry& e = entries_[i];
  auto s = std::make_shared<CXlsLongString>();
  s->wide = e.wide;
  s->run_count = e.run_count;
  s->phonetic_size = e.phonetic_size;
  if (e.wide)
    s->wide_text.assign(wide_.data() + e.offset, e.length);
  else
    s->narrow.assign(narrow_.data() + e.offset, e.length);
  return s;
}

const char* CXlsStringTable::Narrow(size_t i) const {
  const Entry& e = entries_[i];
  return e.wide ? nullptr : narrow_.data() + e.offset;
}

const char16_t* CXlsStringTable::Wide(size_t i) const {
  const Entry& e = entries_[i];
  return e.wide ? wide_.data() + e.offset : nullptr;
}

void CXlsStringTable::Add(const CXlsLongString& s) {
  Entry e{0, 0, s.phonetic_size, s.run_count, s.wide};
  if (s.wide) {
    e.offset = wide_.size();
    e.length = static_cast<uint32_t>(s.wide_text.size());
    wide_.insert(wide_.end(), s.wide_text.begin(), s.wide_text.end());
    wide_.push_back(0);
  } else {
    e.offset = narrow_.size();
    e.length = static_cast<uint32_t>(s.narrow.size());
    narrow_.insert(narrow_.end(), s.narrow.begin(), s.narrow.end());
    narrow_.push_back(0);
  }
  entries_.push_back(e);
}

void CXlsStringTable::Add(std::u16string_view text) {
  const bool narrow = std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
  Entry e{0, static_cast<uint32_t>(text.size()), 0, 0, !narrow};
  if (narrow) {
    e.offset = narrow_.size();
    for (char16_t c : text) narrow_.push_back(static_cast<char>(c));
    narrow_.push_back(0);
  } else {
    e.offset = wide_.size();
    wide_.insert(wide_.end(), text.begin(), text.end());
    wide_.push_back(0);
  }
  entries_.push_back(e);
}

void CXlsStringTable::clear() {
  entries_.clear();
  narrow_.clear();
  wide_.clear();
}

void CXlsStringTable::reserve(size_t strings, size_t narrow_chars) {
  entries_.reserve(strings);
  narrow_.reserve(narrow_chars);
  support::AdviseHugePages(entries_.data(), entries_.capacity() * sizeof(Entry));
  support::AdviseHugePages(narrow_.data(), narrow_.capacity());
}

// --- CXlsSst --------------------------------------------------------------------------------

size_t CXlsSst::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  total = LeU32(data_, 0);
  unique = LeU32(data_, 4);
  strings.clear();
  SstReader r(data_, boundaries_);
  r.Skip(8);
  // The unique count is outside input: room is taken ahead only as far as the data bounds it
  // (a string takes three bytes at least; its 8-bit characters and NUL take no more bytes
  // than it does).
  strings.reserve(std::min<size_t>(unique, data_.size() / 3), data_.size());
  CXlsLongString s;  // each string is read here, then added to the table
  for (uint32_t i = 0; i < unique && !r.AtEnd(); ++i) {
    const size_t count = r.U16();
    const uint8_t option = r.U8();
    s.wide = option & 1;
    s.narrow.clear();
    s.wide_text.clear();
    s.run_count = 0;
    s.phonetic_size = 0;
    if (option & 8) s.run_count = r.U16();
    if (option & 4) s.phonetic_size = r.U32();
    const bool whole = r.Chars(s, count, s.wide);
    r.Skip(4 * static_cast<size_t>(s.run_count) + s.phonetic_size);
    strings.Add(s);
    if (!whole) break;
  }
  return consumed;
}

size_t CXlsExtSst::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  per_bucket = LeU16(data_, 0);
  buckets.clear();
  for (size_t at = 2; at + 8 <= data_.size(); at += 8)
    buckets.push_back({LeU32(data_, at), LeU16(data_, at + 4)});
  return consumed;
}

// --- globals records ------------------------------------------------------------------------

size_t CXlsBof::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  version = LeU16(data_, 0);
  type = LeU16(data_, 2);
  build = LeU16(data_, 4);
  year = LeU16(data_, 6);
  history = LeU32(data_, 8);
  lowest_version = LeU32(data_, 12);
  return consumed;
}

size_t CXlsWindow1::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  uint16_t* fields[] = {&h_pos,        &v_pos,     &width,         &height,   &options,
                        &active_sheet, &first_tab, &selected_tabs, &tab_ratio};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = LeU16(data_, 2 * i);
  return consumed;
}

CXlsFont::CXlsFont() : CXlsRecord(xls::kFont) {
  name.wide = true;
  name.wide_text = u"Arial";
}

size_t CXlsFont::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  height = LeU16(data_, 0);
  options = LeU16(data_, 2);
  colour = LeU16(data_, 4);
  weight = LeU16(data_, 6);
  escapement = LeU16(data_, 8);
  underline = LeU8(data_, 10);
  family = LeU8(data_, 11);
  charset = LeU8(data_, 12);
  reserved = LeU8(data_, 13);
  name.Read(data_, 14);
  return consumed;
}

size_t CXlsXf::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  font = LeU16(data_, 0);
  format = LeU16(data_, 2);
  type = LeU16(data_, 4);
  alignment = LeU8(data_, 6);
  rotation = LeU8(data_, 7);
  indent = LeU8(data_, 8);
  used = LeU8(data_, 9);
  borders = LeU32(data_, 10);
  border_colours = LeU32(data_, 14);
  fill = LeU16(data_, 18);
  return consumed;
}

size_t CXlsStyle::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  xf = LeU16(data_, 0);
  if (xf & 0x8000) {
    style_id = LeU8(data_, 2);
    outline = LeU8(data_, 3);
  } else {
    name.Read(data_, 2);
  }
  return consumed;
}

size_t CXlsFormat::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  index = LeU16(data_, 0);
  text.Read(data_, 2);
  return consumed;
}

CXlsBoundSheet::CXlsBoundSheet() : CXlsRecord(xls::kBoundSheet) { name.narrow = "Sheet1"; }

size_t CXlsBoundSheet::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  bof_position = LeU32(data_, 0);
  visibility = LeU8(data_, 4);
  sheet_type = LeU8(data_, 5);
  name.Read(data_, 6);
  return consumed;
}

// --- worksheet records ----------------------------------------------------------------------

size_t CXlsDimensions::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  first_row = LeU32(data_, 0);
  last_row_plus_1 = LeU32(data_, 4);
  first_column = LeU16(data_, 8);
  last_column_plus_1 = LeU16(data_, 10);
  return consumed;
}

size_t CXlsIndex::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  first_row = LeU32(data_, 4);
  last_row_plus_1 = LeU32(data_, 8);
  dbcells.clear();
  // The position count follows from the rows; no more are read than the data holds.
  if (data_.size() > 16) {
    const int64_t n =
        (static_cast<int64_t>(last_row_plus_1) - static_cast<int64_t>(first_row) - 1) / 32 + 1;
    for (int64_t i = 0; i < n && 16 + 4 * static_cast<size_t>(i) + 4 <= data_.size(); ++i)
      dbcells.push_back(LeU32(data_, 16 + 4 * i));
  }
  return consumed;
}

size_t CXlsWindow2::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t consumed = CXlsRecord::Read(stream, pos);
  if (consumed == 0) return 0;
  options = LeU16(data_, 0);
  first_row = LeU16(data_, 2);
  first_column = LeU16(data_, 4);
  grid_colour = LeU16(data_, 6);
  page_break_zoom = LeU16(data_, 10);
  normal_zoom = LeU16(data_, 12);
  return consumed;
}

size_t CXlsRow::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t extent = xls::RecordExtent(stream, pos);
  if (extent == 0) return 0;
  std::vector<uint8_t> scratch;
  const auto d = RecordData(stream, pos, extent, scratch);
  row = LeU16(d, 0);
  first_column = LeU16(d, 2);
  last_column_plus_1 = LeU16(d, 4);
  height = LeU16(d, 6);
  options = LeU32(d, 12);
  return extent;
}

size_t CXlsDbCell::Read(std::span<const uint8_t> stream, size_t pos) {
  const size_t extent = xls::RecordExtent(stream, pos);
  if (extent == 0) return 0;
  std::vector<uint8_t> scratch;
  const auto d = RecordData(stream, pos, extent, scratch);
  first_row_offset = LeU32(d, 0);
  cell_offsets.clear();
  for (size_t at = 4; at + 2 <= d.size(); at += 2) cell_offsets.push_back(LeU16(d, at));
  return extent;
}

// --- cell records ---------------------------------------------------------------------------

size_t CXlsCellRecord::Read(std::span<const uint8_t> stream, size_t pos) {
  const uint16_t id = xls::PeekId(stream, pos);
  if (!IsCellId(id)) return 0;
  size_t consumed = xls::RecordExtent(stream, pos);
  if (consumed == 0) return 0;
  id_ = id;
  std::vector<uint8_t> scratch;
  Parse(RecordData(stream, pos, consumed, scratch));
  if (id_ == xls::kFormula) {
    const uint16_t next = xls::PeekId(stream, pos + consumed);
    if (next == xls::kArray || next == xls::kShrFmla || next == xls::kShrFmlaOld ||
        next == xls::kTable)
      consumed += xls::RecordExtent(stream, pos + consumed);
    if (xls::PeekId(stream, pos + consumed) == xls::kString)
      consumed += xls::RecordExtent(stream, pos + consumed);
  }
  return consumed;
}

//   offset width  field (every cell record)
//   0      2      row
//   2      2      column (the first column for MULRK and MULBLANK)
//   4      2      XF index (MULRK: entries of {XF u16, RK u32}; MULBLANK: XF u16 each)
//   6      ...    NUMBER: IEEE double; RK: RK u32; LABELSST: SST index u32;
//                 BOOLERR: value u8, is-error u8; FORMULA: cached result (8 bytes)
//   last   2      MULRK and MULBLANK: last column
void CXlsCellRecord::Parse(std::span<const uint8_t> d) {
  row_ = LeU16(d, 0);
  column_ = LeU16(d, 2);
  last_column_ = column_;
  xf_ = LeU16(d, 4);
  rks_.clear();
  xfs_.clear();
  switch (id_) {
    case xls::kNumber:
    case xls::kFormula:
      number_ = LeF64(d, 6);
      break;
    case xls::kRk:
    case xls::kLabelSst:
      value_ = LeU32(d, 6);
      break;
    case xls::kBoolErr:
      value_ = LeU8(d, 6);
      is_error_ = LeU8(d, 7) != 0;
      break;
    case xls::kMulBlank:
      if (d.size() >= 8) last_column_ = LeU16(d, d.size() - 2);
      break;
    case xls::kMulRk: {
      if (d.size() < 8) break;
      last_column_ = LeU16(d, d.size() - 2);
      // The entries the record holds bound the count, whatever its last column says.
      const size_t stated = last_column_ >= column_ ? last_column_ - column_ + 1u : 0u;
      const size_t n = std::min(stated, (d.size() - 6) / 6);
      rks_.reserve(n);
      xfs_.reserve(n);
      for (size_t k = 0; k < n; ++k) {
        xfs_.push_back(LeU16(d, 4 + 6 * k));
        rks_.push_back(LeU32(d, 6 + 6 * k));
      }
      break;
    }
    default:
      break;
  }
}
