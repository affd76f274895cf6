// The grid's drop-down list window: openings for fixed items, lookup rows, search results and
// header-move targets, its painting, keys, clicks, scroll bar and wheel, and the one
// WM_COMMAND 8 that ends each opening (Enter, Tab, a click, or the focus loss).
#include "grid/view/drop_down_list.h"

#include <algorithm>

#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

constexpr char16_t kListClass[] = u"LuGridDropDownList";
constexpr WPARAM kKeyTab = 9;
constexpr WPARAM kKeyReturn = 13;
constexpr WPARAM kKeyEscape = 27;
constexpr WPARAM kKeyPageUp = 33;
constexpr WPARAM kKeyPageDown = 34;
constexpr WPARAM kKeyEnd = 35;
constexpr WPARAM kKeyHome = 36;
constexpr WPARAM kKeyUp = 38;
constexpr WPARAM kKeyDown = 40;
constexpr WPARAM kKeyInGridTab = 255;
constexpr int kTextIndent = 2;  // pixels left of an entry's text
constexpr int kColumnGap = 5;   // pixels between lookup columns

void RegisterListClass() {
  plat::win::RegisterObjectWindowClass<&CDropDownList::OnWindowMessage>(
      kListClass, GetSysColorBrush(COLOR_WINDOW));
}

char16_t FoldAZ(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool BeginsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (FoldAZ(text[i]) != FoldAZ(prefix[i])) return false;
  }
  return true;
}

// The text a fixed item shows: what follows its first ":" (an item without one, or with one
// first, shows itself).
std::u16string_view ItemText(std::u16string_view item) {
  const size_t colon = item.find(u':');
  return colon == std::u16string_view::npos || colon == 0 ? item : item.substr(colon + 1);
}

void FillColor(HDC dc, const RECT& r, COLORREF colour) {
  const COLORREF old = SetDCBrushColor(dc, colour);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  SetDCBrushColor(dc, old);
}

}  // namespace

CDropDownList::CDropDownList() = default;

CDropDownList::~CDropDownList() { Clear(); }

bool CDropDownList::Visible() const { return hwnd_ && IsWindowVisible(hwnd_); }

void CDropDownList::Begin(HWND owner, HFONT font, int item_height, int mode) {
  owner_ = owner;
  font_ = font;
  item_height_ = std::max(item_height, 1);
  mode_ = mode;
  chosen_ = false;
  cancelled_ = false;
  opened_ = true;
  header_move_ = false;
  selection_ = -1;
  top_ = 0;
  items_.clear();
  filtered_rows_.clear();
  search_rows_.clear();
  search_text_.clear();
  column_widths_.clear();
  lookup_.Release();
  source_ = LookupSource{};
}

// top is kept so that the last page is full: never past count - visibleCount, never below 0.
void CDropDownList::LimitTop() {
  if (count_ < visible_count_ + top_) top_ = std::max(count_ - visible_count_, 0);
}

void CDropDownList::ShowItems(HWND owner, HFONT font, const RECT& rect, int item_height,
                              std::u16string_view code, const std::vector<std::u16string>& items) {
  Begin(owner, font, item_height, kModeItems);
  current_code_ = code;
  items_ = items;
  count_ = static_cast<int>(items_.size());
  for (int i = 0; i < count_; ++i) {
    if (std::u16string_view(items_[i]).substr(0, code.size()) == code) {
      selection_ = i;
      top_ = i;
      break;
    }
  }
  visible_count_ = std::max<int>((rect.bottom - rect.top) / item_height_, 1);
  LimitTop();
  PlaceWindow(rect);
  ShowAndFocus();
}

void CDropDownList::ShowHeaderMoveItems(HWND owner, HFONT font, const RECT& rect, int item_height,
                                        const std::vector<std::u16string>& items) {
  Begin(owner, font, item_height, kModeItems);
  header_move_ = true;
  items_ = items;
  count_ = static_cast<int>(items_.size());
  visible_count_ = std::max<int>((rect.bottom - rect.top) / item_height_, 1);
  LimitTop();
  PlaceWindow(rect);
  ShowAndFocus();
}

int CDropDownList::LookupRowCount() const {
  LONG rows = 0;
  if (lookup_) lookup_->get_CountRow(&rows);
  return std::max<int>(rows, 0);
}

std::u16string CDropDownList::LookupText(int row, const std::u16string& column) const {
  if (!lookup_) return {};
  plat::CComBSTR id(column.c_str());
  BSTR text = nullptr;
  lookup_->get_NameString(row + 1, id.m_str, &text);
  std::u16string out = text ? std::u16string(text) : std::u16string();
  SysFreeString(text);
  return out;
}

void CDropDownList::ShowLookup(HWND owner, HFONT font, const RECT& rect, int item_height,
                               std::u16string_view code, const LookupSource& source) {
  Begin(owner, font, item_height, kModeLookup);
  current_code_ = code;
  lookup_ = source.lookup;
  source_ = source;
  source_.lookup = lookup_.get();
  const int rows = LookupRowCount();
  count_ = rows;
  visible_count_ = std::max<int>((rect.bottom - rect.top) / item_height_, 1);
  RECT place = rect;
  if (!source_.filter_column.empty() && !source_.filter_value.empty()) {
    for (int r = 0; r < rows; ++r) {
      if (LookupText(r, source_.filter_column) == source_.filter_value) filtered_rows_.push_back(r);
    }
    if (!filtered_rows_.empty()) {
      count_ = static_cast<int>(filtered_rows_.size());
      if (count_ < visible_count_) {
        visible_count_ = count_;
        place.bottom = place.top + count_ * item_height_;
      }
    }
  }
  if (lookup_ && !code.empty()) {
    plat::CComBSTR key(source_.key_column.c_str()), value(std::u16string(code).c_str());
    LONG found = 0;
    if (SUCCEEDED(lookup_->get_NameValueRow(key.m_str, value.m_str, &found)) && found > 0) {
      int entry = static_cast<int>(found) - 1;
      if (!filtered_rows_.empty()) {
        const auto it = std::find(filtered_rows_.begin(), filtered_rows_.end(), entry);
        entry = it == filtered_rows_.end() ? -1 : static_cast<int>(it - filtered_rows_.begin());
      }
      if (entry >= 0) {
        selection_ = entry;
        top_ = entry;
      }
    }
  }
  LimitTop();
  PlaceWindow(place);
  ShowAndFocus();
}

int CDropDownList::ShowSearchResults(HWND owner, HFONT font, const RECT& rect, int item_height,
                                     const LookupSource& source, std::u16string_view text,
                                     int search_mode, int search_column) {
  Begin(owner, font, item_height, kModeLookup);
  lookup_ = source.lookup;
  source_ = source;
  source_.lookup = lookup_.get();
  search_text_ = text;
  search_mode_ = search_mode;
  search_column_ = search_column;
  const int rows = LookupRowCount();
  const bool filter = !source_.filter_column.empty() && !source_.filter_value.empty();
  const std::u16string column =
      search_column >= 0 && search_column < static_cast<int>(source_.display_columns.size())
          ? source_.display_columns[search_column]
          : std::u16string();
  // One keystroke scans every lookup row: the column names are made once and each value
  // is compared where it lies, copied only when it matches.
  plat::CComBSTR column_id(column.c_str());
  plat::CComBSTR filter_id(source_.filter_column.c_str());
  for (int r = 0; r < rows && lookup_; ++r) {
    if (filter) {
      BSTR value = nullptr;
      lookup_->get_NameString(r + 1, filter_id.m_str, &value);
      const bool passes = plat::BstrView(value) == source_.filter_value;
      SysFreeString(value);
      if (!passes) continue;
    }
    BSTR value = nullptr;
    lookup_->get_NameString(r + 1, column_id.m_str, &value);
    if (BeginsWithNoCase(plat::BstrView(value), text)) {
      search_rows_.push_back(r);
      last_match_text_ = plat::BstrView(value);
    }
    SysFreeString(value);
  }
  count_ = static_cast<int>(search_rows_.size());
  if (count_ == 0) {
    if (hwnd_) {
      ShowWindow(hwnd_, SW_HIDE);
      DestroyWindow(std::exchange(hwnd_, nullptr));
    }
    return 1;
  }
  visible_count_ = std::max<int>((rect.bottom - rect.top) / item_height_, 1);
  RECT place = rect;
  if (count_ < visible_count_) {
    visible_count_ = count_;
    place.bottom = place.top + count_ * item_height_;
  }
  PlaceWindow(place);
  Show();
  return 0;
}

void CDropDownList::PlaceWindow(const RECT& rect) {
  const bool scrolls = count_ > visible_count_;
  if (!hwnd_) {
    RegisterListClass();
    const DWORD style = WS_POPUP | WS_BORDER | (scrolls ? WS_VSCROLL : 0);
    hwnd_ = CreateWindowExW(0, kListClass, u"", style, rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, owner_, nullptr, nullptr, this);
    if (!hwnd_) return;
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
  } else {
    SetWindowPos(hwnd_, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOACTIVATE);
    ShowScrollBar(hwnd_, SB_VERT, scrolls ? TRUE : FALSE);
  }
  UpdateScrollBar(TRUE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Range 1 to count, page visibleCount, position top + 1; disabled when nothing scrolls.
void CDropDownList::UpdateScrollBar(BOOL redraw) {
  if (!hwnd_) return;
  SCROLLINFO info;
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  info.nMin = 1;
  info.nMax = std::max(count_, 1);
  info.nPage = static_cast<UINT>(visible_count_);
  info.nPos = top_ + 1;
  SetScrollInfo(hwnd_, SB_VERT, &info, redraw);
}

void CDropDownList::Repaint() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void CDropDownList::Show() {
  if (!hwnd_) return;
  ShowWindow(hwnd_, Searching() ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
  EnableWindow(hwnd_, TRUE);
}

void CDropDownList::Hide() {
  if (!hwnd_) return;
  ShowWindow(hwnd_, SW_HIDE);
  EnableWindow(hwnd_, FALSE);
}

void CDropDownList::ShowAndFocus() {
  if (!hwnd_) return;
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  EnableWindow(hwnd_, TRUE);
  SetFocus(hwnd_);
}

void CDropDownList::Clear() {
  current_code_.clear();
  lookup_.Release();
  source_ = LookupSource{};
  filtered_rows_.clear();
  search_rows_.clear();
  search_text_.clear();
  items_.clear();
  column_widths_.clear();
  selection_ = -1;
  visible_count_ = 10;
  count_ = 0;
  if (hwnd_) {
    HWND window = std::exchange(hwnd_, nullptr);
    // The window's procedure must not reach this object while it goes.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (IsWindow(window)) DestroyWindow(window);
  }
}

int CDropDownList::RowOfEntry(int entry) const {
  if (entry < 0) return entry;
  if (Searching()) {
    return entry < static_cast<int>(search_rows_.size()) ? search_rows_[entry] : LookupRowCount();
  }
  if (!filtered_rows_.empty()) {
    return entry < static_cast<int>(filtered_rows_.size()) ? filtered_rows_[entry]
                                                           : LookupRowCount();
  }
  return entry;
}

// ---- Messages ----

LRESULT CDropDownList::OnWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       bool* handled) {
  using Handler = LRESULT (CDropDownList::*)(UINT, WPARAM, LPARAM, BOOL*);
  struct Entry {
    UINT message;
    Handler handler;
  };
  static constexpr Entry kMap[] = {
      {WM_CREATE, &CDropDownList::OnCreate},       {WM_LBUTTONDOWN, &CDropDownList::OnLButtonDown},
      {WM_KEYDOWN, &CDropDownList::OnKeyDown},     {WM_VSCROLL, &CDropDownList::OnVScroll},
      {WM_PAINT, &CDropDownList::OnPaint},         {WM_KILLFOCUS, &CDropDownList::OnKillFocus},
      {WM_MOUSEMOVE, &CDropDownList::OnMouseMove}, {WM_MOUSEWHEEL, &CDropDownList::OnMouseWheel},
  };
  *handled = false;
  if (message == WM_NCCREATE) hwnd_ = hwnd;
  for (const Entry& e : kMap) {
    if (e.message != message) continue;
    BOOL done = TRUE;
    const LRESULT result = (this->*e.handler)(message, wParam, lParam, &done);
    *handled = done != FALSE;
    return result;
  }
  return 0;
}

LRESULT CDropDownList::OnCreate(UINT, WPARAM, LPARAM, BOOL* handled) {
  *handled = FALSE;
  return 0;
}

void CDropDownList::ChooseAndNotify(bool tab) {
  chosen_ = true;
  HWND owner = owner_;
  Hide();
  selection_ = RowOfEntry(selection_);
  const bool searching = Searching();
  if (count_ == 0 || selection_ < 0) {
    if (owner) SetFocus(owner);
  } else if (owner) {
    SendMessageW(owner, WM_COMMAND, kClosedCode, 0);
  }
  if (searching) {
    search_rows_.clear();
    selection_ = -1;
  }
  if (tab && owner) SendMessageW(owner, WM_KEYDOWN, kKeyInGridTab, 0);
}

LRESULT CDropDownList::OnKeyDown(UINT, WPARAM key, LPARAM, BOOL*) {
  switch (key) {
    case kKeyEscape:
      cancelled_ = true;
      Hide();
      return 0;
    case kKeyReturn:
    case kKeyTab:
      ChooseAndNotify(key == kKeyTab);
      return 0;
    case kKeyUp:
    case kKeyDown:
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyHome:
    case kKeyEnd:
      break;
    default:
      return 0;
  }
  if (count_ <= 0) return 0;
  const int old_top = top_;
  const int old_selection = selection_;
  const int last = count_ - 1;
  const int max_top = std::max(count_ - visible_count_, 0);
  if (wheel_scroll_ && selection_ >= 0) {
    if (selection_ < top_) top_ = selection_;
    if (selection_ >= top_ + visible_count_)
      top_ = std::min(selection_ - visible_count_ + 1, max_top);
  }
  auto follow = [&] {
    if (selection_ < top_) top_ = selection_;
    if (selection_ >= top_ + visible_count_) top_ = selection_ - visible_count_ + 1;
    top_ = std::clamp(top_, 0, max_top);
  };
  WPARAM k = key;
  if (selection_ < 0)
    k = (key == kKeyUp || key == kKeyPageUp)       ? kKeyEnd
        : (key == kKeyDown || key == kKeyPageDown) ? kKeyHome
                                                   : key;
  switch (k) {
    case kKeyHome:
      selection_ = 0;
      top_ = 0;
      break;
    case kKeyEnd:
      selection_ = last;
      top_ = max_top;
      break;
    case kKeyUp:
      if (selection_ > 0) --selection_;
      follow();
      break;
    case kKeyDown:
      if (selection_ < last) ++selection_;
      follow();
      break;
    case kKeyPageUp:
      if (selection_ > 0) selection_ = std::max(selection_ - visible_count_, 0);
      follow();
      break;
    case kKeyPageDown:
      if (selection_ < last) selection_ = std::min(selection_ + visible_count_, last);
      follow();
      break;
    default:
      break;
  }
  if (top_ != old_top) UpdateScrollBar(TRUE);
  if (top_ != old_top || selection_ != old_selection) Repaint();
  return 0;
}

LRESULT CDropDownList::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL*) {
  const int y = static_cast<short>(HIWORD(lParam));
  const int entry = top_ + std::max(y, 0) / item_height_;
  selection_ = RowOfEntry(entry);
  if (count_ > 0 && selection_ >= 0) {
    chosen_ = true;
    HWND owner = owner_;
    Hide();
    if (owner) SendMessageW(owner, WM_COMMAND, kClosedCode, 0);
  }
  return 0;
}

LRESULT CDropDownList::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL*) {
  const int y = static_cast<short>(HIWORD(lParam));
  const int entry = top_ + std::max(y, 0) / item_height_;
  if (entry != selection_) {
    selection_ = entry;
    Repaint();
  }
  return 0;
}

LRESULT CDropDownList::OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL*) {
  const int max_top = std::max(count_ - visible_count_, 0);
  const WORD code = LOWORD(wParam);
  int top = top_;
  switch (code) {
    case SB_LINEUP:
      --top;
      break;
    case SB_LINEDOWN:
      ++top;
      break;
    case SB_PAGEUP:
      top -= visible_count_;
      break;
    case SB_PAGEDOWN:
      top += visible_count_;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      top = HIWORD(wParam) - 1;
      break;
    default:
      return 0;
  }
  top_ = std::clamp(top, 0, max_top);
  UpdateScrollBar(code == SB_THUMBTRACK ? FALSE : TRUE);
  Repaint();
  return 0;
}

LRESULT CDropDownList::OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL*) {
  if (!wheel_scroll_) return 0;
  const short delta = static_cast<short>(HIWORD(wParam));
  if (delta > 0 && top_ > 0) {
    --top_;
  } else if (delta < 0 && top_ + visible_count_ < count_) {
    ++top_;
  } else {
    return 0;
  }
  UpdateScrollBar(TRUE);
  Repaint();
  return 0;
}

LRESULT CDropDownList::OnKillFocus(UINT, WPARAM, LPARAM, BOOL* handled) {
  *handled = FALSE;  // the default processing runs as well
  Hide();
  if (!opened_ || chosen_) return 0;
  chosen_ = true;
  HWND owner = owner_;
  if (Searching()) {
    if (cancelled_) {
      selection_ = -1;
      if (owner) {
        SendMessageW(owner, WM_COMMAND, kClosedCode, 0);
        SetFocus(owner);
      }
      return 0;
    }
    selection_ = RowOfEntry(selection_);
  } else {
    selection_ = -1;
  }
  if (owner) SendMessageW(owner, WM_COMMAND, kClosedCode, 0);
  return 0;
}

// ---- Painting ----

LRESULT CDropDownList::OnPaint(UINT, WPARAM, LPARAM, BOOL*) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client;
  GetClientRect(hwnd_, &client);
  FillColor(dc, client, GetSysColor(COLOR_WINDOW));
  HGDIOBJ old_font = font_ ? SelectObject(dc, font_) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  if (mode_ == kModeLookup) {
    PaintLookupRows(dc, client);
  } else {
    for (int i = 0; i < visible_count_ + 1 && top_ + i < count_; ++i) {
      const int entry = top_ + i;
      RECT band{client.left, i * item_height_, client.right, (i + 1) * item_height_};
      const bool selected = entry == selection_;
      if (selected) FillColor(dc, band, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      RECT text = band;
      text.left += kTextIndent;
      const std::u16string_view shown = ItemText(items_[entry]);
      DrawTextW(dc, std::u16string(shown).c_str(), static_cast<int>(shown.size()), &text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      if (selected) DrawFocusRect(dc, &band);
    }
  }
  if (old_font) SelectObject(dc, old_font);
  EndPaint(hwnd_, &ps);
  return 0;
}

void CDropDownList::PaintLookupRows(HDC dc, const RECT& client) {
  const std::vector<std::u16string>& columns = source_.display_columns;
  const int ncols = static_cast<int>(columns.size());
  if (ncols > 1 && column_widths_.empty()) {
    // Each column as wide as its widest text over the rows listed.
    column_widths_.assign(ncols, 0);
    for (int entry = 0; entry < count_; ++entry) {
      const int row = RowOfEntry(entry);
      for (int c = 0; c < ncols; ++c) {
        const std::u16string text = LookupText(row, columns[c]);
        SIZE size{0, 0};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        column_widths_[c] = std::max<int>(column_widths_[c], size.cx);
      }
    }
  }
  const UINT align = source_.align == 2 ? DT_CENTER : source_.align == 3 ? DT_RIGHT : DT_LEFT;
  HPEN pen = source_.lines ? CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DLIGHT)) : nullptr;
  HGDIOBJ old_pen = pen ? SelectObject(dc, pen) : nullptr;
  for (int i = 0; i < visible_count_ + 1 && top_ + i < count_; ++i) {
    const int entry = top_ + i;
    const int row = RowOfEntry(entry);
    RECT band{client.left, i * item_height_, client.right, (i + 1) * item_height_};
    const bool selected = entry == selection_;
    if (selected) FillColor(dc, band, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    int x = client.left + kTextIndent;
    for (int c = 0; c < ncols; ++c) {
      const int width = ncols > 1 ? column_widths_[c] : client.right - x;
      RECT text{x, band.top, x + width, band.bottom};
      const std::u16string value = LookupText(row, columns[c]);
      DrawTextW(dc, value.c_str(), static_cast<int>(value.size()), &text,
                align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      if (pen && c > 0) {
        const int line_x = align == DT_RIGHT ? x + 1 : x - 1;
        MoveToEx(dc, line_x, band.top, nullptr);
        LineTo(dc, line_x, band.bottom);
      }
      x += width + kColumnGap;
    }
    if (pen) {
      MoveToEx(dc, band.left, band.bottom - 1, nullptr);
      LineTo(dc, band.right, band.bottom - 1);
    }
    if (selected) DrawFocusRect(dc, &band);
  }
  if (pen) {
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }
}
