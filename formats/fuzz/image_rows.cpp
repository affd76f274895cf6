// Fuzz target of the buffer image's quick roads: rows the input describes are written by
// values set one by one, by rows given whole and by rows given whole after a told count (by
// Build and BuildAndClear), which must give one image; every row of it is then read into the
// buffer's copy, in place, and as the image arrives in pieces (only the bytes arrived so far
// readable), and must read as the layout says.
//
// Input: a byte of the column count (1 to 6); per column a byte of its type (low three bits),
// constancy (bit 3) and declared size (the rest); a byte of the told count's difference from
// the row count and one of the piece size; then rows while bytes remain (at most 300): per
// row column a byte whose low six bits are the value's length (0x3F: 300) and whose top two
// choose a left-out value or one without data, the value's bytes following where it has
// them. The row's status is the first byte of its row.
#include "formats/tests/image_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace imagetest;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Done() const { return at >= size; }
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

constexpr int32_t kTypes[] = {CDataBuffer::kText,    CDataBuffer::kChar,  CDataBuffer::kDate,
                              CDataBuffer::kText10,  CDataBuffer::kInt32, CDataBuffer::kInt64,
                              CDataBuffer::kDecimal, CDataBuffer::kBinary};
constexpr int32_t kSizes[] = {0, 1, 4, 20, 28, 29, 30, 31, 32, 33, 64, 200};
constexpr size_t kMaxRows = 300;

Table ReadTable(Input& in) {
  Table t;
  const size_t columns = 1 + in.Next() % 6;
  for (size_t i = 0; i < columns; ++i) {
    const uint8_t b = in.Next();
    const int32_t type = kTypes[b & 7];
    t.columns.push_back({type, type == CDataBuffer::kInt32 ? 4 : kSizes[(b >> 4) % 12],
                         (b & 8) ? CDataBuffer::kKindConstant : CDataBuffer::kKindNormal});
  }
  return t;
}

void ReadRows(Input& in, Table& t) {
  while (!in.Done() && t.rows.size() < kMaxRows) {
    std::vector<Cell> row(t.columns.size());
    t.statuses.push_back(static_cast<int32_t>(in.data[in.at]));
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const uint8_t b = in.Next();
      Cell& c = row[i];
      if (t.columns[i].kind == CDataBuffer::kKindConstant || (b >> 6) == 1) {
        c.left_out = true;
        continue;
      }
      c.null = (b >> 6) == 2;
      const size_t length = (b & 0x3F) == 0x3F ? 300 : b & 0x3F;
      switch (t.columns[i].type) {
        case CDataBuffer::kInt32:
          c.bytes.resize(4);
          break;
        case CDataBuffer::kInt64:
        case CDataBuffer::kDecimal:
          c.bytes.resize(8);
          break;
        default:
          c.bytes.resize(length);
      }
      const bool text = t.columns[i].type != CDataBuffer::kBinary &&
                        t.columns[i].type != CDataBuffer::kInt32 &&
                        t.columns[i].type != CDataBuffer::kInt64;
      for (BYTE& v : c.bytes) v = in.Next();
      if (t.columns[i].type == CDataBuffer::kDecimal) {
        // A number the writer turns into text (its bytes as a double may be any).
        double d = 0;
        std::memcpy(&d, c.bytes.data(), 8);
        if (!(d == d)) d = 0;
        std::memcpy(c.bytes.data(), &d, 8);
      } else if (text) {
        // Text without NULs but its last, as a writer hands it.
        for (BYTE& v : c.bytes) v = static_cast<BYTE>(v | 1);
        c.bytes.push_back(0);
      }
    }
    t.rows.push_back(std::move(row));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  Table t = ReadTable(in);
  const int told_difference = static_cast<int8_t>(in.Next());
  const int64_t step = 1 + in.Next();
  ReadRows(in, t);
  // Columns the writer refuses are refused by every road (the image is then empty).
  const std::vector<BYTE> plain = Write(t, Road::kValues, 0, false);
  const int32_t told = static_cast<int32_t>(t.rows.size()) + told_difference;
  for (bool clear : {false, true}) {
    if (Write(t, Road::kWhole, 0, clear) != plain) std::abort();
    if (Write(t, Road::kTold, told, clear) != plain) std::abort();
  }
  if (plain.empty()) return 0;
  std::vector<int32_t> order;
  for (size_t n = t.rows.size(); n > 0; --n) order.push_back(static_cast<int32_t>(n));
  for (ReadWay way :
       {ReadWay::kCopy, ReadWay::kInPlace, ReadWay::kInPlaceAtRead, ReadWay::kArriving}) {
    if (FirstWrongRow(t, plain, way, order, step) != 0) std::abort();
  }
  return 0;
}
