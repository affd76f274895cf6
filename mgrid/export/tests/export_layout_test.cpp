// The export table layout: row and column edges, spans reaching a bottom between two edges,
// hidden columns keeping their table column, header cells of height 0, the indicator offset,
// row heights in points, the header's sheet rows and the tree depth.
#include "mgrid/export/export_layout.h"

#include <gtest/gtest.h>

#include "mgrid/export/tests/export_fixture.h"

namespace {

using exporttest::ExportTest;

struct Placed {
  const char16_t* id;
  int rowspan, colspan, first;
};

void ExpectCells(const std::vector<CMGridExportCell>& cells, std::vector<Placed> want) {
  ASSERT_EQ(cells.size(), want.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(exporttest::Utf8(want[i].id));
    EXPECT_EQ(cells[i].column->id, want[i].id);
    EXPECT_EQ(cells[i].rowspan, want[i].rowspan);
    EXPECT_EQ(cells[i].colspan, want[i].colspan);
    EXPECT_EQ(cells[i].first_in_row, want[i].first);
  }
}

TEST_F(ExportTest, LayoutPlacesCellsOnTheTableOfTheirEdges) {
  Fill({u"a,Apple,3"});
  // tall: two lines high beside short above low; mid ends between two row edges; hidden is
  // not shown but keeps its table column; its header and flat's header (height 0) differ.
  engine_.Layout(
      u"<L><COLUMN id='tall' refcolid='CODE'>"
      u"<HEADER left='0' top='0' right='50' bottom='30' text='T'/>"
      u"<VIEW left='0' top='0' right='50' bottom='40'/></COLUMN>"
      u"<COLUMN id='short' refcolid='NAME'><HEADER left='50' top='0' right='100' bottom='15'/>"
      u"<VIEW left='50' top='0' right='100' bottom='20'/></COLUMN>"
      u"<COLUMN id='low' refcolid='QTY'><HEADER left='50' top='15' right='100' bottom='30'/>"
      u"<VIEW left='50' top='20' right='100' bottom='40'/></COLUMN>"
      u"<COLUMN id='mid' refcolid='QTY'><HEADER left='100' top='15' right='100' bottom='15'/>"
      u"<VIEW left='100' top='0' right='130' bottom='30'/></COLUMN>"
      u"<COLUMN id='hidden' refcolid='QTY' view='false'>"
      u"<HEADER left='130' top='0' right='160' bottom='30'/>"
      u"<VIEW left='130' top='0' right='160' bottom='40'/></COLUMN></L>");
  CMGridExportLayout layout;
  BuildExportLayout(engine_, &layout);
  EXPECT_EQ(layout.column_pixels, (std::vector<int>{50, 50, 30, 30, 0}));
  EXPECT_EQ(layout.column_chars, (std::vector<int>{5, 5, 3, 3, 0}));
  // View rows at 0 and 20, 20 px each = 15 pt; the header's 0 and 15 (mid's empty cell
  // still adds its edge).
  EXPECT_EQ(layout.view_row_heights, (std::vector<int>{15, 15}));
  EXPECT_EQ(layout.header_row_heights, (std::vector<int>{11, 11}));
  EXPECT_EQ(layout.rows_per_record, 2);
  EXPECT_EQ(layout.header_rows, 2);
  ExpectCells(layout.view_cells,
              {{u"tall", 2, 1, 1}, {u"short", 1, 1, 0}, {u"mid", 2, 1, 0}, {u"low", 1, 1, 1}});
  ExpectCells(layout.header_cells,
              {{u"tall", 2, 1, 1}, {u"short", 1, 1, 0}, {u"hidden", 2, 1, 0}, {u"low", 1, 1, 1}});
  EXPECT_EQ(layout.view_cells[2].dataset_column, 3);
  EXPECT_EQ(layout.tree_depth, 1);
}

TEST_F(ExportTest, LayoutColumnsMoveByTheIndicatorAndHeaderSheetRowsCountLines) {
  Fill({u"a,Apple,3"});
  engine_.Layout(
      u"<L><COLUMN id='a' refcolid='CODE'><HEADER left='0' top='0' right='40' bottom='20' "
      u"text='x;y;z'/><VIEW left='0' top='0' right='40' bottom='20'/></COLUMN>"
      u"<COLUMN id='b' refcolid='NAME'><HEADER left='40' top='0' right='90' bottom='20' "
      u"text='p;q'/><VIEW left='40' top='0' right='90' bottom='20'/></COLUMN>"
      u"<COLUMN id='c' refcolid='QTY'><HEADER left='0' top='20' right='90' bottom='40' "
      u"text=';Total;'/><VIEW left='0' top='20' right='90' bottom='40'/></COLUMN></L>");
  engine_.SetIndicator(18);
  CMGridExportLayout layout;
  BuildExportLayout(engine_, &layout);
  ASSERT_EQ(layout.header_cells.size(), 3u);
  EXPECT_EQ(layout.header_cells[0].left, 18);
  EXPECT_EQ(layout.header_cells[1].left, 58);
  EXPECT_EQ(layout.column_pixels, (std::vector<int>{40, 50, 0}));
  // Top 0: two semicolons and one, rowspan 1 each: 2 more rows, not 3. Top 20: ";Total;"
  // is three lines: 2 more.
  EXPECT_EQ(CountHeaderSheetRows(layout), 1 + 2 + 1 + 2);
}

TEST(MGridExportVisibility, ParentsDecideWhatIsShown) {
  CMGridRowTree tree;
  CMGridRowNode* a = tree.Insert(1, 0, tree.GetRoot(), kInsertLastChild);
  CMGridRowNode* a1 = tree.Insert(2, 0, a, kInsertLastChild);
  CMGridRowNode* a11 = tree.Insert(3, 0, a1, kInsertLastChild);
  CMGridRowNode* b = tree.Insert(4, 0, tree.GetRoot(), kInsertLastChild);
  tree.ExpandAll();
  tree.Collapse(a1);
  UpdateExportVisibility(tree, tree.GetRoot());
  EXPECT_EQ(a->effective_expand, 2);
  EXPECT_EQ(a1->effective_expand, 3);   // collapsed itself
  EXPECT_EQ(a11->effective_expand, 0);  // no children: left alone
  EXPECT_EQ(b->effective_expand, 0);
  tree.Collapse(a);
  tree.Expand(a1);
  UpdateExportVisibility(tree, a);
  EXPECT_EQ(a->effective_expand, 3);
  EXPECT_EQ(a1->effective_expand, 3);  // expanded, but under a collapsed parent
}

}  // namespace
