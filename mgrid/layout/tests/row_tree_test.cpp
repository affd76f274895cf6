// The row tree's index by dataset row: rows with no node, one node and several nodes, a row
// left with one node after a removal, renumbering and closing gaps, rows outside the dense
// range, and a large flat tree whose index grows while rows are appended.
#include "mgrid/layout/row_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MGridRowTreeIndex, RowsWithNoneOneAndSeveralNodes) {
  CMGridRowTree tree;
  CMGridRowNode* root = tree.GetRoot();
  CMGridRowNode* a = tree.Insert(1, 0, root, kInsertLastChild);
  CMGridRowNode* b = tree.Insert(2, 0, root, kInsertLastChild);
  CMGridRowNode* b_child = tree.Insert(2, 7, b, kInsertLastChild);  // a second node of row 2
  CMGridRowNode* c = tree.Insert(3, 0, root, kInsertLastChild);
  EXPECT_EQ(tree.FindByRow(1), a);
  EXPECT_EQ(tree.FindByRow(2), b);  // the first in pre-order
  EXPECT_EQ(tree.FindByRow(2, b_child), b_child);
  EXPECT_EQ(tree.FindByRow(3), c);
  EXPECT_EQ(tree.FindByRow(4), nullptr);
  EXPECT_EQ(tree.FindByRow(0), nullptr);

  // Row 2 left with one node, found again; then none.
  tree.Remove(b_child);
  EXPECT_EQ(tree.FindByRow(2), b);
  tree.Remove(b);
  EXPECT_EQ(tree.FindByRow(2), nullptr);
  EXPECT_EQ(tree.FindByRow(3), c);

  // Three nodes of one row, two removed: the last is found again.
  CMGridRowNode* d1 = tree.Insert(5, 0, root, kInsertLastChild);
  CMGridRowNode* d2 = tree.Insert(5, 1, root, kInsertLastChild);
  CMGridRowNode* d3 = tree.Insert(5, 2, root, kInsertLastChild);
  EXPECT_EQ(tree.FindByRow(5), d1);
  tree.Remove(d1);
  EXPECT_EQ(tree.FindByRow(5), d2);
  tree.Remove(d2);
  EXPECT_EQ(tree.FindByRow(5), d3);
}

TEST(MGridRowTreeIndex, RenumberAndCloseGapsKeepTheIndex) {
  CMGridRowTree tree;
  std::vector<CMGridRowNode*> nodes;
  for (long row = 1; row <= 6; ++row)
    nodes.push_back(tree.Insert(row, 0, tree.GetRoot(), kInsertLastChild));
  tree.Renumber(3, 10);  // rows 3..6 become 13..16
  EXPECT_EQ(tree.FindByRow(2), nodes[1]);
  EXPECT_EQ(tree.FindByRow(3), nullptr);
  EXPECT_EQ(tree.FindByRow(13), nodes[2]);
  EXPECT_EQ(tree.FindByRow(16), nodes[5]);
  tree.Remove(nodes[0]);
  tree.CloseGaps({1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});  // row 2 becomes 1, 13 becomes 2
  EXPECT_EQ(tree.FindByRow(1), nodes[1]);
  EXPECT_EQ(tree.FindByRow(2), nodes[2]);
  EXPECT_EQ(tree.FindByRow(5), nodes[5]);
  EXPECT_EQ(tree.FindByRow(6), nullptr);
}

TEST(MGridRowTreeIndex, RowsOutsideTheDenseRangeAndALargeFlatTree) {
  CMGridRowTree tree;
  CMGridRowNode* root = tree.GetRoot();
  CMGridRowNode* negative = tree.Insert(-4, 0, root, kInsertLastChild);
  CMGridRowNode* far = tree.Insert(1L << 27, 0, root, kInsertLastChild);
  std::vector<CMGridRowNode*> nodes;
  constexpr long kRows = 300000;  // the index grows well past one 2 MiB page
  for (long row = 1; row <= kRows; ++row)
    nodes.push_back(tree.Insert(row, 0, root, kInsertLastChild));
  EXPECT_EQ(tree.FindByRow(-4), negative);
  EXPECT_EQ(tree.FindByRow(1L << 27), far);
  for (long row = 1; row <= kRows; ++row) {
    if (tree.FindByRow(row) != nodes[static_cast<size_t>(row - 1)]) {
      ADD_FAILURE() << "row " << row;
      break;
    }
  }
  EXPECT_EQ(tree.FindByRow(kRows + 1), nullptr);
  tree.Reset();
  EXPECT_EQ(tree.FindByRow(1), nullptr);
  CMGridRowNode* again = tree.Insert(1, 0, tree.GetRoot(), kInsertLastChild);
  EXPECT_EQ(tree.FindByRow(1), again);
  EXPECT_EQ(tree.FindByRow(2), nullptr);  // cleared entries of the kept room read as empty
}

}  // namespace
