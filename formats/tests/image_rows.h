// Test helper: a table of rows written into a buffer image by each of the writer's roads, and
// read back from the image's bytes by the layout alone, so that a test or a fuzz target can
// hold the buffer's quick roads against plain ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/buffer_image.h"
#include "platform/com/bstr.h"

namespace imagetest {

constexpr size_t kPrefix = CDataBuffer::kPrefixSize;

inline uint32_t BE32(const BYTE* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

struct ColumnShape {
  int32_t type, size, kind;
};

// A value of a row: its bytes, or left out, or given without data.
struct Cell {
  std::vector<BYTE> bytes;
  bool left_out = false, null = false;
};

struct Table {
  std::vector<ColumnShape> columns;
  std::vector<std::vector<Cell>> rows;
  std::vector<int32_t> statuses;
};

inline std::vector<BufferColumn> Records(const Table& t) {
  static const BYTE kConstant[] = {'k', 0};
  std::vector<BufferColumn> out(t.columns.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const std::string id = "C" + std::to_string(i);
    std::memcpy(out[i].id, id.c_str(), id.size());
    out[i].type = t.columns[i].type;
    out[i].size = t.columns[i].size;
    out[i].kind = t.columns[i].kind;
    if (out[i].kind == CDataBuffer::kKindConstant) {
      out[i].value = kConstant;
      out[i].value_length = 2;
    }
  }
  return out;
}

enum class Road { kValues, kWhole, kTold };

// The image of the table written by one road (`told`: the count told first, kTold), by Build
// or by BuildAndClear; empty when a step fails.
inline std::vector<BYTE> Write(const Table& t, Road road, int32_t told, bool clear) {
  CDataBuffer b;
  const std::vector<BufferColumn> records = Records(t);
  if (b.BeginBuild() != 1 || b.SetColumns(records.data(), static_cast<int>(records.size())) != 1)
    return {};
  if (road == Road::kTold) b.ExpectRows(told);
  std::vector<CDataBuffer::RowValue> whole(t.columns.size());
  for (size_t r = 0; r < t.rows.size(); ++r) {
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const Cell& c = t.rows[r][i];
      whole[i] = c.left_out ? CDataBuffer::RowValue{}
                            : CDataBuffer::RowValue{c.null ? nullptr : c.bytes.data(),
                                                    static_cast<int32_t>(c.bytes.size())};
    }
    if (road == Road::kValues) {
      b.ClearValues();
      for (size_t i = 0; i < t.columns.size(); ++i) {
        if (whole[i].length != CDataBuffer::kLeftOut)
          b.SetValue(static_cast<int>(i), whole[i].data, whole[i].length);
      }
      if (b.AppendRow(t.statuses[r]) != 1) return {};
    } else if (b.AppendRow(t.statuses[r], whole.data()) != 1) {
      return {};
    }
  }
  BYTE* image = nullptr;
  int32_t size = 0;
  const int32_t total = clear ? b.BuildAndClear(&image, &size) : b.Build(&image, &size);
  std::vector<BYTE> out;
  if (total > 0 && total == size) out.assign(image, image + size);
  CoTaskMemFree(image);
  return out;
}

// What a row's read leaves in a column: its length and the bytes that count (the value and
// the three zeros after it), read from the image's bytes by the layout alone.
struct Read {
  int32_t length;
  std::vector<BYTE> bytes;
  bool operator==(const Read&) const = default;
};

inline std::vector<Read> ReferenceRow(const Table& t, const std::vector<BYTE>& image, size_t n) {
  const size_t rows = t.rows.size(), columns = t.columns.size();
  const size_t index =
      kPrefix + CDataBuffer::kHeaderSize + CDataBuffer::kColumnRecordSize * columns;
  const BYTE* area = image.data() + index + CDataBuffer::kIndexEntrySize * rows;
  const BYTE* row = area + BE32(image.data() + index + 8 * n);
  const uint32_t row_length = BE32(image.data() + index + 8 * n + 4);
  std::vector<size_t> read;  // the row columns
  for (size_t i = 0; i < columns; ++i) {
    if (t.columns[i].kind != CDataBuffer::kKindConstant) read.push_back(i);
  }
  const size_t p = read.size();
  const BYTE* data = row + 4 + 4 * p;
  const uint32_t data_length = row_length - 4 - 4 * static_cast<uint32_t>(p);
  std::vector<Read> out;
  for (size_t w = 0; w < p; ++w) {
    const uint32_t from = BE32(row + 4 + 4 * w);
    const uint32_t to = w + 1 < p ? BE32(row + 8 + 4 * w) : data_length;
    const BYTE* at = data + from;
    int64_t length = to - from;
    const ColumnShape& s = t.columns[read[w]];
    if (s.type == CDataBuffer::kDate) length = std::min<int64_t>(length, s.size);
    Read r{0, {0, 0, 0}};
    if (length > 0) {
      const size_t n = static_cast<size_t>(length);
      switch (s.type) {
        case CDataBuffer::kInt32:
        case CDataBuffer::kInt64: {
          // Most significant byte first in the image, the machine's order when read.
          const size_t width = s.type == CDataBuffer::kInt32 ? 4 : 8;
          r.length = static_cast<int32_t>(width);
          r.bytes.assign(width + 3, 0);
          for (size_t k = 0; k < width && k < n; ++k) r.bytes[width - 1 - k] = at[k];
          break;
        }
        case CDataBuffer::kDecimal:
          r.length = static_cast<int32_t>(n);
          break;
        default:
          r.length = static_cast<int32_t>(n);
          r.bytes.assign(at, at + n);
          r.bytes.insert(r.bytes.end(), 3, 0);
      }
    }
    if (s.type == CDataBuffer::kDecimal) r.bytes.clear();  // a number from its text: not compared
    out.push_back(r);
  }
  return out;
}

// The same as the buffer holds it after a row's read.
inline std::vector<Read> ReadBack(const Table& t, const CDataBuffer& b) {
  std::vector<Read> out;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (t.columns[i].kind == CDataBuffer::kKindConstant) continue;
    const CBufferColumn& c = b.Column(static_cast<int>(i));
    Read r{c.value_length, {}};
    if (t.columns[i].type != CDataBuffer::kDecimal) {
      // A buffer too short for the value and its zeros reads as fewer bytes.
      const size_t n = static_cast<size_t>(std::max(c.value_length, 0)) + 3;
      r.bytes.assign(c.value.begin(), c.value.begin() + std::min(n, c.value.size()));
    }
    out.push_back(r);
  }
  return out;
}

// How an image is parsed before its rows are read: into the buffer's copy, in place with the
// rows checked at the parse or at the read, or as it arrives in pieces of `step` bytes (only
// the bytes arrived so far readable, in a block of their own).
enum class ReadWay { kCopy, kInPlace, kInPlaceAtRead, kArriving };

// The first row (1-based) whose read does not give its status and the values the layout says,
// -1 when the parse fails, 0 when every row reads right. The rows are read in `order` (all of
// them), or as they arrive.
inline int32_t FirstWrongRow(const Table& t, const std::vector<BYTE>& image, ReadWay way,
                             const std::vector<int32_t>& order, int64_t step) {
  const int32_t size = static_cast<int32_t>(image.size());
  const int32_t rows = static_cast<int32_t>(t.rows.size());
  auto right = [&](CDataBuffer& b, int32_t n) {
    const size_t i = static_cast<size_t>(n - 1);
    return b.ReadRow(n) == t.statuses[i] && ReadBack(t, b) == ReferenceRow(t, image, i);
  };
  CDataBuffer b;
  if (way != ReadWay::kArriving) {
    const int32_t parsed =
        way == ReadWay::kCopy ? b.ParsePrefixed(image.data(), size)
        : way == ReadWay::kInPlace
            ? b.ParsePrefixedInPlace(image.data(), size)
            : b.ParsePrefixedInPlace(image.data(), size, CDataBuffer::RowCheck::kAtRead);
    if (parsed != rows) return -1;
    for (int32_t n : order) {
      if (!right(b, n)) return n;
    }
    return 0;
  }
  const std::vector<BYTE> body(image.begin() + kPrefix, image.end());
  const int64_t length = static_cast<int64_t>(body.size());
  std::vector<BYTE> arrived;
  int32_t head = 0, next = 1;
  for (int64_t available = 0; available < length;) {
    available = std::min(length, available + std::max<int64_t>(step, 1));
    arrived = std::vector<BYTE>(body.begin(), body.begin() + available);
    if (head == 0) head = b.ParseHeadInPlace(arrived.data(), length, available);
    if (head < 0) return -1;
    if (head == 0) continue;
    b.MoveInPlace(arrived.data());
    for (; next <= b.RowCount() && b.RowArrived(next, available) == 1; ++next) {
      if (!right(b, next)) return next;
    }
  }
  if (next != rows + 1 || b.EndParseInPlace(next - 1) != rows) return -1;
  return 0;
}

}  // namespace imagetest
