// The row tree: insertion by mode, pre-order and visible walks, expand and collapse counts.
#include "mgrid/layout/row_tree.h"

#include <algorithm>
#include <memory>
#include <new>

CMGridRowTree::CMGridRowTree() { Reset(); }

void CMGridRowTree::NodeBlockFree::operator()(CMGridRowNode* nodes) const noexcept {
  support::LargeFree(nodes, size * sizeof(CMGridRowNode));
}

CMGridRowNode* CMGridRowTree::NewNode() {
  CMGridRowNode* n;
  if (!free_.empty()) {
    n = free_.back();
    free_.pop_back();
    *n = CMGridRowNode{};
  } else {
    if (blocks_.empty() || block_used_ == blocks_.back().size)
      AddBlock(std::clamp<size_t>(node_capacity_, kMinNodeBlock, kMaxNodeBlock));
    n = &blocks_.back().nodes[block_used_++];
  }
  n->live = true;
  ++live_count_;
  return n;
}

void CMGridRowTree::AddBlock(size_t size) {
  void* room = support::LargeAllocate(size * sizeof(CMGridRowNode));
  if (!room) throw std::bad_alloc();
  CMGridRowNode* nodes = static_cast<CMGridRowNode*>(room);
  std::uninitialized_value_construct_n(nodes, size);
  blocks_.push_back({std::unique_ptr<CMGridRowNode[], NodeBlockFree>(nodes, {size}), size});
  node_capacity_ += size;
  block_used_ = 0;
}

void CMGridRowTree::ReserveNodes(size_t count) {
  if (free_.size() >= count || (!blocks_.empty() && blocks_.back().size - block_used_ >= count))
    return;
  // What is left of the last block stays unused (its nodes are not live).
  AddBlock(std::max(count, std::clamp<size_t>(node_capacity_, kMinNodeBlock, kMaxNodeBlock)));
}

void CMGridRowTree::AppendRows(long first, long last) {
  if (last < first) return;
  // Waiting rows are one run: rows that do not follow it wait after the run is made.
  if (waiting_ != 0 && first != waiting_first_ + static_cast<long>(waiting_)) MakeWaitingNodes();
  if (waiting_ == 0) waiting_first_ = first;
  waiting_ += static_cast<size_t>(last - first + 1);
  Changed();
  if (!root_->first_child) MakeRows(kMadeAtOnce);
}

CMGridRowNode* CMGridRowTree::MakeRows(size_t count) {
  count = std::min(count, waiting_);
  if (count == 0) return nullptr;
  const long first = waiting_first_, last = first + static_cast<long>(count) - 1;
  if (free_.empty()) ReserveNodes(count);
  IndexEntry(last, true);  // the dense index grows once
  CMGridRowNode* prev = root_->last_child;
  CMGridRowNode* made = nullptr;
  for (long row = first; row <= last; ++row) {
    CMGridRowNode* n = NewNode();
    n->row = static_cast<int32_t>(row);
    n->parent = root_;
    n->depth = root_->depth + 1;
    n->prev = prev;
    (prev ? prev->next : root_->first_child) = n;
    IndexEntry(row, true)->Add(n);
    if (!made) made = n;
    prev = n;
  }
  root_->last_child = prev;
  root_->children += static_cast<uint32_t>(count);
  visible_ += count;
  last_ = prev;  // after every made node, with no children
  waiting_first_ += static_cast<long>(count);
  waiting_ -= count;
  return made;
}

void CMGridRowTree::Reset() {
  blocks_.clear();
  block_used_ = 0;
  node_capacity_ = 0;
  free_.clear();
  dense_.clear();
  sparse_.clear();
  live_count_ = 0;
  root_ = NewNode();
  root_->state = 2;
  last_ = root_;
  visible_ = 0;
  live_count_ = 0;  // the root is not a row
  order_.clear();
  order_valid_ = false;
  waiting_first_ = 0;
  waiting_ = 0;
}

bool CMGridRowTree::IsVisible(const CMGridRowNode* n) const {
  for (const CMGridRowNode* p = n->parent; p && p != root_; p = p->parent)
    if (p->state != 2) return false;
  return n != root_;
}

// Nodes below n reachable through expanded nodes (n itself excluded).
size_t CMGridRowTree::VisibleBelow(const CMGridRowNode* n) const {
  if (n->state != 2) return 0;
  size_t count = 0;
  std::vector<const CMGridRowNode*> stack;
  for (const CMGridRowNode* c = n->first_child; c; c = c->next) stack.push_back(c);
  while (!stack.empty()) {
    const CMGridRowNode* c = stack.back();
    stack.pop_back();
    ++count;
    if (c->state == 2)
      for (const CMGridRowNode* g = c->first_child; g; g = g->next) stack.push_back(g);
  }
  return count;
}

void CMGridRowTree::UpdateLast() {
  last_ = root_;
  while (last_->last_child) last_ = last_->last_child;
}

CMGridRowNode* CMGridRowTree::Insert(long row, long tag, CMGridRowNode* at, int mode) {
  if (!at || !at->live || mode < kInsertAfter || mode > kInsertLastChild) return nullptr;
  if ((mode == kInsertAfter || mode == kInsertBefore) && at == root_) return nullptr;
  MakeWaitingNodes();
  CMGridRowNode* n = NewNode();
  n->row = row;
  n->tag = tag;
  n->state = 1;
  CMGridRowNode* parent = mode <= kInsertBefore ? at->parent : at;
  n->parent = parent;
  n->depth = parent->depth + 1;
  switch (mode) {
    case kInsertAfter:
      n->prev = at;
      n->next = at->next;
      break;
    case kInsertBefore:
      n->next = at;
      n->prev = at->prev;
      break;
    case kInsertFirstChild:
      n->next = parent->first_child;
      break;
    case kInsertLastChild:
      n->prev = parent->last_child;
      break;
  }
  (n->prev ? n->prev->next : parent->first_child) = n;
  (n->next ? n->next->prev : parent->last_child) = n;
  ++parent->children;
  if (parent != root_ && parent->state == 1) parent->state = expand ? 2 : 3;
  RowIndexEntry* entry = IndexEntry(row, true);
  entry->Add(n);
  if (IsVisible(n)) ++visible_;
  UpdateLast();
  Changed();
  return n;
}

CMGridRowTree::RowIndexEntry* CMGridRowTree::IndexEntry(long row, bool create) {
  if (row >= 0 && row < kDenseRows) {
    const size_t at = static_cast<size_t>(row);
    if (at >= DenseRows()) {
      if (!create) return nullptr;
      const size_t added = std::max(at + 1, DenseRows() * 2) - DenseRows();
      uint8_t* room = dense_.Extend(added * sizeof(RowIndexEntry));
      if (!room) throw std::bad_alloc();
      std::uninitialized_value_construct_n(reinterpret_cast<RowIndexEntry*>(room), added);
    }
    return reinterpret_cast<RowIndexEntry*>(dense_.data()) + at;
  }
  if (create) return &sparse_[row];
  auto it = sparse_.find(row);
  return it == sparse_.end() ? nullptr : &it->second;
}

const CMGridRowTree::RowIndexEntry* CMGridRowTree::IndexEntry(long row) const {
  if (row >= 0 && row < kDenseRows) {
    const size_t at = static_cast<size_t>(row);
    return at < DenseRows() ? reinterpret_cast<const RowIndexEntry*>(dense_.data()) + at : nullptr;
  }
  auto it = sparse_.find(row);
  return it == sparse_.end() ? nullptr : &it->second;
}

void CMGridRowTree::Unindex(CMGridRowNode* n) {
  RowIndexEntry* entry = IndexEntry(n->row, false);
  if (!entry || entry->count() == 0) return;
  const size_t left = entry->count() - 1;
  entry->SetCount(left);
  if (left != 1) return;
  // One node of the row is left: found once by a walk (rows with several nodes are rare).
  for (CMGridRowNode* w = root_->first_child; w; w = NextNode(w, true)) {
    if (w != n && w->live && w->row == n->row) {
      entry->SetOne(w);
      break;
    }
  }
}

void CMGridRowTree::Remove(CMGridRowNode* node) {
  if (!node || node == root_ || !node->live) return;
  MakeWaitingNodes();
  if (IsVisible(node)) visible_ -= 1 + VisibleBelow(node);
  CMGridRowNode* parent = node->parent;
  (node->prev ? node->prev->next : parent->first_child) = node->next;
  (node->next ? node->next->prev : parent->last_child) = node->prev;
  if (--parent->children == 0 && parent != root_) parent->state = 1;
  std::vector<CMGridRowNode*> stack{node};
  while (!stack.empty()) {
    CMGridRowNode* n = stack.back();
    stack.pop_back();
    for (CMGridRowNode* c = n->first_child; c; c = c->next) stack.push_back(c);
    Unindex(n);
    n->live = false;
    --live_count_;
    free_.push_back(n);
  }
  UpdateLast();
  Changed();
}

CMGridRowNode* CMGridRowTree::GetParent(const CMGridRowNode* n) const {
  return n == root_ ? nullptr : n->parent;
}

bool CMGridRowTree::IsAncestor(const CMGridRowNode* node, const CMGridRowNode* other) const {
  for (const CMGridRowNode* p = node->parent; p && p != root_; p = p->parent)
    if (p == other) return true;
  return false;
}

CMGridRowNode* CMGridRowTree::NextNode(const CMGridRowNode* n, bool descend) const {
  if (descend && n->first_child) return n->first_child;
  if (n == root_) return nullptr;
  const CMGridRowNode* p = n;
  for (; p && p != root_; p = p->parent)
    if (p->next) return p->next;
  // Past every made node: the first waiting row comes next.
  return p ? MakeWaiting(kMadeAtOnce) : nullptr;
}

CMGridRowNode* CMGridRowTree::NextVisible(const CMGridRowNode* n) const {
  if (n == root_) return n->first_child;
  return NextNode(n, n->state == 2);
}

CMGridRowNode* CMGridRowTree::PrevVisible(const CMGridRowNode* n) const {
  if (n == root_) return nullptr;
  if (n->prev) {
    CMGridRowNode* p = n->prev;
    while (p->state == 2 && p->last_child) p = p->last_child;
    return p;
  }
  return n->parent == root_ ? nullptr : n->parent;
}

CMGridRowNode* CMGridRowTree::FindByRow(long row, const CMGridRowNode* start) const {
  if (!start) start = root_;
  const RowIndexEntry* entry = IndexEntry(row);
  if ((!entry || entry->count() == 0) && start == root_ && waiting_ != 0 && row >= waiting_first_ &&
      row - waiting_first_ < static_cast<long>(waiting_)) {
    // A waiting row (made nodes come first in pre-order, so none of them has it).
    MakeWaiting(static_cast<size_t>(row - waiting_first_) + 1);
    entry = IndexEntry(row);
  }
  if (!entry || entry->count() == 0) return nullptr;
  auto within = [&](const CMGridRowNode* n) {
    return start == root_ || n == start || IsAncestor(n, start);
  };
  if (CMGridRowNode* one = entry->count() == 1 ? entry->one() : nullptr)
    return within(one) ? one : nullptr;
  // Several nodes of the row: the first in pre-order wins.
  for (CMGridRowNode* w = start == root_ ? root_->first_child : const_cast<CMGridRowNode*>(start);
       w && within(w); w = NextNode(w, true)) {
    if (w->row == row) return w;
  }
  return nullptr;
}

void CMGridRowTree::Expand(CMGridRowNode* n) {
  if (!n || n->state != 3) return;
  n->state = 2;
  if (IsVisible(n) || n == root_) visible_ += VisibleBelow(n);
  Changed();
}

void CMGridRowTree::Collapse(CMGridRowNode* n, CMGridRowNode** current) {
  if (!n || n->state != 2 || n == root_) return;
  if (IsVisible(n)) visible_ -= VisibleBelow(n);
  if (current && *current && IsAncestor(*current, n)) *current = n;
  n->state = 3;
  Changed();
}

void CMGridRowTree::SetAllStates(CMGridRowNode* start, int from, int to) {
  MakeWaitingNodes();
  if (!start) start = root_;
  for (CMGridRowNode* n = start->first_child; n; n = NextNode(n, true)) {
    if (start != root_ && !IsAncestor(n, start)) break;
    if (n->state == from) n->state = to;
  }
  Changed();
  CountVisible();
}

void CMGridRowTree::ExpandAll(CMGridRowNode* start) { SetAllStates(start, 3, 2); }
void CMGridRowTree::CollapseAll(CMGridRowNode* start) { SetAllStates(start, 2, 3); }

void CMGridRowTree::ExpandAncestors(CMGridRowNode* n) {
  std::vector<CMGridRowNode*> chain;
  for (CMGridRowNode* p = n ? n->parent : nullptr; p && p != root_; p = p->parent)
    chain.push_back(p);
  // From the top down, so each expansion counts what it reveals once.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) Expand(*it);
}

size_t CMGridRowTree::CountVisible() {
  MakeWaitingNodes();
  size_t count = 0;
  for (const CMGridRowNode* n = NextVisible(root_); n; n = NextVisible(n)) ++count;
  visible_ = count;
  return count;
}

void CMGridRowTree::Renumber(long from, long delta) {
  if (delta == 0) return;
  MakeWaitingNodes();
  dense_.clear();
  sparse_.clear();
  ForEachLiveNode([&](CMGridRowNode& n) {
    if (n.row >= from) n.row += delta;
    RowIndexEntry* entry = IndexEntry(n.row, true);
    entry->Add(&n);
  });
  // A row with several nodes keeps the first in pre-order (found again on lookup).
}

void CMGridRowTree::CloseGaps(const std::vector<long>& removed) {
  if (removed.empty()) return;
  MakeWaitingNodes();
  dense_.clear();
  sparse_.clear();
  ForEachLiveNode([&](CMGridRowNode& n) {
    n.row -= static_cast<long>(std::lower_bound(removed.begin(), removed.end(), n.row) -
                               removed.begin());
    RowIndexEntry* entry = IndexEntry(n.row, true);
    entry->Add(&n);
  });
}

void CMGridRowTree::BuildOrder() const {
  MakeWaiting(waiting_);
  order_.clear();
  for (CMGridRowNode* n = NextVisible(root_); n; n = NextVisible(n)) {
    n->visible_index = static_cast<long>(order_.size()) + 1;
    order_.push_back(n);
  }
  order_valid_ = true;
}

long CMGridRowTree::VisibleIndex(const CMGridRowNode* n) const {
  if (!n || n == root_ || !n->live) return 0;
  if (!order_valid_) BuildOrder();
  const long i = n->visible_index;
  return i >= 1 && i <= static_cast<long>(order_.size()) && order_[i - 1] == n ? i : 0;
}

CMGridRowNode* CMGridRowTree::VisibleAt(long index) const {
  if (!order_valid_) BuildOrder();
  if (index < 1 || index > static_cast<long>(order_.size())) return nullptr;
  return order_[static_cast<size_t>(index - 1)];
}
