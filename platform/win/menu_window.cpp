// A pop-up menu as a window with its own modal loop: layout from the items' texts, the
// classic drawing (highlight, grey, check mark, sub-menu arrow, etched separators), and the
// keys and clicks that move through it, pick from it or dismiss it.
#include "platform/win/menu_window.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

namespace plat::win::detail {

namespace {

constexpr char16_t kMenuClass[] = u"#32768";
constexpr char16_t kStateProp[] = u"plexo.menu.state";
// Item metrics: a text item's height, a separator's, the room left of the text (the check
// mark) and right of it (the sub-menu arrow), and the gap before an accelerator text.
constexpr int kItemHeight = 19;
constexpr int kSeparatorHeight = 9;
constexpr int kTextLeft = 20;
constexpr int kTextRight = 20;
constexpr int kShortcutGap = 16;
// Menus open inside menus at most this deep (a menu that holds itself is not followed).
constexpr int kMaxDepth = 8;
// Idle rounds in a row that bring no message before the menu gives up waiting (an idle
// handler that always has something to do but never gives the menu input cannot hold it).
constexpr int kMaxIdleRounds = 100000;

struct Item {
  MenuItemInfo info;
  RECT rect{};
};

struct MenuState {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  std::vector<Item> items;
  int selected = -1;
};

bool IsSeparator(const MenuItemInfo& item) { return (item.flags & MF_SEPARATOR) != 0; }
bool IsEnabled(const MenuItemInfo& item) { return !(item.flags & (MF_GRAYED | MF_DISABLED)); }

// The item's label and its accelerator text (after a tab).
std::u16string Label(const MenuItemInfo& item) {
  return item.text.substr(0, item.text.find(u'\t'));
}
std::u16string Shortcut(const MenuItemInfo& item) {
  size_t tab = item.text.find(u'\t');
  return tab == std::u16string::npos ? std::u16string() : item.text.substr(tab + 1);
}

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// The letter after the label's "&" (a doubled "&&" is a plain ampersand), 0 for none.
char16_t Mnemonic(const MenuItemInfo& item) {
  std::u16string label = Label(item);
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != u'&') continue;
    if (label[i + 1] != u'&') return Fold(label[i + 1]);
    ++i;
  }
  return 0;
}

int TextWidth(HDC dc, const std::u16string& text) {
  if (text.empty()) return 0;
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_CALCRECT);
  return r.right - r.left;
}

// Lays the items out from the top; answers the client size.
SIZE Layout(MenuState* s) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  int label_width = 0;
  int shortcut_width = 0;
  for (const Item& item : s->items) {
    if (IsSeparator(item.info)) continue;
    if (item.info.flags & MF_OWNERDRAW) {
      label_width = std::max(label_width, static_cast<int>(item.info.width));
      continue;
    }
    label_width = std::max(label_width, TextWidth(dc, Label(item.info)));
    shortcut_width = std::max(shortcut_width, TextWidth(dc, Shortcut(item.info)));
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  int width =
      kTextLeft + label_width + (shortcut_width ? kShortcutGap + shortcut_width : 0) + kTextRight;
  int top = 0;
  for (Item& item : s->items) {
    int height = IsSeparator(item.info)             ? kSeparatorHeight
                 : (item.info.flags & MF_OWNERDRAW) ? static_cast<int>(item.info.height)
                                                    : kItemHeight;
    item.rect = RECT{0, top, width, top + std::max(height, 1)};
    top = item.rect.bottom;
  }
  return SIZE{width, std::max(top, 1)};
}

void DrawCheck(HDC dc, const RECT& r, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 2, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  int x = r.left + 5;
  int y = (r.top + r.bottom) / 2;
  MoveToEx(dc, x, y, nullptr);
  LineTo(dc, x + 3, y + 3);
  LineTo(dc, x + 9, y - 4);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void DrawArrow(HDC dc, const RECT& r, COLORREF colour) {
  int x = r.right - 12;
  int y = (r.top + r.bottom) / 2;
  POINT p[3] = {{x, y - 4}, {x, y + 4}, {x + 4, y}};
  plat::gdi::SolidPolygon(dc, p, 3, colour);
}

void Paint(HWND hwnd, MenuState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < s->items.size(); ++i) {
    const Item& item = s->items[i];
    RECT r = item.rect;
    if (IsSeparator(item.info)) {
      RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
      continue;
    }
    const bool selected = static_cast<int>(i) == s->selected;
    if (item.info.flags & MF_OWNERDRAW) {
      DRAWITEMSTRUCT draw;
      draw.CtlType = ODT_MENU;
      draw.itemID = static_cast<UINT>(
          item.info.submenu ? reinterpret_cast<UINT_PTR>(item.info.submenu) : item.info.id);
      draw.itemAction = ODA_DRAWENTIRE;
      draw.itemState = (selected ? ODS_SELECTED : 0) |
                       (item.info.flags & MF_GRAYED ? ODS_GRAYED : 0) |
                       (item.info.flags & MF_DISABLED ? ODS_DISABLED : 0);
      draw.hwndItem = reinterpret_cast<HWND>(s->menu);
      draw.hDC = dc;
      draw.rcItem = r;
      draw.itemData = item.info.data;
      SendMessageW(s->owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
      continue;
    }
    if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    COLORREF colour = GetSysColor(!IsEnabled(item.info) ? COLOR_GRAYTEXT
                                  : selected            ? COLOR_HIGHLIGHTTEXT
                                                        : COLOR_MENUTEXT);
    SetTextColor(dc, colour);
    RECT text{r.left + kTextLeft, r.top, r.right - kTextRight, r.bottom};
    std::u16string label = Label(item.info);
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    std::u16string shortcut = Shortcut(item.info);
    if (!shortcut.empty()) {
      DrawTextW(dc, shortcut.c_str(), static_cast<int>(shortcut.size()), &text,
                DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    }
    if (item.info.flags & MF_CHECKED) DrawCheck(dc, r, colour);
    if (item.info.submenu) DrawArrow(dc, r, colour);
  }
  SelectObject(dc, old_font);
  EndPaint(hwnd, &ps);
}

LRESULT MenuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = static_cast<MenuState*>(GetPropW(hwnd, kStateProp));
  switch (message) {
    case WM_PAINT:
      if (s) {
        Paint(hwnd, s);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // a click on a menu leaves the window that opened it active
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterMenuClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = MenuWindowProc;
    wc.lpszClassName = kMenuClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

bool IsKey(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
bool IsMouse(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= 0x00A9);
}

// One open menu: its window, its state and the loop's outcome.
class OpenMenu {
 public:
  OpenMenu(HMENU menu, HWND owner, POINT at, UINT flags, int depth) : depth_(depth) {
    state_.menu = menu;
    state_.owner = owner;
    for (MenuItemInfo& info : MenuItems(menu)) state_.items.push_back({std::move(info), {}});
    SIZE size = Layout(&state_);
    int width = size.cx + 2;
    int height = size.cy + 2;
    if (flags & TPM_RIGHTALIGN) at.x -= width;
    if (flags & TPM_CENTERALIGN) at.x -= width / 2;
    RegisterMenuClass();
    window_ =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kMenuClass, u"", WS_POPUP | WS_BORDER,
                        at.x, at.y, width, height, nullptr, nullptr, nullptr, nullptr);
    if (!window_) return;
    SetPropW(window_, kStateProp, &state_);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(window_, SW_SHOWNOACTIVATE);
  }
  ~OpenMenu() {
    if (window_ && IsWindow(window_)) {
      RemovePropW(window_, kStateProp);
      DestroyWindow(window_);
    }
  }
  OpenMenu(const OpenMenu&) = delete;
  OpenMenu& operator=(const OpenMenu&) = delete;

  // The loop: the command picked; 0 when dismissed. *back tells a sub-menu closed by Left or
  // Escape (its parent stays open) from one dismissed for good.
  UINT_PTR Run(bool* back) {
    *back = false;
    if (!window_) return 0;
    int idle_rounds = 0;
    for (;;) {
      if (!IsWindow(window_) || !IsWindow(state_.owner)) return 0;
      MSG msg;
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Nothing queued: the thread's idle handler may bring the user's next step.
        if (++idle_rounds < kMaxIdleRounds && RunIdleHandler()) continue;
        return 0;
      }
      idle_rounds = 0;
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return 0;
      }
      Step step = Step::kGoOn;
      UINT_PTR picked = 0;
      if (IsKey(msg.message)) {
        step = OnKey(msg, &picked);
      } else if (IsMouse(msg.message)) {
        step = OnMouse(msg, &picked);
      } else {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (step == Step::kPicked) return picked;
      if (step == Step::kDismissed) return 0;
      if (step == Step::kBack) {
        *back = true;
        return 0;
      }
    }
  }

 private:
  enum class Step { kGoOn, kPicked, kDismissed, kBack };

  void Select(int index) {
    if (index == state_.selected) return;
    state_.selected = index;
    InvalidateRect(window_, nullptr, TRUE);
  }

  // The next item to highlight from the current one, over separators, round the ends.
  void Move(int direction) {
    const int n = static_cast<int>(state_.items.size());
    int at = state_.selected;
    for (int tries = 0; tries < n; ++tries) {
      at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
      if (!IsSeparator(state_.items[static_cast<size_t>(at)].info)) {
        Select(at);
        return;
      }
    }
  }

  // Picks the item: its command, or its sub-menu opened to the right of it.
  Step Choose(int index, UINT_PTR* picked) {
    if (index < 0 || static_cast<size_t>(index) >= state_.items.size()) return Step::kGoOn;
    const Item& item = state_.items[static_cast<size_t>(index)];
    Select(index);
    if (IsSeparator(item.info) || !IsEnabled(item.info)) return Step::kGoOn;
    if (item.info.submenu) {
      if (depth_ + 1 >= kMaxDepth || item.info.submenu == state_.menu) return Step::kGoOn;
      RECT window;
      GetWindowRect(window_, &window);
      POINT at{window.right - 3, window.top + item.rect.top};
      SendMessageW(state_.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.info.submenu),
                   static_cast<LPARAM>(index));
      OpenMenu sub(item.info.submenu, state_.owner, at, TPM_LEFTALIGN, depth_ + 1);
      bool back = false;
      *picked = sub.Run(&back);
      if (*picked) return Step::kPicked;
      return back ? Step::kGoOn : Step::kDismissed;
    }
    *picked = item.info.id;
    return Step::kPicked;
  }

  Step OnKey(const MSG& msg, UINT_PTR* picked) {
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
      char16_t letter = Fold(static_cast<char16_t>(msg.wParam));
      for (size_t i = 0; i < state_.items.size(); ++i) {
        if (letter && Mnemonic(state_.items[i].info) == letter) {
          return Choose(static_cast<int>(i), picked);
        }
      }
      return Step::kGoOn;
    }
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return Step::kGoOn;
    switch (static_cast<int>(msg.wParam)) {
      case VK_DOWN:
        Move(1);
        return Step::kGoOn;
      case VK_UP:
        Move(-1);
        return Step::kGoOn;
      case VK_HOME:
        state_.selected = -1;
        Move(1);
        return Step::kGoOn;
      case VK_END:
        state_.selected = -1;
        Move(-1);
        return Step::kGoOn;
      case VK_RETURN:
        return Choose(state_.selected, picked);
      case VK_RIGHT:
        if (state_.selected >= 0 && state_.items[static_cast<size_t>(state_.selected)].info.submenu)
          return Choose(state_.selected, picked);
        return Step::kGoOn;
      case VK_LEFT:
        return depth_ > 0 ? Step::kBack : Step::kGoOn;
      case VK_ESCAPE:
        return depth_ > 0 ? Step::kBack : Step::kDismissed;
      case VK_MENU:
      case VK_F10:
        return Step::kDismissed;
      default:
        // A letter key's character comes back as WM_CHAR for the "&" letters.
        TranslateMessage(&msg);
        return Step::kGoOn;
    }
  }

  // The item under a screen point, -1 for none; false when the point is off the menu.
  bool ItemAt(POINT screen, int* index) const {
    RECT window;
    GetWindowRect(window_, &window);
    if (!PtInRect(&window, screen)) return false;
    POINT p = screen;
    ScreenToClient(window_, &p);
    *index = -1;
    for (size_t i = 0; i < state_.items.size(); ++i) {
      if (PtInRect(&state_.items[i].rect, p)) *index = static_cast<int>(i);
    }
    return true;
  }

  Step OnMouse(const MSG& msg, UINT_PTR* picked) {
    int index = -1;
    bool on_menu = ItemAt(msg.pt, &index);
    switch (msg.message) {
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
        if (on_menu && index >= 0 && !IsSeparator(state_.items[static_cast<size_t>(index)].info))
          Select(index);
        return Step::kGoOn;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
        // A press off the menu dismisses it; the press itself is not passed on.
        return on_menu ? Step::kGoOn : Step::kDismissed;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_NCLBUTTONUP:
      case WM_NCRBUTTONUP:
        return on_menu ? Choose(index, picked) : Step::kGoOn;
      default:
        return Step::kGoOn;
    }
  }

  MenuState state_;
  HWND window_ = nullptr;
  int depth_ = 0;
};

}  // namespace

UINT_PTR RunPopupMenu(HMENU menu, HWND owner, POINT at, UINT flags) {
  OpenMenu open(menu, owner, at, flags, 0);
  bool back = false;
  return open.Run(&back);
}

}  // namespace plat::win::detail
