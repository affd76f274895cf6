// The export table layout of the multi-row grid: the header cells and the view cells of one
// record, free pixel rectangles in the grid, placed on a regular table (a table row at every
// distinct top edge, a table column at every distinct left or right edge) with the rowspan and
// colspan that reach their bottom and right edges, plus the sheet's row heights in points,
// column widths in pixels and characters, and the row tree's depth. Built on the page thread.
#pragma once

#include <cstdint>
#include <vector>

#include "mgrid/engine/mgrid_engine.h"

struct CMGridExportCell {
  const CMGridColumn* column = nullptr;  // read on the page thread only
  long dataset_column = 0;
  int rowspan = 0;
  int colspan = 0;
  int left = 0;           // the table column's edge in pixels
  int top = 0;            // the table row's edge in pixels
  long span_end_row = 0;  // the last dataset row a SUPPRESS span of this cell covers
  int first_in_row = 0;
};

struct CMGridExportLayout {
  int rows_per_record = 0;
  int header_rows = 0;
  int title_rows = 0;
  int footer_rows = 0;
  int trailer_rows = 0;
  int tree_depth = 1;
  int current_sheet_row = 0;
  std::vector<int> view_row_heights;    // points
  std::vector<int> header_row_heights;  // points
  std::vector<int> column_chars;        // pixels / 9
  std::vector<int> column_pixels;
  std::vector<CMGridExportCell> header_cells;  // row-major
  std::vector<CMGridExportCell> view_cells;

  // Table columns: one per distinct column edge (the last one normally empty, width 0).
  int TableColumns() const { return static_cast<int>(column_pixels.size()); }
};

// Fills the layout from the engine's columns and row tree.
void BuildExportLayout(CMGridEngine& engine, CMGridExportLayout* layout);
// One pass: true for the header, false for the view.
void BuildExportGrid(CMGridEngine& engine, CMGridExportLayout* layout, bool header);
// The sheet rows the pasted header document takes: a header text with n semicolons is n + 1
// lines, and lines beyond the cell's rowspan add sheet rows (the most at each top edge).
int CountHeaderSheetRows(const CMGridExportLayout& layout);
// Refreshes the effective expand states below the node.
void UpdateExportVisibility(const CMGridRowTree& tree, CMGridRowNode* node);
