// Rows of a buffer image read while the image arrives: the table shows none of them before
// the load of the whole image, which then gives the table what the load without them gives;
// an image that turns out not to hold together is left to the whole parse.
#include "dataset/io/image_read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dataset/control/tests/dataset_fixture.h"
#include "dataset/table/data_table_switch.h"
#include "platform/sys/utf8.h"
#include "support/large_block.h"

using namespace dstest;

namespace {

constexpr int kRows = 60;

// The body of an image of `count` rows (ID, NAME, QTY), from row `first` on.
std::string ImageBody(int first, int count) {
  auto source = plat::MakeComObject<CLuDataSetU>();
  AddColumns(source.get());
  for (int i = first; i < first + count; ++i) {
    const std::u16string line = u"k" + plat::utf8::ToUtf16(std::to_string(i)) + u",name " +
                                plat::utf8::ToUtf16(std::to_string(i * 7)) + u"," +
                                plat::utf8::ToUtf16(std::to_string(i % 13));
    source->Table().AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
  }
  source->put_UseChangeInfo(FALSE);
  LONG size = 0, rows = 0;
  LPSTR data = nullptr;
  source->GetBuffer2(&size, &data, &rows);
  std::string image(data, static_cast<size_t>(size));
  CoTaskMemFree(data);
  return image.substr(CDataBuffer::kPrefixSize);
}

const uint8_t* Bytes(const std::string& body) {
  return reinterpret_cast<const uint8_t*>(body.data());
}

std::vector<std::u16string> Cells(CLuDataSetU* ds) {
  std::vector<std::u16string> out;
  LONG rows = 0, columns = 0;
  ds->get_CountRow(&rows);
  ds->get_CountColumn(&columns);
  for (LONG r = 1; r <= rows; ++r) {
    for (LONG c = 1; c <= columns; ++c) out.push_back(Cell(ds, r, c));
  }
  return out;
}

// Loads the body into the dataset's table as the road does, with the stage given.
int LoadBody(CLuDataSetU* ds, const std::string& body, int32_t part, CImageRowStage* stage) {
  CDataBuffer buffer(ds->DataSettings());
  if (buffer.ParseBodyMPInPlace(Bytes(body), static_cast<int32_t>(body.size())) < 0) return -1;
  return ds->Table().LoadFromImage(&buffer, 949, part, part, stage);
}

// Feeds the first `upto` bytes of the body in steps of `step`; the rows read after each.
std::vector<int32_t> Feed(CImageReadAhead& ahead, const std::string& body, size_t upto,
                          size_t step) {
  std::vector<int32_t> read;
  for (size_t at = step; at < upto + step; at += step) {
    ahead.Feed(Bytes(body), static_cast<int64_t>(body.size()),
               static_cast<int64_t>(std::min(at, upto)));
    read.push_back(ahead.RowsRead());
  }
  return read;
}

TEST(ImageReadAhead, RowsReadAsTheyComeJoinTheTableOnlyWithTheWholeImage) {
  const std::string body = ImageBody(0, kRows);
  auto plain = plat::MakeComObject<CLuDataSetU>();
  ASSERT_EQ(LoadBody(plain.get(), body, 0, nullptr), 1);
  const std::vector<std::u16string> expected = Cells(plain.get());
  ASSERT_EQ(expected.size(), size_t{kRows} * 3);

  // All the bytes, or a part of them: the rows not read ahead are read by the load.
  for (const size_t upto : {body.size(), body.size() / 2}) {
    SCOPED_TRACE(upto);
    auto ds = plat::MakeComObject<CLuDataSetU>();
    CImageReadAhead ahead(ds->Table(), ds->DataSettings(), 949, true);
    const std::vector<int32_t> read = Feed(ahead, body, upto, 97);
    EXPECT_EQ(read.front(), 0);  // the head and index are not there yet
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
    EXPECT_GT(read.back(), 0);
    EXPECT_EQ(read.back() == kRows, upto == body.size());
    LONG rows = -1, columns = -1;
    ds->get_CountRow(&rows);
    ds->get_CountColumn(&columns);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);
    // Only the image fed ends there, for the part it was read for.
    const int64_t size = static_cast<int64_t>(body.size());
    EXPECT_EQ(ahead.Finish(Bytes(body), size, false), CImageReadAhead::Outcome::kNone);
    const std::string copy = body;
    EXPECT_EQ(ahead.Finish(Bytes(copy), size, true), CImageReadAhead::Outcome::kNone);
    ASSERT_EQ(ahead.Finish(Bytes(body), size, true), CImageReadAhead::Outcome::kParsed);
    ASSERT_EQ(ahead.Buffer().RowCount(), kRows);
    ASSERT_EQ(ds->Table().LoadFromImage(&ahead.Buffer(), 949, 0, 0, ahead.Stage()), 1);
    EXPECT_EQ(Cells(ds.get()), expected);
    // The table goes on as ever with the records taken.
    ds->Table().AppendRow(u"z,last,9", CDataTable::kRowNormal, 0);
    ds->get_CountRow(&rows);
    EXPECT_EQ(rows, kRows + 1);
    ds->Table().ClearRows();
    ds->Table().AppendRow(u"z,last,9", CDataTable::kRowNormal, 0);
    EXPECT_EQ(Cell(ds.get(), 1, 2), u"last");
  }
}

TEST(ImageReadAhead, ALaterPartIsReadInTheTableLayout) {
  const std::string first = ImageBody(0, kRows), second = ImageBody(kRows, kRows);
  auto plain = plat::MakeComObject<CLuDataSetU>();
  ASSERT_EQ(LoadBody(plain.get(), first, 0, nullptr), 1);
  ASSERT_EQ(LoadBody(plain.get(), second, 1, nullptr), 1);

  auto ds = plat::MakeComObject<CLuDataSetU>();
  ASSERT_EQ(LoadBody(ds.get(), first, 0, nullptr), 1);
  CImageReadAhead ahead(ds->Table(), ds->DataSettings(), 949, false);
  Feed(ahead, second, second.size(), 211);
  EXPECT_EQ(ahead.RowsRead(), kRows);
  LONG rows = 0;
  ds->get_CountRow(&rows);
  EXPECT_EQ(rows, kRows);
  ASSERT_EQ(ahead.Finish(Bytes(second), static_cast<int64_t>(second.size()), false),
            CImageReadAhead::Outcome::kParsed);
  ASSERT_EQ(ds->Table().LoadFromImage(&ahead.Buffer(), 949, 1, 1, ahead.Stage()), 1);
  EXPECT_EQ(Cells(ds.get()), Cells(plain.get()));
}

TEST(ImageReadAhead, ARowThatDoesNotHoldTogetherLeavesTheImageToTheWholeParse) {
  const std::string body = DamagedRow(ImageBody(0, kRows), 40);

  auto ds = plat::MakeComObject<CLuDataSetU>();
  CImageReadAhead ahead(ds->Table(), ds->DataSettings(), 949, true);
  const std::vector<int32_t> read = Feed(ahead, body, body.size(), 64);
  EXPECT_GE(*std::max_element(read.begin(), read.end()), 30);  // rows before it were read
  EXPECT_TRUE(ahead.Declined());
  EXPECT_EQ(ahead.RowsRead(), 0);  // and have gone
  EXPECT_EQ(ahead.Finish(Bytes(body), static_cast<int64_t>(body.size()), true),
            CImageReadAhead::Outcome::kNone);
  EXPECT_EQ(LoadBody(ds.get(), body, 0, nullptr), -1);
}

TEST(ImageReadAhead, AnImageThatIsNotOneIsNotReadAhead) {
  const std::string body = ImageBody(0, 3);
  auto ds = plat::MakeComObject<CLuDataSetU>();
  // A length that the header does not add up to.
  CImageReadAhead ahead(ds->Table(), ds->DataSettings(), 949, true);
  ahead.Feed(Bytes(body), static_cast<int64_t>(body.size()) + 1, static_cast<int64_t>(body.size()));
  EXPECT_TRUE(ahead.Declined());
  // Huge mode loads through its own row set.
  ds->Table().SetHuge(true);
  CImageReadAhead huge(ds->Table(), ds->DataSettings(), 949, true);
  huge.Feed(Bytes(body), static_cast<int64_t>(body.size()), static_cast<int64_t>(body.size()));
  EXPECT_TRUE(huge.Declined());
}

// An image that has arrived whole is read in one pass: its rows into the stage as each is
// checked, the table showing none of them before the load takes them all; one broken row
// refuses the image as the whole parse refuses it, and Huge mode is left to the whole parse.
TEST(ImageReadAhead, AWholeImageIsReadInOnePass) {
  const std::string first = ImageBody(0, kRows), second = ImageBody(kRows, kRows);
  auto plain = plat::MakeComObject<CLuDataSetU>();
  ASSERT_EQ(LoadBody(plain.get(), first, 0, nullptr), 1);
  const std::vector<std::u16string> one = Cells(plain.get());
  ASSERT_EQ(LoadBody(plain.get(), second, 1, nullptr), 1);

  auto ds = plat::MakeComObject<CLuDataSetU>();
  const int32_t size = static_cast<int32_t>(first.size());
  CImageReadAhead ahead(ds->Table(), ds->DataSettings(), 949, true);
  ASSERT_EQ(ahead.ReadWhole(Bytes(first), size, false), CImageReadAhead::Outcome::kParsed);
  EXPECT_EQ(ahead.RowsRead(), kRows);
  LONG rows = -1;
  ds->get_CountRow(&rows);
  EXPECT_EQ(rows, 0);
  ASSERT_EQ(ds->Table().LoadFromImage(&ahead.Buffer(), 949, 0, 0, ahead.Stage()), 1);
  EXPECT_EQ(Cells(ds.get()), one);
  // A later part in the table's layout; a prefixed image as well.
  char length[11];
  std::snprintf(length, sizeof length, "%10zu", second.size());
  const std::string prefixed = "\xFFG" + std::string(length) + "\xFF" + second;
  CImageReadAhead later(ds->Table(), ds->DataSettings(), 949, false);
  ASSERT_EQ(later.ReadWhole(Bytes(prefixed), static_cast<int32_t>(prefixed.size()), true),
            CImageReadAhead::Outcome::kParsed);
  ASSERT_EQ(ds->Table().LoadFromImage(&later.Buffer(), 949, 1, 1, later.Stage()), 1);
  EXPECT_EQ(Cells(ds.get()), Cells(plain.get()));

  for (const size_t row : {size_t{1}, size_t{40}, size_t{kRows}}) {
    SCOPED_TRACE(row);
    const std::string broken = DamagedRow(first, row);
    auto fresh = plat::MakeComObject<CLuDataSetU>();
    CImageReadAhead refused(fresh->Table(), fresh->DataSettings(), 949, true);
    EXPECT_EQ(refused.ReadWhole(Bytes(broken), size, false), CImageReadAhead::Outcome::kBroken);
    EXPECT_EQ(refused.RowsRead(), 0);
    EXPECT_EQ(LoadBody(fresh.get(), broken, 0, nullptr), -1);  // as the whole parse refuses it
  }
  CImageReadAhead cut(ds->Table(), ds->DataSettings(), 949, true);
  EXPECT_EQ(cut.ReadWhole(Bytes(first), size - 1, false), CImageReadAhead::Outcome::kBroken);
  // A row that holds together with a status word below zero, even one that equals ReadRow's
  // answer for a broken row: the whole parse takes the image (its load fails on the row), so
  // the one pass leaves it to them rather than refuse it.
  for (const char* status : {"\xFF\xFF\xFF\x9C", "\xFF\xFF\xFF\xFF"}) {
    std::string odd = ImageBody(0, 3);
    const size_t area = CDataBuffer::kHeaderSize + 3 * CDataBuffer::kColumnRecordSize +
                        3 * CDataBuffer::kIndexEntrySize;
    ASSERT_EQ(odd.compare(area, 4, std::string("\0\0\0\2", 4)), 0);  // row 1, an insert
    odd.replace(area, 4, status, 4);
    auto fresh = plat::MakeComObject<CLuDataSetU>();
    CImageReadAhead left(fresh->Table(), fresh->DataSettings(), 949, true);
    EXPECT_EQ(left.ReadWhole(Bytes(odd), static_cast<int32_t>(odd.size()), false),
              CImageReadAhead::Outcome::kNone);
    EXPECT_EQ(LoadBody(fresh.get(), odd, 0, nullptr), 0);
  }
  ds->Table().SetHuge(true);
  CImageReadAhead huge(ds->Table(), ds->DataSettings(), 949, true);
  EXPECT_EQ(huge.ReadWhole(Bytes(first), size, false), CImageReadAhead::Outcome::kNone);
}

// The pages of rows read go back as the rows are read; the image still ends parsed, and a
// row that does not hold together after that fails the image as the whole parse fails it.
TEST(ImageReadAhead, PagesOfRowsReadGoBack) {
  constexpr int kMany = 100000;
  const std::string body = ImageBody(0, kMany);
  ASSERT_GT(body.size(), size_t{2} * support::kHugePageBytes);
  auto plain = plat::MakeComObject<CLuDataSetU>();
  ASSERT_EQ(LoadBody(plain.get(), body, 0, nullptr), 1);
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged);
    // A block of its own, as the received bytes of a large reply are.
    const size_t length = body.size();
    auto* bytes = static_cast<uint8_t*>(support::MapLargeBlock(length));
    ASSERT_NE(bytes, nullptr);
    const std::string image = damaged ? DamagedRow(body, kMany - 10) : body;
    std::memcpy(bytes, image.data(), length);
    auto ds = plat::MakeComObject<CLuDataSetU>();
    CImageReadAhead ahead(ds->Table(), ds->DataSettings(), 949, true);
    for (size_t at = 0; at < length; at += 65536) {
      ahead.Feed(bytes, static_cast<int64_t>(length),
                 static_cast<int64_t>(std::min(at + 65536, length)));
    }
    EXPECT_GE(ahead.GivenBack(), static_cast<int64_t>(support::kHugePageBytes));
    const CImageReadAhead::Outcome outcome =
        ahead.Finish(bytes, static_cast<int64_t>(length), true);
    if (damaged) {
      EXPECT_EQ(outcome, CImageReadAhead::Outcome::kBroken);
    } else {
      ASSERT_EQ(outcome, CImageReadAhead::Outcome::kParsed);
      ASSERT_EQ(ds->Table().LoadFromImage(&ahead.Buffer(), 949, 0, 0, ahead.Stage()), 1);
      EXPECT_EQ(Cells(ds.get()), Cells(plain.get()));
    }
    support::UnmapLargeBlock(bytes, length);
  }
}

}  // namespace
