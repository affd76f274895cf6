// The export table layout: edges collected per pass, sorted and made unique, and each cell
// placed at the slot of its top-left edge with the spans that reach its other edges.
#include "mgrid/export/export_layout.h"

#include <algorithm>
#include <map>

#include "platform/gdi/types.h"

namespace {

// The screen's vertical resolution: device caps are 96 dots per inch.
constexpr int kLogPixelsY = 96;
// Pixels per character unit of the sheet's column widths.
constexpr int kPixelsPerChar = 9;

void Unique(std::vector<int>* edges) {
  std::sort(edges->begin(), edges->end());
  edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
}

// The index of the edge equal to the value; the number of edges when none is.
int EndIndex(const std::vector<int>& edges, int value) {
  for (size_t i = 0; i < edges.size(); ++i)
    if (edges[i] == value) return static_cast<int>(i);
  return static_cast<int>(edges.size());
}

template <typename F>
void EachColumn(const CMGridColumnList& list, F f) {
  for (auto* n = list.GetHead(); n; n = n->next) f(*n->value());
}

}  // namespace

void BuildExportGrid(CMGridEngine& engine, CMGridExportLayout* layout, bool header) {
  const CMGridColumnList& columns = engine.Columns();
  const int offset = engine.IndicatorWidth();
  auto rect = [&](const CMGridColumn& c) -> const CMGridCellRect& {
    return header ? c.header.rect : c.view.rect;
  };
  auto placed = [&](const CMGridColumn& c) { return header || c.IsVisible(); };

  std::vector<int> rows;
  int bottom = 0;
  EachColumn(columns, [&](const CMGridColumn& c) {
    if (!placed(c)) return;
    rows.push_back(rect(c).top);
    bottom = std::max(bottom, rect(c).bottom);
  });
  Unique(&rows);
  std::vector<int>& heights = header ? layout->header_row_heights : layout->view_row_heights;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int next = i + 1 < rows.size() ? rows[i + 1] : bottom;
    heights.push_back(MulDiv(next - rows[i], 72, kLogPixelsY));
  }

  // Every column's edges, hidden ones included, unscrolled, so the table keeps its columns
  // whatever is shown and wherever the grid is scrolled.
  std::vector<int> cols;
  int right = 0;
  EachColumn(columns, [&](const CMGridColumn& c) {
    for (const CMGridCellRect* r : {&c.header.rect, &c.view.rect}) {
      cols.push_back(r->base_left + offset);
      cols.push_back(r->base_right + offset);
      right = std::max(right, r->base_right + offset);
    }
  });
  Unique(&cols);
  if (header) {
    for (size_t i = 0; i < cols.size(); ++i) {
      const int next = i + 1 < cols.size() ? cols[i + 1] : right;
      layout->column_pixels.push_back(next - cols[i]);
      layout->column_chars.push_back((next - cols[i]) / kPixelsPerChar);
    }
  }

  // Slots by (table row, table column); placement in column list order, a later cell at an
  // occupied slot replacing the earlier one.
  std::map<std::pair<int, int>, CMGridExportCell> slots;
  EachColumn(columns, [&](const CMGridColumn& c) {
    const CMGridCellRect& r = rect(c);
    if (!placed(c) || r.top == r.bottom) return;
    const int start_row = EndIndex(rows, r.top);
    const int end_row = EndIndex(rows, r.bottom);
    const int start_col = EndIndex(cols, r.base_left + offset);
    const int end_col = EndIndex(cols, r.base_right + offset);
    CMGridExportCell cell;
    cell.column = &c;
    cell.dataset_column = engine.DataColumnOf(c);
    cell.rowspan = end_row - start_row;
    cell.colspan = end_col - start_col;
    cell.top = start_row < static_cast<int>(rows.size()) ? rows[start_row] : r.top;
    cell.left = start_col < static_cast<int>(cols.size()) ? cols[start_col] : r.base_left;
    slots[{start_row, start_col}] = cell;
  });
  std::vector<CMGridExportCell>& out = header ? layout->header_cells : layout->view_cells;
  int last_row = -1;
  for (auto& [at, cell] : slots) {
    cell.first_in_row = at.first != last_row ? 1 : 0;
    last_row = at.first;
    out.push_back(cell);
  }
}

void BuildExportLayout(CMGridEngine& engine, CMGridExportLayout* layout) {
  BuildExportGrid(engine, layout, true);
  BuildExportGrid(engine, layout, false);
  layout->trailer_rows = 0;
  layout->rows_per_record = static_cast<int>(layout->view_row_heights.size());
  layout->header_rows = static_cast<int>(layout->header_row_heights.size());
  layout->tree_depth = 1;
  const CMGridRowTree& tree = engine.Tree();
  if (tree.type != 0) {
    for (const CMGridRowNode* n = tree.NextNode(tree.GetRoot(), true); n;
         n = tree.NextNode(n, true))
      layout->tree_depth = std::max(layout->tree_depth, tree.GetNodeDepth(n));
  }
}

int CountHeaderSheetRows(const CMGridExportLayout& layout) {
  std::map<int, int> excess;  // by top edge
  for (const CMGridExportCell& cell : layout.header_cells) {
    const std::u16string text = cell.column->header.GetText();
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), u';')) + 1;
    int& most = excess[cell.top];
    most = std::max(most, lines - cell.rowspan);
  }
  int rows = 0;
  for (auto& [top, most] : excess) rows += 1 + most;
  return rows;
}

void UpdateExportVisibility(const CMGridRowTree& tree, CMGridRowNode* node) {
  // Pre-order over the node's subtree without recursion (trees from data can be deep); a
  // parent's effective state is always set before its children are reached.
  for (CMGridRowNode* n = node; n;) {
    if (n->state != 1) {
      const CMGridRowNode* parent = tree.GetParent(n);
      const bool shown = n->depth <= 1 || (parent && parent->effective_expand == 2);
      n->effective_expand = shown ? n->state : 3;
    }
    if (n->first_child) {
      n = n->first_child;
      continue;
    }
    while (n != node && !n->next) n = n->parent;
    n = n == node ? nullptr : n->next;
  }
}
