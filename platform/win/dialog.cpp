// Dialogs: the template table, creation from a template, the dialog window procedure around
// the application's dialog procedure, modal loops, the dialog manager's keys and the item
// helpers.
#include "platform/win/dialog.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/gdi/font.h"
#include "platform/win/control_state.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

constexpr UINT WM_NEXTDLGCTL = 0x0028;

namespace plat::win {
namespace {

struct DialogState {
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND owner_disabled = nullptr;  // the owner this dialog disabled, enabled again at the end
  HWND saved_focus = nullptr;
  WORD default_id = 0;
  HFONT font = nullptr;
};

struct Dialogs {
  std::mutex mutex;
  std::map<std::pair<HINSTANCE, int>, DialogTemplate> templates;
  std::map<HWND, DialogState> states;
};

Dialogs& GetDialogs() {
  static Dialogs d;
  return d;
}

template <class F>
auto WithState(HWND dialog, F f) {
  Dialogs& d = GetDialogs();
  std::lock_guard lock(d.mutex);
  return f(d.states[dialog]);
}

bool HasState(HWND dialog) {
  Dialogs& d = GetDialogs();
  std::lock_guard lock(d.mutex);
  return d.states.count(dialog) != 0;
}

int DluX(int x) { return MulDiv(x, kDialogBaseUnitX, 4); }
int DluY(int y) { return MulDiv(y, kDialogBaseUnitY, 8); }

bool IsTabStop(HWND h) {
  LONG style = GetWindowLongW(h, GWL_STYLE);
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

HWND FirstTabStop(HWND dialog) {
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (IsTabStop(h)) return h;
  }
  return nullptr;
}

// The dialog's children in creation order: the z-order lists the newest first, so a
// template's controls stand from the back.
std::vector<HWND> ControlsInOrder(HWND dialog) {
  std::vector<HWND> out;
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
  return out;
}

bool IsPushButton(HWND h) {
  if (!plat::EqualNoCaseAscii(ClassNameOf(h), WC_BUTTONW)) return false;
  DWORD type = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void RestoreFocus(HWND dialog) {
  HWND saved = WithState(dialog, [](DialogState& s) { return s.saved_focus; });
  if (!saved || !IsWindow(saved) || !IsChild(dialog, saved)) saved = FirstTabStop(dialog);
  if (saved) SetFocus(saved);
}

// What the dialog window does with a message its dialog procedure did not take.
LRESULT DefaultDialogHandling(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(dialog, focus)) {
          WithState(dialog, [&](DialogState& s) { return s.saved_focus = focus; });
        }
      } else if (!HIWORD(wParam)) {
        RestoreFocus(dialog);
      }
      return 0;
    case WM_SETFOCUS:
      RestoreFocus(dialog);
      return 0;
    case WM_ERASEBKGND: {
      // The dialog's face: the brush its procedure answers for WM_CTLCOLORDLG (the face
      // colour by default), which its static texts and check boxes stand on too.
      auto dc = reinterpret_cast<HDC>(wParam);
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessageW(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      if (!dc || !brush) return 0;
      RECT client;
      GetClientRect(dialog, &client);
      FillRect(dc, &client, brush);
      return 1;
    }
    case WM_NEXTDLGCTL: {
      HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                           : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case DM_GETDEFID: {
      WORD id = WithState(dialog, [](DialogState& s) { return s.default_id; });
      if (!id) {
        for (HWND h : ControlsInOrder(dialog)) {
          if ((static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK) ==
                  BS_DEFPUSHBUTTON &&
              IsPushButton(h)) {
            id = static_cast<WORD>(GetDlgCtrlID(h));
            break;
          }
        }
      }
      return id ? MAKELONG(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      WithState(dialog, [&](DialogState& s) { return s.default_id = static_cast<WORD>(wParam); });
      return TRUE;
    case WM_NCDESTROY: {
      HFONT font = nullptr;
      {
        Dialogs& d = GetDialogs();
        std::lock_guard lock(d.mutex);
        auto it = d.states.find(dialog);
        if (it != d.states.end() && !it->second.modal) {
          font = it->second.font;
          d.states.erase(it);
        } else if (it != d.states.end()) {
          // A modal dialog's state lives until its loop has read the result.
          font = it->second.font;
          it->second.font = nullptr;
          it->second.ended = true;
        }
      }
      if (font) DeleteObject(font);
      return DefWindowProcW(dialog, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

bool ReturnsDirectly(UINT message) {
  return message == WM_INITDIALOG || (message >= WM_CTLCOLOREDIT && message <= WM_CTLCOLORSTATIC) ||
         message == WM_CTLCOLORDLG || message == WM_CTLCOLORBTN;
}

LRESULT DialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (proc) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(dialog, message, wParam, lParam);
    if (!IsWindow(dialog)) return handled;
    if (handled) {
      return ReturnsDirectly(message) ? handled : GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
    }
  }
  return DefaultDialogHandling(dialog, message, wParam, lParam);
}

void RegisterDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DialogWindowProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = WC_DIALOGW;
    RegisterClassExW(&wc);
  });
}

HFONT MakeDialogFont(const DialogTemplate& t) {
  if (!(t.style & DS_SETFONT) || t.font_face.empty()) return nullptr;
  LOGFONTW lf;
  lf.lfHeight = -MulDiv(t.font_size, 96, 72);
  lf.lfWeight = 400;
  lf.lfCharSet = DEFAULT_CHARSET;
  size_t n = std::min(t.font_face.size(), static_cast<size_t>(LF_FACESIZE - 1));
  std::copy_n(t.font_face.begin(), n, lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// Where a pop-up dialog goes: its template position from the owner's client origin, or the
// centre of the owner (of the work area without one) with DS_CENTER.
POINT DialogPosition(const DialogTemplate& t, HWND parent, SIZE size) {
  bool child = (t.style & WS_CHILD) != 0;
  POINT p{DluX(t.x), DluY(t.y)};
  if (child) return p;
  if (t.style & DS_CENTER) {
    RECT area;
    if (!parent || !GetWindowRect(parent, &area))
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return POINT{area.left + (area.right - area.left - size.cx) / 2,
                 area.top + (area.bottom - area.top - size.cy) / 2};
  }
  if (parent && !(t.style & DS_ABSALIGN)) ClientToScreen(parent, &p);
  return p;
}

HWND CreateFromTemplate(HINSTANCE module, const DialogTemplate* t, HWND parent, DLGPROC proc,
                        LPARAM init, bool modal) {
  if (!t) return nullptr;
  RegisterDialogClass();
  DWORD style = t->style & ~WS_VISIBLE;
  DWORD ex_style = t->ex_style;
  if (style & DS_MODALFRAME) ex_style |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) ex_style |= WS_EX_CONTROLPARENT;
  RECT r{0, 0, DluX(t->cx), DluY(t->cy)};
  AdjustWindowRectEx(&r, style & 0xFFFF0000, FALSE, ex_style);
  SIZE size{r.right - r.left, r.bottom - r.top};
  POINT at = DialogPosition(*t, parent, size);
  HWND dialog = CreateWindowExW(ex_style, WC_DIALOGW, t->caption.c_str(), style, at.x, at.y,
                                size.cx, size.cy, parent, nullptr, module, nullptr);
  if (!dialog) return nullptr;
  HFONT font = MakeDialogFont(*t);
  WithState(dialog, [&](DialogState& s) {
    s.modal = modal;
    s.font = font;
    return 0;
  });
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const DialogItem& item : t->items) {
    HWND control = CreateWindowExW(
        item.ex_style | WS_EX_NOPARENTNOTIFY, item.window_class.c_str(), item.text.c_str(),
        item.style | WS_CHILD, DluX(item.x), DluY(item.y), DluX(item.cx), DluY(item.cy), dialog,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), module, nullptr);
    if (!control) {
      if (t->style & DS_NOFAILCREATE) continue;
      DestroyWindow(dialog);
      return nullptr;
    }
    // A new control goes behind those made before it, so the z-order is the template's.
    SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    std::u16string cls = ClassNameOf(control);
    for (const std::u16string& s : item.init) {
      UINT add = plat::EqualNoCaseAscii(cls, WC_COMBOBOXW) ? CB_ADDSTRING : LB_ADDSTRING;
      SendMessageW(control, add, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
  }
  HWND focus = FirstTabStop(dialog);
  if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), init) && focus &&
      IsWindow(focus)) {
    // A dialog not shown yet takes the focus when it is activated (WM_ACTIVATE).
    WithState(dialog, [&](DialogState& s) { return s.saved_focus = focus; });
    if (IsWindowVisible(dialog)) SetFocus(focus);
  }
  if (!IsWindow(dialog)) return nullptr;
  if ((t->style & WS_VISIBLE) && !modal) ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

INT_PTR RunModal(HWND dialog, HWND owner) {
  if (!dialog) return -1;
  if (owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    WithState(dialog, [&](DialogState& s) { return s.owner_disabled = owner; });
  }
  // A dialog that showed itself while it set up (maximized, say) stays as it showed itself.
  if (!WithState(dialog, [](DialogState& s) { return s.ended; }) && !IsWindowVisible(dialog))
    ShowWindow(dialog, SW_SHOWNORMAL);
  MSG msg;
  while (!WithState(dialog, [](DialogState& s) { return s.ended; }) && IsWindow(dialog)) {
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // WM_QUIT ends the dialog and goes on to the enclosing loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  INT_PTR result = WithState(dialog, [](DialogState& s) { return s.result; });
  HWND disabled = WithState(dialog, [](DialogState& s) { return s.owner_disabled; });
  if (disabled && IsWindow(disabled)) EnableWindow(disabled, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  Dialogs& d = GetDialogs();
  std::lock_guard lock(d.mutex);
  d.states.erase(dialog);
  return result;
}

}  // namespace

void RegisterDialogTemplate(HINSTANCE module, int id, DialogTemplate dialog_template) {
  Dialogs& d = GetDialogs();
  std::lock_guard lock(d.mutex);
  d.templates[{module, id}] = std::move(dialog_template);
}

void UnregisterDialogTemplate(HINSTANCE module, int id) {
  Dialogs& d = GetDialogs();
  std::lock_guard lock(d.mutex);
  d.templates.erase({module, id});
}

const DialogTemplate* FindDialogTemplate(HINSTANCE module, int id) {
  Dialogs& d = GetDialogs();
  std::lock_guard lock(d.mutex);
  auto it = d.templates.find({module, id});
  return it == d.templates.end() ? nullptr : &it->second;
}

}  // namespace plat::win

using namespace plat::win;

namespace {
const DialogTemplate* TemplateByName(HINSTANCE module, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  return FindDialogTemplate(module, static_cast<int>(reinterpret_cast<uintptr_t>(name)));
}
}  // namespace

HWND CreateDialogParamW(HINSTANCE module, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM init) {
  return CreateDialogIndirectParamW(module, TemplateByName(module, name), parent, proc, init);
}

HWND CreateDialogIndirectParamW(HINSTANCE module, const DialogTemplate* t, HWND parent,
                                DLGPROC proc, LPARAM init) {
  return CreateFromTemplate(module, t, parent, proc, init, false);
}

INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM init) {
  return DialogBoxIndirectParamW(module, TemplateByName(module, name), owner, proc, init);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE module, const DialogTemplate* t, HWND owner, DLGPROC proc,
                                LPARAM init) {
  if (!t) return -1;
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  DialogTemplate hidden = *t;
  hidden.style &= ~WS_VISIBLE;
  HWND dialog = CreateFromTemplate(module, &hidden, root, proc, init, true);
  return RunModal(dialog, root);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (!IsWindow(dialog) || !HasState(dialog)) return FALSE;
  HWND disabled = WithState(dialog, [&](DialogState& s) {
    s.ended = true;
    s.result = result;
    HWND o = s.owner_disabled;
    s.owner_disabled = nullptr;
    return o;
  });
  // The owner comes back before the dialog hides, so that it takes the activation.
  if (disabled && IsWindow(disabled)) EnableWindow(disabled, TRUE);
  if (WithState(dialog, [](DialogState& s) { return s.modal; })) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

bool IsModalDialogRunning(HWND dialog) {
  if (!dialog || !IsWindow(dialog) || !HasState(dialog)) return false;
  return WithState(dialog, [](DialogState& s) { return s.modal && !s.ended; });
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogWindowProc(dialog, message, wParam, lParam);
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    LRESULT code =
        SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    switch (msg->wParam) {
      case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0)) {
          SetFocus(next);
          if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
            SendMessageW(next, EM_SETSEL, 0, -1);
          }
        }
        return TRUE;
      case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS) break;
        HWND focus = GetFocus();
        WORD id = IDOK;
        if (focus && IsChild(dialog, focus) && IsPushButton(focus)) {
          id = static_cast<WORD>(GetDlgCtrlID(focus));
        } else if (LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
                   HIWORD(def) == DC_HASDEFID) {
          id = LOWORD(def);
        }
        HWND button = GetDlgItem(dialog, id);
        if (!button || IsWindowEnabled(button)) {
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
        }
        return TRUE;
      }
      case VK_ESCAPE: {
        if (code & DLGC_WANTALLKEYS) break;
        HWND button = GetDlgItem(dialog, IDCANCEL);
        if (!button || IsWindowEnabled(button)) {
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
        }
        return TRUE;
      }
      default:
        break;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(h) == id) return h;
  }
  return nullptr;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  std::string digits = is_signed ? std::to_string(static_cast<INT>(value)) : std::to_string(value);
  return SetDlgItemTextW(dialog, id, std::u16string(digits.begin(), digits.end()).c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed) {
  if (ok) *ok = FALSE;
  std::u16string text = WindowText(GetDlgItem(dialog, id));
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = is_signed && i < text.size() && text[i] == u'-';
  if (negative) ++i;
  if (i >= text.size()) return 0;
  int64_t v = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + (text[i] - u'0');
    if (v > (is_signed ? int64_t{INT32_MAX} + (negative ? 1 : 0) : int64_t{UINT32_MAX})) return 0;
  }
  while (i < text.size() && text[i] == u' ') ++i;
  if (i != text.size()) return 0;
  if (ok) *ok = TRUE;
  return static_cast<UINT>(negative ? -v : v);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) {
  for (int id = first_id; id <= last_id; ++id) {
    CheckDlgButton(dialog, id, id == check_id ? BST_CHECKED : BST_UNCHECKED);
  }
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> order = ControlsInOrder(dialog);
  std::vector<HWND> stops;
  for (HWND h : order) {
    if (IsTabStop(h) || h == control) stops.push_back(h);
  }
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), control);
  size_t n = stops.size();
  size_t at = it == stops.end() ? (previous ? 0 : n - 1) : static_cast<size_t>(it - stops.begin());
  for (size_t step = 1; step <= n; ++step) {
    size_t i = previous ? (at + n - step) % n : (at + step) % n;
    if (IsTabStop(stops[i])) return stops[i];
  }
  return nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> order = ControlsInOrder(dialog);
  auto it = std::find(order.begin(), order.end(), control);
  if (it == order.end()) return nullptr;
  // The group: from the nearest WS_GROUP at or before the control to the next WS_GROUP.
  auto first = it;
  while (first != order.begin() && !(GetWindowLongW(*first, GWL_STYLE) & WS_GROUP)) --first;
  auto last = it + 1;
  while (last != order.end() && !(GetWindowLongW(*last, GWL_STYLE) & WS_GROUP)) ++last;
  std::vector<HWND> group(first, last);
  auto at = std::find(group.begin(), group.end(), control) - group.begin();
  size_t n = group.size();
  for (size_t step = 1; step <= n; ++step) {
    size_t i =
        previous ? (static_cast<size_t>(at) + n - step) % n : (static_cast<size_t>(at) + step) % n;
    LONG style = GetWindowLongW(group[i], GWL_STYLE);
    if ((style & WS_VISIBLE) && !(style & WS_DISABLED)) return group[i];
  }
  return control;
}

BOOL MapDialogRect(HWND, RECT* rect) {
  if (!rect) return FALSE;
  *rect = RECT{DluX(rect->left), DluY(rect->top), DluX(rect->right), DluY(rect->bottom)};
  return TRUE;
}

LONG GetDialogBaseUnits() { return MAKELONG(kDialogBaseUnitX, kDialogBaseUnitY); }
