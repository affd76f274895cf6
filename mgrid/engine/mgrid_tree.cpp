// The row tree builds from the bound dataset: the level tree (a level column gives each
// row's depth) and the group tree (the dataset's sub-total rows become the parents of the
// rows they sum up).
#include <algorithm>

#include "mgrid/engine/mgrid_engine.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "support/ascii.h"

using plat::CComBSTR;
using plat::CComVariant;

CMGridColumn* CMGridEngine::CheckTreeColumn() {
  CMGridColumn* found = nullptr;
  int count = 0;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    if (!n->value()->IsTreeColumn()) continue;
    found = n->value();
    ++count;
  }
  if (count >= 2) {
    FireError(kErrorTooManyTreeColumns);
    return nullptr;
  }
  if (count == 0) FireError(kErrorNoTreeColumn);
  return found;
}

bool CMGridEngine::BuildLevelTree() {
  CMGridColumn* tree_column = CheckTreeColumn();
  if (!tree_column || !dataset_) return false;
  LONG index = 0;
  dataset_->get_ColumnIndex(CComBSTR(tree_.level_column), &index);
  if (index <= 0) {
    FireError(kErrorNoLevelColumn);
    return false;
  }
  level_column_ = index;
  screen_rows_.clear();
  tree_.Reset();
  AddLevelRows(CountRow());
  tree_column->view.SetAlign(17);
  return true;
}

void CMGridEngine::AddLevelRows(long count) {
  if (!dataset_ || level_column_ <= 0) return;
  CMGridRowNode* previous = tree_.GetNodeCount() == 0 ? tree_.GetRoot() : tree_.GetLastNode();
  for (long row = previous->row + 1; row <= count; ++row) {
    CComVariant value;
    dataset_->get_ColumnValue(row, level_column_, &value);
    CComVariant as_long;
    const long level = SUCCEEDED(VariantChangeType(&as_long, &value, 0, VT_I4)) ? as_long.lVal : 0;
    const int depth = previous->depth;
    CMGridRowNode* node = nullptr;
    if (level == depth && previous != tree_.GetRoot()) {
      node = tree_.Insert(row, 0, previous, kInsertAfter);
    } else if (level == depth + 1) {
      node = tree_.Insert(row, 0, previous, kInsertLastChild);
    } else if (level >= 1 && level < depth) {
      CMGridRowNode* at = previous;
      while (at->depth > level) at = at->parent;
      node = tree_.Insert(row, 0, at, kInsertAfter);
    }
    if (!node) {
      FireError(kErrorLevelValue);
      return;
    }
    previous = node;
  }
}

bool CMGridEngine::BuildGroupTree() {
  CMGridColumn* tree_column = CheckTreeColumn();
  if (!tree_column || !dataset_) return false;
  CComBSTR expr_text;
  dataset_->get_SubsumExpr(&expr_text);
  std::u16string text;
  for (char16_t c : expr_text.view())
    if (c != u' ' && c != u'\t') text.push_back(c);
  // Items "level:column"; the dataset's grand total item ("total") makes no group level.
  std::vector<CMGridGroupLevel> levels;
  size_t start = 0;
  while (!text.empty() && start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == std::u16string::npos) comma = text.size();
    const std::u16string item = text.substr(start, comma - start);
    const size_t colon = item.find(u':');
    if (colon == std::u16string::npos || support::EqualNoCaseAscii(item, u"total")) {
      FireError(kErrorSubsumExpr);
      return false;
    }
    CMGridGroupLevel level;
    level.level_value = 0;
    for (char16_t c : item.substr(0, colon)) {
      if (c < u'0' || c > u'9') break;
      level.level_value = level.level_value * 10 + (c - u'0');
    }
    level.depth = static_cast<int>(levels.size()) + 1;
    level.column_id = item.substr(colon + 1);
    LONG index = 0;
    dataset_->get_ColumnIndex(CComBSTR(level.column_id), &index);
    level.column_index = index;
    levels.push_back(std::move(level));
    start = comma + 1;
  }
  if (levels.empty()) {
    FireError(kErrorSubsumExpr);
    return false;
  }
  group_levels_ = std::move(levels);
  const int detail_depth = static_cast<int>(group_levels_.size()) + 1;
  screen_rows_.clear();
  tree_.Reset();
  // Backwards, so that a sub-total row takes the rows before it as children and the
  // dataset order is kept.
  CMGridRowNode* previous = tree_.GetRoot();
  bool reported = false;
  for (long row = CountRow(); row >= 1; --row) {
    const long row_level = GetRowLevel(row);
    int depth = detail_depth;
    long tag = 0;
    if (row_level != 0) {
      for (const CMGridGroupLevel& g : group_levels_) {
        if (g.level_value != row_level) continue;
        depth = g.depth;
        tag = g.column_index;
        break;
      }
    }
    CMGridRowNode* node = nullptr;
    if (depth == previous->depth && previous != tree_.GetRoot()) {
      node = tree_.Insert(row, tag, previous, kInsertBefore);
    } else if (depth == previous->depth + 1) {
      node = tree_.Insert(row, tag, previous, kInsertFirstChild);
    } else if (depth < previous->depth) {
      CMGridRowNode* at = previous;
      while (at->depth > depth) at = at->parent;
      node = tree_.Insert(row, tag, at, kInsertBefore);
    }
    if (!node) {
      // A row that cannot be placed is reported once rather than silently missing.
      if (!reported) FireError(kErrorSubsumExpr);
      reported = true;
      continue;
    }
    previous = node;
  }
  tree_column->view.SetAlign(17);
  for (auto* g = tree_column->groups.GetHead(); g; g = g->next) g->value()->SetAlign(17);
  if (tree_.expand == 0) {
    if (CMGridRowNode* first = tree_.GetRoot()->first_child) {
      const bool before = suppress_notices_;
      suppress_notices_ = true;
      dataset_->put_RowPosition(first->row);
      suppress_notices_ = before;
    }
  }
  return true;
}

// ---- Expand and collapse ----

void CMGridEngine::RefillScreenAfterToggle(CMGridRowNode* node) {
  CMGridRowNode* first = screen_rows_.empty() ? nullptr : screen_rows_.front();
  if (first && node && tree_.IsAncestor(first, node)) first = node;
  if (!first) first = tree_.NextVisible(tree_.GetRoot());
  SetTopRow(first);
}

void CMGridEngine::MakeHeadSelected(CMGridRowNode* node) {
  selected_rows_.erase(std::remove(selected_rows_.begin(), selected_rows_.end(), node),
                       selected_rows_.end());
  if (selected_rows_.empty())
    selected_rows_.push_back(node);
  else
    selected_rows_.front() = node;
}

bool CMGridEngine::ToggleRowNode(CMGridRowNode* node) {
  if (!node || node == tree_.GetRoot()) return false;
  if (node->state == 2) {
    if (events_ && !events_->Fire_OnCollapsing(node->row)) return false;
    // The current position moves out of the part that hides.
    if (cell_mode_) {
      if (current_row_ && tree_.IsAncestor(current_row_, node)) current_row_ = node;
    } else if (!selected_rows_.empty() && tree_.IsAncestor(selected_rows_.front(), node)) {
      MakeHeadSelected(node);
    }
    tree_.Collapse(node);
    SyncDataSetRow(true);
    RefillScreenAfterToggle(node);
    UpdateScrollBars(2);
    if (events_) events_->Fire_OnCollapsed(node->row);
    return true;
  }
  if (node->state == 3) {
    if (events_ && !events_->Fire_OnExpanding(node->row)) return false;
    tree_.Expand(node);
    RefillScreenAfterToggle(node);
    UpdateScrollBars(2);
    if (events_) events_->Fire_OnExpanded(node->row);
    return true;
  }
  return false;
}

void CMGridEngine::ExpandAllRows() {
  tree_.ExpandAll();
  UpdateScrollBars(2);
  RefillScreenAfterToggle(nullptr);
  Redraw(nullptr);
}

void CMGridEngine::CollapseAllRows() {
  CMGridRowNode* first_screen = screen_rows_.empty() ? nullptr : screen_rows_.front();
  tree_.CollapseAll();
  UpdateScrollBars(2);
  // The first screen row may now be hidden: its top-level ancestor takes its place.
  while (first_screen && first_screen->parent != tree_.GetRoot())
    first_screen = first_screen->parent;
  SetTopRow(first_screen);
  if (CMGridRowNode* first = tree_.GetRoot()->first_child) {
    if (cell_mode_)
      current_row_ = first;
    else
      MakeHeadSelected(first);
    EnsureRowVisible(first);
  }
  Redraw(nullptr);
}
