// The column record: the rarely-set properties read as empty until one is set, and a copy of
// a column carries them as its own, apart from the original.
#include "grid/format/grid_column.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "grid/format/column_model.h"
#include "grid/format/format_parser.h"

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
