// The "msctls_updown32" class: a range, a position kept inside it, an optional buddy window
// that shows the position (UDS_SETBUDDYINT) and whose arrow keys step it (UDS_ARROWKEYS),
// and the two arrows (upper and lower half of the control; left and right with UDS_HORZ).
// Also InitCommonControlsEx, which registers this class and the list view.
#include <algorithm>
#include <mutex>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/control_paint.h"
#include "platform/win/control_state.h"
#include "platform/win/list_view.h"
#include "platform/win/window_store.h"

namespace plat::win::detail {

void RegisterListViewClass();

namespace {

// The property of a buddy window that names its up-down control, and the buddy's own
// procedure that the up-down's hook passes every other message on to.
constexpr const char16_t* kUpDownOfBuddyProp = u"#UpDownOfBuddy";
constexpr const char16_t* kBuddyProcProp = u"#UpDownBuddyProc";

std::u16string NumberText(int value, bool thousands) {
  std::u16string digits;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  int count = 0;
  do {
    if (thousands && count > 0 && count % 3 == 0) digits.insert(digits.begin(), u',');
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
    ++count;
  } while (magnitude);
  if (value < 0) digits.insert(digits.begin(), u'-');
  return digits;
}

// Reads a buddy's number: optional sign, digits and thousands separators; false otherwise.
bool ParseNumber(const std::u16string& text, int* value) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = i < text.size() && text[i] == u'-';
  if (negative || (i < text.size() && text[i] == u'+')) ++i;
  long long v = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    if (text[i] == u',') continue;
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i] - u'0');
    if (v > 0x7FFFFFFFLL) return false;
    any = true;
  }
  if (!any) return false;
  *value = static_cast<int>(negative ? -v : v);
  return true;
}

class UpDown {
 public:
  explicit UpDown(HWND hwnd) : hwnd_(hwnd) {}
  ~UpDown() { SetBuddy(nullptr); }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_CREATE:
        // The buddy is the sibling made just before, in creation order: a dialog moves each
        // new control behind the others, so the z-order alone does not tell.
        if (Style() & UDS_AUTOBUDDY) SetBuddy(SiblingMadeBefore(hwnd_));
        return 0;
      case WM_PAINT:
        Paint();
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      case WM_LBUTTONDOWN: {
        RECT rc;
        GetClientRect(hwnd_, &rc);
        bool first_half = (Style() & UDS_HORZ) ? GET_X_LPARAM(lParam) < rc.right / 2
                                               : GET_Y_LPARAM(lParam) < rc.bottom / 2;
        // The upper arrow steps up; the left arrow of a horizontal one steps down.
        Step((Style() & UDS_HORZ) ? (first_half ? -1 : 1) : (first_half ? 1 : -1));
        return 0;
      }
      case WM_KEYDOWN:
        return Key(wParam) ? 0 : DefWindowProcW(hwnd_, message, wParam, lParam);
      case UDM_SETRANGE:
        SetRange(static_cast<SHORT>(HIWORD(lParam)), static_cast<SHORT>(LOWORD(lParam)));
        return 0;
      case UDM_GETRANGE:
        return MAKELONG(static_cast<WORD>(max_), static_cast<WORD>(min_));
      case UDM_SETRANGE32:
        SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
      case UDM_GETRANGE32:
        if (wParam) *reinterpret_cast<int*>(wParam) = min_;
        if (lParam) *reinterpret_cast<int*>(lParam) = max_;
        return 0;
      case UDM_SETPOS:
        return SetPos(static_cast<SHORT>(LOWORD(lParam)));
      case UDM_SETPOS32:
        return SetPos(static_cast<int>(lParam));
      case UDM_GETPOS: {
        bool ok = ReadBuddy();
        return MAKELONG(static_cast<WORD>(pos_), ok ? 0 : 1);
      }
      case UDM_GETPOS32: {
        bool ok = ReadBuddy();
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
        return pos_;
      }
      case UDM_SETBUDDY: {
        HWND old = buddy_;
        SetBuddy(reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(old);
      }
      case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(buddy_);
      default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
  }

  // The arrow keys of the control or its buddy; true when taken.
  bool Key(WPARAM key) {
    bool horizontal = (Style() & UDS_HORZ) != 0;
    if (key == static_cast<WPARAM>(horizontal ? VK_RIGHT : VK_UP)) {
      Step(1);
      return true;
    }
    if (key == static_cast<WPARAM>(horizontal ? VK_LEFT : VK_DOWN)) {
      Step(-1);
      return true;
    }
    return false;
  }

  static LRESULT BuddyProc(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<WNDPROC>(GetPropW(buddy, kBuddyProcProp));
    HWND updown = static_cast<HWND>(GetPropW(buddy, kUpDownOfBuddyProp));
    if (message == WM_KEYDOWN && updown && (GetWindowLongW(updown, GWL_STYLE) & UDS_ARROWKEYS)) {
      if (UpDown* self = ControlState<UpDown>(updown); self && self->Key(wParam)) return 0;
    }
    return proc ? CallWindowProcW(proc, buddy, message, wParam, lParam)
                : DefWindowProcW(buddy, message, wParam, lParam);
  }

 private:
  DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)); }
  int Low() const { return std::min(min_, max_); }
  int High() const { return std::max(min_, max_); }

  void SetRange(int min, int max) {
    min_ = min;
    max_ = max;
    pos_ = std::clamp(pos_, Low(), High());
  }
  LRESULT SetPos(int pos) {
    int old = pos_;
    pos_ = std::clamp(pos, Low(), High());
    ShowInBuddy();
    return old;
  }

  // One step of the up arrow (+1) or the down arrow (-1): toward max, or toward min.
  void Step(int direction) {
    ReadBuddy();
    int delta = (max_ >= min_ ? 1 : -1) * direction;
    NMUPDOWN nm;
    nm.hdr.hwndFrom = hwnd_;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = pos_;
    nm.iDelta = delta;
    HWND parent = GetParent(hwnd_);
    if (parent && SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) {
      return;  // the parent refused the step
    }
    long long next = static_cast<long long>(pos_) + nm.iDelta;
    if (next > High()) next = (Style() & UDS_WRAP) ? Low() : High();
    if (next < Low()) next = (Style() & UDS_WRAP) ? High() : Low();
    if (next == pos_) return;
    pos_ = static_cast<int>(next);
    ShowInBuddy();
    InvalidateRect(hwnd_, nullptr, TRUE);
    if (parent) {
      SendMessageW(parent, (Style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                   MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos_)),
                   reinterpret_cast<LPARAM>(hwnd_));
    }
  }

  void ShowInBuddy() {
    if (!buddy_ || !(Style() & UDS_SETBUDDYINT)) return;
    std::u16string text = NumberText(pos_, !(Style() & UDS_NOTHOUSANDS));
    SetWindowTextW(buddy_, text.c_str());
  }
  // Takes the buddy's number as the position; false when the buddy holds no number (the
  // position then stays).
  bool ReadBuddy() {
    if (!buddy_ || !(Style() & UDS_SETBUDDYINT)) return true;
    int length = GetWindowTextLengthW(buddy_);
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    GetWindowTextW(buddy_, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    int value = 0;
    if (!ParseNumber(text, &value)) return false;
    pos_ = std::clamp(value, Low(), High());
    return true;
  }

  // A buddy is hooked once: a second up-down that takes it over only renames its owner, so
  // the hook never calls itself; only the owner named on the buddy lets it go.
  void SetBuddy(HWND buddy) {
    if (buddy_ && IsWindow(buddy_) && GetPropW(buddy_, kUpDownOfBuddyProp) == hwnd_) {
      if (auto proc = reinterpret_cast<WNDPROC>(GetPropW(buddy_, kBuddyProcProp))) {
        SetWindowLongPtrW(buddy_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
      }
      RemovePropW(buddy_, kBuddyProcProp);
      RemovePropW(buddy_, kUpDownOfBuddyProp);
    }
    buddy_ = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!buddy_) return;
    const bool hooked = GetPropW(buddy_, kBuddyProcProp) != nullptr;
    SetPropW(buddy_, kUpDownOfBuddyProp, hwnd_);
    if (!hooked) {
      LONG_PTR old =
          SetWindowLongPtrW(buddy_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc));
      SetPropW(buddy_, kBuddyProcProp, reinterpret_cast<void*>(old));
    }
    // A number the buddy already holds becomes the position and stays as it is shown; a
    // buddy without one shows the position.
    if (!ReadBuddy()) ShowInBuddy();
  }

  void Paint() {
    PaintScope paint(hwnd_);
    RECT rc = paint.client();
    RECT first = rc, second = rc;
    if (Style() & UDS_HORZ) {
      first.right = second.left = (rc.left + rc.right) / 2;
    } else {
      first.bottom = second.top = (rc.top + rc.bottom) / 2;
    }
    for (RECT* r : {&first, &second}) {
      FillRect(paint.dc(), r, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(paint.dc(), r, EDGE_RAISED, BF_RECT);
    }
  }

  HWND hwnd_;
  HWND buddy_ = nullptr;
  int min_ = 100;  // the platform's default range runs from 100 down to 0
  int max_ = 0;
  int pos_ = 0;
};

}  // namespace

void RegisterUpDownClass() { RegisterControlClass<UpDown>(UPDOWN_CLASSW); }

}  // namespace plat::win::detail

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  static std::once_flag list_view, up_down;
  if (init->dwICC & ICC_LISTVIEW_CLASSES)
    std::call_once(list_view, plat::win::detail::RegisterListViewClass);
  if (init->dwICC & ICC_UPDOWN_CLASS)
    std::call_once(up_down, plat::win::detail::RegisterUpDownClass);
  return TRUE;
}

void InitCommonControls() {
  INITCOMMONCONTROLSEX init;
  init.dwICC = ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS;
  InitCommonControlsEx(&init);
}
