// What the export writers read of the grid, taken on the page thread: the export layout, each
// cell's drawing attributes resolved for its row (expressions evaluated), its text and its
// spans. The writers run on a worker and never read the engine, its expressions or the
// dataset; they ask the page thread for the records one chunk at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mgrid/engine/mgrid_engine.h"
#include "mgrid/export/export_layout.h"

// A cell format's attributes as they stand for one row.
struct MGridExportFormat {
  int align = 0;
  COLORREF back = 0;
  COLORREF text = 0;
  int border_style = 0;
  COLORREF border = 0;
  std::u16string face;
  int size = 0;
  int style = 0;
  bool operator==(const MGridExportFormat&) const = default;
};
MGridExportFormat ResolveExportFormat(const CMGridCellFormat& format);

// One placed cell of a header, summary or record, as the writers need it.
struct MGridExportCellText {
  MGridExportFormat format;
  std::u16string text;
  int rowspan = 1;
  int colspan = 1;
  int height = 0;  // the cell's height in pixels
  int indent = 0;  // colspan of the tree indentation cell before it (0: none)
  int number = 0;  // the column number of the Excel documents' style rules
  bool first_in_row = false;
  bool skip = false;         // covered by an earlier record's SUPPRESS span
  bool tree_column = false;  // the column holding the TREE element (while the tree is on)
  bool at_left = false;      // the column's header cell starts at unscrolled left 0
};

struct MGridExportRecord {
  long row = 0;
  int depth = 1;
  long level = 0;
  std::vector<MGridExportCellText> cells;  // every view cell of the layout, in order
};

// What a worker takes along: the layout's geometry and the texts that do not change per row.
struct MGridExportPlan {
  CMGridExportLayout layout;  // cells' column pointers are for the page thread only
  std::vector<MGridExportCellText> header;
  std::vector<MGridExportCellText> summary;
  std::vector<std::u16string> number_formats;  // per view cell (the Excel documents)
  std::vector<std::u16string> title_lines, footer_lines;
  std::u16string charset;  // of the control's code page, for the Excel documents
  long view_summary = 0;
  long total_rows = 0;
  int header_sheet_rows = 0;  // what the pasted header takes (CountHeaderSheetRows)
};

// The page thread's side of one export: the layout and the row walk.
class CMGridExportSource {
 public:
  explicit CMGridExportSource(CMGridEngine& engine);
  CMGridExportSource(const CMGridExportSource&) = delete;
  CMGridExportSource& operator=(const CMGridExportSource&) = delete;

  // The plan: layout, header, summary, number formats, titles and footers.
  MGridExportPlan MakePlan();
  // Appends the next records, at most `count` of them; SUPPRESS spans reach at most
  // `span_limit` records. False once every row node has been taken.
  bool NextRecords(size_t count, long span_limit, std::vector<MGridExportRecord>* out);
  // The same into *out in place of what it held: its records, cells and texts are written
  // over, so that a chunk taken after the first allocates next to nothing.
  bool FillRecords(size_t count, long span_limit, std::vector<MGridExportRecord>* out);
  size_t RecordsLeft() const { return nodes_left_; }
  // With a TREE of type 1 or 2: only the rows shown as the export starts (depth 1, or under
  // an expanded parent that is itself shown) are taken.
  void KeepVisibleRowsOnly();
  const CMGridExportLayout& Layout() const { return layout_; }

 private:
  struct Node {
    long row;
    int depth;
    long tag;
  };
  // Nodes of consecutive rows with the same depth and tag, kept as one run: a flat grid's
  // rows are one run, so the walk's copy does not grow with the records.
  struct NodeRun {
    Node first;
    size_t count;
  };
  void TakeNode(const CMGridRowNode& n);
  void TakeNodes(bool visible_only);
  Node NextNode();
  // Writes the node's record over *record (every field of every cell is set).
  void FillRecord(const Node& node, long span_limit, MGridExportRecord* record);
  // Once per request of records: which view cells are read in place from the dataset.
  void PlanDirectCells();
  // Once per request of records: PlanDirectCells, and no SUPPRESS key kept from before.
  void BeginRequest();
  // ResolveExportFormat of the format a view cell is drawn with, kept from the cell's record
  // before while the format has no attribute expressions and its stored values stay.
  const MGridExportFormat& CellFormat(size_t index, const CMGridCellFormat& format);
  std::u16string NumberFormat(const CMGridExportCell& cell);

  CMGridEngine& engine_;
  CMGridExportLayout layout_;
  struct FormatMemo {
    const CMGridCellFormat* format = nullptr;  // compared only, never read through
    MGridExportFormat resolved;
  };
  // The view cells whose data-row text is the dataset value as it is (IsPlainValueColumn,
  // without SUPPRESS), read for a whole record at once through IDataSetUCells.
  plat::CComPtr<IDataSetUCells> cells_;
  std::vector<int> direct_of_cell_;  // per view cell: its place in direct_ids_, or -1
  std::vector<LONG> direct_ids_;     // the dataset columns read in place
  std::vector<DataSetCellRef> row_cells_;
  std::vector<FormatMemo> formats_;  // per view cell
  // Per view cell: the SUPPRESS key of the row that ended its last span, within one request.
  std::vector<MGridSuppressKey> next_keys_;
  MGridExportFormat scratch_;        // a format with expressions, resolved for one record
  std::vector<NodeRun> nodes_;       // the row tree in pre-order, taken when the export starts
  size_t next_run_ = 0;              // the run the next node is taken from
  size_t next_in_run_ = 0;           // and its place in that run
  size_t nodes_left_ = 0;
};

// The number-format declaration of a column: from its xl_cellformat keyword when it has one,
// else from the dataset column's type (2 INT, 3 DECIMAL, 9 BIGINT) and the VIEW display
// format and decimals.
std::u16string ExcelNumberFormat(std::u16string_view xl_cellformat, long column_type,
                                 std::u16string_view display_format, int decimals);
