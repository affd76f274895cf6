// The grid's columns on their own: look-ups by id, and the block moves and exchanges of the
// header-move list with the spans of the header cells following the columns.
#include "grid/core/grid_columns.h"

#include <gtest/gtest.h>

#include "grid/format/format_parser.h"
#include "platform/sys/utf8.h"

namespace {

std::u16string Ids(const CGridColumns& columns) {
  std::u16string out;
  for (const CGridColumn& c : columns.m_columns) out += c.m_id;
  return out;
}

TEST(GridColumns, LookUpsById) {
  CGridColumns columns;
  EXPECT_EQ(columns.LastIndex(), 0);
  EXPECT_EQ(columns.IdOf(0), u"");
  ParseColumnFormat(u"<C>id=alpha</C><C>id=Beta</C>", nullptr, &columns);
  EXPECT_EQ(columns.Count(), 2);
  EXPECT_EQ(columns.LastIndex(), 1);
  EXPECT_EQ(columns.IndexOf(u"Beta"), 1);
  EXPECT_EQ(columns.IndexOf(u"beta"), -1);  // exact
  EXPECT_EQ(columns.FindNoCase(u"BETA"), 1);
  EXPECT_EQ(columns.FindNoCase(u"gamma"), -1);
  EXPECT_EQ(columns.IdOf(-1), u"");
  EXPECT_EQ(columns.IdOf(2), u"");
}

TEST(GridColumns, BlockMovesAndExchanges) {
  struct Case {
    int first, last, other_first, other_last;  // other_last < 0: a move before other_first
    const char16_t* ids;
  };
  const Case cases[] = {
      {0, 0, 3, -1, u"BCADE"},  // before a later column: positions count before the move
      {3, 4, 1, -1, u"ADEBC"}, {1, 2, 5, -1, u"ADEBC"},  // to the end
      {1, 2, 2, -1, u"ABCDE"},  // within the block or right after it: no move
      {1, 2, 3, -1, u"ABCDE"}, {0, 0, 3, 3, u"DBCAE"},
      {3, 4, 0, 1, u"DECAB"},  // blocks of two, each keeping its order
      {1, 2, 2, 3, u"ABCDE"},  // overlapping blocks stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.ids));
    CGridColumns columns;
    ParseColumnFormat(u"<C>id=A</C><C>id=B</C><C>id=C</C><C>id=D</C><C>id=E</C>", nullptr,
                      &columns);
    if (c.other_last < 0) {
      columns.MoveBlockBefore(c.first, c.last, c.other_first);
    } else {
      columns.ExchangeBlocks(c.first, c.last, c.other_first, c.other_last);
    }
    EXPECT_EQ(Ids(columns), c.ids);
  }
}

TEST(GridColumns, HeaderCellsFollowTheirColumns) {
  CGridColumns columns;
  ParseColumnFormat(u"<C>id=a</C><G>name=Grp<C>id=b</C><C>id=c</C></G><C>id=d</C>", nullptr,
                    &columns);
  ASSERT_EQ(columns.m_gCells.size(), 1u);
  int first = -1, last = -1;
  ASSERT_TRUE(columns.TargetBlock(0, u'g', &first, &last));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  EXPECT_FALSE(columns.TargetBlock(1, u'g', &first, &last));
  EXPECT_FALSE(columns.TargetBlock(4, u'c', &first, &last));
  EXPECT_FALSE(columns.TargetBlock(0, u'q', &first, &last));
  columns.TopLevelBlock(2, &first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  columns.ExchangeBlocks(1, 2, 3, 3);
  columns.ReSpanHeaderCells();
  EXPECT_EQ(Ids(columns), u"adbc");
  EXPECT_EQ(columns.m_gCells[0].m_firstCol, 2);
  EXPECT_EQ(columns.m_gCells[0].m_lastCol, 3);
}

}  // namespace
