// The buffer image's quick roads against its plain ones on the same random rows: rows given
// whole (with their count told first or not) against values set one by one, and each row's
// read against a reader of the image's bytes written here from the layout alone. The row
// counts cross the first block of a told count and its growth; the texts cross the short
// copy's 32 bytes, also at the end of the value area and of the bytes arrived so far.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "formats/tests/image_rows.h"

namespace {

using namespace imagetest;

// Random columns of the types read as bytes and as numbers, declared sizes around the short
// copy's, and rows whose texts are short in the first rows and may be long after them.
Table RandomTable(std::mt19937& rng, size_t rows) {
  constexpr int32_t kTypes[] = {CDataBuffer::kText,    CDataBuffer::kChar,  CDataBuffer::kDate,
                                CDataBuffer::kText10,  CDataBuffer::kInt32, CDataBuffer::kInt64,
                                CDataBuffer::kDecimal, CDataBuffer::kBinary};
  constexpr int32_t kSizes[] = {1, 4, 20, 28, 29, 30, 31, 32, 33, 64};
  auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  Table t;
  const size_t columns = 1 + pick(6);
  for (size_t i = 0; i < columns; ++i) {
    const int32_t type = kTypes[pick(std::size(kTypes))];
    const bool constant = pick(10) == 0;
    t.columns.push_back({type, type == CDataBuffer::kInt32 ? 4 : kSizes[pick(std::size(kSizes))],
                         constant ? CDataBuffer::kKindConstant : CDataBuffer::kKindNormal});
  }
  for (size_t r = 0; r < rows; ++r) {
    std::vector<Cell> row(columns);
    const size_t longest = r < 70 ? 12 : r % 3 == 0 ? 300 : 45;
    for (size_t i = 0; i < columns; ++i) {
      Cell& c = row[i];
      const ColumnShape& s = t.columns[i];
      if (s.kind == CDataBuffer::kKindConstant || pick(10) == 0) {
        c.left_out = true;
        continue;
      }
      c.null = pick(30) == 0;
      switch (s.type) {
        case CDataBuffer::kInt32:
          c.bytes.resize(4);
          break;
        case CDataBuffer::kInt64:
          c.bytes.resize(8);
          break;
        case CDataBuffer::kDecimal: {
          const double d = static_cast<double>(static_cast<int32_t>(rng())) / 64;
          c.bytes.resize(8);
          std::memcpy(c.bytes.data(), &d, 8);
          continue;
        }
        case CDataBuffer::kBinary:
          c.bytes.resize(pick(longest + 1));
          break;
        default:
          // Text and its NUL.
          c.bytes.resize(pick(longest + 1));
          for (BYTE& b : c.bytes) b = static_cast<BYTE>('a' + pick(26));
          c.bytes.push_back(0);
          continue;
      }
      for (BYTE& b : c.bytes) b = static_cast<BYTE>(rng());
    }
    t.rows.push_back(std::move(row));
    t.statuses.push_back(static_cast<int32_t>(2 + pick(3)));
  }
  return t;
}

TEST(BufferImageRoads, RandomRowsGiveOneImageByEveryRoad) {
  std::mt19937 rng(20261218);
  for (size_t rows : {0u, 1u, 2u, 63u, 64u, 65u, 66u, 129u, 400u}) {
    for (int trial = 0; trial < 2; ++trial) {
      SCOPED_TRACE(testing::Message() << rows << " rows, trial " << trial);
      const Table t = RandomTable(rng, rows);
      const std::vector<BYTE> plain = Write(t, Road::kValues, 0, false);
      ASSERT_FALSE(plain.empty());
      ASSERT_EQ(Write(t, Road::kWhole, 0, trial == 1), plain);
      const int32_t n = static_cast<int32_t>(rows);
      for (int32_t told : {n, n / 2, n + 1, 2 * n + 7, 65}) {
        SCOPED_TRACE(told);
        ASSERT_EQ(Write(t, Road::kTold, told, false), plain);
        ASSERT_EQ(Write(t, Road::kTold, told, true), plain);
      }
    }
  }
}

// Every row read, in a random order, into the buffer's copy, in place with the rows checked at
// the parse or at the read, and as the image arrives in pieces (only the bytes arrived so far
// readable, in a block of their own): each reads as the layout says.
TEST(BufferImageRoads, EveryRowReadsAsItsBytesSay) {
  std::mt19937 rng(7);
  for (size_t rows : {1u, 3u, 65u, 200u}) {
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(testing::Message() << rows << " rows, trial " << trial);
      const Table t = RandomTable(rng, rows);
      const std::vector<BYTE> image = Write(t, Road::kWhole, 0, false);
      ASSERT_FALSE(image.empty());
      std::vector<int32_t> order(rows);
      for (size_t i = 0; i < rows; ++i) order[i] = static_cast<int32_t>(i + 1);
      std::shuffle(order.begin(), order.end(), rng);
      // Pieces of up to 97 bytes, fewer than 400 of them.
      const int64_t step =
          std::max<int64_t>(1 + rng() % 97, static_cast<int64_t>(image.size() / 400));
      for (ReadWay way :
           {ReadWay::kCopy, ReadWay::kInPlace, ReadWay::kInPlaceAtRead, ReadWay::kArriving}) {
        EXPECT_EQ(FirstWrongRow(t, image, way, order, step), 0) << static_cast<int>(way);
      }
    }
  }
}

}  // namespace
