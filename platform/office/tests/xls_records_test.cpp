// Workbook records over bytes assembled by hand: RK numbers, CONTINUE merging, the shared
// string table across boundaries, and what a FORMULA and an INDEX consume.
#include "platform/office/xls_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/office/tests/biff_bytes.h"

namespace {

using biff::Bytes;

TEST(XlsRecords, DecodeRk) {
  struct Case {
    uint32_t rk;
    double value;
  };
  const Case kCases[] = {
      {0x00000002, 0.0},
      {0xFFFFFFFE, -1.0},
      {0x00000003, 0.0},                  // 0 x 0.01
      {(1234u << 2) | 3, 1234 * 0.01},    // hundredths: multiplied by 0.01 in double
      {(5u << 2) | 2, 5.0},
      {0x3FF80000, 1.5},                  // the high half of a double
      {0x3FF80001, 1.5 * 0.01},
      {0xC0000000 | 2, static_cast<double>(-(1 << 28))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rk);
    EXPECT_EQ(xls::DecodeRk(c.rk), c.value);
  }
}

TEST(XlsRecords, ContinueRecordsMergeAndCountTheirHeaders) {
  const Bytes stream = biff::Cat({biff::Rec(0x00FC, {1, 2, 3}), biff::Rec(0x003C, {4, 5}),
                                  biff::Rec(0x003C, {}), biff::Rec(0x003C, {6}),
                                  biff::Rec(0x000A, {})});
  CXlsRecord r;
  EXPECT_EQ(r.Read(stream, 0), 3u + 2 + 0 + 1 + 16);
  EXPECT_EQ(r.id(), 0x00FC);
  EXPECT_EQ(Bytes(r.data().begin(), r.data().end()), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(r.boundaries(), (std::vector<uint32_t>{3, 5, 5}));
  EXPECT_EQ(r.RecordSize(), 22u);
  EXPECT_EQ(r.DataSize(), 6u);
  // A record whose data runs past the stream reads as nothing.
  const Bytes cut(stream.begin(), stream.begin() + 6);
  EXPECT_EQ(CXlsRecord().Read(cut, 0), 0u);
  EXPECT_EQ(CXlsRecord().Read(stream, stream.size() - 2), 0u);
}

struct Expected {
  bool wide;
  std::string narrow;
  std::u16string wide_text;
};

void ExpectStrings(const CXlsSst& sst, const std::vector<Expected>& want) {
  ASSERT_EQ(sst.strings.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sst.strings[i]->wide, want[i].wide);
    EXPECT_EQ(sst.strings[i]->narrow, want[i].narrow);
    EXPECT_EQ(sst.strings[i]->wide_text, want[i].wide_text);
  }
}

TEST(XlsRecords, SstStringsAcrossBoundaries) {
  // 1: narrow, its remainder continues as 16-bit characters (narrowed);
  // 2: narrow, continues with a character above U+00FF (the string becomes wide);
  // 3: wide, continues narrow (widened); 4: rich text whose characters and runs both cross
  // boundaries (the run bytes carry no option byte); 5: a phonetic block; 6: empty.
  Bytes p1 = {6, 0, 0};
  biff::Narrow(p1, "abc");
  Bytes p2 = {1};
  biff::Wide(p2, u"def");
  biff::U16(p2, 3);
  biff::U8(p2, 0);
  biff::Narrow(p2, "x");
  Bytes p3 = {1};
  biff::Wide(p3, u"\uD55Cy");
  biff::U16(p3, 2);
  biff::U8(p3, 1);
  biff::Wide(p3, u"\uAC00");
  Bytes p4 = {0, 'z'};
  biff::U16(p4, 5);
  biff::U8(p4, 8);
  biff::U16(p4, 2);
  biff::Narrow(p4, "ri");
  Bytes p5 = {0, 'c', 'h', '!'};
  biff::U32(p5, 0x00010000);  // first run
  biff::U16(p5, 0x0003);      // half of the second run
  Bytes p6;
  biff::U16(p6, 0x0001);  // the rest of the second run, no option byte
  biff::U16(p6, 2);
  biff::U8(p6, 4);
  biff::U32(p6, 5);  // phonetic size
  biff::Narrow(p6, "ph");
  biff::Append(p6, {1, 2, 3, 4, 5});
  biff::Append(p6, biff::LongNarrow(""));
  const Bytes stream =
      biff::Cat({biff::Sst(6, {p1, p2, p3, p4, p5, p6}), biff::Rec(0x00FF, {8, 0})});
  CXlsSst sst;
  EXPECT_EQ(sst.Read(stream, 0), stream.size() - 6);
  EXPECT_EQ(sst.unique, 6u);
  ExpectStrings(sst, {{false, "abcdef", u""},
                      {true, "", u"x\uD55Cy"},
                      {true, "", u"\uAC00z"},
                      {false, "rich!", u""},
                      {false, "ph", u""},
                      {false, "", u""}});
  EXPECT_EQ(sst.strings[3]->run_count, 2);
  EXPECT_EQ(sst.strings[4]->phonetic_size, 5u);
}

TEST(XlsRecords, LargeSstSplitEarlyBeforeStrings) {
  // More than 8224 bytes, cut into CONTINUE records shorter than 8224 between strings.
  std::vector<Bytes> pieces(4);
  for (int i = 0; i < 800; ++i)
    biff::Append(pieces[i / 200], biff::LongNarrow("string number " + std::to_string(i)));
  Bytes stream;
  biff::Append(stream, biff::Sst(800, {pieces[0], pieces[1], pieces[2], pieces[3]}));
  const size_t sst_size = stream.size();
  ASSERT_GT(sst_size, 8224u + 16);
  biff::Append(stream, biff::Rec(0x00FF, {8, 0}));
  CXlsSst sst;
  EXPECT_EQ(sst.Read(stream, 0), sst_size);
  ASSERT_EQ(sst.strings.size(), 800u);
  EXPECT_EQ(sst.strings[799]->narrow, "string number 799");
  EXPECT_EQ(xls::PeekId(stream, sst_size), 0x00FF);
}

TEST(XlsRecords, SstCountsAreNotTrusted) {
  // A unique count of four billion and a string longer than the data: the strings read
  // stop where the data ends.
  Bytes d;
  biff::U32(d, 0xFFFFFFFF);
  biff::U32(d, 0xFFFFFFFF);
  biff::Append(d, biff::LongNarrow("ok"));
  biff::U16(d, 60000);
  biff::U8(d, 1);
  biff::Wide(d, u"cut");
  const Bytes stream = biff::Rec(0x00FC, d);
  CXlsSst sst;
  EXPECT_EQ(sst.Read(stream, 0), stream.size());
  ASSERT_EQ(sst.strings.size(), 2u);
  EXPECT_EQ(sst.strings[0]->narrow, "ok");
  EXPECT_EQ(sst.strings[1]->wide_text, u"cut");
}

// Strings of a maker stay whole after the maker goes, from the heap blocks and from the
// mapped ones past the first megabyte, and the last string to go takes the blocks with it.
TEST(XlsRecords, MadeStringsOutliveTheirMaker) {
  std::vector<std::shared_ptr<CXlsLongString>> kept;
  {
    CXlsStringMaker maker;
    for (int i = 0; i < 100000; ++i) {
      auto s = maker.Make();
      s->narrow = "string number " + std::to_string(i);
      if (i % 997 == 0) kept.push_back(std::move(s));
    }
  }
  ASSERT_EQ(kept.size(), 101u);
  for (size_t k = 0; k < kept.size(); ++k)
    EXPECT_EQ(kept[k]->narrow, "string number " + std::to_string(k * 997));
  kept.clear();
}

TEST(XlsRecords, FormulaConsumesSharedFormulaAndString) {
  const Bytes stream =
      biff::Cat({biff::Formula(1, 2, 3.0), biff::Rec(0x04BC, Bytes(10, 0)),
                 biff::Rec(0x0207, {2, 0, 0, 'h', 'i'}), biff::Number(1, 3, 4.5)});
  CXlsCellRecord formula;
  const size_t n = formula.Read(stream, 0);
  EXPECT_EQ(n, stream.size() - 18);
  EXPECT_EQ(formula.id(), 0x0006);
  CXlsCellRecord next;
  EXPECT_EQ(next.Read(stream, n), 18u);
  EXPECT_EQ(next.GetColumn(), 3);
  EXPECT_EQ(next.number(), 4.5);
  // Not a cell record: nothing read.
  EXPECT_EQ(CXlsCellRecord().Read(biff::DbCell(), 0), 0u);
}

TEST(XlsRecords, MulRkCountIsBoundByItsData) {
  Bytes d = biff::CellHead(4, 2);
  d.resize(4);
  for (uint32_t k = 0; k < 3; ++k) {
    biff::U16(d, 15);
    biff::U32(d, ((k + 1) << 2) | 2);
  }
  Bytes wrong_last = d;
  biff::U16(d, 4);           // columns 2..4
  biff::U16(wrong_last, 200);  // claims 199 entries
  CXlsCellRecord r;
  r.Read(biff::Rec(0x00BD, d), 0);
  EXPECT_EQ(r.rks(), (std::vector<uint32_t>{6, 10, 14}));
  EXPECT_EQ(r.xfs(), (std::vector<uint16_t>{15, 15, 15}));
  r.Read(biff::Rec(0x00BD, wrong_last), 0);
  EXPECT_EQ(r.rks().size(), 3u);
  Bytes backwards = biff::CellHead(4, 9);
  backwards.resize(4);
  biff::U16(backwards, 15);
  biff::U32(backwards, 6);
  biff::U16(backwards, 1);
  r.Read(biff::Rec(0x00BD, backwards), 0);
  EXPECT_TRUE(r.rks().empty());
}

TEST(XlsRecords, IndexOfAnEmptySheetAndDefaults) {
  Bytes d;
  biff::U32(d, 0);
  biff::U32(d, 7);  // first row 7
  biff::U32(d, 7);  // last row + 1 = first row
  biff::U32(d, 0);
  biff::U32(d, 0x1234);
  const Bytes stream = biff::Cat({biff::Rec(0x020B, d), biff::Eof()});
  CXlsIndex index;
  EXPECT_EQ(index.Read(stream, 0), 24u);
  EXPECT_EQ(index.dbcells, (std::vector<uint32_t>{0x1234}));

  EXPECT_EQ(CXlsBof().version, 0x0600);
  EXPECT_EQ(CXlsBof(xls::kWorksheetSubstream).type, 16);
  EXPECT_EQ(CXlsFont().name.wide_text, u"Arial");
  EXPECT_EQ(CXlsBoundSheet().name.narrow, "Sheet1");
  EXPECT_EQ(CXlsWindow1().width, 15135);
  EXPECT_EQ(CXlsXf().fill, 0x20C0);
  EXPECT_EQ(CXlsWindow2().options, 0x06B6);
  EXPECT_EQ(CXlsRow().height, 255);
  EXPECT_EQ(CXlsIndex().dbcells.size(), 1u);
}

}  // namespace
