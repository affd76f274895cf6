// CMGridRowTree: the multi-row grid's rows as a tree of row nodes under a hidden root, with
// the TREE settings of the layout. Nodes live in one container (their addresses stay put)
// with an index by dataset row, and the visible count is kept as nodes are inserted,
// removed, expanded and collapsed, so finding a row and counting visible rows never walk
// the tree. Rows appended flat at the end (a load's rows) are only counted until something
// needs their nodes: a grid over a large dataset shows a page of them, and the rest would be
// memory filled for nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/large_buffer.h"

struct CMGridRowNode {
  CMGridRowNode* parent = nullptr;
  CMGridRowNode* first_child = nullptr;
  CMGridRowNode* last_child = nullptr;
  CMGridRowNode* next = nullptr;  // next sibling
  CMGridRowNode* prev = nullptr;  // previous sibling
  int32_t row = 0;                // dataset row, 1-based
  int32_t tag = 0;                // the column index a sub-total row shows in the tree column
  int32_t depth = 0;              // root 0, top level 1
  uint32_t children = 0;
  int32_t visible_index = 0;  // place along the visible walk while the tree's order is current
  int8_t state = 1;           // 1 no children, 2 expanded, 3 collapsed
  int8_t effective_expand = 0;  // a writable word the export uses
  bool live = false;
};
// A node is one cache line: a grid over a large dataset holds one per row.
static_assert(sizeof(CMGridRowNode) <= 64);

// Insert modes: after, before, as first child, as last child of the reference node.
enum RowInsertMode : int {
  kInsertAfter = 1,
  kInsertBefore = 2,
  kInsertFirstChild = 3,
  kInsertLastChild = 4,
};

class CMGridRowTree {
 public:
  CMGridRowTree();
  CMGridRowTree(const CMGridRowTree&) = delete;
  CMGridRowTree& operator=(const CMGridRowTree&) = delete;

  // Settings of the TREE element (kept across layouts).
  int type = 0;
  int expand = 1;
  int hasline = 1;
  int indent_width = 5;
  int thumb_size = 9;
  int icon_size = 16;
  std::u16string level_column, image_c_column, image_e_column;

  // Deletes every node and starts again with an expanded root.
  void Reset();
  // The root's first_child is always its first child; its last_child and children count
  // only nodes already made while appended rows wait (see AppendRows).
  CMGridRowNode* GetRoot() const { return root_; }
  CMGridRowNode* GetLastNode() const {
    MakeWaiting(waiting_);
    return last_;
  }
  // The dataset row of the last node in pre-order (0 for none), without making nodes.
  long GetLastRow() const {
    return waiting_ != 0 ? waiting_first_ + static_cast<long>(waiting_) - 1 : last_->row;
  }
  size_t GetVisibleCount() const { return visible_ + waiting_; }
  size_t GetNodeCount() const { return live_count_ + waiting_; }

  // Rows first..last as the root's last children (state 1, tag 0), the same as inserting
  // each with kInsertLastChild. Their nodes are made when a walk, a look-up or a change
  // reaches them: until then they cost no memory.
  void AppendRows(long first, long last);
  // Drops the last appended row while its node is still not made (nothing points at it);
  // false when no row waits.
  bool RemoveLastWaiting() {
    if (waiting_ == 0) return false;
    --waiting_;
    Changed();
    return true;
  }
  // Makes every waiting node now, in one piece of memory (when the rows are known to be
  // wanted, as when all of them are set out at once).
  void MakeWaitingNodes() { MakeWaiting(waiting_); }

  // A new node with the source's row and tag, placed by mode; null for a null reference
  // node or an unknown mode.
  CMGridRowNode* Insert(long row, long tag, CMGridRowNode* at, int mode);
  // Unlinks and deletes the node with its subtree; the root stays.
  void Remove(CMGridRowNode* node);

  CMGridRowNode* GetParent(const CMGridRowNode* n) const;
  int GetNodeDepth(const CMGridRowNode* n) const { return n->depth; }
  long GetNodeTag(const CMGridRowNode* n) const { return n->tag; }
  bool IsAncestor(const CMGridRowNode* node, const CMGridRowNode* other) const;

  // Pre-order successor: first child when descend is asked, else the next sibling, else
  // the nearest ancestor's next sibling; null at the end.
  CMGridRowNode* NextNode(const CMGridRowNode* n, bool descend) const;
  CMGridRowNode* NextVisible(const CMGridRowNode* n) const;
  CMGridRowNode* PrevVisible(const CMGridRowNode* n) const;
  // The first node (in pre-order from start, or from the root) with the dataset row.
  CMGridRowNode* FindByRow(long row, const CMGridRowNode* start = nullptr) const;

  void Expand(CMGridRowNode* n);
  // A current node inside the collapsed part moves to n.
  void Collapse(CMGridRowNode* n, CMGridRowNode** current = nullptr);
  void ExpandAll(CMGridRowNode* start = nullptr);
  void CollapseAll(CMGridRowNode* start = nullptr);
  void ExpandAncestors(CMGridRowNode* n);
  // Recounts the visible nodes by walking them (a check of the kept count).
  size_t CountVisible();
  // Every node whose row is from or more gets row + delta (one pass; the index follows).
  void Renumber(long from, long delta);
  // After the dataset rows in removed (ascending) went: every node's row drops by the
  // removed rows below it (one pass; the index follows).
  void CloseGaps(const std::vector<long>& removed);
  // 1-based place of a visible node along the visible walk (0 for none) and the node at a
  // place. The order is worked out once after a change of the tree's shape or states, so
  // repeated lookups while scrolling cost no walk.
  long VisibleIndex(const CMGridRowNode* n) const;
  CMGridRowNode* VisibleAt(long index) const;

 private:
  CMGridRowNode* NewNode();
  // Makes the nodes of the first count waiting rows and gives the first of them (null when
  // none wait). The tree stays the same as seen from outside, so const look-ups do it too.
  CMGridRowNode* MakeWaiting(size_t count) const {
    return count != 0 && waiting_ != 0 ? const_cast<CMGridRowTree*>(this)->MakeRows(count)
                                       : nullptr;
  }
  CMGridRowNode* MakeRows(size_t count);
  // Room for count more nodes in the last block (or on the free list).
  void ReserveNodes(size_t count);
  void AddBlock(size_t size);
  bool IsVisible(const CMGridRowNode* n) const;
  size_t VisibleBelow(const CMGridRowNode* n) const;
  void Unindex(CMGridRowNode* n);
  void UpdateLast();
  void SetAllStates(CMGridRowNode* start, int from, int to);
  void Changed() { order_valid_ = false; }
  void BuildOrder() const;

  // Nodes live in blocks that never move (nodes are pointed at); a new block is as large as
  // all before it, up to one 2 MiB page, so a large tree takes few allocations and few page
  // faults, and a small one little memory.
  struct NodeBlockFree {
    size_t size;
    void operator()(CMGridRowNode* nodes) const noexcept;
  };
  struct NodeBlock {
    std::unique_ptr<CMGridRowNode[], NodeBlockFree> nodes;
    size_t size;
  };
  static constexpr size_t kMinNodeBlock = 16;
  static constexpr size_t kMaxNodeBlock = (size_t{2} << 20) / sizeof(CMGridRowNode);
  // Waiting rows made when they become the root's first rows (a first page and more), and
  // at a time when a walk goes past the made nodes.
  static constexpr size_t kMadeAtOnce = 256;
  template <typename Fn>
  void ForEachLiveNode(Fn fn) {
    for (NodeBlock& block : blocks_) {
      for (size_t i = 0; i < block.size; ++i) {
        CMGridRowNode& n = block.nodes[i];
        if (n.live && &n != root_) fn(n);
      }
    }
  }
  std::vector<NodeBlock> blocks_;
  size_t block_used_ = 0;  // nodes taken from the last block
  size_t node_capacity_ = 0;
  std::vector<CMGridRowNode*> free_;
  // The index by dataset row: how many nodes a row has and, while it has one, that node, in
  // one word: 0 for none, the node's address for one node known, else the count times two
  // plus one (several nodes, or one not found again yet). Rows from 0 up to kDenseRows sit
  // in one run that grows by moving its pages (no copy, no allocation per row), others in a
  // map.
  struct RowIndexEntry {
    uintptr_t word = 0;
    size_t count() const { return word == 0 ? 0 : (word & 1) != 0 ? word >> 1 : 1; }
    CMGridRowNode* one() const {
      return (word & 1) != 0 ? nullptr : reinterpret_cast<CMGridRowNode*>(word);
    }
    void Add(CMGridRowNode* n) {
      word = word == 0 ? reinterpret_cast<uintptr_t>(n) : (count() + 1) << 1 | 1;
    }
    void SetCount(size_t c) { word = c == 0 ? 0 : c << 1 | 1; }
    void SetOne(CMGridRowNode* n) { word = reinterpret_cast<uintptr_t>(n); }
  };
  static_assert(alignof(CMGridRowNode) > 1, "a node's address leaves the low bit free");
  static constexpr long kDenseRows = 1L << 26;
  RowIndexEntry* IndexEntry(long row, bool create);
  const RowIndexEntry* IndexEntry(long row) const;
  size_t DenseRows() const { return dense_.size() / sizeof(RowIndexEntry); }
  support::LargeBytes dense_;
  std::unordered_map<long, RowIndexEntry> sparse_;
  CMGridRowNode* root_ = nullptr;
  CMGridRowNode* last_ = nullptr;
  size_t visible_ = 0;
  size_t live_count_ = 0;
  mutable std::vector<CMGridRowNode*> order_;
  mutable bool order_valid_ = false;
  // Rows appended by AppendRows whose nodes are not made yet: waiting_first_ and on, after
  // every made node in pre-order.
  long waiting_first_ = 0;
  size_t waiting_ = 0;
};
