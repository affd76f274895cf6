// The row tree's index by dataset row: rows with no node, one node and several nodes, a row
// left with one node after a removal, renumbering and closing gaps, rows outside the dense
// range, and a large flat tree whose index grows while rows are appended; rows appended
// flat whose nodes are made only when reached, against the same rows inserted one by one.
#include "mgrid/layout/row_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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

// The tree as its walks and counts show it: row:depth:state of every node in pre-order,
// the visible walk, and the counts.
std::string Dump(CMGridRowTree& tree) {
  std::string out = "nodes " + std::to_string(tree.GetNodeCount()) + " visible " +
                    std::to_string(tree.GetVisibleCount()) + " last " +
                    std::to_string(tree.GetLastRow()) + ":";
  for (const CMGridRowNode* n = tree.NextNode(tree.GetRoot(), true); n; n = tree.NextNode(n, true))
    out += " " + std::to_string(n->row) + ":" + std::to_string(n->depth) + ":" +
           std::to_string(n->state);
  out += " |";
  for (const CMGridRowNode* n = tree.NextVisible(tree.GetRoot()); n; n = tree.NextVisible(n))
    out += " " + std::to_string(n->row);
  return out;
}

TEST(MGridRowTreeAppend, AppendedRowsActAsInsertedOnes) {
  static constexpr long kRows = 600;  // more than are made at once
  struct Case {
    const char* name;
    std::function<void(CMGridRowTree&)> act;
  };
  auto child_of = [](long row) {
    return [row](CMGridRowTree& t) { t.Insert(900, 0, t.FindByRow(row), kInsertLastChild); };
  };
  const Case cases[] = {
      {"only counted", [](CMGridRowTree&) {}},
      {"a late row looked up", [](CMGridRowTree& t) { EXPECT_EQ(t.FindByRow(450)->row, 450); }},
      {"the last node", [](CMGridRowTree& t) { EXPECT_EQ(t.GetLastNode()->row, kRows); }},
      {"a child under an early row", child_of(3)},
      {"a child under a late row, collapsed",
       [&](CMGridRowTree& t) {
         child_of(500)(t);
         t.Collapse(t.FindByRow(500));
       }},
      {"an early row removed", [](CMGridRowTree& t) { t.Remove(t.FindByRow(2)); }},
      {"renumbered", [](CMGridRowTree& t) { t.Renumber(4, 10); }},
      {"gaps closed",
       [](CMGridRowTree& t) {
         t.CloseGaps({2, 3, 599});
       }},
      {"visible places",
       [](CMGridRowTree& t) {
         EXPECT_EQ(t.VisibleAt(kRows)->row, kRows);
         EXPECT_EQ(t.VisibleIndex(t.FindByRow(300)), 300);
       }},
      {"counted again", [](CMGridRowTree& t) { EXPECT_EQ(t.CountVisible(), size_t{kRows}); }},
      {"a row inserted as the root's last child",
       [](CMGridRowTree& t) { t.Insert(kRows + 1, 0, t.GetRoot(), kInsertLastChild); }},
      {"rows appended after a gap", [](CMGridRowTree& t) { t.AppendRows(700, 702); }},
      {"the last row dropped",
       [](CMGridRowTree& t) {
         if (!t.RemoveLastWaiting()) t.Remove(t.GetLastNode());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMGridRowTree inserted, appended;
    for (long row = 1; row <= kRows; ++row)
      inserted.Insert(row, 0, inserted.GetRoot(), kInsertLastChild);
    appended.AppendRows(1, 5);  // two runs, as a load's notices give them
    appended.AppendRows(6, kRows);
    c.act(inserted);
    c.act(appended);
    EXPECT_EQ(Dump(appended), Dump(inserted));
  }
}

TEST(MGridRowTreeAppend, WaitingRowsAreCountedAndFoundOnlyFromTheRoot) {
  CMGridRowTree tree;
  CMGridRowNode* first = tree.Insert(1, 0, tree.GetRoot(), kInsertLastChild);
  CMGridRowNode* dup = tree.Insert(5, 0, tree.GetRoot(), kInsertLastChild);
  tree.AppendRows(5, 5000);  // row 5 twice: the earlier node is found first
  EXPECT_EQ(tree.GetNodeCount(), 4998u);
  EXPECT_EQ(tree.GetVisibleCount(), 4998u);
  EXPECT_EQ(tree.GetLastRow(), 5000);
  EXPECT_EQ(tree.FindByRow(5), dup);
  EXPECT_EQ(tree.FindByRow(4000, first), nullptr);  // not within row 1
  CMGridRowNode* late = tree.FindByRow(4000);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(tree.PrevVisible(late), tree.FindByRow(3999));
  EXPECT_EQ(tree.FindByRow(5001), nullptr);
  EXPECT_EQ(tree.FindByRow(2), nullptr);
  tree.Reset();
  EXPECT_EQ(tree.GetNodeCount(), 0u);
  EXPECT_EQ(tree.FindByRow(6), nullptr);
  EXPECT_EQ(tree.NextVisible(tree.GetRoot()), nullptr);
}

}  // namespace
