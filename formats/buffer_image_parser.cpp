// The dataset's buffer image parsed back, whole or in place, or while its bytes arrive (the
// layout: the table at the top of buffer_image.cpp). Every count and row is checked against
// the bytes present before it is used: an image that does not hold together is refused whole.
#include <algorithm>
#include <cstring>

#include "formats/buffer_image.h"
#include "formats/buffer_image_bytes.h"

namespace {

using buffer_image::GetBE32;
using buffer_image::GetI32;
using buffer_image::kMark;
using buffer_image::kMinValueBytes;

// The `count` offset words at `words` never fall and the last is at most `data` (so none is
// more): the values of a row lie in its data part. One branch per row, not per word.
inline bool OffsetsRise(const BYTE* words, size_t count, uint64_t data) {
  uint32_t previous = 0;
  bool falling = false;
  for (size_t w = 0; w < count; ++w) {
    const uint32_t offset = GetBE32(words + 4 * w);
    falling |= offset < previous;
    previous = offset;
  }
  return !falling && previous <= data;
}

}  // namespace

// The body length of a prefixed image, or -1 when the prefix is not one.
int64_t CDataBuffer::PrefixedBodyLength(const BYTE* image, int32_t length) {
  if (!image || length <= 12 || image[0] != kMark) return -1;
  if (!std::strchr("BFGSX", image[1]) || image[1] == 0) return -1;
  // "%10d" read back as the C run time reads a number: blanks, a sign, digits.
  int i = 2;
  while (i < 12 && image[i] == ' ') ++i;
  bool negative = false;
  if (i < 12 && (image[i] == '-' || image[i] == '+')) negative = image[i++] == '-';
  int64_t body = 0;
  for (; i < 12 && image[i] >= '0' && image[i] <= '9'; ++i) body = body * 10 + (image[i] - '0');
  if (negative) body = -body;
  if (image[12] != kMark || length != body + CDataBuffer::kPrefixSize ||
      body < CDataBuffer::kHeaderSize) {
    return -1;
  }
  return body;
}

int32_t CDataBuffer::ParsePrefixed(const BYTE* image, int32_t length) {
  const int64_t body = PrefixedBodyLength(image, length);
  return body < 0 ? -1 : ParseBodyAt(image + kPrefixSize, body, false);
}

int32_t CDataBuffer::ParsePrefixedInPlace(const BYTE* image, int32_t length, RowCheck check) {
  const int64_t body = PrefixedBodyLength(image, length);
  return body < 0 ? -1 : ParseBodyAt(image + kPrefixSize, body, true, check);
}

int32_t CDataBuffer::ParseBody(const BYTE* body, int32_t length) {
  if (!body || length < kHeaderSize) return -1;
  return ParseBodyAt(body, length, false);
}

int32_t CDataBuffer::ParseBodyMP(const BYTE* body, int32_t length) {
  if (!body || length <= kHeaderSize) return -1;
  return ParseBodyAt(body, length, false);
}

int32_t CDataBuffer::ParseBodyMPInPlace(const BYTE* body, int32_t length, RowCheck check) {
  if (!body || length <= kHeaderSize) return -1;
  return ParseBodyAt(body, length, true, check);
}

// The counts of a body's header, checked against the body's length; head < 0 when they do
// not fit it.
CDataBuffer::BodyCounts CDataBuffer::ReadBodyCounts(const BYTE* body, int64_t length) {
  BodyCounts counts;
  const int64_t v = GetI32(body + 56), r = GetI32(body + 64), n = GetI32(body + 68),
                c = GetI32(body + 72), k = GetI32(body + 76);
  if (v < 0 || r < 0 || n < 0 || c < 0 || k < 0 || n > r) return counts;
  if (length != kHeaderSize + kColumnRecordSize * c + kIndexEntrySize * r + v + k) return counts;
  counts = {kHeaderSize + kColumnRecordSize * c + kIndexEntrySize * r, v, r, n, c, k};
  return counts;
}

const BYTE* CDataBuffer::ReadHead(const BYTE* body, const BodyCounts& counts, bool borrow_index) {
  std::memcpy(name_, body, kNameSize);
  columns_.resize(counts.columns);
  const BYTE* at = body + kHeaderSize;
  for (CBufferColumn& col : columns_) {
    std::memcpy(col.id, at, kNameSize);
    col.id[kNameSize] = 0;
    col.type = GetI32(at + 48);
    col.kind = GetI32(at + 52);
    col.size = GetI32(at + 56);
    col.decimals = GetI32(at + 60);
    col.value_length = col.kind == kKindConstant ? std::max(GetI32(at + 44), 0) : 0;
    col.value.assign(kMinValueBytes, 0);
    at += kColumnRecordSize;
  }
  CountRowColumns();
  if (borrow_index) {
    borrowed_index_ = at;
    borrowed_rows_ = static_cast<int32_t>(counts.rows_used);
  } else {
    const size_t bytes = static_cast<size_t>(kIndexEntrySize * counts.rows_used);
    BYTE* to = index_.Extend(bytes);
    if (!to && bytes) return nullptr;
    if (bytes) std::memcpy(to, at, bytes);
  }
  return at + kIndexEntrySize * counts.rows;
}

int32_t CDataBuffer::ParseBodyAt(const BYTE* body, int64_t length, bool in_place, RowCheck check) {
  Clear();
  const BodyCounts counts = ReadBodyCounts(body, length);
  if (counts.head < 0) return -1;
  const int64_t v = counts.values, n = counts.rows_used, k = counts.constants;
  const BYTE* at = ReadHead(body, counts, in_place);
  if (!at) {
    Clear();
    return -1;
  }
  if (in_place) {
    borrowed_ = at;
    borrowed_size_ = static_cast<size_t>(v);
  } else {
    BYTE* area = values_.Extend(static_cast<size_t>(v));
    if (!area && v) {
      Clear();
      return -1;
    }
    if (v) std::memcpy(area, at, v);
  }
  at += v;
  const_size_ = static_cast<int32_t>(k);
  if ((check == RowCheck::kAtParse && !CheckRows()) || !ReadConstArea(at)) {
    Clear();
    return -1;
  }
  rows_unchecked_ = check == RowCheck::kAtRead;
  return static_cast<int32_t>(n);
}

int32_t CDataBuffer::ParseHeadInPlace(const BYTE* body, int64_t length, int64_t available) {
  Clear();
  if (!body || length <= kHeaderSize) return -1;
  if (available < kHeaderSize) return 0;
  const BodyCounts counts = ReadBodyCounts(body, length);
  if (counts.head < 0) return -1;
  const int64_t v = counts.values, k = counts.constants, head = counts.head;
  if (available < head) return 0;
  // As the whole parse reads them, without the constant area. The index is copied: the
  // caller may give back the bytes before the rows it has read.
  if (!ReadHead(body, counts, false)) {
    Clear();
    return -1;
  }
  area_at_ = head;
  borrowed_ = body + head;
  borrowed_size_ = static_cast<size_t>(v);
  arriving_ = true;
  const_size_ = static_cast<int32_t>(k);
  return 1;
}

void CDataBuffer::MoveInPlace(const BYTE* body) {
  if (borrowed_) borrowed_ = body + area_at_;
}

int CDataBuffer::RowArrived(int32_t n, int64_t available) const {
  if (n < 1 || n > RowCount() || !borrowed_) return -1;
  const IndexEntry e = Entry(static_cast<size_t>(n - 1));
  const uint64_t header = 4 + 4 * uint64_t(RowColumnCount());
  if (uint64_t{e.offset} + e.length > AreaSize() || e.length < header) return -1;
  if (available < area_at_ || uint64_t(available - area_at_) < uint64_t{e.offset} + e.length) {
    return 0;
  }
  return OffsetsRise(Area() + e.offset + 4, static_cast<size_t>(RowColumnCount()),
                     e.length - header)
             ? 1
             : -1;
}

int32_t CDataBuffer::EndParseInPlace(int32_t checked) {
  const int64_t all =
      static_cast<int64_t>(area_at_) + static_cast<int64_t>(AreaSize()) + const_size_;
  for (int32_t n = std::max(checked, 0) + 1; n <= RowCount(); ++n) {
    if (RowArrived(n, all) != 1) {
      Clear();
      return -1;
    }
  }
  if (!borrowed_ || !ReadConstArea(borrowed_ + borrowed_size_)) {
    Clear();
    return -1;
  }
  arriving_ = false;
  return RowCount();
}

int64_t CDataBuffer::RowStart(int32_t n) const {
  return n < 1 || n > RowCount() ? -1 : area_at_ + Entry(n - 1).offset;
}

bool CDataBuffer::RowsInOrder() const {
  uint32_t previous = 0;
  for (int32_t i = 0; i < RowCount(); ++i) {
    const uint32_t offset = Entry(static_cast<size_t>(i)).offset;
    if (offset < previous) return false;
    previous = offset;
  }
  return true;
}

// Every row lies inside the value area, holds its status and offset words, and its offsets
// rise within its data part, so that ReadRow never needs to look outside the image.
bool CDataBuffer::CheckRows() const {
  const size_t p = static_cast<size_t>(RowColumnCount());
  const BYTE* entry = IndexBytes();
  for (int32_t i = RowCount(); i > 0; --i, entry += kIndexEntrySize) {
    if (!RowHolds({GetBE32(entry), GetBE32(entry + 4)}, p)) return false;
  }
  return true;
}

inline bool CDataBuffer::RowHolds(IndexEntry e, size_t p) const {
  const uint64_t header = 4 + 4 * uint64_t{p};
  if (uint64_t{e.offset} + e.length > AreaSize() || e.length < header) return false;
  return OffsetsRise(Area() + e.offset + 4, p, e.length - header);
}

bool CDataBuffer::RowHoldsTogether(int32_t n) const {
  return n >= 1 && n <= RowCount() &&
         RowHolds(Entry(static_cast<size_t>(n - 1)), static_cast<size_t>(RowColumnCount()));
}
