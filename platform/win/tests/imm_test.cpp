// The input method's contexts and compositions, and mouse-leave tracking.
#include "platform/win/imm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::u16string composition;  // read in the handler of WM_IME_COMPOSITION
  friend bool operator==(const Heard&, const Heard&) = default;
};
std::vector<Heard>* heard = nullptr;

LRESULT ListenerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (heard && ((message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_COMPOSITION) ||
                message == WM_IME_NOTIFY || message == WM_IME_CHAR || message == WM_CHAR ||
                message == WM_MOUSELEAVE || (message == WM_KEYDOWN && wParam == VK_PROCESSKEY))) {
    Heard h{message, wParam, lParam, {}};
    if (message == WM_IME_COMPOSITION) {
      HIMC context = ImmGetContext(hwnd);
      DWORD index = (lParam & GCS_RESULTSTR) ? GCS_RESULTSTR : GCS_COMPSTR;
      LONG bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
      h.composition.resize(static_cast<size_t>(bytes) / 2);
      ImmGetCompositionStringW(context, index, h.composition.data(), static_cast<DWORD>(bytes));
      ImmReleaseContext(hwnd, context);
    }
    heard->push_back(h);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ImmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = ListenerProc;
      wc.lpszClassName = u"ImeListener";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    top_ = CreateWindowExW(0, u"ImeListener", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
    child_ = CreateWindowExW(0, u"ImeListener", u"", WS_CHILD | WS_VISIBLE, 50, 50, 100, 50, top_,
                             nullptr, nullptr, nullptr);
    heard = &heard_;
  }
  void TearDown() override {
    heard = nullptr;
    DestroyWindow(top_);
    plat::win::PumpPending();
    plat::win::ResetInput();
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
  }
  HWND top_ = nullptr;
  HWND child_ = nullptr;
  std::vector<Heard> heard_;
};

TEST_F(ImmTest, ModesAreRecordedPerWindowAndChangesAreNotified) {
  HIMC context = ImmGetContext(child_);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ImmGetContext(child_), context);
  EXPECT_NE(ImmGetContext(top_), context);
  EXPECT_FALSE(ImmGetOpenStatus(context));
  EXPECT_TRUE(ImmSetOpenStatus(context, TRUE));
  EXPECT_TRUE(ImmSetOpenStatus(context, TRUE));  // no change, no notice
  EXPECT_TRUE(ImmGetOpenStatus(context));
  EXPECT_TRUE(
      ImmSetConversionStatus(context, IME_CMODE_HANGUL | IME_CMODE_FULLSHAPE, IME_SMODE_NONE));
  DWORD conversion = 0;
  DWORD sentence = 7;
  EXPECT_TRUE(ImmGetConversionStatus(context, &conversion, &sentence));
  EXPECT_EQ(conversion, IME_CMODE_HANGUL | IME_CMODE_FULLSHAPE);
  EXPECT_EQ(sentence, IME_SMODE_NONE);
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0, {}},
                                        {WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0, {}}}));
  // The other window keeps its own modes.
  EXPECT_FALSE(ImmGetOpenStatus(ImmGetContext(top_)));
  EXPECT_TRUE(ImmReleaseContext(child_, context));

  // A context goes with its window.
  DestroyWindow(child_);
  EXPECT_FALSE(ImmGetOpenStatus(context));
  EXPECT_FALSE(ImmSetConversionStatus(context, 0, 0));
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), IMM_ERROR_GENERAL);
}

TEST_F(ImmTest, ACompositionOpenedThenCompletedReachesTheWindowAsCharacters) {
  SetFocus(child_);
  plat::win::ImeCompose(nullptr, u"ㅎ");
  plat::win::ImeCompose(nullptr, u"한");
  EXPECT_TRUE(plat::win::ImeComposing(child_));
  HIMC context = ImmGetContext(child_);
  BYTE attributes[4] = {9, 9, 9, 9};
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPATTR, attributes, sizeof attributes), 1);
  EXPECT_EQ(attributes[0], ATTR_INPUT);
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_CURSORPOS, nullptr, 0), 1);
  // The application completes it, as a control does on losing the focus.
  EXPECT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
  EXPECT_FALSE(plat::win::ImeComposing(child_));
  plat::win::PumpPending();
  constexpr LPARAM kComposing = GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS;
  EXPECT_EQ(heard_, (std::vector<Heard>{
                        {WM_IME_STARTCOMPOSITION, 0, 0, {}},
                        {WM_IME_COMPOSITION, u'ㅎ', kComposing, u"ㅎ"},
                        {WM_IME_COMPOSITION, u'한', kComposing, u"한"},
                        {WM_IME_COMPOSITION, u'한', GCS_RESULTSTR, u"한"},
                        {WM_IME_CHAR, u'한', 1, {}},
                        {WM_IME_ENDCOMPOSITION, 0, 0, {}},
                        {WM_CHAR, u'한', 1, {}},
                    }));
  // Nothing left to complete.
  EXPECT_FALSE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));

  // A test may complete with a converted result; an edit receives it as typed text.
  HWND edit = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, top_, nullptr,
                              nullptr, nullptr);
  SetFocus(edit);
  plat::win::ImeCompose(edit, u"한");
  plat::win::ImeComplete(edit, u"韓國");
  plat::win::PumpPending();
  EXPECT_EQ(plat::win::WindowText(edit), u"韓國");
}

TEST_F(ImmTest, ACancelledCompositionLeavesNoText) {
  SetFocus(child_);
  plat::win::ImeKey(nullptr, 'G');
  plat::win::PumpPending();
  EXPECT_EQ(ImmGetVirtualKey(child_), static_cast<UINT>('G'));
  EXPECT_EQ(ImmGetVirtualKey(top_), static_cast<UINT>(VK_PROCESSKEY));
  plat::win::ImeCompose(child_, u"ㅎ");
  EXPECT_TRUE(ImmNotifyIME(ImmGetContext(child_), NI_COMPOSITIONSTR, CPS_CANCEL, 0));
  plat::win::PumpPending();
  EXPECT_EQ(heard_,
            (std::vector<Heard>{
                {WM_KEYDOWN, VK_PROCESSKEY, 1, {}},
                {WM_IME_STARTCOMPOSITION, 0, 0, {}},
                {WM_IME_COMPOSITION, u'ㅎ', GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS, u"ㅎ"},
                {WM_IME_COMPOSITION, 0, 0, u""},
                {WM_IME_ENDCOMPOSITION, 0, 0, {}},
            }));
  EXPECT_EQ(ImmGetCompositionStringW(ImmGetContext(child_), GCS_RESULTSTR, nullptr, 0), 0);
  // The test helper cancels the same way.
  heard_.clear();
  plat::win::ImeCompose(child_, u"ㄱ");
  plat::win::ImeCancel(child_);
  ASSERT_EQ(heard_.size(), 4u);
  EXPECT_EQ(heard_[3].message, static_cast<UINT>(WM_IME_ENDCOMPOSITION));
}

TEST_F(ImmTest, MouseLeaveIsPostedOnceWhenTheMouseLeavesTheTrackedWindow) {
  plat::win::MouseMove(POINT{60, 60});
  plat::win::PumpPending();
  TRACKMOUSEEVENT track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = child_;
  ASSERT_TRUE(TrackMouseEvent(&track));
  TRACKMOUSEEVENT query;
  query.dwFlags = TME_QUERY;
  ASSERT_TRUE(TrackMouseEvent(&query));
  EXPECT_EQ(query.dwFlags, TME_LEAVE);
  EXPECT_EQ(query.hwndTrack, child_);
  plat::win::MouseMove(POINT{70, 70});  // still inside
  plat::win::PumpPending();
  EXPECT_TRUE(heard_.empty());
  plat::win::MouseMove(POINT{10, 10});  // onto the parent
  plat::win::MouseMove(POINT{60, 60});  // back in: tracking has ended
  plat::win::MouseMove(POINT{10, 10});
  plat::win::PumpPending();
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_MOUSELEAVE, 0, 0, {}}}));

  // Asking while the mouse is elsewhere posts the leave at once; a cancel ends the tracking.
  heard_.clear();
  ASSERT_TRUE(TrackMouseEvent(&track));
  plat::win::PumpPending();
  EXPECT_EQ(heard_.size(), 1u);
  heard_.clear();
  plat::win::MouseMove(POINT{60, 60});
  ASSERT_TRUE(TrackMouseEvent(&track));
  TRACKMOUSEEVENT cancel;
  cancel.dwFlags = TME_LEAVE | TME_CANCEL;
  cancel.hwndTrack = child_;
  ASSERT_TRUE(TrackMouseEvent(&cancel));
  plat::win::MouseMove(POINT{10, 10});
  plat::win::PumpPending();
  EXPECT_TRUE(heard_.empty());
}

}  // namespace
