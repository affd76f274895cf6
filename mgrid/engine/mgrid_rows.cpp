// Rows through the grid: Insert, Delete and Move of dataset rows that keep the row tree's
// shape (flat, level and group trees), with the tree renumbered in one pass and the grid's
// own dataset notices not heard while it works; the flat appends of a load, the screen rows
// rebuilt around the dataset's current row, and the tree box under a press.
#include <algorithm>

#include "mgrid/engine/mgrid_engine.h"
#include "mgrid/layout/layout_text.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

// The grid's own dataset notices are not heard while it lives.
class NoticeGuard {
 public:
  explicit NoticeGuard(bool* flag) : flag_(flag), before_(*flag) { *flag = true; }
  ~NoticeGuard() { *flag_ = before_; }
  NoticeGuard(const NoticeGuard&) = delete;
  NoticeGuard& operator=(const NoticeGuard&) = delete;

 private:
  bool* flag_;
  bool before_;
};

CMGridRowNode* DeepestLast(CMGridRowNode* n) {
  while (n->last_child) n = n->last_child;
  return n;
}

CMGridRowNode* DeepestFirst(CMGridRowNode* n) {
  while (n->first_child) n = n->first_child;
  return n;
}

std::u16string Decimal(long value) {
  std::u16string out;
  for (char c : std::to_string(value)) out.push_back(static_cast<char16_t>(c));
  return out;
}

}  // namespace

// ---- Screen rows ----

void CMGridEngine::AppendFlatRows(long first, long last) {
  if (tree_.type != 0) return;
  // Their nodes are made when shown, looked up or changed.
  tree_.AppendRows(first, last);
}

void CMGridEngine::RebuildRowList(bool restore_column) {
  screen_rows_.clear();
  selected_rows_.clear();
  current_row_ = nullptr;
  if (!dataset_) return;
  if (CountRow() <= 0 || columns_.GetCount() == 0) return;
  long position = DataSetRowPosition();
  if (position <= 0) position = 1;
  CMGridRowNode* node = tree_.FindByRow(position);
  if (!node) return;
  tree_.ExpandAncestors(node);
  // The node last of a page, then the rows after it up to one partly shown.
  const long page = std::max<long>(GetRowsPerPage(), 1);
  std::vector<CMGridRowNode*> front{node};
  for (CMGridRowNode* p = tree_.PrevVisible(node); p && static_cast<long>(front.size()) < page;
       p = tree_.PrevVisible(p))
    front.push_back(p);
  screen_rows_.assign(front.rbegin(), front.rend());
  for (CMGridRowNode* n = tree_.NextVisible(node);
       n && static_cast<long>(screen_rows_.size()) <= page; n = tree_.NextVisible(n))
    screen_rows_.push_back(n);
  top_row_ = std::max<long>(VisibleIndexOf(screen_rows_.front()), 1);
  if (!cell_mode_) {
    SelectFromRowMarks();
    EnsureRowVisible(node);
    return;
  }
  current_row_ = node;
  if (restore_column || !remembered_ref_id_.empty()) {
    auto* c = columns_.FindIf([&](const CMGridColumn& c) {
      return c.IsVisible() && c.ref_column_id == remembered_ref_id_;
    });
    if (c) {
      current_column_ = c->value();
      current_x_ = current_column_->view.rect.left;
      ScrollColumnIntoView(current_column_, nullptr);
      return;
    }
  }
  subline_index_ = 0;
  const int top = subline_tops_.empty() ? 0 : subline_tops_.front();
  const CMGridColumn* best = nullptr;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (!c.IsVisible() || c.view.rect.top > top || c.view.rect.bottom <= top) continue;
    if (!best || c.view.rect.left < best->view.rect.left) best = &c;
  }
  current_column_ = best;
  if (best) {
    current_x_ = best->view.rect.left;
    ScrollColumnIntoView(best, nullptr);
  }
}

bool CMGridEngine::HitTreeBox(int x, int y, const CMGridColumn& column, CMGridRowNode* node) const {
  if (tree_.type == 0 || !node || !column.IsTreeColumn() || node->state == 1) return false;
  RECT cell;
  if (!GetCellRect(column, node, &cell)) return false;
  // The box where the tree lines draw the thumb, with two pixels around it.
  const int t = tree_.thumb_size;
  const int w = (t + tree_.icon_size + 2 * tree_.indent_width) / 2;
  const int j = node->depth;
  const bool odd = (t + tree_.icon_size) % 2 != 0;
  const int mid = (cell.top + cell.bottom) / 2;
  const int cx = static_cast<int>(cell.left) + column.view.GetMargin(0) + t / 2 + (j - 1) * w +
                 (odd && j % 2 == 0 ? 1 : 0);
  const int left = cx - t / 2 - 2, top = mid - t / 2 - 2;
  return x >= left && x < left + t + 4 && y >= top && y < top + t + 4;
}

// ---- After the tree changed ----

void CMGridEngine::ForgetRemovedNodes() {
  std::erase_if(screen_rows_, [](const CMGridRowNode* n) { return !n->live; });
  std::erase_if(selected_rows_, [](const CMGridRowNode* n) { return !n->live; });
  if (current_row_ && !current_row_->live) current_row_ = nullptr;
}

void CMGridEngine::RefillFromFirstScreenRow(CMGridRowNode* fallback) {
  CMGridRowNode* first = screen_rows_.empty() ? fallback : screen_rows_.front();
  if (!first || !first->live) first = tree_.NextVisible(tree_.GetRoot());
  SetTopRow(first);
}

void CMGridEngine::AfterRowEdit() {
  UpdateScrollBars(2);
  RefillFromFirstScreenRow(nullptr);
  FollowDataSetRow();
  Redraw(nullptr);
}

void CMGridEngine::FollowDataSetRow() {
  CMGridRowNode* node = tree_.FindByRow(DataSetRowPosition());
  if (!node) return;
  tree_.ExpandAncestors(node);
  if (cell_mode_) {
    current_row_ = node;
  } else {
    selected_rows_.assign(1, node);
  }
  RefillFromFirstScreenRow(node);
  EnsureRowVisible(node);
}

// ---- Insert ----

void CMGridEngine::WriteInsertValues(long row, const std::vector<MGridValueItem>& items,
                                     const std::vector<std::u16string>& skip) {
  for (const MGridValueItem& item : items) {
    if (std::find(skip.begin(), skip.end(), item.id) != skip.end()) continue;
    dataset_->put_NameString(row, CComBSTR(item.id), CComBSTR(item.value));
  }
}

void CMGridEngine::InsertFlatRow(long index, long option, std::u16string_view value) {
  if (!dataset_) return;
  long row;
  switch (option) {
    case 0:
      row = index + 1;
      break;
    case 1:
      row = index;
      break;
    case 2:
      row = 1;
      break;
    case 3:
      row = CountRow() + 1;
      break;
    default:
      return;
  }
  // The dataset's row notice adds the node.
  dataset_->InsertRow(row);
  WriteInsertValues(row, ParseInsertValues(value), {});
}

void CMGridEngine::InsertLevelTreeRow(long index, long option, std::u16string_view value) {
  if (!dataset_) return;
  CMGridRowNode* node = nullptr;
  if (option != 2 && option != 3) {
    node = tree_.FindByRow(index);
    if (!node) return;
  }
  CMGridRowNode* root = tree_.GetRoot();
  CMGridRowNode* at = nullptr;
  int mode = 0;
  long row = 0;
  switch (option) {
    case 0:
      row = DeepestLast(node)->row + 1;
      at = node;
      mode = kInsertAfter;
      break;
    case 1:
      row = index;
      at = node;
      mode = kInsertBefore;
      break;
    case 2:
      row = 1;
      at = root->first_child ? root->first_child : root;
      mode = root->first_child ? kInsertBefore : kInsertFirstChild;
      break;
    case 3:
      row = CountRow() + 1;
      at = root;
      mode = kInsertLastChild;
      break;
    case 4:
      row = node->row + 1;
      at = node;
      mode = kInsertFirstChild;
      break;
    default:
      return;
  }
  if (option != 3) tree_.Renumber(row, 1);
  CMGridRowNode* added = tree_.Insert(row, 0, at, mode);
  {
    NoticeGuard guard(&suppress_notices_);
    dataset_->InsertRow(row);
    if (added) dataset_->put_ColumnString(row, level_column_, CComBSTR(Decimal(added->depth)));
    WriteInsertValues(row, ParseInsertValues(value), {});
  }
  AfterRowEdit();
}

void CMGridEngine::InsertGroupTreeRow(long index, long option, std::u16string_view value) {
  if (!dataset_ || (option != 0 && option != 1)) return;
  CMGridRowNode* node = tree_.FindByRow(index);
  if (!node || group_levels_.empty()) return;
  const int k = static_cast<int>(group_levels_.size());
  const int d = node->depth;
  const bool group_node = d <= k;
  const int n = group_node ? k + 2 - d : 1;
  const long start = option == 0 ? node->row + 1 : DeepestFirst(node)->row;
  CMGridRowNode* neighbour = option == 0 ? node->next : node->prev;
  std::u16string node_value, neighbour_value;
  const CMGridGroupLevel* level = group_node ? &group_levels_[d - 1] : nullptr;
  auto column_text = [&](long row, long column) {
    CComBSTR text;
    if (FAILED(dataset_->get_ColumnString(row, column, &text.m_str)) || !text)
      return std::u16string();
    return std::u16string(text.view());
  };
  if (level) {
    node_value = column_text(node->row, level->column_index);
    if (neighbour) neighbour_value = column_text(neighbour->row, level->column_index);
  }
  tree_.Renumber(start, n);
  // The first new node at the node's level, each further one the first child of the one
  // before; a group row follows its detail rows in the dataset.
  CMGridRowNode* previous = nullptr;
  for (int i = 0; i < n; ++i) {
    const int depth = d + i;
    const long tag = depth <= k ? group_levels_[depth - 1].column_index : 0;
    const long row = start + n - 1 - i;
    previous = i == 0 ? tree_.Insert(row, tag, node, option == 0 ? kInsertAfter : kInsertBefore)
                      : tree_.Insert(row, tag, previous, kInsertFirstChild);
    if (!previous) break;
  }
  {
    NoticeGuard guard(&suppress_notices_);
    dataset_->InsertRow(start);
    std::vector<std::u16string> copied;
    for (int depth = 1; depth < d && depth <= k; ++depth) {
      const CMGridGroupLevel& g = group_levels_[depth - 1];
      dataset_->put_ColumnString(start, g.column_index,
                                 CComBSTR(column_text(node->row, g.column_index)));
      copied.push_back(g.column_id);
    }
    const std::vector<MGridValueItem> items = ParseInsertValues(value);
    std::u16string new_value;
    for (const MGridValueItem& item : items) {
      if (level && item.id == level->column_id) new_value = item.value;
    }
    if (level) copied.push_back(level->column_id);
    WriteInsertValues(start, items, copied);
    if (level) {
      if (new_value.empty()) new_value = u"New Group";
      if (new_value == node_value || (neighbour && new_value == neighbour_value)) {
        const long longer = static_cast<long>(std::max(node_value.size(), neighbour_value.size()));
        const long len = static_cast<long>(new_value.size());
        new_value.append(static_cast<size_t>(std::labs(longer - len) + 1), u'!');
      }
      dataset_->put_ColumnString(start, level->column_index, CComBSTR(new_value));
    }
    dataset_->ResetSubsum();
  }
  AfterRowEdit();
}

// ---- Delete ----

void CMGridEngine::DeleteNode(CMGridRowNode* node, bool keep_deleted, std::vector<long>* removed) {
  if (!node || !node->live) return;
  if (tree_.type == 1) {
    // The leaves' dataset rows go; the group rows are the dataset's sub-totals, and the
    // tree is built again from the dataset afterwards (DeleteRows).
    std::vector<long> leaves;
    for (CMGridRowNode* w = node; w; w = tree_.NextNode(w, true)) {
      if (w != node && !tree_.IsAncestor(w, node)) break;
      if (w->state == 1) leaves.push_back(w->row);
    }
    std::sort(leaves.rbegin(), leaves.rend());
    for (long row : leaves) dataset_->DeleteRow(row);
    return;
  }
  // Rows are deleted from the highest down, so a row number read here is still the
  // dataset's; the tree's rows close up once at the end (CloseGaps).
  if (!keep_deleted) {
    size_t count = 0;
    for (CMGridRowNode* w = node; w; w = tree_.NextNode(w, true)) {
      if (w != node && !tree_.IsAncestor(w, node)) break;
      ++count;
    }
    const long row = node->row;
    for (size_t i = 0; i < count; ++i) dataset_->DeleteRow(row);
    tree_.Remove(node);
    ForgetRemovedNodes();
    for (size_t i = 0; i < count; ++i) removed->push_back(row + static_cast<long>(i));
    return;
  }
  // Deleted rows stay in the dataset: only rows added since the load leave the tree.
  for (CMGridRowNode* c = node->last_child; c;) {
    CMGridRowNode* before = c->prev;
    DeleteNode(c, true, removed);
    c = before;
  }
  LONG status = 0;
  const long row = node->row;
  dataset_->get_SysStatus(row, &status);
  dataset_->DeleteRow(row);
  if (status == 1 && node->children == 0) {
    tree_.Remove(node);
    ForgetRemovedNodes();
    removed->push_back(row);
  }
}

std::vector<CMGridRowNode*> CMGridEngine::TopSelectedRows() const {
  // Rows none of whose ancestors is selected, last to first.
  std::vector<CMGridRowNode*> out;
  for (auto it = selected_rows_.rbegin(); it != selected_rows_.rend(); ++it) {
    bool covered = false;
    for (CMGridRowNode* other : selected_rows_)
      covered = covered || (other != *it && tree_.IsAncestor(*it, other));
    if (!covered && std::find(out.begin(), out.end(), *it) == out.end()) out.push_back(*it);
  }
  return out;
}

void CMGridEngine::DeleteRows(long index, bool keep_deleted) {
  if (!dataset_) return;
  {
    NoticeGuard guard(&suppress_notices_);
    std::vector<long> removed;
    if (index > 0) {
      DeleteNode(tree_.FindByRow(index), keep_deleted, &removed);
    } else if (cell_mode_) {
      DeleteNode(current_row_, keep_deleted, &removed);
    } else {
      // From the highest row down: a deletion never moves a row still to come.
      std::vector<long> rows;
      for (CMGridRowNode* n : TopSelectedRows()) rows.push_back(n->row);
      std::sort(rows.rbegin(), rows.rend());
      for (long row : rows) DeleteNode(tree_.FindByRow(row), keep_deleted, &removed);
    }
    std::sort(removed.begin(), removed.end());
    tree_.CloseGaps(removed);
    if (tree_.type == 1) {
      dataset_->ResetSubsum();
      RebuildGroupTreeKeepingScreen();
    }
  }
  ForgetRemovedNodes();
  CMGridRowNode* node = tree_.FindByRow(DataSetRowPosition());
  if (cell_mode_) {
    current_row_ = node;
  } else {
    SelectFromRowMarks();
  }
  if (node) tree_.ExpandAncestors(node);
  UpdateScrollBars(2);
  RefillFromFirstScreenRow(node);
  Redraw(nullptr);
}

void CMGridEngine::RebuildGroupTreeKeepingScreen() {
  const long first = screen_rows_.empty() ? 0 : screen_rows_.front()->row;
  screen_rows_.clear();
  selected_rows_.clear();
  current_row_ = nullptr;
  BuildGroupTree();
  if (CMGridRowNode* n = tree_.FindByRow(first)) screen_rows_.push_back(n);
}

// ---- Move ----

std::vector<CMGridRowNode*> CMGridEngine::MoveSources(long source) const {
  if (source > 0) {
    CMGridRowNode* n = tree_.FindByRow(source);
    return n ? std::vector<CMGridRowNode*>{n} : std::vector<CMGridRowNode*>{};
  }
  if (cell_mode_)
    return current_row_ ? std::vector<CMGridRowNode*>{current_row_} : std::vector<CMGridRowNode*>{};
  return TopSelectedRows();
}

void CMGridEngine::CopyRowValues(long from, long to, long level_value) {
  LONG count = 0;
  dataset_->get_CountColumn(&count);
  for (LONG c = 1; c <= count; ++c) {
    if (c == level_column_ && level_value > 0) {
      dataset_->put_ColumnString(to, c, CComBSTR(Decimal(level_value)));
      continue;
    }
    CComVariant v;
    if (SUCCEEDED(dataset_->get_ColumnValue(from, c, &v))) dataset_->put_ColumnValue(to, c, v);
  }
}

void CMGridEngine::MoveLevelTreeRows(long source, long target, long option) {
  if (!dataset_ || (option != 0 && option != 4)) return;
  CMGridRowNode* target_node = tree_.FindByRow(target);
  if (!target_node) return;
  CMGridRowNode* moved = nullptr;
  {
    NoticeGuard guard(&suppress_notices_);
    for (CMGridRowNode* src : MoveSources(source)) {
      if (!src->live || src == target_node || tree_.IsAncestor(target_node, src)) continue;
      // The subtree in pre-order, copied after the target (or as its first child).
      std::vector<CMGridRowNode*> subtree;
      for (CMGridRowNode* w = src; w; w = tree_.NextNode(w, true)) {
        if (w != src && !tree_.IsAncestor(w, src)) break;
        subtree.push_back(w);
      }
      long new_row = option == 0 ? DeepestLast(target_node)->row + 1 : target_node->row + 1;
      std::vector<std::pair<CMGridRowNode*, CMGridRowNode*>> copies;  // old, new
      for (CMGridRowNode* old : subtree) {
        tree_.Renumber(new_row, 1);
        CMGridRowNode* added;
        if (old == src) {
          added =
              tree_.Insert(new_row, 0, target_node, option == 0 ? kInsertAfter : kInsertFirstChild);
        } else {
          auto parent = std::find_if(copies.begin(), copies.end(),
                                     [&](const auto& p) { return p.first == old->parent; });
          added = tree_.Insert(new_row, 0, parent->second, kInsertLastChild);
        }
        dataset_->InsertRow(new_row);
        CopyRowValues(old->row, new_row, added ? added->depth : 0);
        copies.emplace_back(old, added);
        ++new_row;
      }
      moved = copies.front().second;
      std::vector<long> removed;
      DeleteNode(src, false, &removed);
      tree_.CloseGaps(removed);
    }
  }
  FinishMove(moved, source);
}

void CMGridEngine::MoveGroupTreeRows(long source, long target) {
  if (!dataset_) return;
  CMGridRowNode* target_node = tree_.FindByRow(target);
  if (!target_node || target_node->state != 1) return;
  const std::vector<CMGridRowNode*> sources = MoveSources(source);
  // Every source is checked before any moves: one with children refuses the whole move.
  for (CMGridRowNode* s : sources)
    if (s->state != 1) return;
  std::vector<long> rows;
  for (CMGridRowNode* s : sources) rows.push_back(s->row);
  long moved_row = 0;
  long target_row = target_node->row;
  {
    NoticeGuard guard(&suppress_notices_);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == target_row) continue;
      // Copied as the target's next sibling, then the old row goes; the rows still to move
      // and the target follow both changes.
      const long new_row = target_row + 1;
      dataset_->InsertRow(new_row);
      for (long& r : rows)
        if (r >= new_row) ++r;
      const long row = rows[i];
      CopyRowValues(row, new_row, 0);
      dataset_->DeleteRow(row);
      auto after_delete = [row](long r) { return r > row ? r - 1 : r; };
      for (long& r : rows) r = after_delete(r);
      moved_row = after_delete(new_row);
      target_row = after_delete(target_row);
    }
    dataset_->ResetSubsum();
    RebuildGroupTreeKeepingScreen();
  }
  FinishMove(tree_.FindByRow(moved_row), source);
}

void CMGridEngine::FinishMove(CMGridRowNode* moved, long source) {
  ForgetRemovedNodes();
  tree_.CountVisible();
  if (moved && moved->live) {
    tree_.ExpandAncestors(moved);
    if (DataSetRowPosition() != moved->row) {
      NoticeGuard guard(&suppress_notices_);
      dataset_->put_RowPosition(moved->row);
    }
    if (cell_mode_) {
      current_row_ = moved;
    } else {
      if (source == 0) selected_rows_.assign(1, moved);
      SelectFromRowMarks();
    }
  }
  UpdateScrollBars(2);
  RefillFromFirstScreenRow(moved);
  if (moved && moved->live) EnsureRowVisible(moved);
  Redraw(nullptr);
}
