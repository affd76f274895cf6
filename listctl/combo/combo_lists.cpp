// The combo's drop-down lists: the main list, the search list and the header row ("ComboLBox"
// windows made under the control window and moved to the desktop, so that they float above
// the page), their measuring and placing, the drop-down state with its events, the mouse and
// the keys in a list, the incremental search, the keystroke filter of the field, focus and
// the input method, the field's clicks, wheel and dropped text, and the members Text,
// ShowList, ShowSearchCol and GetItemCount.
#include <algorithm>

#include "listctl/combo/combo_control.h"
#include "platform/com/bstr.h"
#include "platform/win/controls.h"
#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace {

constexpr char16_t kDropListProp[] = u"LuComboUDropList";
// The field's and an entry's text hold at most this many characters.
constexpr size_t kFieldTextLimit = 1023;
// A dropped text holds at most this many characters.
constexpr size_t kDropTextLimit = 6143;
// An open list with more rows than it shows is this much wider, for its scroll bar.
constexpr LONG kScrollBarAllowance = 18;
// From this control width on, the field's dropped width measures the list.
constexpr LONG kWideControl = 2000;
// The header row is at most this tall.
constexpr LONG kMaxHeaderHeight = 500;
// The left edge of the virtual screen (a metric the platform answers 0 for when it starts
// at the primary screen's left).
constexpr int kSmXVirtualScreen = 76;

// Virtual keys the filter names.
constexpr WPARAM kKeyBack = 8, kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27;
constexpr WPARAM kKeyEnd = 35, kKeyHome = 36, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39;
constexpr WPARAM kKeyDown = 40, kKeyDelete = 46, kKeyC = 67;
constexpr UINT kKeyProcess = 229;
// The input method's virtual key while it converts Hangul to Hanja.
constexpr UINT kKeyHanja = 21;

// Edit modes (Edit) and the Language values.
constexpr LONG kEditNumeric = 2, kEditAlpha = 3, kEditNative = 4;
constexpr LONG kLanguageNative = 1, kLanguageAlphaOnly = 2;

bool In(WPARAM key, WPARAM low, WPARAM high) { return key >= low && key <= high; }

// Key releases that fire OnKeyUp.
bool FiresKeyUp(WPARAM k) {
  return k == kKeyBack || k == kKeyTab || k == kKeyEnter || k == kKeyEscape || In(k, 32, 40) ||
         k == kKeyDelete || In(k, 48, 57) || In(k, 65, 90) || In(k, 96, 123) || In(k, 186, 192) ||
         In(k, 219, 223) || k == 225 || k == 226;
}

// The edit filter: whether the mode lets the key pass.
bool EditModePasses(LONG mode, WPARAM k, bool ctrl) {
  switch (mode) {
    case kEditNumeric:
      return In(k, 48, 57) || In(k, 96, 105);
    case kEditAlpha:
      return In(k, 65, 90) || In(k, 97, 122);
    case kEditNative:
      return ctrl || !(In(k, 48, 57) || In(k, 65, 90) || In(k, 96, 122) || In(k, 186, 223));
    default:
      return true;
  }
}

bool Held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

LRESULT DropListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* list = static_cast<CDropListWindow*>(GetPropW(hwnd, kDropListProp));
  if (!list || !list->owner) return DefWindowProcW(hwnd, message, wParam, lParam);
  WNDPROC next = list->proc;
  plat::CComPtr<IComboU> keep(static_cast<IComboU*>(list->owner));
  bool handled = false;
  LRESULT result = list->owner->OnListMessage(*list, message, wParam, lParam, &handled);
  if (handled) return result;
  return CallWindowProcW(next, hwnd, message, wParam, lParam);
}

bool PointInRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

// ---- Measuring and placing --------------------------------------------------------------

SIZE MeasureComboList(const ComboListMetrics& m) {
  // An item height of 0 would divide by zero; the list then counts one pixel a row.
  const LONG ih = std::max<LONG>(m.item_height, 1);
  const LONG rows = m.list_height / ih;
  const LONG capped = ih * (rows - 1) + 2;
  LONG width = std::max(m.list_width, m.control_width);
  LONG height = 0;
  const LONG n = m.count;
  if (!m.search) {
    if (m.list_count <= 0) {
      height = (m.list_height < n * ih + 2 || n == 0) ? capped : n * ih + 2;
      if (rows - 1 < n) width += kScrollBarAllowance;
    } else {
      height = (n >= m.list_count || n <= 0) ? ih * m.list_count + 2 : n * ih + 2;
      if (m.list_count < n) width += kScrollBarAllowance;
    }
  } else if (m.list_count <= 0 || n == 0) {
    height = (m.list_height < n * ih + 2 || n == 0) ? capped : n * ih + 2;
    if (rows - 1 < n) width += kScrollBarAllowance;
  } else {
    height = ih * std::min(n, m.list_count) + 2;
    if (m.list_count < n) width += kScrollBarAllowance;
  }
  return SIZE{width, height};
}

ComboListPlace PlaceComboList(const RECT& field, SIZE list, LONG header_height, LONG desktop_bottom,
                              LONG virtual_width) {
  ComboListPlace place;
  const LONG h = std::min(header_height, kMaxHeaderHeight);
  const LONG half = h / 2;
  // With a header row the list goes as if the field's bottom were half + 1 pixels lower.
  const LONG bottom = header_height > 0 ? field.bottom + half + 1 : field.bottom;
  place.above = bottom + list.cy >= desktop_bottom;
  const LONG top = place.above ? field.top - list.cy : bottom;
  LONG left = field.left;
  if (header_height > 0 && left + list.cx > virtual_width) left = virtual_width - list.cx;
  place.list = RECT{left, top, left + list.cx, top + list.cy};
  if (header_height > 0) {
    // The header list shows whole rows of its item height (half), as a list box without
    // LBS_NOINTEGRALHEIGHT does: one row and its border for any height.
    const LONG shown = half > 0 ? std::max<LONG>(1, (h - 2) / half) * half + 2 : h;
    const LONG header_top = place.above ? field.top - half - list.cy : field.bottom;
    place.header = RECT{left, header_top, left + list.cx, header_top + shown};
  }
  return place;
}

SIZE CLuComboU::MeasureList(bool search, LONG width) {
  ComboListMetrics m;
  m.item_height = static_cast<LONG>(SendMessageW(field_, CB_GETITEMHEIGHT, 0, 0));
  m.list_height = list_height_;
  m.list_width = width;
  m.control_width = control_width_ >= kWideControl
                        ? static_cast<LONG>(SendMessageW(field_, CB_GETDROPPEDWIDTH, 0, 0))
                        : control_width_;
  m.list_count = list_count_;
  m.count = search ? static_cast<LONG>(Drops().matches.size())
                   : static_cast<LONG>(items_.DisplayList().size());
  m.search = search;
  return MeasureComboList(m);
}

void CLuComboU::PlaceList(CDropListWindow& list, SIZE size) {
  RECT field;
  GetWindowRect(field_, &field);
  const bool header = show_header_ && IsMultiColumnStyle(combo_style_) &&
                      !Texts().header_column_name.empty() && Drops().header.hwnd;
  if (header) BuildHeaderFont();
  const LONG virtual_width = GetSystemMetrics(kSmXVirtualScreen) == 0
                                 ? GetSystemMetrics(SM_CXVIRTUALSCREEN)
                                 : GetSystemMetrics(SM_CXSCREEN);
  const ComboListPlace place = PlaceComboList(field, size, header ? header_height_ : 0,
                                              GetSystemMetrics(SM_CYSCREEN), virtual_width);
  const RECT& r = place.list;
  SetWindowPos(list.hwnd, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (header) {
    const LONG half = std::min<LONG>(header_height_, kMaxHeaderHeight) / 2;
    if (half > 0) SendMessageW(Drops().header.hwnd, LB_SETITEMHEIGHT, 0, half);
    const RECT& h = place.header;
    SetWindowPos(Drops().header.hwnd, HWND_TOPMOST, h.left, h.top, h.right - h.left,
                 h.bottom - h.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
}

void CLuComboU::PlaceOpenList() {
  if (list_ && IsWindowVisible(list_)) {
    PlaceList(MutableDrops().main_list, MeasureList(false, list_width_));
  } else if (Drops().search_list.hwnd && IsWindowVisible(Drops().search_list.hwnd)) {
    PlaceList(MutableDrops().search_list, MeasureList(true, list_width_));
  }
}

// ---- The windows --------------------------------------------------------------------------

void CLuComboU::CreateDropWindows() {
  ForgetListTexts();
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | WS_VSCROLL | LBS_NOTIFY |
                      LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
  const bool editable = IsEditableStyle(combo_style_);
  DropLists& drops = MutableDrops();
  auto make = [&](CDropListWindow& list, int id, DWORD window_style, int search, bool subclass) {
    list.hwnd =
        CreateWindowExW(WS_EX_TOOLWINDOW, WC_COMBOLBOXW, u"", window_style, 0, 0, 100, 100, hwnd_,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    if (!list.hwnd) return;
    SetParent(list.hwnd, GetDesktopWindow());
    if (!subclass) return;
    list.owner = this;
    list.search = search;
    list.saved = -1;
    SetPropW(list.hwnd, kDropListProp, &list);
    list.proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DropListProc)));
  };
  make(drops.main_list, kComboListId, style, 0, true);
  list_ = drops.main_list.hwnd;
  if (editable) make(drops.search_list, kComboSearchListId, style, 1, true);
  // The header row only shows captions: it takes no picks.
  make(drops.header, kComboHeaderId, editable ? style : style & ~WS_VSCROLL, 0, false);
}

void CLuComboU::MakeDropWindows() {
  if (!lists_due_) return;
  lists_due_ = false;
  if (!hwnd_) return;
  making_lists_ = true;
  CreateDropWindows();
  making_lists_ = false;
  // What the lists were told while they were due: the field font, the item heights, the
  // header font.
  for (HWND list : {list_, Drops().search_list.hwnd}) {
    if (!list) continue;
    if (field_font_) SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(field_font_), FALSE);
    for (LONG height : due_item_heights_) SendMessageW(list, LB_SETITEMHEIGHT, 0, height);
  }
  due_item_heights_.clear();
  if (Drops().header.hwnd && header_font_)
    SendMessageW(Drops().header.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(header_font_), TRUE);
}

LRESULT CLuComboU::SendToMainList(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == LB_ADDSTRING || message == LB_INSERTSTRING || message == LB_DELETESTRING ||
      message == LB_RESETCONTENT) {
    ForgetListTexts();
  }
  if (lists_due_) {
    switch (message) {
      case LB_GETCOUNT:
      case LB_RESETCONTENT:
        return 0;
      case LB_GETCURSEL:
      case LB_SETCURSEL:  // no entry to select: the selection stays none
      case LB_GETTEXTLEN:
        return LB_ERR;
      case LB_SETTOPINDEX:
        return wParam == 0 ? 0 : LB_ERR;
      default:
        MakeDropWindows();
        break;
    }
  }
  return list_ ? SendMessageW(list_, message, wParam, lParam) : 0;
}

void CLuComboU::DestroyDropWindows() {
  lists_due_ = false;
  ForgetListTexts();
  due_item_heights_.clear();
  if (!drops_.Made()) {
    list_ = nullptr;
    return;
  }
  DropLists& drops = MutableDrops();
  for (CDropListWindow* list : {&drops.search_list, &drops.main_list, &drops.header}) {
    if (list->hwnd && IsWindow(list->hwnd)) {
      if (list->proc) {
        RemovePropW(list->hwnd, kDropListProp);
        SetWindowLongPtrW(list->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list->proc));
      }
      DestroyWindow(list->hwnd);
    }
    *list = CDropListWindow{};
  }
  list_ = nullptr;
}

bool CLuComboU::ListVisible() const {
  return (list_ && IsWindowVisible(list_)) ||
         (Drops().search_list.hwnd && IsWindowVisible(Drops().search_list.hwnd));
}

LONG CLuComboU::ListCountOf(HWND list) const {
  LRESULT n = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
  return n == LB_ERR ? 0 : static_cast<LONG>(n);
}

LONG CLuComboU::CurrentOf(HWND list) const {
  LRESULT sel = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
  return sel == LB_ERR ? -1 : static_cast<LONG>(sel);
}

void CLuComboU::HideList(CDropListWindow& list, bool after_pick) {
  if (!list.hwnd || !IsWindowVisible(list.hwnd)) return;
  list.hiding = after_pick;
  ShowWindow(list.hwnd, SW_HIDE);
  list.hiding = false;
}

// ---- The drop-down state ------------------------------------------------------------------

void CLuComboU::NotifyDropDown() {
  if (dropped_) return;
  dropped_ = true;
  selection_at_open_ = ListSelection();
  FireEvent(DISPID_COMBOEVT_OnDropDown);
}

void CLuComboU::CloseDropDown(bool compare_with_index) {
  if (!dropped_) return;
  dropped_ = false;
  const bool changed =
      compare_with_index ? selection_at_open_ != index_ : ListSelection() != selection_at_open_;
  if (changed) FireEvent(DISPID_COMBOEVT_OnSelChange2);
  if (show_header_ && Drops().header.hwnd) ShowWindow(Drops().header.hwnd, SW_HIDE);
  FireEvent(DISPID_COMBOEVT_OnCloseUp);
}

void CLuComboU::OpenMainList() {
  // Focus to the field, unless the field (or its edit) has it already.
  HWND focus = GetFocus();
  if (focus != field_ && !(edit_ && focus == edit_)) SetFocus(field_);
  MutableDrops().main_list.saved = MutableDrops().search_list.saved = ListSelection();
  DropDownOrSearch(nullptr);
}

LONG CLuComboU::DropDownOrSearch(const std::u16string* search_text) {
  if (field_) MakeDropWindows();
  if (!field_ || !list_) return 0;
  if (!search_text) {
    PlaceList(MutableDrops().main_list, MeasureList(false, list_width_));
    SetCapture(list_);
    NotifyDropDown();
    return list_count_;
  }
  // Search mode.
  if (Drops().search_list.hwnd) SendMessageW(Drops().search_list.hwnd, LB_RESETCONTENT, 0, 0);
  MutableDrops().matches = items_.Search(*search_text);
  const LONG found = static_cast<LONG>(Drops().matches.size());
  if (found == 1 && search_selection_ == VARIANT_TRUE) {
    SelectItem(Drops().matches.front());
    FireEvent(DISPID_COMBOEVT_OnSearchSuccess, {plat::CComVariant(LONG{1})});
    // The control hides the lists after a pick: the selection just made stays.
    for (CDropListWindow* list : {&MutableDrops().main_list, &MutableDrops().search_list}) {
      if (list->hwnd && IsWindowVisible(list->hwnd)) {
        HideList(*list, true);
        CloseDropDown(false);
      }
    }
    ReleaseCapture();
    return 1;
  }
  if (found == 0) {
    if (ListSelection() < 0) {
      // A hidden list must not keep the mouse: the drop-down state ends with it.
      if (Drops().search_list.hwnd && IsWindowVisible(Drops().search_list.hwnd)) {
        HideList(MutableDrops().search_list, false);
        CloseDropDown(false);
        if (GetCapture() == Drops().search_list.hwnd) ReleaseCapture();
      }
      FireEvent(DISPID_COMBOEVT_OnSearchFail);
      return 0;
    }
    FireEvent(DISPID_COMBOEVT_OnSearchSuccess, {plat::CComVariant(LONG{0})});
    return 1;
  }
  HideList(MutableDrops().main_list, false);
  if (!Drops().search_list.hwnd) return found;
  const bool list_pattern = !items_.ListFormat().pattern.empty();
  for (LONG position : Drops().matches) {
    const CComboItem* item = items_.DisplayItem(position);
    const ComboText text = list_pattern ? item->list_text : item->search_text;
    SendMessageW(Drops().search_list.hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  FireEvent(DISPID_COMBOEVT_OnSearchSuccess, {plat::CComVariant(found)});
  PlaceList(MutableDrops().search_list, MeasureList(true, list_width_));
  SetCapture(Drops().search_list.hwnd);
  NotifyDropDown();
  return found;
}

// ---- Mouse and keys in a list -------------------------------------------------------------

LRESULT CLuComboU::OnListMessage(CDropListWindow& list, UINT message, WPARAM wParam, LPARAM lParam,
                                 bool* handled) {
  *handled = false;
  switch (message) {
    case WM_MOUSEMOVE: {
      if (!IsWindowVisible(list.hwnd)) return 0;
      *handled = true;
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)));
      RECT client;
      GetClientRect(list.hwnd, &client);
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (!PointInRect(client, p)) return 0;
      const LONG ih =
          std::max<LONG>(static_cast<LONG>(SendMessageW(list.hwnd, LB_GETITEMHEIGHT, 0, 0)), 1);
      const LONG entry =
          p.y / ih + static_cast<LONG>(SendMessageW(list.hwnd, LB_GETTOPINDEX, 0, 0));
      if (entry < ListCountOf(list.hwnd) && entry != CurrentOf(list.hwnd))
        SendMessageW(list.hwnd, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
      return 0;
    }
    case WM_LBUTTONDOWN:
      *handled = true;
      return OnListButtonDown(list, lParam);
    case WM_SHOWWINDOW:
      if (!wParam && !list.hiding && list.saved >= 0)
        SendMessageW(list.hwnd, LB_SETCURSEL, static_cast<WPARAM>(list.saved), 0);
      return 0;
    case WM_KEYDOWN:
      *handled = true;
      return OnListKeyDown(list, wParam);
    default:
      return 0;
  }
}

void CLuComboU::CommitEntry(CDropListWindow& list, LONG entry) {
  SetFieldText(entry, list.search != 0);
  if (list.search) {
    if (entry >= 0 && static_cast<size_t>(entry) < Drops().matches.size())
      SelectItem(Drops().matches[static_cast<size_t>(entry)]);
  } else {
    SelectItem(entry);
  }
}

LRESULT CLuComboU::OnListButtonDown(CDropListWindow& list, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT client;
  GetClientRect(list.hwnd, &client);
  POINT screen = p;
  ClientToScreen(list.hwnd, &screen);
  RECT window;
  GetWindowRect(list.hwnd, &window);
  if (PointInRect(client, p)) {
    const LONG ih =
        std::max<LONG>(static_cast<LONG>(SendMessageW(list.hwnd, LB_GETITEMHEIGHT, 0, 0)), 1);
    const LONG entry = p.y / ih + static_cast<LONG>(SendMessageW(list.hwnd, LB_GETTOPINDEX, 0, 0));
    HideList(list, true);
    SendMessageW(list.hwnd, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    pick_ = false;
    CommitEntry(list, entry);
    pick_ = true;
  } else if (PointInRect(window, screen)) {
    if (p.x >= client.right) {
      // The scroll bar: the list scrolls, and takes the mouse again.
      ReleaseCapture();
      SendMessageW(list.hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTVSCROLL),
                   MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
      SetCapture(list.hwnd);
    }
    return 0;
  } else {
    SendMessageW(list.hwnd, LB_SETCURSEL, static_cast<WPARAM>(list.saved), 0);
    HideList(list, true);
  }
  CloseDropDown(false);
  ReleaseCapture();
  return 0;
}

LRESULT CLuComboU::OnListKeyDown(CDropListWindow& list, WPARAM key) {
  LONG entry = -1;
  if (key == kKeyEnter) {
    entry = CurrentOf(list.hwnd);
    if (ListVisible()) {
      CloseDropDown(false);
      pick_ = false;
    }
    HideList(list, true);
    if (GetCapture() == list.hwnd) ReleaseCapture();
  } else {
    if (key == kKeyEscape || key == kKeyTab) {
      if (ListVisible()) {
        CloseDropDown(true);
        pick_ = false;
      }
      HideList(list, false);  // the saved entry comes back
      if (GetCapture() == list.hwnd) ReleaseCapture();
    }
    CallWindowProcW(list.proc, list.hwnd, WM_KEYDOWN, key, 0);
    entry = CurrentOf(list.hwnd);
    list.saved = entry;
  }
  if (entry != -1) {
    if (ListVisible()) pick_ = false;
    CommitEntry(list, entry);
  }
  pick_ = true;
  return 0;
}

// ---- The keystroke filter -----------------------------------------------------------------

HRESULT CLuComboU::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  if (!field_) return S_FALSE;
  return PreTranslateKey(msg);
}

HRESULT CLuComboU::KeyToContainer(MSG* msg) {
  plat::CComPtr<IOleControlSite> site = plat::ComQuery<IOleControlSite>(ClientSite());
  if (!site) return S_FALSE;
  DWORD modifiers = (Held(VK_SHIFT) ? 1 : 0) | (Held(VK_CONTROL) ? 2 : 0) | (Held(VK_MENU) ? 4 : 0);
  return site->TranslateAccelerator(msg, modifiers);
}

std::u16string CLuComboU::EditText() const {
  if (!edit_) return {};
  std::u16string text(kFieldTextLimit + 1, u'\0');
  text.resize(static_cast<size_t>(
      GetWindowTextW(edit_, text.data(), static_cast<int>(kFieldTextLimit + 1))));
  return text;
}

HRESULT CLuComboU::PreTranslateKey(MSG* msg) {
  const WPARAM key = msg->wParam;
  const bool editable = IsEditableStyle(combo_style_);
  if (msg->message == WM_KEYUP) {
    if (FiresKeyUp(key)) FireEvent(DISPID_COMBOEVT_OnKeyUp, {plat::CComVariant(LONG(key))});
    return KeyToContainer(msg);
  }
  if (msg->message != WM_KEYDOWN) return KeyToContainer(msg);
  const auto fire_key_down = [&] {
    FireEvent(DISPID_COMBOEVT_OnKeyDown, {plat::CComVariant(static_cast<LONG>(key))});
  };
  if (key == kKeyTab || key == kKeyEnter || key == kKeyEscape || In(key, 33, 40)) {
    if (editable && (key == kKeyEnd || key == kKeyHome || key == kKeyLeft || key == kKeyRight)) {
      fire_key_down();
      return S_FALSE;
    }
    if (ListVisible()) {
      HWND visible = IsWindowVisible(list_) ? list_ : Drops().search_list.hwnd;
      SendMessageW(visible, WM_KEYDOWN, key, msg->lParam);
    } else {
      if (editable && key == kKeyEnter) {
        const std::u16string text = EditText();
        if (!text.empty()) DropDownOrSearch(&text);
        fire_key_down();
        return S_FALSE;
      }
      if (editable && (key == kKeyUp || key == kKeyDown)) OpenMainList();
      SendToMainList(WM_KEYDOWN, key, msg->lParam);
    }
    fire_key_down();
    if (key == kKeyTab || key == kKeyEnter || key == kKeyEscape) return KeyToContainer(msg);
    return S_OK;
  }
  if (key == kKeyC && Held(VK_CONTROL) && editable) {
    SendMessageW(field_, WM_COPY, 0, 0);
    return S_OK;
  }
  const UINT ime_key = ImmGetVirtualKey(hwnd_);
  if (ime_key == kKeyUp || ime_key == kKeyDown) return KeyToContainer(msg);
  if (key != kKeyDelete && key != kKeyBack && ime_key != kKeyHanja &&
      !EditModePasses(edit_mode_, key, Held(VK_CONTROL))) {
    return S_OK;  // blocked: consumed, nothing fired
  }
  if (edit_) {
    LONG style = GetWindowLongW(edit_, GWL_STYLE);
    style &= ~static_cast<LONG>(ES_UPPERCASE | ES_LOWERCASE);
    if (upper_case_ == 1) style |= ES_UPPERCASE;
    if (upper_case_ == 2) style |= ES_LOWERCASE;
    SetWindowLongW(edit_, GWL_STYLE, style);
  }
  if (key == kKeyProcess && language_ == kLanguageAlphaOnly) {
    HWND field = edit_ ? edit_ : field_;
    HIMC context = ImmGetContext(field);
    DWORD conversion = 0, sentence = 0;
    ImmGetConversionStatus(context, &conversion, &sentence);
    ImmSetConversionStatus(context, conversion & ~(IME_CMODE_NATIVE | IME_CMODE_KATAKANA),
                           sentence);
    ImmReleaseContext(field, context);
    return S_OK;
  }
  fire_key_down();
  return KeyToContainer(msg);
}

// ---- Focus, field notices, clicks, wheel and drops ----------------------------------------

void CLuComboU::ApplyLanguage() {
  HWND field = edit_ ? edit_ : field_;
  if (!field) return;
  HIMC context = ImmGetContext(field);
  DWORD conversion = 0, sentence = 0;
  ImmGetConversionStatus(context, &conversion, &sentence);
  const DWORD cleared = conversion & ~(IME_CMODE_NATIVE | IME_CMODE_KATAKANA);
  if (language_ == 0 || language_ == kLanguageAlphaOnly) {
    ImmSetConversionStatus(context, cleared, sentence);
  } else if (language_ == kLanguageNative) {
    ImmSetConversionStatus(context, cleared | IME_CMODE_NATIVE, sentence);
  }
  ImmReleaseContext(field, context);
}

void CLuComboU::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
  if (ListVisible()) {
    HWND visible = IsWindowVisible(list_) ? list_ : Drops().search_list.hwnd;
    SendMessageW(visible, WM_MOUSEWHEEL, wParam, lParam);
  } else {
    if (IsEditableStyle(combo_style_)) OpenMainList();
    const WPARAM key = static_cast<SHORT>(HIWORD(wParam)) > 0 ? kKeyUp : kKeyDown;
    SendToMainList(WM_KEYDOWN, key, 0);
  }
  if (dropped_ && show_header_ && Drops().header.hwnd && IsWindowVisible(Drops().header.hwnd))
    DrawHeader();
}

LRESULT CLuComboU::OnFieldDrop(UINT message, const DropInfo* info) {
  if (message == kDragLeaveMessage || !info) return 0;
  if (info->effect)
    *info->effect = IsEditableStyle(combo_style_) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (message != kDropMessage || !info->data) return 0;
  FORMATETC format = UnicodeTextFormat();
  if (info->data->QueryGetData(&format) != S_OK) return 0;
  std::u16string text;
  if (GetDroppedText(info->data, kDropTextLimit, &text) != S_OK) return 0;
  SendMessageW(field_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  FireEvent(DISPID_COMBOEVT_OnDataDropAfter, {plat::CComVariant(std::u16string_view(text))});
  return 0;
}

// ---- Members ------------------------------------------------------------------------------

HRESULT CLuComboU::get_Text(BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!field_) return S_OK;
  const LONG index = ListSelection();
  const LONG count = static_cast<LONG>(items_.DisplayList().size());
  std::u16string text;
  if (!IsEditableStyle(combo_style_) && index >= 0 && index < count) {
    const CComboItem* item = items_.DisplayItem(index);
    text = items_.EntryText(*item).view();
  } else {
    text = EditText();
  }
  *value = plat::AllocBstr(text);
  return S_OK;
}

HRESULT CLuComboU::put_Text(BSTR value) {
  if (!field_ || !HasLists()) return S_OK;
  const std::u16string text(plat::BstrView(value));
  LRESULT found = SendToMainList(LB_SELECTSTRING, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(text.c_str()));
  if (found == LB_ERR) SelectItem(-1);
  if (IsEditableStyle(combo_style_)) {
    setting_field_text_ = true;
    SendMessageW(field_, CB_RESETCONTENT, 0, 0);
    SendMessageW(field_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(field_, CB_SETCURSEL, 0, 0);
    if (edit_) SetWindowTextW(edit_, text.c_str());
    setting_field_text_ = false;
  }
  return S_OK;
}

HRESULT CLuComboU::ShowList() {
  if (!field_ || !HasLists()) return S_OK;
  OpenMainList();
  return S_OK;
}

HRESULT CLuComboU::ShowSearchCol(LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  const std::u16string text = EditText();
  if (!text.empty()) *count = DropDownOrSearch(&text);
  return S_OK;
}

HRESULT CLuComboU::GetItemCount(LONG type, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (type == 1) {
    *count = HasLists() ? static_cast<LONG>(SendToMainList(LB_GETCOUNT, 0, 0)) : 0;
  } else if (type == 2) {
    *count = HasLists() ? static_cast<LONG>(SendToMainList(LB_GETCOUNT, 0, 0))
                        : ListCountOf(Drops().search_list.hwnd);
  }
  return S_OK;
}
