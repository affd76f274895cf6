// The grid's drop-down list: one owned popup window per grid that lists a combo column's
// fixed items, a lookup column's rows (filtered by a master column's value when it has one),
// the rows a search-lookup editor's text begins, or the header-move targets. It paints,
// scrolls and takes keys and clicks itself; when an opening ends it tells its owner (the
// grid window) with WM_COMMAND 8 and the selection at that moment is the choice.
#pragma once

#include <string>
#include <vector>

#include "interfaces/dataset.h"
#include "platform/com/unknown.h"
#include "platform/gdi/types.h"
#include "platform/win/defs.h"

class CDropDownList {
 public:
  static constexpr int kModeItems = 11;
  static constexpr int kModeLookup = 12;
  // The notification the owner gets when an opening ends (WM_COMMAND, wParam 8, lParam 0).
  static constexpr WPARAM kClosedCode = 8;

  // What a lookup list shows: the dataset, its key column, the columns shown side by side,
  // an optional filter (both texts non-empty: only rows whose filter column equals the value,
  // case-sensitive), and the grid column's list alignment (0/1 left, 2 centre, 3 right) and
  // lines flag.
  struct LookupSource {
    IDataSetU* lookup = nullptr;
    std::u16string key_column;
    std::vector<std::u16string> display_columns;
    std::u16string filter_column;
    std::u16string filter_value;
    int align = 0;
    bool lines = false;
  };

  CDropDownList();
  ~CDropDownList();
  CDropDownList(const CDropDownList&) = delete;
  CDropDownList& operator=(const CDropDownList&) = delete;

  // Openings; the rectangle is in screen coordinates.
  void ShowItems(HWND owner, HFONT font, const RECT& rect, int item_height,
                 std::u16string_view code, const std::vector<std::u16string>& items);
  void ShowHeaderMoveItems(HWND owner, HFONT font, const RECT& rect, int item_height,
                           const std::vector<std::u16string>& items);
  void ShowLookup(HWND owner, HFONT font, const RECT& rect, int item_height,
                  std::u16string_view code, const LookupSource& source);
  // The rows whose search column (an index into the display columns) begins with the text,
  // A-Z case ignored; shown without taking the focus. 1, with the window destroyed, when
  // nothing matches, else 0.
  int ShowSearchResults(HWND owner, HFONT font, const RECT& rect, int item_height,
                        const LookupSource& source, std::u16string_view text, int search_mode,
                        int search_column);
  void Show();
  void Hide();
  void ShowAndFocus();
  // Frees the opening's state, releases the lookup dataset and destroys the window.
  void Clear();
  void SetFlatScrollBar(bool flat) { flat_scroll_bar_ = flat; }
  // The column's `listwheel`: the wheel scrolls the list only when set.
  void SetWheelScroll(int on) { wheel_scroll_ = on; }

  // The window's messages: true when a handler kept the message (its result in *result).
  LRESULT OnWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

  HWND Window() const { return hwnd_; }
  bool Visible() const;
  int Mode() const { return mode_; }
  int Selection() const { return selection_; }
  void SetSelection(int selection) { selection_ = selection; }
  int Count() const { return count_; }
  int Top() const { return top_; }
  int VisibleCount() const { return visible_count_; }
  int ItemHeight() const { return item_height_; }
  bool HeaderMove() const { return header_move_; }
  bool Searching() const { return mode_ == kModeLookup && !search_text_.empty(); }
  int SearchCount() const { return static_cast<int>(search_rows_.size()); }
  void ClearSearchRows() { search_rows_.clear(); }
  // The text of the searched column of the last matching row.
  const std::u16string& LastMatchText() const { return last_match_text_; }

 private:
  // Handlers of the routing table; each may clear *handled to pass the message on.
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL* handled);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL* handled);
  LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL* handled);
  LRESULT OnVScroll(UINT, WPARAM, LPARAM, BOOL* handled);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL* handled);
  LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL* handled);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL* handled);
  LRESULT OnMouseWheel(UINT, WPARAM, LPARAM, BOOL* handled);

  void Begin(HWND owner, HFONT font, int item_height, int mode);
  void LimitTop();
  void PlaceWindow(const RECT& rect);
  void UpdateScrollBar(BOOL redraw);
  void Repaint();
  // The lookup row (0-based) of a list entry, filtered or searched; a row past the lookup's
  // rows for an entry past the list, so that the grid ignores it.
  int RowOfEntry(int entry) const;
  void ChooseAndNotify(bool tab);
  void PaintLookupRows(HDC dc, const RECT& client);
  std::u16string LookupText(int row, const std::u16string& column) const;
  int LookupRowCount() const;

  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  HFONT font_ = nullptr;
  int mode_ = 0;
  std::u16string current_code_;
  int selection_ = -1;
  std::vector<std::u16string> items_;
  plat::CComPtr<IDataSetU> lookup_;
  LookupSource source_;  // the lookup pointer in it is lookup_'s
  std::vector<int> filtered_rows_;
  std::u16string search_text_;
  int search_mode_ = 0;
  std::vector<int> search_rows_;
  int search_column_ = 0;
  std::u16string last_match_text_;
  int wheel_scroll_ = 0;
  bool chosen_ = false;
  bool cancelled_ = false;
  bool opened_ = false;
  bool header_move_ = false;
  bool flat_scroll_bar_ = false;
  int count_ = 0;
  int visible_count_ = 10;
  int item_height_ = 20;
  int top_ = 0;
  std::vector<int> column_widths_;  // lookup display columns, measured at the first paint
};
