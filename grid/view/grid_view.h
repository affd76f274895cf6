// The grid's view: the geometry of the grid area (which row is at the top, which scrolling
// column is first, how many rows fit, the header and summary bands, the scroll bars), the
// paint pipeline of header, summary rows and body cells, and the pictures in cells. Every
// grid owns one view (MakeGridView); the grid's layout, paint and editor members call it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/key_crypt_driver.h"
#include "grid/core/lugrid_control.h"
#include "grid/view/drop_down_list.h"
#include "grid/view/grid_tooltip.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/picture.h"

// Grid windows alive in the process.
int GridWindowCount();

// The scroll bar thickness the layout reserves (a constant, not a system metric).
constexpr int kGridScrollBarSize = 16;

// Dispatch ids of stored properties the view reads.
constexpr DISPID kDispHeadMoveMode = 473;
constexpr DISPID kDispTargetEnterkey = 430;
constexpr DISPID kDispUseNPKCrypt = 503;

// Built-in pictures, by resource number (the mask of each is its transparent pixels).
enum GridBitmap : int {
  kBmpInserted = 201,
  kBmpCurInserted = 202,
  kBmpUpdated = 204,
  kBmpCurUpdated = 205,
  kBmpDeleted = 207,
  kBmpCurDeleted = 208,
  kBmpCurrentRow = 211,
  kBmpCornerFocusElsewhere = 222,
  kBmpCornerNoColumns = 223,
  kBmpCornerFocus = 224,
  kBmpDragImage = 225,
  kBmpToolTipMark = 226,
  kBmpMoveButton = 228,
  kBmpComboButton = 231,
  kBmpPopupButton = 233,
  kBmpCheckMark = 241,
};

// The input rules of the in-cell editor for one opening: the kind from the dataset type (0
// text, 1 decimal, 2 integer, 3 digit string, 4 big integer), the column's character filter
// (0 any, 1 upper, 2 lower, 3 numeric, 4 alpha, 5 alphaupper, 6 alphalower, 7 alphanum, 8
// realnumeric, 9 alphaetc), the most digits (kinds 1, 2, 4) or characters (0, 3), and the
// most decimals.
struct GridEditRules {
  int kind = 0;
  int filter = 0;
  int limit = 0;
  int decimals = 0;
  char16_t separator = u'.';
  bool auto_comma = false;  // editstyle "autocomma": the text carries thousands commas
};
// The character a keystroke puts into `text` with the selection [sel_start, sel_end)
// replaced: `ch` itself or its case-folded form, or 0 when the rules refuse it.
char16_t GridEditAcceptChar(const GridEditRules& rules, std::u16string_view text, size_t sel_start,
                            size_t sel_end, char16_t ch);
// The editor kind of a dataset column type.
int GridEditKindOfType(LONG type);
// Thousands grouping of a number text as it is typed (kGroupTyping, kGroupBackspace) or
// deleted (kGroupDelete): commas before every third integer digit from the separator; the
// selection moves with a comma added (typing, backspace) or dropped (delete).
constexpr int kGroupTyping = 0;
constexpr int kGroupDelete = 1;
constexpr int kGroupBackspace = 2;
std::u16string GridGroupThousands(std::u16string_view text, char16_t separator, int mode,
                                  DWORD* start, DWORD* end);
std::u16string GridRemoveCommas(std::u16string_view text);
// A date typed as YYYYMMDD after a keystroke (`after`; `before` the text before it): the
// text kept, the last character removed, or `before` put back; *changed when not `after`.
std::u16string GridCheckDateInput(std::u16string_view before, std::u16string_view after,
                                  bool* changed);
bool GridIsValidDate(int year, int month, int day);
// A number (kind 1) or digit (kind 3) text cut where it leaves its limits.
std::u16string GridTrimOnLeave(const GridEditRules& rules, std::u16string_view text);
// The characters of a text that the rules take when typed one after another at its end.
std::u16string GridAcceptText(const GridEditRules& rules, std::u16string_view text);

class CGridView : public CGridViewHooks {
 public:
  explicit CGridView(CLuGridU& grid);
  ~CGridView() override;

  // ---- CGridViewHooks ----
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;
  BOOL RecalcLayout() override;
  void RedrawNow(BOOL header, BOOL flag, LONG first, LONG count) override;
  void RefreshLayout(BOOL keep_current_visible) override;
  void UpdateScrollBars() override;
  void UpdateVScrollBar(BOOL redraw) override;
  void UpdateHScrollBar(BOOL redraw) override;
  BOOL ScrollRows(LONG delta, BOOL by_script, BOOL force) override;
  BOOL ScrollColumns(LONG delta, BOOL by_script, BOOL force) override;
  void ClearImageCache() override;
  void LoadImageColumnPictures(std::u16string_view colid) override;
  void ReloadImageColumns() override;
  int RefreshColumnImages(LONG row, LONG col) override;
  void OnDataChanged() override { summary_cache_.clear(); }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  HWND ViewWindow() const override { return hwnd_; }
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;

  // The row code (0 or more a data row; -2 summary, -3 title, -4 G band, -5 X band, -6
  // corner, -11 past the rows, -12 past the columns) and column index (-1 the indicator)
  // under a client point.
  void HitTestCell(LONG x, LONG y, int* area, int* col) override;
  int ShowEditor(BOOL select_all, BOOL fire_enter) override;
  void CommitEditor(BOOL editor_open, BOOL force, BOOL fire_exit) override;
  void CreateEditor() override;
  void DestroyEditor() override;
  void HideEditor() override;
  bool EditorVisible() const override;
  std::u16string EditorText() const override;
  void ApplyInputMode() override;
  void ApplyBorderStyle() override;
  // The editor's text cut to what the dataset column holds (empty when the current cell is
  // not editable).
  std::u16string GetEditorText();
  bool PreTranslateKey(MSG* msg, HRESULT* result) override;
  bool InvokeViewMember(DISPID id, WORD kind, plat::DispArgs& args, VARIANT* result,
                        HRESULT* hr) override;
  // One test of a password cell (a flag, or an expression true for the row) for every path
  // that shows or hands out a cell's text.
  bool IsPasswordCell(LONG row, int col);
  // The in-grid Tab's search for an editable cell after (before) the current one.
  bool FindEditableCell(bool backwards, bool include_current, LONG* row, int* col) const;
  // The editor window in use (single-line, multi-line or password), null without a window.
  HWND EditorWindow() const { return edit_windows_[edit_window_]; }
  bool EditorOpenMode() const { return editor_open_; }
  const GridEditRules& EditRules() const { return edit_rules_; }
  // The editor window's messages (the subclass procedure calls this).
  LRESULT OnEditorMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnEditorChar(HWND hwnd, WPARAM wParam, LPARAM lParam);
  int ColumnFromX(LONG x) const;
  LRESULT OnKeyDown(WPARAM key);
  // The cursor shape (IDC_ number) for the pointer at a client point.
  int CursorAt(LONG x, LONG y);
  void OnLButtonDown(HWND hwnd, LONG x, LONG y);
  void OnLButtonDblClk(HWND hwnd, LONG x, LONG y);
  void OnRButtonDown(HWND hwnd, LONG x, LONG y);
  // A right press on a title edge with EnableFixedColumn: fixes the columns up to it, or
  // unfixes the columns a right press fixed.
  void OnHeaderRButtonDown(LONG x, LONG y);
  // The 1-based row code (0 in the header, -2 a summary row, -1 past the rows) and the
  // column id ("__INDICATOR__" left of the columns, the band cell's id in a band).
  void HitTestColumnId(LONG x, LONG y, LONG* row, std::u16string* id);
  void FireMouseEvent(DISPID event, LONG x, LONG y);

  // ---- The drop-down list ----
  CDropDownList& List() { return list_; }
  // Opens the current cell's combo or lookup list.
  void ShowDropDown();
  // Opens the search list of the current search-lookup cell for the text.
  void ShowSearchList(std::u16string_view text);
  // The search as typed: the editor's text opens the search list.
  void ShowSearchCol();
  // Script: moves to the cell (1-based row, column id) and opens its list.
  void ShowDropDownList(LONG row, std::u16string_view colid);
  // The header-move list under a header cell (client rectangle) for a column.
  void ShowHeaderMoveList(const RECT& cell, int col);
  // The list's WM_COMMAND 8: its selection is the choice.
  void OnListClosed();
  // Matches of the last search list (DoMethod "GetSearchRowCount").
  int SearchRowCount() const { return search_row_count_; }
  // Mouse gestures: column sizing from a title edge, a cell's button, and auto-scroll.
  LONG ColumnRightEdge(int col) const;
  int SizingEdgeAt(LONG x) const;
  int SizingColumn() const { return sizing_col_; }
  // A selection drag arms the auto-scroll timer (it runs only while the pointer is beyond
  // the grid's edges); the release stops it.
  void ArmAutoScroll();
  void StopAutoScroll();
  bool TrackAutoScroll(LONG x, LONG y) override;
  bool AutoScrollArmed() const { return auto_scroll_; }
  bool AutoScrollTimerRunning() const { return auto_scroll_timer_; }
  bool HeaderDragging() const { return header_dragging_; }
  bool DragImageShown() const { return drag_image_shown_; }
  void OnAutoScrollTimer();
  int LastColumnInView() const;
  // Data dragged over the grid at a screen point: one scroll step toward the edge it is
  // near, then none for 400 ms. True when something scrolled.
  bool AutoScrollOnDragOver(POINT screen);
  // A popup cell's button was pressed (from_mouse) or Enter reached it: OnPopup.
  void FirePopup(bool from_mouse);
  // Drops the next two characters (a click while an input-method string was composing).
  void SkipNextChars() { skip_chars_ = 2; }

  // The grid window's messages; *handled false lets the default processing run.
  LRESULT OnWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

  // ---- Geometry helpers (also for tests) ----
  // The outer size the layout works from: the window's, else the bounds of the last paint.
  SIZE OuterSize() const;
  LONG TitleRowHeight() const;
  LONG XBandHeight() const;
  LONG GBandHeight() const;
  LONG SummaryBandHeight() const;
  LONG RowTop(LONG i) const;
  LONG RowHeight() const;
  bool IsColumnVisible(int col) const;
  // Dataset Sum/Max/... calls made by summary rows (for the benchmark's goal of none per
  // scroll step after the first paint).
  long AggregateCalls() const { return aggregate_calls_; }

  // Painting entry points (device context in client coordinates).
  void PaintAll(HDC dc);
  void PaintRows(HDC dc, LONG first, LONG count);
  void PaintIndicatorCell(HDC dc, LONG row);
  void PaintEmptyRow(HDC dc, LONG row);
  int PaintHeader(HDC dc);
  int PaintSummaryRows(HDC dc);
  int PaintCell(HDC dc, LONG x, LONG i, int col);

  // Shared text drawing.
  void DrawCellText(HDC dc, RECT rect, std::u16string_view text, int align, COLORREF back,
                    COLORREF fore, const CGridColumn* column, HFONT font);
  void DrawCellTextLines(HDC dc, RECT rect, std::u16string_view text, int align, COLORREF back,
                         COLORREF fore, HFONT font, int valign);
  static void FillRectColor(LONG left, LONG top, LONG right, LONG bottom, HDC dc, COLORREF colour);
  void DrawBuiltin(HDC dc, int id, const RECT& target);
  void DrawBuiltinAt(HDC dc, int id, int x, int y);
  static SIZE BuiltinSize(int id);
  // Draws the slot's loaded picture into the rectangle (its fit mode; centred at its own size
  // when it fits); false, drawing nothing, when the slot holds no loaded picture.
  bool DrawSlotPicture(HDC dc, int slot, const RECT& target);

  // Pictures in cells.
  struct PictureRecord {
    plat::CComPtr<IPicture> picture;
    LONG width = 0;  // pixels
    LONG height = 0;
    LONG him_width = 0;  // HIMETRIC
    LONG him_height = 0;
    std::u16string key;
  };
  // The picture index of an image key (A-Z folded), -1 when none.
  int FindImageKey(std::u16string_view key) const;
  const std::vector<PictureRecord>& Pictures() const { return pictures_; }
  void DrawCellImage(const PictureRecord& picture, HDC dc, const RECT& cell, COLORREF back, int fit,
                     int valign, int halign);

 private:
  CLuGridU& g;
  SIZE bounds_size_{0, 0};  // the client size taken from OnDraw's bounds while no window
  long aggregate_calls_ = 0;
  std::unordered_map<int, std::pair<bool, plat::CComVariant>> summary_cache_;
  std::unordered_map<std::u16string, int> image_keys_;  // folded key -> picture index or -1
  std::vector<PictureRecord> pictures_;
  // Style fonts: one per style code, made from the grid font; dropped with it.
  std::array<HFONT, 8> style_fonts_{};
  HFONT style_base_ = nullptr;
  // Per-row state of PaintRows for the cell frame.
  int suppress_bottom_col_ = -1;
  int suppress_line_index_ = -1;
  bool refreshing_ = false;
  HWND hwnd_ = nullptr;  // the grid window, from its first message to its last
  bool killfocus_firing_ = false;
  WORD last_thumb_ = 0;  // the previous thumb-track position, per grid
  LONG mouse_x_ = 0;     // the pointer as last seen, client coordinates
  LONG mouse_y_ = 0;
  // The in-cell editor: three edit windows (single-line, multi-line, password), the one in
  // use, its own window procedure, the cell it opened on and the rules of that opening.
  std::array<HWND, 3> edit_windows_{};
  int edit_window_ = 0;
  WNDPROC edit_super_ = nullptr;
  bool editor_open_ = false;
  LONG edit_row_ = -1;
  int edit_col_ = 0;
  GridEditRules edit_rules_;
  std::u16string edit_old_text_;
  void CancelEditor();
  bool OpenEditorForKey();
  // Opening and committing the editor.
  bool EditorPlace(int col, RECT* place) const;
  void ApplyEditOptions(const CGridColumn& c);
  std::u16string LoadEditRules(LONG row, int col);
  std::u16string CellTextForEditor(LONG row, int col);
  void WriteEditorText();
  // The editor's rules beyond the kind's for one opening: dates checked as typed
  // (editstyle "datecheck"), the shown decimals limiting input (DoMethod "EDIT_LIMIT_DEC"),
  // Left and Right leaving the cell at the text's edges (DoMethod
  // "CELLMOVE_LEFTKEY_RIGHTKEY"), a search-lookup cell being edited, and the next WM_CHARs
  // to drop.
  bool date_check_ = false;
  bool limit_shown_decimals_ = false;
  bool edge_move_ = false;
  bool search_lookup_ = false;
  int skip_chars_ = 0;
  // The last column move by Left or Right, and from which column.
  bool moved_left_ = false;
  bool moved_right_ = false;
  int prev_col_ = -1;
  // The last left-button press (the OnPopup position).
  LONG press_x_ = -1;
  LONG press_y_ = -1;
  // Column sizing: the column, its right edge at the press, the drawn line, the offset of
  // the press from the edge.
  int sizing_col_ = -1;
  LONG sizing_start_x_ = 0;
  LONG sizing_line_x_ = 0;
  LONG sizing_offset_ = 0;
  bool auto_scroll_ = false;
  bool auto_scroll_timer_ = false;
  uint64_t last_drag_scroll_ms_ = 0;
  void DrawSizingLine(LONG x);
  void OnHeaderPress(LONG x, LONG y);
  void OnSizingMove(LONG x);
  void OnSizingEnd(LONG x);
  void OnHeaderRelease(LONG x, LONG y);
  bool AutoSizeOnDoubleClick(LONG x, LONG y);
  bool dbl_click_pending_ = false;  // a double click sized columns: its release does nothing
  bool header_pressed_ = false;     // a header press that may sort at its release
  // A header check box pressed: waiting for its release, on which column (-1 when the grid
  // does not take edits), and whether a double click already handled it.
  bool head_check_pending_ = false;
  int head_check_col_ = -1;
  bool head_check_dbl_clk_ = false;
  bool HitsHeadCheck(int col, LONG x, LONG y) const;
  LONG HeadCheckRightInset(int col) const;
  void OnHeadCheckRelease(LONG x, LONG y);
  // Moving a column by its title: armed by a press with DragDropEnable, dragging from the
  // first move, the dragged and drop columns, and the drag image (a bitmap, where it is
  // drawn inverted, whether it shows).
  bool header_drag_armed_ = false;
  bool header_dragging_ = false;
  int header_drag_col_ = -1;
  int header_drop_col_ = -1;
  HBITMAP drag_image_ = nullptr;
  SIZE drag_image_size_{0, 0};
  POINT drag_image_at_{0, 0};
  bool drag_image_shown_ = false;
  void ArmHeaderDrag(LONG x, LONG y);
  void CancelHeaderDrag();
  void BeginHeaderDrag(LONG x);
  void InvertDragImage();
  void ShowDragImage(LONG x, bool show);
  bool OnHeaderDragMove(LONG x, LONG y);
  void EndHeaderDrag(LONG y);
  void MoveColumnTo(int from, int to);
  bool user_fixed_cols_ = false;  // the fixed columns came from a right press on a title edge
  bool PressCellButton(LONG x, LONG y);
  bool HitsCheckBox(int col, LONG x) const;
  void ClickCheckBox(LONG row, int col, bool write);
  bool IsCheckValueTrueAt(LONG row, int col) const;
  bool PointInsideGrid(POINT p) const;
  // The keyboard-protection driver, opened with the window when UseNPKCrypt is on.
  CKeyCryptDriver key_crypt_;
  bool key_crypt_open_ = false;
  bool sending_to_grid_ = false;  // the editor or list is handing the grid a key
  void EditWithinLimits(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Regroup(HWND hwnd, int mode);
  // The drop-down list and its openings.
  CDropDownList list_;
  bool list_opened_by_script_ = false;
  bool script_list_running_ = false;
  int search_row_count_ = 0;
  int header_move_col_ = -1;
  int composition_ = -1;  // the editor's IME state: -1 none, 1 composing, 0 ended
  int ListItemHeight();
  LONG ListLeft(int col) const;
  RECT ListRect(int col, int n, int item_height, bool combo_fallback) const;
  IDataSetU* LookupOf(int col);
  CDropDownList::LookupSource LookupSourceOf(int col);
  std::u16string MasterFilterValue(int col);
  void WriteDetailCode(int col, const std::u16string& code);
  int FindColumn(std::u16string_view colid) const;

  bool HasWindow() const { return hwnd_ != nullptr; }
  COLORREF ColorProp(DISPID id, COLORREF fallback) const;
  COLORREF LineColor() const;
  COLORREF HeadLineColor() const;
  HFONT StyleFont(int style);
  bool FocusInGrid() const;
  int FirstFixedEnd() const;

  // Header pieces.
  void PaintXCell(HDC dc, LONG x, int cell, int start);
  void PaintGCell(HDC dc, LONG x, int cell, int start);
  void PaintBandCell(HDC dc, LONG x, const CGridHeaderCell& cell, int start, LONG top, LONG bottom,
                     int band);
  void PaintColumnTitle(HDC dc, LONG x, int col);
  void DrawHeadEdge(HDC dc, RECT rect);
  void DrawHeadMoveButton(HDC dc, RECT* rect, COLORREF back, int band);
  void DrawSortMark(HDC dc, RECT* rect, int col, COLORREF back);
  // The header's move buttons.
  void ShowHeaderMoveList(const RECT& where) override;
  // Data drag and drop, copy and paste.
  void RegisterDropTarget(HWND hwnd);
  void RevokeDropTarget();
  bool OnDataMessage(UINT message, WPARAM wParam, LRESULT* result);
  void OnDataPress(LONG x, LONG y);
  void OnDataMove(WPARAM keys);
  std::unique_ptr<class CDropTarget> drop_target_;
  // The tooltip window, made and destroyed with the grid window.
  void CreateToolTip(HWND hwnd);
  void DestroyToolTip();
  void TrackToolTip(LONG x, LONG y);
  bool OnToolTipMessage(UINT message, WPARAM wParam, LRESULT* result);
  std::unique_ptr<CToolTipWnd> tip_;

 public:
  CToolTipWnd* ToolTipWindow() const { return tip_.get(); }

 private:
  std::u16string TitleText(int kind, int expr, std::u16string_view text, std::u16string_view mask);
  // Summary pieces.
  void PaintSummaryCell(HDC dc, LONG x, int col);
  std::u16string SummaryText(int col, int kind, int expr, std::u16string_view source,
                             std::u16string_view suffix, int* align);
  plat::CComVariant Aggregate(int col, std::u16string_view word, int* kind);
  // Cell pieces.
  void DrawCellFrame(HDC dc, const RECT& rect, LONG i, int col, bool bottom_suppressed);
  void DrawCheckCell(HDC dc, LONG x, LONG i, int col, int align, bool ticked, LONG row);
  void DrawCellButton(HDC dc, LONG x, LONG i, int col);
  int CellAlignment(LONG row, int col, const VARIANT& value);
  std::u16string CellText(LONG row, int col, const VARIANT& value, int32_t decimals, int level);
  void CompareSuppressed(LONG row, LONG i, int col, const VARIANT& value, COLORREF back,
                         COLORREF fore, bool* hide_text, bool* bottom_suppressed);
  void PaintRowFocusRect(HDC dc, LONG i);
  void PaintCellFocusRect(HDC dc, LONG i, LONG x, int col);
  void PaintCornerPicture(HDC dc);
  void PlaceholderPaint(HDC dc, const RECTL& bounds);
  // Window messages.
  void OnCreate(HWND hwnd);
  void OnDestroy();
  void OnKillFocus(HWND hwnd, HWND to);
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  void RepaintForFocus();
  void BeforeScroll();
  void AfterScroll();
  void OnVScroll(WORD code);
  void OnHScroll(WORD code, WORD thumb);
  void OnMouseWheel(HWND hwnd, WPARAM wParam);
  void OnSetCurrentCell(WPARAM row, LPARAM col);
  // marks false leaves the row marks and the anchor to the caller (a press applies its
  // modifiers).
  bool MoveToRow(LONG target, bool ask = true, bool marks = true);
  // Selections by a press: the row marks and blocks by the modifiers, the drags they start
  // (block, indicator rows, multi-row), their growth as the pointer moves and their end.
  bool ExtendBlockOnPress(LONG x, LONG y);
  void SelectOnPress(LONG row, LONG x, LONG previous_row, LONG anchor);
  void StartMultiRowDrag(LONG row, bool replace);
  void TrackSelectionMove(LONG x, LONG y);
  void EndSelectionDrags();
  void MoveDragEndWithScroll(LONG rows, int columns);
  void MarkPressedRowAlone(LONG row, LONG previous_row);
  bool BlockSelectOn() const;
  bool indicator_selection_ = false;  // an indicator press selected whole rows
  bool block_add_mode_ = false;       // Ctrl was held at a block-selection press
  bool multi_drag_replace_ = false;   // the multi-row drag replaces what it marked before
  void TabToNextCell(bool backwards);
  void MoveColumn(int direction);
  std::u16string CurrentColumnId() const;
  void FireKeyPress(WPARAM key);
  void CopyCellText();
  void MarkRowsWithSpace();
  // Key state of the filter: the last key down turned Enter into Tab, or turned a Tab into
  // a cell move; the modifier keys at the last key message; the row marking state (1 one
  // row marked, 2 several).
  bool translated_key_down_ = false;
  bool tab_changed_cell_ = false;
  bool left_ctrl_ = false;
  bool right_ctrl_ = false;
  bool left_shift_ = false;
  bool right_shift_ = false;
  int row_sel_state_ = 0;
  bool IsCheckCell(LONG row, int col) const;
  bool IsListCell(LONG row, int col) const;
  bool ToggleCheckCell(LONG row, int col);
};
