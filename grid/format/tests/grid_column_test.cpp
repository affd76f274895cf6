// The column record: the rarely-set properties read as empty until one is set, and a copy of
// a column carries them as its own, apart from the original.
#include "grid/format/grid_column.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "grid/format/column_model.h"
#include "grid/format/format_parser.h"
#include "platform/gdi/objects.h"

namespace {

TEST(GridColumn, RarePropertiesAreEmptyUntilSet) {
  const CGridColumn c;
  EXPECT_TRUE(c.Rare().m_sumText.empty());
  EXPECT_TRUE(c.Rare().m_lookupCols.empty());
  EXPECT_TRUE(c.Rare().m_toolTipText.empty());
  EXPECT_TRUE(c.m_listData.empty());
  CColumnModel m;
  ParseColumnFormat(u"<C>id=a width=80 title=A data=COL_A</C>", nullptr, &m);
  ASSERT_EQ(m.m_columns.size(), 1u);
  EXPECT_EQ(m.m_columns[0].m_listData, u"COL_A");
  EXPECT_TRUE(m.m_columns[0].Rare().m_listItems.empty());
}

// The keys that most columns of a page carry, and the rare keys given their defaults, leave a
// column without the block; a rare key given another value makes it.
TEST(GridColumn, CommonKeysMakeNoRareBlock) {
  CColumnModel m;
  ParseColumnFormat(
      u"<C>id=a width=80 title='Item name' data=COL_A align=right headalign=center color=red "
      u"dec=2 readonly=true sort=true show=1 suppress=0 headmove=true headvalign=center "
      u"leftmargin=3 RightLineWidth=1 decao=1</C>"
      u"<C>id=b suppress=2</C><C>id=c show=0</C><C>id=d headmove=false</C>"
      u"<C>id=e headvalign=top</C><C>id=f sumbgcolor2=red</C><C>id=g leftmargin=5</C>",
      nullptr, &m);
  ASSERT_EQ(m.m_columns.size(), 7u);
  EXPECT_FALSE(m.m_columns[0].HasRareBlock());
  EXPECT_EQ(m.m_columns[0].m_listData, u"COL_A");
  EXPECT_EQ(m.m_columns[0].Rare().m_titleVAlign, 2);
  EXPECT_EQ(m.m_columns[0].Rare().m_headMove, 1);
  EXPECT_EQ(m.m_columns[1].Rare().m_suppress, 2);
  EXPECT_EQ(m.m_columns[2].Rare().m_formatHidden, 1);
  EXPECT_EQ(m.m_columns[3].Rare().m_headMove, 0);
  EXPECT_NE(m.m_columns[4].Rare().m_titleVAlign, 2);
  EXPECT_EQ(m.m_columns[5].Rare().m_sumBackColor2, RGB(255, 0, 0));
  EXPECT_EQ(m.m_columns[5].Rare().m_sumTextColor2, GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(m.m_columns[0].m_decaoDigits, 1);
  EXPECT_EQ(m.m_columns[6].Rare().m_leftMargin, 5);
  EXPECT_EQ(m.m_columns[6].Rare().m_rightMargin, 3);
  for (size_t i = 1; i < m.m_columns.size(); ++i) EXPECT_TRUE(m.m_columns[i].HasRareBlock()) << i;
}

TEST(GridColumn, CopyCarriesItsOwnRareProperties) {
  CColumnModel m;
  ParseColumnFormat(
      u"<C>id=a editstyle=lookup data='ds:CODE:NAME' tooltiptext=tip sum={sum(QTY)}</C>"
      u"<C>id=b</C>",
      nullptr, &m);
  ASSERT_EQ(m.m_columns.size(), 2u);
  const CGridColumn& original = m.m_columns[0];
  CGridColumn copy = original;
  EXPECT_EQ(copy.Rare().m_lookupDataId, u"ds");
  EXPECT_EQ(copy.Rare().m_lookupCols, std::vector<std::u16string>{u"NAME"});
  EXPECT_EQ(copy.Rare().m_toolTipText, u"tip");
  EXPECT_EQ(copy.Rare().m_sumText, original.Rare().m_sumText);
  copy.MutableRare().m_toolTipText = u"changed";
  EXPECT_EQ(original.Rare().m_toolTipText, u"tip");

  // Assignment replaces the block, also by one that has none; a move hands it over.
  CGridColumn plain = m.m_columns[1];
  copy = plain;
  EXPECT_TRUE(copy.Rare().m_toolTipText.empty());
  EXPECT_TRUE(copy.Rare().m_lookupDataId.empty());
  plain = original;
  plain.MutableRare().m_dateMask = u"XXXX-XX-XX";
  EXPECT_TRUE(original.Rare().m_dateMask.empty());
  const CGridColumn moved = std::move(plain);
  EXPECT_EQ(moved.Rare().m_dateMask, u"XXXX-XX-XX");
  EXPECT_EQ(moved.Rare().m_lookupKeyCol, u"CODE");
}

}  // namespace
