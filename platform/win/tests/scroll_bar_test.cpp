// A window's standard scroll bars: what the frame draws (arrows, track, a thumb sized by page
// and range, the grey look of a bar with nothing to scroll, the client edge round the
// whole), and the scroll messages that presses on the arrows, the track and the thumb send.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

struct Heard {
  UINT message;
  WORD code;
  int pos;
};
std::vector<Heard>* heard = nullptr;

LRESULT BarsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_VSCROLL || message == WM_HSCROLL) && heard) {
    heard->push_back({message, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))});
    int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
    if (LOWORD(wParam) == SB_THUMBPOSITION) SetScrollPos(hwnd, bar, HIWORD(wParam), TRUE);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A 120 x 100 window with both bars and a client edge: the client area is (2,2)-(101,81),
// the vertical bar (101,2)-(118,81) with 17-pixel arrows, so its track is (19..64).
class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = BarsProc;
      wc.lpszClassName = u"TestBars";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    heard = &heard_;
  }
  void TearDown() override {
    heard = nullptr;
    if (window_) DestroyWindow(window_);
    plat::win::PumpPending();
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
  }
  void Make() {
    window_ = CreateWindowExW(WS_EX_CLIENTEDGE, u"TestBars", u"",
                              WS_POPUP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 120, 100,
                              nullptr, nullptr, nullptr, nullptr);
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 0};
    SetScrollInfo(window_, SB_VERT, &si, TRUE);
  }
  void Click(POINT p) {
    plat::win::MouseDown(p);
    plat::win::MouseUp(p);
    plat::win::PumpPending();
  }
  std::vector<WORD> Codes(UINT message) const {
    std::vector<WORD> out;
    for (const Heard& h : heard_) {
      if (h.message == message) out.push_back(h.code);
    }
    return out;
  }

  std::vector<Heard> heard_;
  HWND window_ = nullptr;
};

// A call with its device context named "dc" whatever its number in the recording.
std::string WithoutDcNumber(std::string call) {
  size_t at = call.find("(dc");
  if (at == std::string::npos) return call;
  size_t end = at + 3;
  while (end < call.size() && call[end] >= '0' && call[end] <= '9') ++end;
  return call.erase(at + 3, end - at - 3);
}

bool Has(const plat::gdi::Recording& r, const std::string& wanted) {
  for (const std::string& c : r.Calls()) {
    if (WithoutDcNumber(c).find(wanted) != std::string::npos) return true;
  }
  return false;
}

int Count(const plat::gdi::Recording& r, const std::string& prefix) {
  int n = 0;
  for (const std::string& c : r.Calls()) n += c.rfind(prefix, 0) == 0;
  return n;
}

TEST_F(ScrollBarTest, FrameDrawsBothBarsAndTheEdgeRoundTheWhole) {
  plat::gdi::Recording recording;
  Make();
  recording.Clear();
  SendMessageW(window_, WM_NCPAINT, 1, 0);
  // Vertical: arrows, the track in the scroll bar colour, a thumb of 45 * 20 / 100 = 9 at
  // the top of the track.
  EXPECT_TRUE(Has(recording, "DrawEdge(dc, (101,2,118,19)")) << recording.Text();
  EXPECT_TRUE(Has(recording, "DrawEdge(dc, (101,64,118,81)")) << recording.Text();
  EXPECT_TRUE(Has(recording, "FillRect(dc, (101,19,118,64), SYSCOLOR_BRUSH0)")) << recording.Text();
  EXPECT_TRUE(Has(recording, "DrawEdge(dc, (101,19,118,28)")) << recording.Text();
  // Horizontal, with no range: its arrows and track, no thumb.
  EXPECT_TRUE(Has(recording, "FillRect(dc, (19,81,84,98), SYSCOLOR_BRUSH0)")) << recording.Text();
  EXPECT_EQ(Count(recording, "Polygon("), 4) << recording.Text();
  EXPECT_EQ(Count(recording, "DrawEdge("), 6) << recording.Text();  // 4 arrows, thumb, edge
  // The size box between the bars, and the client edge round client and bars together.
  EXPECT_TRUE(Has(recording, "FillRect(dc, (101,81,118,98), SYSCOLOR_BRUSH15)"))
      << recording.Text();
  EXPECT_TRUE(Has(recording, "DrawEdge(dc, (0,0,120,100)")) << recording.Text();

  // At the end of the range the thumb sits at the bottom of the track.
  SetScrollPos(window_, SB_VERT, 80, TRUE);
  recording.Clear();
  SendMessageW(window_, WM_NCPAINT, 1, 0);
  EXPECT_TRUE(Has(recording, "DrawEdge(dc, (101,55,118,64)")) << recording.Text();
}

TEST_F(ScrollBarTest, SettingTheScrollStateRedrawsTheFrame) {
  plat::gdi::Recording recording;
  Make();
  plat::win::PumpPending();
  recording.Clear();
  SetScrollPos(window_, SB_VERT, 40, TRUE);
  plat::win::PumpPending();
  EXPECT_TRUE(Has(recording, "FillRect(dc, (101,19,118,64), SYSCOLOR_BRUSH0)")) << recording.Text();
  // Without redraw nothing is drawn.
  recording.Clear();
  SetScrollPos(window_, SB_VERT, 10, FALSE);
  plat::win::PumpPending();
  EXPECT_EQ(recording.Calls().size(), 0u) << recording.Text();
}

TEST_F(ScrollBarTest, PressesOnArrowsAndTrackScrollByLinesAndPages) {
  Make();
  SetScrollPos(window_, SB_VERT, 40, TRUE);  // thumb at 19 + 36 * 40 / 80 = 37 .. 46
  struct Case {
    POINT at;
    WORD code;
  };
  const Case kCases[] = {
      {{110, 10}, SB_LINEUP},
      {{110, 70}, SB_LINEDOWN},
      {{110, 25}, SB_PAGEUP},
      {{110, 55}, SB_PAGEDOWN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.at.y);
    heard_.clear();
    Click(c.at);
    EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<WORD>{c.code, SB_ENDSCROLL}));
  }
  // A bar with nothing to scroll sends nothing.
  heard_.clear();
  Click({50, 90});
  EXPECT_TRUE(heard_.empty());
  // Disabled arrows send nothing either.
  EnableScrollBar(window_, SB_VERT, ESB_DISABLE_BOTH);
  Click({110, 70});
  EXPECT_TRUE(heard_.empty());
}

TEST_F(ScrollBarTest, ThumbDragTracksAndEndsAtTheDropPosition) {
  Make();
  // Thumb at (19..28); its 36 pixels of travel stand for positions 0..80. The user's moves
  // come while the drag's own loop waits for them.
  std::vector<std::function<void()>> steps = {
      [] {
        plat::win::MouseMove({110, 29});
      },  // 9 pixels down: position 20
      [] {
        plat::win::MouseMove({110, 200});
      },  // far below: the end
      [] {
        plat::win::MouseUp({110, 200});
      },
  };
  size_t next = 0;
  plat::win::SetIdleHandler([&] {
    if (next == steps.size()) return false;
    steps[next++]();
    return true;
  });
  plat::win::MouseDown({110, 20});
  plat::win::PumpPending();
  plat::win::SetIdleHandler(nullptr);
  EXPECT_EQ(next, steps.size());
  ASSERT_EQ(heard_.size(), 4u);
  EXPECT_EQ(heard_[0].code, SB_THUMBTRACK);
  EXPECT_EQ(heard_[0].pos, 20);
  EXPECT_EQ(heard_[1].code, SB_THUMBTRACK);
  EXPECT_EQ(heard_[1].pos, 80);
  EXPECT_EQ(heard_[2].code, SB_THUMBPOSITION);
  EXPECT_EQ(heard_[2].pos, 80);
  EXPECT_EQ(heard_[3].code, SB_ENDSCROLL);
  EXPECT_EQ(GetScrollPos(window_, SB_VERT), 80);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS};
  GetScrollInfo(window_, SB_VERT, &si);
  EXPECT_EQ(si.nTrackPos, 80);
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
