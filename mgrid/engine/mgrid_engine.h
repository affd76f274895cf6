// CMGridEngine: the state of the multi-row grid and the operations that turn its layout
// properties into geometry. It owns the column list, the indicator and background records,
// the row tree and the selection, rebuilds them when the layout is applied, answers the
// compiled '@' expressions (CMGridExprContext) and the layout readers (CMGridLayoutHost),
// and wraps the bound dataset. The control object derives from it and gives it its window,
// its page site and its event proxy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/drop_target.h"
#include "common/key_crypt_driver.h"
#include "interfaces/dataset.h"
#include "interfaces/image_set.h"
#include "mgrid/engine/cell_editor.h"
#include "mgrid/engine/mgrid_events.h"
#include "mgrid/expr/expr_compiler.h"
#include "mgrid/layout/cells.h"
#include "mgrid/layout/layout_host.h"
#include "mgrid/layout/layout_text.h"
#include "mgrid/layout/row_tree.h"
#include "platform/com/unknown.h"
#include "platform/gdi/types.h"

namespace plat::web {
class ClientSite;
}

// Hit areas of HitTest (and the type argument of the mouse events).
enum MGridHitArea : int {
  kHitIndicator = 1,
  kHitHeader = 2,
  kHitCell = 3,
  kHitSubtotal = 4,
  kHitSummary = 5,
  kHitNothing = 6,
};
// Rows of HitTest that are no dataset row.
constexpr long kHitRowNone = -1;
constexpr long kHitRowAboveRecords = -2;
constexpr long kHitRowSummary = -3;

// OnError codes of the row tree builds.
enum MGridTreeError : long {
  kErrorTooManyTreeColumns = 5,
  kErrorNoTreeColumn = 6,
  kErrorNoLevelColumn = 8,
  kErrorLevelValue = 9,
  kErrorSubsumExpr = 10,
};

// One item of the dataset's SubsumExpr: the sub-total level value, the tree depth it gets,
// and the group column.
struct CMGridGroupLevel {
  long level_value = 0;
  int depth = 0;
  long column_index = 0;
  std::u16string column_id;
};

// The indicator width while no IndicatorInfo gave one, and what window creation makes of it.
constexpr int kIndicatorUnset = -100;
constexpr int kIndicatorDefaultWidth = 16;
// The smallest-top and smallest-left starting value of the height and extent scans.
constexpr int kScanStart = 65536;

// OnError code of the keyboard-protection driver that cannot run.
constexpr long kErrorKeyProtection = 14;
// The lParam of the input-language toggle key's key-down (scan code 0xF2).
constexpr LPARAM kImeToggleKeyParam = 0x41F20001;
// Editor types of a column's CHILD element and the edit subtypes.
enum MGridEditorType : int {
  kEditorNone = 0,
  kEditorEdit = 1,
  kEditorCombo = 2,
  kEditorLookup = 3,
  kEditorCheck = 4,
  kEditorImage = 5,
  kEditorRadio = 6,
  kEditorBar = 7,
};
constexpr int kEditPopup = 1;
constexpr int kEditPopupFix = 2;
// Focus states: the control has no focus, the grid window, the edit, the list has it.
enum MGridFocusState : int {
  kFocusNone = 1,
  kFocusGrid = 2,
  kFocusEdit = 3,
  kFocusList = 4,
};
// Exit modes of EditorExit: a move away, focus lost, Escape, Enter.
enum MGridExitMode : int {
  kExitMove = 1,
  kExitFocusLost = 2,
  kExitEscape = 3,
  kExitEnter = 4,
};
// Answers of the grid's keyboard filter to the container's accelerator path.
enum MGridKeyAnswer : int {
  kKeyNotTaken = 0,
  kKeyConsumed = 1,
  kKeyDelivered = 2,
};

// The renderer's request to make a dataset row the expression row (wParam: the row).
constexpr UINT WM_MGRID_SETEXPRROW = 0x0400 + 1;
// The renderer's request for the selection state (wParam 1, lParam: a CMGridSelectionState
// that is filled in).
constexpr UINT WM_MGRID_GETSELECTION = 0x0400 + 2;
constexpr WPARAM kGetSelectionCopy = 1;

// The selection state as the renderer reads it.
struct CMGridSelectionState {
  int cell_mode = 0;
  int current_x = 0;
  const CMGridRowNode* current_row = nullptr;
  const CMGridColumn* current_column = nullptr;
  std::u16string current_column_id;
  std::vector<const CMGridRowNode*> selected_rows;
};

// The persisted and script properties the engine reads, with their defaults.
struct CMGridProperties {
  std::u16string data_id, image_data_id;
  std::u16string column_info, indicator_info, background_info, menu_info;
  LONG draw = 1;
  LONG view_summary = 0;
  LONG selected_color = 0xFF0000;
  LONG selected_color_rate = 20;
  LONG ime = 0;
  LONG enable = 1;
  LONG sort = 1;
  LONG drag_drop = 0;
  LONG resize = 1;
  LONG fix_vscroll = 0;
  LONG fix_hscroll = 0;
  LONG focus_rect = 1;
  LONG view_header = 1;
  LONG enable_dbl_clk = 0;
  LONG use_npk_crypt = 0;
};

// A block selection: the anchor corner and the moving corner (column with its fixed flag,
// dataset row).
struct CMGridBlock {
  bool active = false;
  // Mouse blocks: the auto-scroll directions, records or stops per tick and the bounds.
  int directions = 0;
  long speed = 1;
  int distance = 0;
  RECT bounds{0, 0, 0, 0};
  const CMGridColumn* anchor_column = nullptr;
  const CMGridColumn* moving_column = nullptr;
  bool anchor_fixed = false;
  bool moving_fixed = false;
  long anchor_row = 0;
  long moving_row = 0;
};

// The auto-scroll directions of a mouse block, and the window timers of the grid: timer 1
// scrolls during a drag, timer 4 during a mouse block.
enum MGridBlockScroll : int { kBlockLeft = 1, kBlockRight = 2, kBlockUp = 4, kBlockDown = 8 };
constexpr UINT_PTR kDragTimer = 1;
constexpr UINT_PTR kBlockTimer = 4;
// Mouse modes: idle, left button pressed, own drag over and outside the grid, a drag from
// elsewhere over the grid, a mouse block.
enum MGridMouseMode : int {
  kMouseIdle = 1,
  kMousePressed = 2,
  kMouseDragInside = 3,
  kMouseDragOutside = 4,
  kMouseDragForeign = 5,
  kMouseBlock = 6,
};
// What a press hits as a drag source.
enum MGridDragSource : int { kDragNone = 0, kDragCell = 1, kDragRows = 2, kDragBlock = 3 };
// The column id of a dragged block.
inline constexpr char16_t kDragBlockId[] = u"BLOCK_SELECTED";
// The period of drag timer 1 at the start of a drag.
constexpr UINT kDragPeriodStart = 1010;

// The state of a drag (one per grid).
struct CMGridDrag {
  long row = 0;              // source row, then target row; -1 for a block
  std::u16string column_id;  // source column id, then target's
  plat::CComVariant value;   // the source cell's value, or the text dropped from outside
  long kind = 3;             // 3 cell, 4 sub-total cell (GetText's type)
  int last_x = 0, last_y = 0;
  int edge = 0;  // 0 none, 1 left, 2 right, 4 top, 8 bottom
  UINT period = kDragPeriodStart;
  const CMGridColumn* target_column = nullptr;
  CMGridRowNode* target_node = nullptr;
  DWORD effect = 0;
  std::vector<RECT> rects;     // client coordinates, moving with the pointer
  std::vector<HBITMAP> shots;  // one per rectangle, copied when the drag started
  int right_limit = 0;
};

// A cell's text with the rows it covers (SUPPRESS) and its row's level.
struct MGridMergedText {
  std::u16string text;
  long span = 1;
  long level = 0;
};

// The SUPPRESS key texts of the row that ended the last span, kept by a caller that asks for
// a column's rows in order (an export): that row is the next one asked for, and its key (and,
// where the column suppresses on its own text, its text) is then not read again. Row 0: none.
struct MGridSuppressKey {
  long row = 0;
  std::vector<std::u16string> texts;
};

// The value written as text by a cell format: VT_I4 as %d, VT_R4 and VT_R8 with the format's
// decimals, VT_BSTR as itself, VT_I8 as its digits, any other type empty; then the display
// format (an '@' one evaluated) as a date mask or a display mask.
std::u16string FormatCellValue(const CMGridCellFormat& format, const VARIANT& value);
// FormatCellValue of a value read in place (IDataSetUCells) by a format without a display
// format, written over *out (its storage is reused).
void FormatPlainCell(const CMGridCellFormat& format, const DataSetCellRef& cell,
                     std::u16string* out);
// The eight characters of a stored date dealt by the date order and laid out by the mask;
// other texts unchanged.
std::u16string ApplyDateMask(std::u16string_view text, std::u16string_view order,
                             std::u16string_view mask);

// Whether a check cell's text shows the checked box: "F" (any case) or a text beginning with
// "0" is unchecked; anything else, the empty text included, checked.
bool CheckCellChecked(std::u16string_view text);

struct MGridHit {
  int area = kHitNothing;
  long row = kHitRowNone;
  const CMGridColumn* column = nullptr;
  CMGridRowNode* node = nullptr;
};

class CMGridEngine : public CMGridExprContext, public CMGridLayoutHost, public CMGridExprErrorSink {
 public:
  CMGridEngine();
  ~CMGridEngine() override;
  CMGridEngine(const CMGridEngine&) = delete;
  CMGridEngine& operator=(const CMGridEngine&) = delete;

  // ---- What the control gives ----
  virtual HWND EngineWindow() const = 0;
  virtual plat::web::ClientSite* EngineSite() const = 0;
  void SetEvents(CProxy_IMGridUEvents* events) { events_ = events; }
  CProxy_IMGridUEvents* Events() const { return events_; }

  // ---- Layout application and geometry ----
  void ApplyLayout();
  int CalcRecordHeight() const;
  int CalcHeaderHeight() const;
  int GetTotalWidth() const;
  long GetRowsPerPage() const;
  RECT GetBodyRect(bool leave_out_summary) const;
  // False when the row is not on screen or the column has no view cell.
  bool GetCellRect(const CMGridColumn& column, const CMGridRowNode* node, RECT* out) const;
  // False when no column is fixed.
  bool GetFixedExtent(int* left, int* right, int* width) const;
  int FindRightBoundary(int x, bool header, bool fixed, int min_left) const;
  int FindLeftBoundary(int x, bool header, bool fixed, int min_left) const;
  MGridHit HitTest(int x, int y) const;
  int CountFittingStops() const;
  void ApplyBackgroundMode() override;
  void BindSuppressColumns() override;
  void OffsetColumns(int pixels) override;
  void UpdateFixedColumns() override;
  void ApplyDataSetDecimals();
  void ApplyAmbientFont();
  void AssignSortMarks();
  void BuildSublineTops();
  // Clears the block (a mouse block's timer and capture go with it); true when one existed.
  bool CancelBlockSelection();
  // While Draw is on: invalidates without erasing; one paint follows per loop turn. The
  // whole window is invalidated once until its paint or a size change (WindowValidated).
  void Redraw(const RECT* rect) override;
  // The window's update region was emptied (its paint began) or its client area changed.
  void WindowValidated() { whole_invalid_ = nullptr; }
  void ApplyWindowBorder(int style) override;

  // ---- Cell texts (built afresh from the dataset every time) ----
  // The dataset column of a grid column (ColumnIndex of its reference id).
  long DataColumnOf(const CMGridColumn& column);
  std::u16string ViewText(const CMGridColumn& column, long row, long data_column);
  std::u16string SubtotalText(const CMGridColumn& column, long row, long data_column, long level);
  // By the row's level: view text (0), sub-total text (above 0), empty (below 0).
  std::u16string RowText(const CMGridColumn& column, long row, long data_column, long* level);
  // Whether ViewText of the column is FormatPlainCell of the dataset value: no text or
  // display-format expression, no static text, no display format, and an editor that shows
  // the value itself (not a combo, lookup, check or radio cell).
  static bool IsPlainValueColumn(const CMGridColumn& column);
  // The row's text and the rows that follow with equal SUPPRESS keys: consecutive dataset
  // rows (node null) or the visible rows after the node.
  // `next`, when given, holds the key of the row asked for if it is that row's, and receives
  // the key of the row that ended this span (row 0 when no row did).
  MGridMergedText MergedText(const CMGridColumn& column, long row, long data_column, long most,
                             const CMGridRowNode* node, MGridSuppressKey* next = nullptr);
  // The widest text (with its box or picture and margins) of the column over every dataset
  // row, and its summary when asked: what FitArrange sizes a column to.
  int BestFitWidth(const CMGridColumn& column, HDC dc, bool include_summary);

  // ---- Painting ----
  // Paints the whole grid into dc; 0 when nothing is painted (Draw off or no ColumnInfo).
  int Paint(HDC dc);
  void DrawViewCells(const CMGridColumn& column, HDC dc, int y_origin, int clip, int bottom);
  void DrawHeaderCell(const CMGridColumn& column, HDC dc, int clip);
  void DrawSummaryCell(const CMGridColumn& column, HDC dc, int band_top, int clip);
  // The tree column's lines and thumb for a row node in the cell rectangle.
  void DrawTreeLines(const CMGridColumn& column, HDC dc, const RECT& cell,
                     const CMGridRowNode* node, int text_height);
  // The clip edge of a column: the fixed area's right edge for a scrolling column while
  // some column is fixed, else the indicator width.
  int ClipEdgeOf(const CMGridColumn& column) const;
  void PaintIndicator(HDC dc, const RECT& body);
  void PaintSelection(HDC dc, const RECT& body);
  // The selection's constant alpha: the rate as a byte while the grid has no focus, else
  // the rate in percent of 255.
  BYTE SelectionAlpha() const;

  // ---- Pictures of image columns, by key text ----
  HBITMAP CachedPicture(std::u16string_view key) const;
  size_t CachedPictureCount() const { return picture_cache_.size(); }
  void ClearPictureCache();
  void RefreshImageCell(long data_column, long row);
  // A new bitmap copy of a picture handle (an icon's colour bitmap for type 3).
  static HBITMAP PictureToBitmap(uintptr_t handle, short type);

  // ---- Rows ----
  void BuildRows() override;
  void RebuildRowList() override { RebuildRowList(false); }
  // Refills the screen rows around the dataset's current row (its ancestors expanded) and
  // restores the current position: row mode from the row marks, cell mode with the column
  // of the remembered reference id (restore_column or a remembered id), else the left-most
  // column of the first sub-line.
  void RebuildRowList(bool restore_column);
  // Flat tree: dataset rows first..last as top-level leaves at the end.
  void AppendFlatRows(long first, long last);
  // Whether the point is on the node's tree box (the thumb as drawn) in the tree column.
  bool HitTreeBox(int x, int y, const CMGridColumn& column, CMGridRowNode* node) const;
  // Insert, Delete and Move through the tree (the notices of the grid's own dataset changes
  // are not heard while they work).
  void InsertFlatRow(long index, long option, std::u16string_view value);
  void InsertLevelTreeRow(long index, long option, std::u16string_view value);
  void InsertGroupTreeRow(long index, long option, std::u16string_view value);
  void DeleteRows(long index, bool keep_deleted);
  void MoveLevelTreeRows(long source, long target, long option);
  void MoveGroupTreeRows(long source, long target);
  // The grid's row follows the dataset's current row (expanded into view and on screen).
  virtual void FollowDataSetRow();
  // The dataset row of a node (0 for none) and a dataset row's level (0 without a dataset).
  long GetRowIndex(const CMGridRowNode* node) const { return node ? node->row : 0; }
  long GetRowLevel(long row) const;
  // Level tree: nodes for the dataset rows after the last one in the tree, up to count; a
  // level out of order fires OnError 9 and stops (the nodes added so far stay).
  void AddLevelRows(long count);
  // Expands a collapsed node or collapses an expanded one, with the veto events; true when
  // it changed.
  bool ToggleRowNode(CMGridRowNode* node);
  // Every node expanded or collapsed without events; the screen and the bar follow.
  void ExpandAllRows();
  void CollapseAllRows();
  const std::vector<CMGridGroupLevel>& GroupLevels() const { return group_levels_; }
  // Index of a node among the screen rows; -1 when not shown.
  long ScreenIndexOf(const CMGridRowNode* node) const;

  // ---- In-place editing ----
  void CreateEditors();
  void DestroyEditors();
  bool HasEditorColumns() const;
  // Makes the row the expression row and reads the column's editable setting.
  bool IsCellEditable(const CMGridColumn& column, long row);
  bool IsDataRow(long row) const { return GetRowLevel(row) < 1; }
  int OpenEditEditor(bool popup);
  int CloseEditEditor(bool focus_back, bool commit, bool popup_on_close, bool keep_draw);
  // OnExit with the edit's start text and the mode's answer table; false when the editor
  // stays open.
  bool EditorExit(int mode);
  bool EditShown() const { return edit_.active != 0; }
  int OpenDropDown();
  void CloseDropDown(bool commit);
  bool ToggleCheckCell();
  bool ToggleRadioCell();
  int ClickCellButton(int x, int y, const CMGridColumn& column, CMGridRowNode* node);
  // The check cell's value flipped from what is drawn; a radio cell turned on (the other
  // rows that are on turned off first, with one redraw).
  void ToggleCheckValue(const CMGridColumn& column, long row);
  void TurnRadioOn(const CMGridColumn& column, long row);
  // WM_COMMAND from the editor windows; characters and the input method at the grid.
  void OnEditorCommand(WPARAM wParam, LPARAM lParam);
  void OnGridChar(WPARAM wParam, LPARAM lParam);
  void OnGridImeStart(WPARAM wParam, LPARAM lParam);
  void OnGridImeComposition(WPARAM wParam, LPARAM lParam);
  CMGridEdit& Edit() { return edit_; }
  CMGridCombo& List() { return list_; }
  bool KeyProtectionOpen() const { return npk_open_; }

  // ---- Current cell, keyboard and focus ----
  int MoveCurrent(int direction);
  int MoveLeft();
  int MoveRight();
  int MoveUp();
  int MoveDown();
  int PageDown();
  int PageUp();
  int MoveHome(bool ctrl);
  int MoveEnd(bool ctrl);
  void ApplyImeMode();
  // The grid window's key map; the keyboard filter of the accelerator path.
  void OnGridKeyDown(WPARAM key);
  int FilterKey(MSG* msg);
  void OnGridSetFocus();
  void OnGridKillFocus();
  // 1 with Ctrl down plus 2 with the shift key down.
  static long KeyState();
  int SublineIndex() const { return subline_index_; }
  int CurrentX() const { return current_x_; }

  // ---- Mouse, header and resizing ----
  void OnLButtonDown(int x, int y);
  void OnLButtonUp(int x, int y);
  void OnLButtonDblClk(int x, int y);
  void OnRButton(UINT message, int x, int y);
  void OnMouseMove(int x, int y);
  // True when the cursor was set.
  bool OnSetCursor();
  int SelectByClick(int x, int y, bool ctrl, bool range);
  bool HitHeaderCheck(int x, int y, const CMGridColumn& column) const;
  const CMGridColumn* FindResizeColumn(int x, int y, bool* fixed_only) const;
  void ResizeColumnsAt(int edge, int delta, bool fixed_only);
  void SortByHeader(const CMGridColumn* column);
  bool Resizing() const { return resize_.active; }

  // ---- Block selection ----
  void BeginBlock(const CMGridColumn* column, long row);
  bool ClearBlock() { return CancelBlockSelection(); }
  bool BlockAllowed() const;
  // From a press that moved: true when a block started at the press point.
  bool BeginMouseBlock(int x, int y);
  void TrackMouseBlock(int x, int y);
  void EndMouseBlock();
  void OnBlockTimer();
  // The range key with a navigation key; true when handled.
  bool BlockKey(WPARAM key);
  // Client rectangle of the block, empty when it is not on screen.
  RECT GetBlockRect() const;
  // Geometry of a step left or right on a sub-line (no events or selection); true when a
  // position was found.
  bool StepLeft(const CMGridColumn** column, int subline);
  bool StepRight(const CMGridColumn** column, int subline);
  // Page Down (down) or Page Up: a page of visible rows in cell or row mode.
  int PageBy(bool down);
  void PaintBlock(HDC dc);

  // ---- Drag and drop ----
  // 1 the current cell's border, 2 selected rows, 3 the block's border, 0 none; with begin
  // the drag state is filled.
  int HitDragSource(int x, int y, bool begin);
  // A press on a drag source: runs the whole drag; false when OnDrag refused it.
  bool BeginDrag(int x, int y);
  // The drop target's messages (wParam: the DropInfo; null for a leave).
  LRESULT OnDropMessage(UINT message, const DropInfo* info);
  DWORD TrackDrag(LONG screen_x, LONG screen_y);
  void EndDrag();
  void OnDragTimer();
  // The drop target of the window, made with DragDrop flag 1.
  void CreateDropTarget();
  void RevokeDropTarget();
  bool HasDropTarget() const { return drop_target_ != nullptr; }
  // The dragged text: the control's GetText of the drag's column, row and kind.
  virtual std::u16string DragText(std::u16string_view colid, long row, long kind);
  const CMGridDrag& Drag() const { return drag_; }
  void PaintDrag(HDC dc);

  // Copies the selection state for the renderer.
  void CopySelectionState(CMGridSelectionState* out) const;

  // ---- Popup menu and column fitting ----
  void ShowPopupMenu(int x, int y);
  // Column widths fitted to their contents (every dataset row measured).
  void FitArrange();

  // ---- Expressions ----
  CMGridExpr* CompileExpression(std::u16string_view text) override;
  void ClearExpressions();
  void RegisterDataSetColumns();
  void OnExpressionError(CMGridExpr* expression) override;
  void SetExpressionRow(long row) { expr_row_ = row; }
  long ExpressionRow() const { return expr_row_; }
  // Lets the dataset go from the expressions' row reads (the dataset is being released).
  void ReleaseExpressionCells();
  // Group aggregates are cached until the dataset's next notice.
  void ClearGroupCache() { group_cache_.clear(); }

  // CMGridExprContext
  long GetColumnIndex(std::u16string_view column_id) override;
  HRESULT GetValue(long row, long column, VARIANT* out) override;
  bool ReadNumbers(const long* columns, size_t count, double* numbers, bool* is_number) override;
  HRESULT GetVariable(long index, VARIANT* out) override;
  HRESULT GetGroupValue(long code, std::u16string_view column_id, long level,
                        VARIANT* out) override;

  // ---- Page, pictures and errors (CMGridLayoutHost) ----
  bool FindDataSet(std::u16string_view id, IDataSetU** out) override;
  HBITMAP DownloadImage(std::u16string_view path) override;
  void FireError(long code) override;
  HBITMAP GetPicture(int id) override;
  void LoadImageColumns() override;
  void UpdateScrollBars(int which) override;
  void ScrollLeftStop() override { ScrollLeftStop(false); }
  void ScrollRightStop() override { ScrollRightStop(false); }
  // The layout host's form: the current column and no row.
  void ScrollColumnIntoView() override { ScrollColumnIntoView(current_column_, nullptr); }

  // ---- Scrolling ----
  // The node becomes the first screen row (a short tail shows the last full page); the top
  // row index follows without an event.
  void SetTopRow(CMGridRowNode* node);
  // Scrolls as little as needed so that the node is a fully shown record.
  void EnsureRowVisible(CMGridRowNode* node);
  // Move the screen by n records; 1 when it moved, else 0.
  int ScrollDown(long n, bool from_set_scrolling);
  int ScrollUp(long n, bool from_set_scrolling);
  // Move one horizontal stop; the pixels moved (0 when nothing moved).
  int ScrollLeftStop(bool from_set_scrolling);
  int ScrollRightStop(bool from_set_scrolling);
  void ScrollColumnIntoView(const CMGridColumn* column, CMGridRowNode* row);
  // Sets each bar in use to the current position (after painting).
  void SetScrollPositions();
  // SetScrolling(row, col): records to the row, one stop toward the column; redraws when
  // something moved.
  void SetScrolling(long row, long col);
  // The scroll bar, wheel and size messages; true when the view moved.
  bool OnVScroll(int code);
  bool OnHScroll(int code);
  bool OnMouseWheel(int delta);
  void OnSize(int width, int height);
  // 1-based position of a node along the visible walk (0 for none), and the node at one.
  long VisibleIndexOf(const CMGridRowNode* node) const;
  CMGridRowNode* VisibleNodeAt(long index) const;
  long HorizontalPosition() const { return horizontal_position_; }
  int ScrollFlags() const { return scroll_flags_; }

  // ---- Dataset wrappers (each does nothing without a dataset) ----
  IDataSetU* DataSet() const { return dataset_.get(); }
  long CountRow() const;
  long DataSetRowPosition() const;
  void PutRowMark(long row, long mark);
  long GetRowMark(long row) const;
  void GetNameValue(long row, std::u16string_view colid, VARIANT* out) const;
  std::u16string GetNameText(long row, std::u16string_view colid) const;
  void PutNameValue(long row, std::u16string_view colid, const VARIANT& value);
  void PutNameText(long row, std::u16string_view colid, std::u16string_view text);
  void PutColumnValueAll(std::u16string_view colid, const VARIANT& value);
  // Puts the dataset's RowPosition to the grid's row; with guard its notice is not heard.
  void SyncDataSetRow(bool guard = true);
  // Row mode: the selected rows from the dataset's row marks, the dataset's current row last.
  void SelectFromRowMarks();

  // Fires an event with its arguments in natural order.
  plat::CComVariant Fire(DISPID id, std::initializer_list<plat::CComVariant> args = {});

  // ---- Columns ----
  CMGridColumnList& Columns() { return columns_; }
  const CMGridColumnList& Columns() const { return columns_; }
  const CMGridColumn* FindColumn(std::u16string_view id) const;  // exact
  const CMGridColumn* FindVisibleColumn(std::u16string_view id) const;
  const CMGridColumn* ColumnAt(size_t index) const;  // 0-based list position
  // The columns in list order, with a tree layout's tree column first: the order of drawing
  // and editing (the list itself keeps the ColumnInfo order that script and exports read).
  std::vector<const CMGridColumn*> ColumnsTreeFirst() const;
  CMGridIndicator& Indicator() { return indicator_; }
  CMGridBackground& Background() { return background_; }
  CMGridMenuList& Menu() { return menu_; }
  CMGridRowTree& Tree() { return tree_; }
  // The tree is flat: one node per dataset row, rows 1..n in order under the root.
  bool FlatRows() const { return flat_rows_; }
  int IndicatorWidth() const { return indicator_.width > 0 ? indicator_.width : 0; }
  const std::vector<int>& SublineTops() const { return subline_tops_; }
  bool AnyFixed() const { return any_fixed_; }
  int RecordHeight() const { return record_height_; }
  int HeaderHeight() const { return header_height_; }
  int ShownHeaderHeight() const { return props_.view_header ? header_height_ : 0; }

  // ---- State ----
  CMGridProperties& Props() { return props_; }
  const CMGridProperties& Props() const { return props_; }
  std::vector<CMGridRowNode*>& ScreenRows() { return screen_rows_; }
  std::vector<CMGridRowNode*>& SelectedRows() { return selected_rows_; }
  CMGridBlock& Block() { return block_; }
  bool CellMode() const { return cell_mode_ != 0; }
  CMGridRowNode* CurrentRow() const { return current_row_; }
  const CMGridColumn* CurrentColumn() const { return current_column_; }
  // The grid's row: the current row in cell mode, else the first selected row.
  CMGridRowNode* GridRow() const;
  long TopRow() const { return top_row_; }
  bool Loading() const { return loading_; }
  bool SuppressingNotices() const { return suppress_notices_; }
  const std::u16string& FontFace() const { return font_face_; }
  int FontSize() const { return font_size_; }
  UINT CodePage() const { return code_page_; }
  void SetCodePage(UINT code_page) { code_page_ = code_page; }
  int WindowBorder() const { return window_border_; }
  int FocusState() const { return focus_state_; }
  int MouseState() const { return mouse_state_; }
  size_t ExpressionCount() const { return expressions_.size(); }

  // Export settings: the title and footer lines and the last file written, which the
  // exports read and set.
  std::vector<std::u16string>& TitleLines() { return title_lines_; }
  std::vector<std::u16string>& FooterLines() { return footer_lines_; }
  std::u16string& ExportPath() { return export_path_; }
  // While an export runs it reads the columns: a layout application asked for meanwhile
  // waits, and runs when the last hold is released.
  void HoldLayout() { ++layout_holds_; }
  void ReleaseLayout();
  bool LayoutHeld() const { return layout_holds_ > 0; }

  // Rewrites the stored ColumnInfo: every COLUMN with the id gets the attribute. 1 on
  // success, 0 when the text does not load or has no COLUMN.
  int SetColumnViewInXml(std::u16string_view colid, std::u16string_view attribute,
                         std::u16string_view value) override;
  void OnColumnHidden(const CMGridColumn& column) override;
  void RebuildTreeRows() override;
  void RefixColumns() override;

 protected:
  void ClearSelection();

  CMGridProperties props_;
  CMGridColumnList columns_;
  CMGridIndicator indicator_;
  CMGridBackground background_;
  CMGridMenuList menu_;
  CMGridRowTree tree_;
  std::vector<CMGridRowNode*> screen_rows_;
  std::vector<CMGridRowNode*> selected_rows_;
  long top_row_ = 1;
  int record_height_ = -1;
  int header_height_ = 0;
  int scroll_flags_ = 0;
  long horizontal_position_ = 1;
  int cell_mode_ = 0;
  CMGridRowNode* current_row_ = nullptr;
  const CMGridColumn* current_column_ = nullptr;
  int current_x_ = 0;
  std::u16string remembered_ref_id_;
  std::vector<int> subline_tops_;
  int subline_index_ = 0;
  bool any_fixed_ = false;
  int focus_state_ = 1;
  int mouse_state_ = 1;
  CMGridBlock block_;
  bool loading_ = false;
  bool suppress_notices_ = false;
  // The row tree is flat: one node per dataset row, rows 1..n in order under the root. Any
  // change of the tree other than the flat appends and removals at the end clears it.
  bool flat_rows_ = false;
  long expr_row_ = 0;
  int window_border_ = 2;
  std::u16string font_face_ = u"tahoma";
  int font_size_ = 9;
  UINT code_page_ = 0;
  plat::CComPtr<IDataSetU> dataset_;
  // The row reader of dataset_ for the expressions' number reads, asked of it once; released
  // with the dataset.
  plat::CComPtr<IDataSetUCells> expr_cells_;
  IDataSetU* expr_cells_of_ = nullptr;
  std::vector<LONG> expr_cell_columns_;
  std::vector<DataSetCellRef> expr_cell_values_;
  plat::CComPtr<IImageSetU> image_set_;
  CMGridEdit edit_;
  CMGridCombo list_;
  long edit_row_ = 0;
  HFONT edit_font_ = nullptr;
  HFONT list_font_ = nullptr;
  bool closed_by_choice_ = false;
  CKeyCryptDriver npk_;
  bool npk_open_ = false;
  std::vector<std::u16string> title_lines_, footer_lines_;
  std::u16string sheet_name_, export_path_;
  long export_options_ = 0;
  int layout_holds_ = 0;
  bool layout_pending_ = false;

 private:
  bool ColumnFixed(const CMGridColumn& c) const { return c.header.fix != 0; }
  // The scrolling area's left edge: the fixed area's right edge, else the indicator width.
  int ScrollAreaLeft() const;
  void ShiftScrollingColumns(int dx);
  // Fills the screen rows from the node (at most count of them) and sets the top row index.
  void FillScreen(CMGridRowNode* first, long top, long count);
  // Fires OnScrolling; a horizontal step asked by SetScrolling names the stop first.
  void FireScrolling(bool horizontal, bool from_set_scrolling);
  double GroupAggregate(long code, long column, long start, long end);
  // The one tree column; null (after OnError 5 or 6) when there are several or none.
  CMGridColumn* CheckTreeColumn();
  bool BuildLevelTree();
  bool BuildGroupTree();
  // Refills the screen from its first row (or the node when that row got hidden under it).
  void RefillScreenAfterToggle(CMGridRowNode* node);
  // Row mode: the node heads the selected rows, any other copy of it dropped.
  void MakeHeadSelected(CMGridRowNode* node);
  // Row edits.
  void ForgetRemovedNodes();
  void RefillFromFirstScreenRow(CMGridRowNode* fallback);
  void AfterRowEdit();
  void WriteInsertValues(long row, const std::vector<MGridValueItem>& items,
                         const std::vector<std::u16string>& skip);
  void DeleteNode(CMGridRowNode* node, bool keep_deleted, std::vector<long>* removed);
  std::vector<CMGridRowNode*> TopSelectedRows() const;
  std::vector<CMGridRowNode*> MoveSources(long source) const;
  void CopyRowValues(long from, long to, long level_value);
  void RebuildGroupTreeKeepingScreen();
  void FinishMove(CMGridRowNode* moved, long source);

  // Editing.
  const CMGridColumn* EditColumn() const { return current_column_; }
  long DataColumnIndex(const CMGridColumn& column) const;
  void WriteCellValue(const CMGridColumn& column, long row, const VARIANT& value);
  bool OpenKeyProtection();
  void CloseKeyProtection();
  // Keys.
  bool Covers(const CMGridColumn& c, int subline) const;
  int SublineOfTop(int top) const;
  int FinishCellMove(CMGridRowNode* row, const CMGridColumn* column, int subline, bool set_x);
  int MoveRowMode(bool down);
  void SelectOnly(CMGridRowNode* node);
  bool FindTabTarget(bool backward, CMGridRowNode** row, const CMGridColumn** column) const;
  std::vector<const CMGridColumn*> RecordOrder() const;
  // Mouse.
  CMGridColumn* MutableColumn(const CMGridColumn* column);
  void EndHeaderPress();
  void EndResize();
  void FireMouse(DISPID id, const MGridHit& hit, int x, int y);

  struct HeaderPress {
    bool pressed = false;
    const CMGridColumn* column = nullptr;
    CMGridCellRect rect;
    int border = 0;
  } header_press_;
  struct Resize {
    bool active = false;
    int edge = 0, last_x = 0, lower = 0, upper = 0;
    bool fixed_only = false;
  } resize_;
  POINT press_point_{0, 0};
  CMGridDrag drag_;
  std::unique_ptr<CDropTarget> drop_target_;
  std::vector<HMENU> menus_;
  // Block helpers.
  bool HorizontalAtFirstStop() const;
  bool HorizontalAtLastStop() const;
  const CMGridColumn* FirstColumnOfFirstSubline() const;
  const CMGridColumn* LastColumnOfBottomSubline() const;
  void SetMovingCorner(int x, int y);
  void SetMovingColumnAt(int x);
  void BuildMenu(HMENU menu, const CMGridMenuList& items);
  void DeleteDragShots();

  std::vector<CMGridGroupLevel> group_levels_;
  long level_column_ = 0;

  CProxy_IMGridUEvents* events_ = nullptr;
  CMGridExprHost expr_host_;
  CMGridExprCompiler compiler_;
  std::vector<std::unique_ptr<CMGridExpr>> expressions_;
  std::map<int, HBITMAP> pictures_;
  std::unordered_map<std::u16string, HBITMAP> picture_cache_;
  std::map<std::tuple<long, long, long, long>, double> group_cache_;
  // The window whose whole client area waits for its paint, so that a run of notices
  // invalidates it once.
  HWND whole_invalid_ = nullptr;
};

// The charset name the HTML exports write for a code page.
std::u16string CharsetNameForExport(UINT code_page);
