// The "ListBox" class (and "ComboLBox", the list of a combo box): items with texts and data,
// sorted or not, a single selection or several, a top index and a fixed item height; the
// mouse selects the item under it and the arrow, page, Home and End keys move the selection,
// scrolling it into view; WM_VSCROLL, the wheel and a press on the scroll bar
// (WM_NCLBUTTONDOWN with HTVSCROLL) scroll. Scrolling (LB_SETTOPINDEX too) stops once the
// last page is full, and a list made taller scrolls back to keep it so. A list given
// WS_VSCROLL without LBS_DISABLENOSCROLL shows the bar only while it has more rows than fit. With LBS_NOTIFY the parent hears LBN_SELCHANGE and LBN_DBLCLK.
// WM_SETREDRAW off lets a list take many items without redrawing or placing its scroll bar
// for each; it does both when redrawing is turned on again.
//
// It paints its rows from the top index on the brush its parent answers to
// WM_CTLCOLORLISTBOX, selected rows in the highlight colours and a focus frame on the current
// row while it has the focus. An owner-drawn list (LBS_OWNERDRAWFIXED, LBS_OWNERDRAWVARIABLE)
// asks its owner the item height with WM_MEASUREITEM (once, at creation, for a fixed height;
// for each item as it is added for a variable one) and has it draw each row with
// WM_DRAWITEM. A combo box's list asks the combo box's parent, as ODT_COMBOBOX with the
// combo box's id. As on the platform, a list keeps the parent it was created under for its
// owner-draw asks, colour asks and notices, also after SetParent moves it elsewhere (a
// drop-down list moved to the desktop still reports to the window that made it).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win/control_paint.h"
#include "platform/win/control_state.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/system_metrics.h"

namespace plat::win::detail {
namespace {

class ListBox {
 public:
  explicit ListBox(HWND hwnd) : hwnd_(hwnd) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_NCCREATE: {
        // A combo box names itself as the creation parameter of its list.
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (cs) creation_parent_ = cs->hwndParent;
        if (cs && cs->lpCreateParams && plat::EqualNoCaseAscii(ClassNameOf(hwnd_), WC_COMBOLBOXW)) {
          SetPropW(hwnd_, kComboOfListProp, cs->lpCreateParams);
        }
        return DefWindowProcW(hwnd_, message, wParam, lParam);
      }
      case WM_CREATE:
        if (OwnerDrawn() && !Variable()) {
          MEASUREITEMSTRUCT measure;
          item_height_ = static_cast<int>(Measure(measure));
        }
        auto_scroll_bar_ = (Style() & WS_VSCROLL) && !(Style() & LBS_DISABLENOSCROLL);
        UpdateScrollBar();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the whole client area is painted in WM_PAINT
      case WM_SIZE:
        // A taller list shows more rows: the last page stays full.
        top_ = std::min(top_, LastTop());
        UpdateScrollBar();
        return 0;
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ENABLE:
        Invalidate();
        return 0;
      case LB_ADDSTRING:
        return Insert(Sorted() ? SortedPosition(Text(lParam)) : items_.size(), lParam);
      case LB_INSERTSTRING: {
        INT_PTR at = static_cast<INT_PTR>(wParam);
        if (at > static_cast<INT_PTR>(items_.size())) return LB_ERR;
        return Insert(at < 0 ? items_.size() : static_cast<size_t>(at), lParam);
      }
      case LB_DELETESTRING: {
        if (!Valid(wParam)) return LB_ERR;
        dead_chars_ += items_[wParam].text_size + 1;
        items_.erase(items_.begin() + static_cast<ptrdiff_t>(wParam));
        if (dead_chars_ > kKeptDeadChars && dead_chars_ > texts_.size() / 2) CompactTexts();
        if (current_ == static_cast<INT_PTR>(wParam)) current_ = -1;
        if (current_ > static_cast<INT_PTR>(wParam)) --current_;
        top_ = std::min(top_, LastTop());
        UpdateScrollBar();
        Invalidate();
        return static_cast<LRESULT>(items_.size());
      }
      case LB_RESETCONTENT:
        items_.clear();
        texts_.clear();
        dead_chars_ = 0;
        current_ = -1;
        top_ = 0;
        Changed();
        return 0;
      case WM_SETREDRAW:
        // Off, the list takes items without redrawing or showing or hiding its scroll bar
        // for each; back on, it does both once.
        redraw_ = wParam != 0;
        if (redraw_) {
          top_ = std::min(top_, LastTop());
          Changed();
        }
        return 0;
      case LB_GETCOUNT:
        return static_cast<LRESULT>(items_.size());
      case LB_GETTEXT: {
        if (!Valid(wParam) || !lParam) return LB_ERR;
        const std::u16string_view t = TextOf(items_[wParam]);
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        std::copy(t.begin(), t.end(), out);
        out[t.size()] = 0;
        return static_cast<LRESULT>(t.size());
      }
      case LB_GETTEXTLEN:
        return Valid(wParam) ? static_cast<LRESULT>(items_[wParam].text_size) : LB_ERR;
      case LB_GETITEMDATA:
        return Valid(wParam) ? items_[wParam].data : LB_ERR;
      case LB_SETITEMDATA:
        if (!Valid(wParam)) return LB_ERR;
        items_[wParam].data = lParam;
        return TRUE;
      case LB_GETCURSEL:
        return Multiple() ? (current_ >= 0 && items_[static_cast<size_t>(current_)].selected ? current_ : LB_ERR)
                          : current_;
      case LB_SETCURSEL: {
        if (Multiple()) return LB_ERR;
        INT_PTR i = static_cast<INT_PTR>(wParam);
        SelectOnly(Valid(wParam) ? i : -1);
        return Valid(wParam) ? i : LB_ERR;
      }
      case LB_SETSEL: {
        if (!Multiple()) return LB_ERR;
        INT_PTR i = static_cast<INT_PTR>(lParam);
        for (size_t k = 0; k < items_.size(); ++k) {
          if (i == -1 || static_cast<INT_PTR>(k) == i) items_[k].selected = wParam != 0;
        }
        if (i >= 0) current_ = i;
        Invalidate();
        return 0;
      }
      case LB_GETSEL:
        if (!Valid(wParam)) return LB_ERR;
        return Multiple() ? (items_[wParam].selected ? 1 : 0)
                          : (current_ == static_cast<INT_PTR>(wParam) ? 1 : 0);
      case LB_GETSELCOUNT:
        if (!Multiple()) return LB_ERR;
        return std::count_if(items_.begin(), items_.end(), [](const Item& it) { return it.selected; });
      case LB_FINDSTRING:
      case LB_FINDSTRINGEXACT:
      case LB_SELECTSTRING: {
        LRESULT found = Find(static_cast<INT_PTR>(wParam), Text(lParam), message == LB_FINDSTRINGEXACT);
        if (message == LB_SELECTSTRING && found != LB_ERR) SelectOnly(found);
        return found;
      }
      case LB_GETTOPINDEX:
        return top_;
      case LB_SETTOPINDEX:
        if (!Valid(wParam) && !(wParam == 0 && items_.empty())) return LB_ERR;
        // As on the platform, scrolling stops once the last page is full.
        top_ = std::min(static_cast<INT_PTR>(wParam), LastTop());
        Invalidate();
        return 0;
      case LB_SETITEMHEIGHT:
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return LB_ERR;
        if (Variable()) {
          if (!Valid(wParam)) return LB_ERR;
          items_[wParam].height = LOWORD(lParam);
        } else {
          item_height_ = LOWORD(lParam);
        }
        UpdateScrollBar();
        Invalidate();
        return 0;
      case LB_GETITEMHEIGHT:
        if (Variable()) return Valid(wParam) ? items_[wParam].height : LB_ERR;
        return item_height_;
      case LB_GETITEMRECT: {
        if (!Valid(wParam) || !lParam) return LB_ERR;
        RECT client;
        GetClientRect(hwnd_, &client);
        int y = ItemTop(static_cast<INT_PTR>(wParam));
        *reinterpret_cast<RECT*>(lParam) = RECT{0, y, client.right, y + Height(wParam)};
        return 1;
      }
      case LB_ITEMFROMPOINT: {
        INT_PTR i = ItemAt(GET_Y_LPARAM(lParam));
        bool outside = i < 0 || i >= static_cast<INT_PTR>(items_.size());
        return MAKELONG(static_cast<WORD>(outside ? std::max<INT_PTR>(0, static_cast<INT_PTR>(items_.size()) - 1) : i),
                        outside ? 1 : 0);
      }
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_MOUSEACTIVATE:
        // A combo box's list is clicked without taking the activation or the focus.
        if (IsComboList()) return MA_NOACTIVATE;
        return DefWindowProcW(hwnd_, message, wParam, lParam);
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        if (!IsComboList()) SetFocus(hwnd_);
        INT_PTR i = ItemAt(GET_Y_LPARAM(lParam));
        if (i < 0 || i >= static_cast<INT_PTR>(items_.size())) return 0;
        if (Multiple()) {
          items_[static_cast<size_t>(i)].selected = !items_[static_cast<size_t>(i)].selected;
          current_ = i;
          Invalidate();
          Notify(LBN_SELCHANGE);
        } else if (i != current_) {
          SelectOnly(i);
          Notify(LBN_SELCHANGE);
        }
        if (message == WM_LBUTTONDBLCLK) Notify(LBN_DBLCLK);
        return 0;
      }
      case WM_KEYDOWN: {
        if (items_.empty() || Multiple()) return 0;
        INT_PTR i = current_;
        switch (wParam) {
          case VK_UP:
            i = std::max<INT_PTR>(0, i - 1);
            break;
          case VK_DOWN:
            i = std::min<INT_PTR>(static_cast<INT_PTR>(items_.size()) - 1, i + 1);
            break;
          case VK_HOME:
            i = 0;
            break;
          case VK_END:
            i = static_cast<INT_PTR>(items_.size()) - 1;
            break;
          case VK_PRIOR:
            i = std::max<INT_PTR>(0, i - std::max<INT_PTR>(VisibleRows() - 1, 1));
            break;
          case VK_NEXT:
            i = std::min<INT_PTR>(static_cast<INT_PTR>(items_.size()) - 1,
                                  std::max<INT_PTR>(i, 0) + std::max<INT_PTR>(VisibleRows() - 1, 1));
            break;
          default:
            return 0;
        }
        if (i != current_) {
          SelectOnly(i);
          ShowRow(i);
          Notify(LBN_SELCHANGE);
        }
        return 0;
      }
      case WM_VSCROLL:
        Scroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
        return 0;
      case WM_MOUSEWHEEL:
        // Three lines a notch, as the desktop's default wheel setting.
        for (int i = 0; i < 3; ++i) {
          Scroll(static_cast<SHORT>(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        }
        return 0;
      case WM_NCLBUTTONDOWN:
        // A press on the vertical scroll bar: a line at either arrow, else a page up or down.
        if (wParam == static_cast<WPARAM>(HTVSCROLL)) {
          POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
          ScreenToClient(hwnd_, &p);
          RECT client;
          GetClientRect(hwnd_, &client);
          const int arrow = GetSystemMetrics(SM_CYVSCROLL);
          Scroll(p.y < arrow                    ? SB_LINEUP
                 : p.y >= client.bottom - arrow ? SB_LINEDOWN
                 : p.y < client.bottom / 2      ? SB_PAGEUP
                                                : SB_PAGEDOWN,
                 0);
          return 0;
        }
        return DefWindowProcW(hwnd_, message, wParam, lParam);
      case WM_SETFOCUS:
        Notify(LBN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        Notify(LBN_KILLFOCUS);
        return 0;
      case WM_SETFONT:
        return 0;
      default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
  }

 private:
  struct Item {
    uint32_t text_at = 0;    // the text's first character in texts_
    uint32_t text_size = 0;  // its length (the zero after it not counted)
    LPARAM data = 0;
    int height = 0;  // a variable-height list's own height of the item
    bool selected = false;
  };
  // Characters of deleted items' texts the block may keep before it is rebuilt.
  static constexpr size_t kKeptDeadChars = 4096;

  DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)); }
  bool OwnerDrawn() const { return (Style() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  bool Variable() const { return (Style() & LBS_OWNERDRAWVARIABLE) != 0; }
  // An owner-drawn list without LBS_HASSTRINGS keeps the lParam as item data, not a text.
  bool HasStrings() const { return !OwnerDrawn() || (Style() & LBS_HASSTRINGS); }

  // Who draws the items: the parent, or for a combo box's list the combo box's parent.
  struct Owner {
    HWND window = nullptr;
    UINT type = ODT_LISTBOX;
    UINT id = 0;
    HWND control = nullptr;
  };
  Owner GetOwner() const {
    if (auto combo = static_cast<HWND>(GetPropW(hwnd_, kComboOfListProp))) {
      return {GetParent(combo), ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(combo)), combo};
    }
    return {Parent(), ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd_)), hwnd_};
  }
  // The parent the list was created under while it is a window, else the present one.
  HWND Parent() const {
    return creation_parent_ && IsWindow(creation_parent_) ? creation_parent_ : GetParent(hwnd_);
  }
  UINT Measure(MEASUREITEMSTRUCT measure) const {
    Owner owner = GetOwner();
    measure.CtlType = owner.type;
    measure.CtlID = owner.id;
    RECT client;
    GetClientRect(hwnd_, &client);
    measure.itemWidth = static_cast<UINT>(client.right);
    return MeasureItem(owner.window, measure, kListItemHeight);
  }

  int Height(size_t i) const {
    return Variable() && i < items_.size() ? items_[i].height : item_height_;
  }
  // The top of item i relative to the client area (negative above the top index).
  int ItemTop(INT_PTR i) const {
    int y = 0;
    for (INT_PTR k = top_; k < i; ++k) y += Height(static_cast<size_t>(k));
    for (INT_PTR k = i; k < top_; ++k) y -= Height(static_cast<size_t>(k));
    return y;
  }

  void Paint() {
    PaintScope paint(hwnd_);
    HDC dc = paint.dc();
    if (!dc) return;
    const RECT& client = paint.client();
    FillRect(dc, &client, AskColoursOf(Parent(), hwnd_, dc, WM_CTLCOLORLISTBOX));
    bool enabled = IsWindowEnabled(hwnd_);
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    bool focused = GetFocus() == hwnd_;
    Owner owner = GetOwner();
    int text_height = TextHeight(dc);
    int y = 0;
    for (size_t i = static_cast<size_t>(std::max<INT_PTR>(top_, 0));
         i < items_.size() && y < client.bottom; ++i) {
      int h = Height(i);
      RECT row{0, y, client.right, y + h};
      bool selected = Multiple() ? items_[i].selected : static_cast<INT_PTR>(i) == current_;
      bool current = static_cast<INT_PTR>(i) == current_;
      if (OwnerDrawn()) {
        DRAWITEMSTRUCT item;
        item.CtlType = owner.type;
        item.CtlID = owner.id;
        item.itemID = static_cast<UINT>(i);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = (selected ? ODS_SELECTED : 0) | (focused && current ? ODS_FOCUS : 0) |
                         (enabled ? 0 : ODS_DISABLED);
        item.hwndItem = owner.control;
        item.hDC = dc;
        item.rcItem = row;
        item.itemData = static_cast<ULONG_PTR>(items_[i].data);
        DrawItem(owner.window, item);
      } else {
        COLORREF old = 0;
        if (selected) {
          FillSys(dc, row, COLOR_HIGHLIGHT);
          old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        const std::u16string_view t = TextOf(items_[i]);
        if (!t.empty()) {
          TextOutW(dc, kTextGap, y + (h - text_height) / 2, t.data(), static_cast<int>(t.size()));
        }
        if (selected) SetTextColor(dc, old);
        if (focused && current) DrawFocusRect(dc, &row);
      }
      y += h;
    }
  }
  // Whole rows the client area shows (fixed heights).
  INT_PTR VisibleRows() const {
    RECT client;
    GetClientRect(hwnd_, &client);
    return std::max<INT_PTR>(1, client.bottom / std::max(item_height_, 1));
  }
  // A list given WS_VSCROLL without LBS_DISABLENOSCROLL shows its bar only while it holds
  // more rows than it shows, as on the platform.
  void UpdateScrollBar() {
    if (!auto_scroll_bar_) return;
    RECT client;
    GetClientRect(hwnd_, &client);
    // The style read once: a list being filled comes here for every item it is given.
    const DWORD style = Style();
    const bool variable = (style & LBS_OWNERDRAWVARIABLE) != 0;
    int total = 0;
    for (size_t i = 0; i < items_.size() && total <= client.bottom; ++i)
      total += variable ? items_[i].height : item_height_;
    const bool needed = total > client.bottom;
    if (needed != ((style & WS_VSCROLL) != 0)) ShowScrollBar(hwnd_, SB_VERT, needed);
  }
  // The greatest top index: the one that shows the last page full (fixed heights).
  INT_PTR LastTop() const {
    if (Variable()) return std::max<INT_PTR>(0, static_cast<INT_PTR>(items_.size()) - 1);
    return std::max<INT_PTR>(0, static_cast<INT_PTR>(items_.size()) - VisibleRows());
  }
  // Scrolls so that row i is shown (a fixed-height list).
  void ShowRow(INT_PTR i) {
    if (Variable() || i < 0) return;
    if (i < top_) {
      top_ = i;
    } else if (i >= top_ + VisibleRows()) {
      top_ = i - VisibleRows() + 1;
    }
    Invalidate();
  }
  void Scroll(WORD code, int position) {
    const INT_PTR page = VisibleRows();
    const INT_PTR last = LastTop();
    INT_PTR top = top_;
    switch (code) {
      case SB_LINEUP:
        top -= 1;
        break;
      case SB_LINEDOWN:
        top += 1;
        break;
      case SB_PAGEUP:
        top -= page;
        break;
      case SB_PAGEDOWN:
        top += page;
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        top = position;
        break;
      case SB_TOP:
        top = 0;
        break;
      case SB_BOTTOM:
        top = last;
        break;
      default:
        return;
    }
    top = std::clamp<INT_PTR>(top, 0, last);
    if (top == top_) return;
    top_ = top;
    Invalidate();
  }
  bool Sorted() const { return (Style() & LBS_SORT) != 0; }
  bool Multiple() const { return (Style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
  bool IsComboList() const { return GetPropW(hwnd_, kComboOfListProp) != nullptr; }
  bool Valid(WPARAM i) const { return i < items_.size(); }
  std::u16string Text(LPARAM p) const {
    if (!HasStrings()) return {};
    auto* s = reinterpret_cast<LPCWSTR>(p);
    return s ? std::u16string(s) : std::u16string();
  }
  void Invalidate() { InvalidateRect(hwnd_, nullptr, TRUE); }
  // After items came or went: the scroll bar and the rows, unless redrawing is off.
  void Changed() {
    if (!redraw_) return;
    UpdateScrollBar();
    Invalidate();
  }
  // A combo box's list reports to its combo box, which is not its parent (the list is a
  // pop-up); any other list to its parent when it has LBS_NOTIFY.
  void Notify(WORD code) {
    if (auto combo = static_cast<HWND>(GetPropW(hwnd_, kComboOfListProp))) {
      SendMessageW(combo, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd_)), code),
                   reinterpret_cast<LPARAM>(hwnd_));
    } else if ((Style() & LBS_NOTIFY) && Parent()) {
      SendMessageW(Parent(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd_)), code),
                   reinterpret_cast<LPARAM>(hwnd_));
    }
  }

  static bool LessNoCase(std::u16string_view a, std::u16string_view b) {
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char16_t x, char16_t y) { return fold(x) < fold(y); });
  }
  size_t SortedPosition(const std::u16string& text) const {
    size_t i = 0;
    while (i < items_.size() && !LessNoCase(text, TextOf(items_[i]))) ++i;
    return i;
  }

  LRESULT Insert(size_t at, LPARAM p) {
    const DWORD style = Style();
    const bool owner_drawn = (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    Item item;
    std::u16string_view text;
    if (!owner_drawn || (style & LBS_HASSTRINGS)) {
      if (auto* s = reinterpret_cast<LPCWSTR>(p)) text = s;
    } else {
      item.data = p;
    }
    // Every item's text (an empty one too) is added with its zero, so that a delete knows
    // what it leaves unused.
    if (texts_.size() + text.size() + 1 > UINT32_MAX) {
      CompactTexts();
      if (texts_.size() + text.size() + 1 > UINT32_MAX) return LB_ERRSPACE;
    }
    item.text_at = static_cast<uint32_t>(texts_.size());
    item.text_size = static_cast<uint32_t>(text.size());
    texts_.append(text);
    texts_.push_back(0);
    if (style & LBS_OWNERDRAWVARIABLE) {
      MEASUREITEMSTRUCT measure;
      measure.itemID = static_cast<UINT>(at);
      measure.itemData = static_cast<ULONG_PTR>(p);
      item.height = static_cast<int>(Measure(measure));
    }
    items_.insert(items_.begin() + static_cast<ptrdiff_t>(at), std::move(item));
    if (current_ >= static_cast<INT_PTR>(at)) ++current_;
    Changed();
    return static_cast<LRESULT>(at);
  }

  // A prefix match (or a whole match) without regard to ASCII case, searching after `after`
  // and wrapping around.
  LRESULT Find(INT_PTR after, const std::u16string& text, bool exact) const {
    size_t n = items_.size();
    if (n == 0) return LB_ERR;
    for (size_t k = 1; k <= n; ++k) {
      size_t i = static_cast<size_t>((after < 0 ? -1 : after) + static_cast<INT_PTR>(k)) % n;
      const std::u16string_view t = TextOf(items_[i]);
      bool match = exact ? plat::EqualNoCaseAscii(t, text) : plat::StartsWithNoCaseAscii(t, text);
      if (match) return static_cast<LRESULT>(i);
    }
    return LB_ERR;
  }

  std::u16string_view TextOf(const Item& item) const {
    return std::u16string_view(texts_.data() + item.text_at, item.text_size);
  }
  // The block rebuilt with the live items' texts alone, in list order.
  void CompactTexts() {
    std::u16string kept;
    kept.reserve(texts_.size() - dead_chars_);
    for (Item& item : items_) {
      const std::u16string_view text = TextOf(item);
      item.text_at = static_cast<uint32_t>(kept.size());
      kept.append(text);
      kept.push_back(0);
    }
    texts_.swap(kept);
    dead_chars_ = 0;
  }

  void SelectOnly(INT_PTR i) {
    current_ = i;
    for (size_t k = 0; k < items_.size(); ++k) items_[k].selected = static_cast<INT_PTR>(k) == i;
    Invalidate();
  }

  INT_PTR ItemAt(int y) const {
    if (y < 0) return top_ - 1;
    if (!Variable()) return top_ + y / std::max(item_height_, 1);
    INT_PTR i = top_;
    for (int bottom = 0; i < static_cast<INT_PTR>(items_.size()); ++i) {
      bottom += Height(static_cast<size_t>(i));
      if (y < bottom) break;
    }
    return i;
  }

  HWND hwnd_;
  HWND creation_parent_ = nullptr;
  bool auto_scroll_bar_ = false;
  bool redraw_ = true;  // WM_SETREDRAW
  std::vector<Item> items_;
  // The items' texts, each followed by a zero, in one block in the order they came, so that a
  // long list takes no allocation per item; a deleted item's text stays until the unused
  // characters are many and more than half the block.
  std::u16string texts_;
  size_t dead_chars_ = 0;
  INT_PTR current_ = -1;
  INT_PTR top_ = 0;
  int item_height_ = kListItemHeight;
};

}  // namespace

void RegisterListBoxClasses() {
  RegisterControlClass<ListBox>(WC_LISTBOXW);
  RegisterControlClass<ListBox>(WC_COMBOLBOXW, CS_DBLCLKS | CS_SAVEBITS);
}

}  // namespace plat::win::detail
