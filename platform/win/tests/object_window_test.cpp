// Windows whose messages an object answers: the object's own window class (told its window,
// kept alive for a message, let go at the end) and a subclassed child window.
#include "platform/win/object_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win/message_queue.h"
#include "platform/win/window.h"

struct IProbe : IUnknown {};
PLAT_INTERFACE_IID(IProbe, IUnknown, "5B0E7A21-3C44-4D19-9E2A-77C1D0F3A801");

namespace {

constexpr UINT kLetGo = WM_APP + 1;   // the object drops the test's reference to itself
constexpr UINT kAnswer = WM_APP + 2;  // the object answers 42
constexpr char16_t kProbeClass[] = u"TestProbeWindow";
constexpr char16_t kOwnerProp[] = u"TestProbeOwner";

class Probe : public plat::ComObject<IProbe> {
 public:
  explicit Probe(std::vector<std::u16string>* log) : log_(log) {}
  ~Probe() override {
    log_->push_back(u"gone");
    // A window that outlives its object no longer names it.
    if (hwnd_) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }

  void AttachControlWindow(HWND hwnd) {
    log_->push_back(hwnd ? u"attached" : u"detached");
    hwnd_ = hwnd;
  }
  LRESULT OnMessage(UINT message, WPARAM, LPARAM, bool* handled) {
    *handled = message == kAnswer || message == kLetGo;
    if (message == kLetGo) {
      owner_->Release();
      // Still alive: the window holds a reference until the message is answered.
      log_->push_back(hwnd_ ? u"alive with window" : u"alive");
    }
    return message == kAnswer ? 42 : 0;
  }
  WNDPROC ChildDefault() const { return child_default_; }

  HWND hwnd_ = nullptr;
  WNDPROC child_default_ = nullptr;
  plat::CComPtr<Probe>* owner_ = nullptr;

 private:
  std::vector<std::u16string>* log_;
};

std::vector<UINT>* g_child_heard = nullptr;
LRESULT ChildOwnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_child_heard && message >= WM_APP) g_child_heard->push_back(message);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ObjectWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plat::win::RegisterObjectWindowClass<&Probe::OnMessage, IProbe>(kProbeClass, nullptr);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = ChildOwnProc;
    wc.lpszClassName = u"TestProbeChild";
    RegisterClassExW(&wc);
  }
  void TearDown() override {
    plat::win::PumpPending();
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
  }
  HWND MakeFor(Probe* probe) {
    return CreateWindowExW(0, kProbeClass, u"", WS_OVERLAPPED, 0, 0, 50, 20, nullptr, nullptr,
                           nullptr, probe);
  }
  std::vector<std::u16string> log_;
};

TEST_F(ObjectWindowTest, TheObjectHearsItsWindowFromCreationToTheEnd) {
  auto probe = plat::MakeComObject<Probe>(&log_);
  HWND hwnd = MakeFor(probe.get());
  ASSERT_TRUE(hwnd);
  EXPECT_EQ(probe->hwnd_, hwnd);
  EXPECT_EQ(SendMessageW(hwnd, kAnswer, 0, 0), 42);
  // What the object leaves goes to the default procedure.
  EXPECT_TRUE(SetWindowTextW(hwnd, u"title"));
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 5);
  DestroyWindow(hwnd);
  EXPECT_EQ(probe->hwnd_, nullptr);
  EXPECT_EQ(log_, (std::vector<std::u16string>{u"attached", u"detached"}));
}

TEST_F(ObjectWindowTest, AnObjectLetGoDuringAMessageLivesUntilTheMessageIsAnswered) {
  auto probe = plat::MakeComObject<Probe>(&log_);
  HWND hwnd = MakeFor(probe.get());
  probe->owner_ = std::addressof(probe);
  // The object's only outside reference goes while it handles the message.
  SendMessageW(hwnd, kLetGo, 0, 0);
  EXPECT_FALSE(probe);
  EXPECT_EQ(log_, (std::vector<std::u16string>{u"attached", u"alive with window", u"gone"}));
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(ObjectWindowTest, ASubclassedChildShowsItsMessagesToTheObjectFirst) {
  auto probe = plat::MakeComObject<Probe>(&log_);
  std::vector<UINT> heard;
  g_child_heard = &heard;
  HWND child = CreateWindowExW(0, u"TestProbeChild", u"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
  SetPropW(child, kOwnerProp, probe.get());
  constexpr WNDPROC kChildProc =
      plat::win::SubclassedChildProc<&Probe::OnMessage, &Probe::ChildDefault, kOwnerProp, IProbe>;
  probe->child_default_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kChildProc)));
  EXPECT_EQ(SendMessageW(child, kAnswer, 0, 0), 42);  // taken by the object
  SendMessageW(child, WM_APP + 7, 0, 0);              // left to the child's own procedure
  EXPECT_EQ(heard, std::vector<UINT>{WM_APP + 7});
  // Without the property (the object let go) the child's messages reach the default procedure.
  RemovePropW(child, kOwnerProp);
  SendMessageW(child, WM_APP + 8, 0, 0);
  EXPECT_EQ(heard, std::vector<UINT>{WM_APP + 7});
  DestroyWindow(child);
  g_child_heard = nullptr;
}

}  // namespace
