// The "msctls_progress32" class: a range (0 to 100 at first), a position kept inside it, a
// step (10 at first) and its colours. Every change of position repaints the bar.
#include <algorithm>

#include "platform/win/control_state.h"
#include "platform/win/controls.h"

namespace plat::win::detail {
namespace {

class ProgressBar {
 public:
  explicit ProgressBar(HWND hwnd) : hwnd_(hwnd) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case PBM_SETRANGE: {
        LRESULT old = MAKELONG(static_cast<WORD>(low_), static_cast<WORD>(high_));
        SetRange(LOWORD(lParam), HIWORD(lParam));
        return old;
      }
      case PBM_SETRANGE32: {
        LRESULT old = MAKELONG(static_cast<WORD>(low_), static_cast<WORD>(high_));
        SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        return old;
      }
      case PBM_GETRANGE:
        if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{low_, high_};
        return wParam ? low_ : high_;
      case PBM_SETPOS:
        return Move(static_cast<int>(wParam));
      case PBM_DELTAPOS:
        return Move(pos_ + static_cast<int>(wParam));
      case PBM_SETSTEP: {
        int old = step_;
        step_ = static_cast<int>(wParam);
        return old;
      }
      case PBM_STEPIT: {
        // Stepping past the end wraps to the start, as the platform's bar does.
        int next = pos_ + step_;
        if (next > high_) next = low_ + (next - high_);
        return Move(next);
      }
      case PBM_GETPOS:
        return pos_;
      case PBM_SETBARCOLOR:
      case PBM_SETBKCOLOR: {
        COLORREF& c = message == PBM_SETBARCOLOR ? bar_ : background_;
        COLORREF old = c;
        c = static_cast<COLORREF>(lParam);
        return static_cast<LRESULT>(old);
      }
      default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
  }

 private:
  static constexpr COLORREF kDefaultColour = 0xFF000000;  // CLR_DEFAULT

  void SetRange(int low, int high) {
    low_ = low;
    high_ = high;
    pos_ = std::clamp(pos_, std::min(low_, high_), std::max(low_, high_));
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  LRESULT Move(int pos) {
    int old = pos_;
    pos_ = std::clamp(pos, std::min(low_, high_), std::max(low_, high_));
    if (pos_ != old) InvalidateRect(hwnd_, nullptr, TRUE);
    return old;
  }

  HWND hwnd_;
  int low_ = 0;
  int high_ = 100;
  int pos_ = 0;
  int step_ = 10;
  COLORREF bar_ = kDefaultColour;
  COLORREF background_ = kDefaultColour;
};

}  // namespace

void RegisterProgressBarClass() { RegisterControlClass<ProgressBar>(PROGRESS_CLASSW); }

}  // namespace plat::win::detail
