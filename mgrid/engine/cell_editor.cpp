// The editor windows of the multi-row grid: the EDIT child with its key routing, numeric and
// length filter (typed and pasted alike) and input-method handling, and the pop-up list with
// its focus, key and click notifications.
#include "mgrid/engine/cell_editor.h"

#include <algorithm>
#include <unordered_map>

#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace {

// The keys the edit hands to the grid unseen: Enter, Escape, Page Up, Page Down, Up, Down
// and the grid's handled Tab.
bool GridKey(WPARAM key) {
  switch (key) {
    case 13:
    case 27:
    case 33:
    case 34:
    case 38:
    case 40:
    case kMGridHandledTab:
      return true;
    default:
      return false;
  }
}

constexpr LPARAM kSynthesisedEnd = -1;
constexpr int kListBorder = 2;

// The subclassed windows find their objects here.
std::unordered_map<HWND, CMGridEdit*>& Edits() {
  static std::unordered_map<HWND, CMGridEdit*> map;
  return map;
}
std::unordered_map<HWND, CMGridCombo*>& Lists() {
  static std::unordered_map<HWND, CMGridCombo*> map;
  return map;
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = Edits().find(hwnd);
  if (it == Edits().end()) return DefWindowProcW(hwnd, message, wParam, lParam);
  return it->second->OnMessage(message, wParam, lParam);
}

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = Lists().find(hwnd);
  if (it == Lists().end()) return DefWindowProcW(hwnd, message, wParam, lParam);
  return it->second->OnMessage(message, wParam, lParam);
}

bool Numeric(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'; }

// The numeric shape of a text the edit would hold.
bool NumericShapeOk(std::u16string_view t, int decimals) {
  const size_t minus = t.find(u'-');
  if (minus != std::u16string_view::npos && minus != 0) return false;
  if (t.substr(0, 1) == u"." || t.substr(0, 2) == u"-.") return false;
  const size_t point = t.find(u'.');
  if (point == std::u16string_view::npos) return true;
  if (decimals < 0) return false;
  const std::u16string_view after = t.substr(point + 1);
  if (after.find(u'.') != std::u16string_view::npos) return false;
  return after.size() <= static_cast<size_t>(decimals);
}

}  // namespace

bool MGridEditTakes(const MGridEditFilter& filter, std::u16string_view text, size_t start,
                    size_t end, char16_t c) {
  start = std::min(start, text.size());
  end = std::clamp(end, start, text.size());
  long n = static_cast<long>(text.size() - (end - start));
  if (filter.input_type == kInputNumeric) {
    if (text.find(u'.') != std::u16string_view::npos) {
      --n;
    } else if (text.find(u'-') != std::u16string_view::npos) {
      --n;
    }
  }
  if (c == 8) return true;
  if (n >= filter.limit) return false;
  if (filter.input_type & kInputNumeric) {
    if (!Numeric(c)) return false;
    std::u16string result(text.substr(0, start));
    result.push_back(c);
    result.append(text.substr(end));
    if (!NumericShapeOk(result, filter.decimals)) return false;
  }
  return true;
}

std::u16string MGridEditPaste(const MGridEditFilter& filter, std::u16string_view text, size_t start,
                              size_t end, std::u16string_view pasted, size_t* caret) {
  start = std::min(start, text.size());
  end = std::clamp(end, start, text.size());
  std::u16string out(text);
  for (char16_t c : pasted) {
    // A single-line edit takes no line breaks or other control characters.
    if (c < 0x20) continue;
    if (!MGridEditTakes(filter, out, start, end, c)) continue;
    out.replace(start, end - start, 1, c);
    end = ++start;
  }
  if (caret) *caret = start;
  return out;
}

// ---- CMGridEdit ----

void CMGridEdit::Create(HWND grid) {
  Destroy();
  grid_ = grid;
  hwnd_ = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"",
                          WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_PASSWORD, 0, 0, -1, -1, grid,
                          nullptr, nullptr, nullptr);
  if (!hwnd_) return;
  SendMessageW(hwnd_, EM_SETPASSWORDCHAR, 0, 0);
  Edits()[hwnd_] = this;
  own_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc)));
}

void CMGridEdit::Destroy() {
  if (!hwnd_) return;
  if (IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own_));
    DestroyWindow(hwnd_);
  }
  Edits().erase(hwnd_);
  hwnd_ = nullptr;
  active = 0;
}

void CMGridEdit::Move(const RECT& r) {
  if (hwnd_) MoveWindow(hwnd_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void CMGridEdit::Park() {
  if (!hwnd_) return;
  MoveWindow(hwnd_, kEditorParkPos, kEditorParkPos, kEditorParkSize, kEditorParkSize, FALSE);
  ShowWindow(hwnd_, SW_HIDE);
}

std::u16string CMGridEdit::GetText() const {
  if (!hwnd_) return {};
  const int n = GetWindowTextLengthW(hwnd_);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  GetWindowTextW(hwnd_, text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  return text;
}

void CMGridEdit::SetText(std::u16string_view text) {
  if (hwnd_) SetWindowTextW(hwnd_, std::u16string(text).c_str());
}

LRESULT CMGridEdit::Own(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(own_, hwnd_, message, wParam, lParam);
}

void CMGridEdit::Notify(WPARAM wParam, LPARAM lParam) {
  if (grid_ && IsWindow(grid_)) SendMessageW(grid_, WM_COMMAND, wParam, lParam);
}

void CMGridEdit::Paste() {
  const std::u16string pasted = plat::win::ClipboardText(hwnd_);
  DWORD start = 0, end = 0;
  Own(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  size_t caret = 0;
  const std::u16string text = MGridEditPaste(filter, GetText(), start, end, pasted, &caret);
  Own(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  Own(EM_SETSEL, caret, static_cast<LPARAM>(caret));
}

LRESULT CMGridEdit::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND self = hwnd_;
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Notify(MAKEWPARAM(0, message == WM_SETFOCUS ? kEditorFocusIn : kEditorFocusOut),
             static_cast<LPARAM>(wParam));
      if (!IsWindow(self)) return 0;
      return Own(message, wParam, lParam);
    case WM_KEYDOWN: {
      LRESULT result = 0;
      if (GridKey(wParam)) {
        SendMessageW(grid_, WM_KEYDOWN, wParam, lParam);
      } else {
        Notify(kEditorKeyDown, static_cast<LPARAM>(wParam));
        if (!IsWindow(self)) return 0;
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        if (ctrl && (wParam == 'V' || wParam == 'C' || wParam == 'X')) {
          // The edit's own clipboard keys.
          OnMessage(wParam == 'V' ? WM_PASTE : wParam == 'C' ? WM_COPY : WM_CUT, 0, 0);
        } else if (wParam == VK_END && lParam == kSynthesisedEnd) {
          // A synthesised End moves the caret without selecting.
          BYTE keys[256];
          GetKeyboardState(keys);
          const BYTE shift = keys[VK_SHIFT];
          keys[VK_SHIFT] = 0;
          SetKeyboardState(keys);
          result = Own(message, wParam, lParam);
          keys[VK_SHIFT] = shift;
          SetKeyboardState(keys);
        } else {
          result = Own(message, wParam, lParam);
        }
      }
      if (wParam != kMGridHandledTab && IsWindow(self))
        Notify(kEditorAfterKey, static_cast<LPARAM>(wParam));
      return result;
    }
    case WM_KEYUP:
      if (GridKey(wParam)) return 0;
      return Own(message, wParam, lParam);
    case WM_CHAR: {
      if (GetKeyState(VK_CONTROL) < 0) return Own(message, wParam, lParam);
      DWORD start = 0, end = 0;
      Own(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      const char16_t c = static_cast<char16_t>(wParam);
      if (!MGridEditTakes(filter, GetText(), start, end, c)) return 0;
      LRESULT result = Own(message, wParam, lParam);
      if (IsWindow(self)) Notify(kEditorChar, static_cast<LPARAM>(wParam));
      return result;
    }
    case WM_PASTE:
      // Pasted text passes the same filter as typed text.
      Paste();
      return 0;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_CHAR:
      if (filter.input_type & kInputNumeric) return 0;
      return Own(message, wParam, lParam);
    case WM_IME_SETCONTEXT:
      return Own(message, wParam, lParam & 0x7FFFFFFF);
    default:
      return Own(message, wParam, lParam);
  }
}

// ---- CMGridCombo ----

void CMGridCombo::Create(HWND grid) {
  Destroy();
  grid_ = grid;
  hwnd_ = CreateWindowExW(
      WS_EX_TOOLWINDOW, u"ComboLBox", u"",
      WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER | WS_VSCROLL | LBS_HASSTRINGS | LBS_NOTIFY, 0, 0, -1,
      -1, grid, nullptr, nullptr, nullptr);
  if (!hwnd_) return;
  Lists()[hwnd_] = this;
  own_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListProc)));
}

void CMGridCombo::Destroy() {
  if (!hwnd_) return;
  if (IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own_));
    DestroyWindow(hwnd_);
  }
  Lists().erase(hwnd_);
  hwnd_ = nullptr;
}

void CMGridCombo::Place(int x, int y, int width, int rows, int cell_height) {
  if (!hwnd_) return;
  const int item = static_cast<int>(Own(LB_GETITEMHEIGHT, 0, 0));
  const int height = rows * item + kListBorder;
  const int top = GetSystemMetrics(SM_CYSCREEN) < y + height ? y - height - cell_height : y;
  SetWindowPos(hwnd_, HWND_TOPMOST, x, top, width, height, SWP_NOACTIVATE);
}

void CMGridCombo::Show() {
  if (!hwnd_) return;
  ShowWindow(hwnd_, SW_SHOW);
  EnableWindow(hwnd_, TRUE);
  SetFocus(hwnd_);
}

void CMGridCombo::Hide() {
  if (!hwnd_) return;
  ShowWindow(hwnd_, SW_HIDE);
  EnableWindow(hwnd_, FALSE);
  SetWindowTextW(hwnd_, u"");
}

void CMGridCombo::Park() {
  if (hwnd_)
    MoveWindow(hwnd_, kEditorParkPos, kEditorParkPos, kEditorParkSize, kEditorParkSize, FALSE);
}

void CMGridCombo::AddItem(std::u16string_view text) {
  if (hwnd_) Own(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::u16string(text).c_str()));
}

void CMGridCombo::Clear() {
  if (hwnd_) Own(LB_RESETCONTENT, 0, 0);
}

LRESULT CMGridCombo::Own(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(own_, hwnd_, message, wParam, lParam);
}

void CMGridCombo::Notify(WPARAM wParam, LPARAM lParam) {
  if (grid_ && IsWindow(grid_)) SendMessageW(grid_, WM_COMMAND, wParam, lParam);
}

LRESULT CMGridCombo::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND self = hwnd_;
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Notify(message == WM_SETFOCUS ? kEditorFocusIn : kEditorFocusOut,
             static_cast<LPARAM>(wParam));
      if (!IsWindow(self)) return 0;
      return Own(message, wParam, lParam);
    case WM_KEYDOWN: {
      Notify(kEditorKeyDown, static_cast<LPARAM>(wParam));
      if (!IsWindow(self)) return 0;
      LRESULT result = Own(message, wParam, lParam);
      if (IsWindow(self)) Notify(kEditorAfterKey, static_cast<LPARAM>(wParam));
      return result;
    }
    case WM_MOUSEMOVE: {
      // The selection follows the pointer.
      const int item = std::max<int>(static_cast<int>(Own(LB_GETITEMHEIGHT, 0, 0)), 1);
      const int y = static_cast<SHORT>(HIWORD(lParam));
      const int index = y / item + static_cast<int>(Own(LB_GETTOPINDEX, 0, 0));
      if (y >= 0 && index < static_cast<int>(Own(LB_GETCOUNT, 0, 0))) Own(LB_SETCURSEL, index, 0);
      return Own(message, wParam, lParam);
    }
    case WM_LBUTTONDOWN: {
      LRESULT result = Own(message, wParam, lParam);
      if (IsWindow(self)) Notify(kEditorListClick, static_cast<LPARAM>(wParam));
      return result;
    }
    default:
      return Own(message, wParam, lParam);
  }
}
