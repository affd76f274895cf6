// Drag and drop inside the process: registrations, the drag loop fed by queued input, and
// the effects a target gives.
#include "platform/win/drag_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/clipboard.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

// Records each call and answers copy with Ctrl, move without, or a fixed answer.
class RecordingTarget : public plat::ComObject<IDropTarget> {
 public:
  std::vector<std::string> calls;
  std::u16string dropped;
  bool refuse = false;

  HRESULT DragEnter(IDataObject* data, DWORD key_state, POINTL p, DWORD* effect) override {
    calls.push_back("enter " + Where(p));
    Answer(data != nullptr, key_state, effect);
    return S_OK;
  }
  HRESULT DragOver(DWORD key_state, POINTL p, DWORD* effect) override {
    calls.push_back("over " + Where(p));
    Answer(true, key_state, effect);
    return S_OK;
  }
  HRESULT DragLeave() override {
    calls.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD key_state, POINTL p, DWORD* effect) override {
    calls.push_back("drop " + Where(p) + ((key_state & MK_LBUTTON) ? " button" : ""));
    FORMATETC format;
    format.cfFormat = CF_UNICODETEXT;
    STGMEDIUM medium;
    if (SUCCEEDED(data->GetData(&format, &medium))) {
      auto* text = static_cast<const char16_t*>(GlobalLock(medium.hGlobal));
      dropped.assign(text, GlobalSize(medium.hGlobal) / 2);
      if (!dropped.empty() && dropped.back() == u'\0') dropped.pop_back();
      GlobalUnlock(medium.hGlobal);
      ReleaseStgMedium(&medium);
    }
    Answer(true, key_state, effect);
    return S_OK;
  }

 private:
  static std::string Where(POINTL p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  void Answer(bool ok, DWORD key_state, DWORD* effect) {
    DWORD want = (key_state & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    *effect = ok && !refuse ? (*effect & want) : DROPEFFECT_NONE;
  }
};

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class DragDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = u"DragPlain";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    objects_ = plat::LiveComObjects();
    top_ = CreateWindowExW(0, u"DragPlain", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
    // The target window at 100,100; a child inside it without a registration of its own.
    drop_ = CreateWindowExW(0, u"DragPlain", u"", WS_CHILD | WS_VISIBLE, 100, 100, 150, 100, top_,
                            nullptr, nullptr, nullptr);
    inner_ = CreateWindowExW(0, u"DragPlain", u"", WS_CHILD | WS_VISIBLE, 50, 50, 40, 20, drop_,
                             nullptr, nullptr, nullptr);
    target_ = plat::MakeComObject<RecordingTarget>();
    ASSERT_EQ(RegisterDragDrop(drop_, target_.p), S_OK);
  }
  void TearDown() override {
    target_.Release();
    DestroyWindow(top_);
    plat::win::PumpPending();
    plat::win::ResetInput();
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
    // The registration went with its window.
    EXPECT_EQ(plat::LiveComObjects(), objects_);
  }
  HWND top_ = nullptr;
  HWND drop_ = nullptr;
  HWND inner_ = nullptr;
  plat::CComPtr<RecordingTarget> target_;
  long objects_ = 0;
};

TEST_F(DragDropTest, RegistrationsAreOneAWindow) {
  EXPECT_EQ(RegisterDragDrop(drop_, target_.p), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RegisterDragDrop(drop_, nullptr), E_INVALIDARG);
  EXPECT_EQ(RegisterDragDrop(reinterpret_cast<HWND>(0x7), target_.p), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RevokeDragDrop(inner_), DRAGDROP_E_NOTREGISTERED);
  EXPECT_EQ(RevokeDragDrop(drop_), S_OK);
  EXPECT_EQ(RevokeDragDrop(drop_), DRAGDROP_E_NOTREGISTERED);
  // Over a window without a target nothing is told and nothing is dropped.
  auto r = plat::win::DragTextOnto(drop_, POINT{10, 10}, u"abc");
  EXPECT_EQ(r.result, DRAGDROP_S_DROP);
  EXPECT_EQ(r.effect, DROPEFFECT_NONE);
  EXPECT_TRUE(target_->calls.empty());
  EXPECT_EQ(DoDragDrop(nullptr, nullptr, DROPEFFECT_COPY, &r.effect), E_INVALIDARG);
}

TEST_F(DragDropTest, TheEffectIsTheTargetsAnswerWithinWhatTheSourceAllows) {
  struct Case {
    const char* name;
    DWORD allowed;
    DWORD key_state;
    bool refuse;
    plat::win::DragEnd end;
    HRESULT result;
    DWORD effect;
    const char* last_call;
  };
  using plat::win::DragEnd;
  const Case kCases[] = {
      {"copy with Ctrl", DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_CONTROL, false, DragEnd::kDrop,
       DRAGDROP_S_DROP, DROPEFFECT_COPY, "drop 112,111"},
      {"move", DROPEFFECT_COPY | DROPEFFECT_MOVE, 0, false, DragEnd::kDrop, DRAGDROP_S_DROP,
       DROPEFFECT_MOVE, "drop 112,111"},
      {"move not allowed", DROPEFFECT_COPY, 0, false, DragEnd::kDrop, DRAGDROP_S_DROP,
       DROPEFFECT_NONE, "leave"},
      {"refused", DROPEFFECT_COPY | DROPEFFECT_MOVE, 0, true, DragEnd::kDrop, DRAGDROP_S_DROP,
       DROPEFFECT_NONE, "leave"},
      {"Escape", DROPEFFECT_COPY | DROPEFFECT_MOVE, 0, false, DragEnd::kEscape, DRAGDROP_S_CANCEL,
       DROPEFFECT_NONE, "leave"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    target_->calls.clear();
    target_->dropped.clear();
    target_->refuse = c.refuse;
    auto r = plat::win::DragTextOnto(drop_, POINT{10, 10}, u"Seoul", c.allowed, c.key_state, c.end);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.effect, c.effect);
    ASSERT_EQ(target_->calls.size(), 3u);
    EXPECT_EQ(target_->calls[0], "enter 110,110");
    EXPECT_EQ(target_->calls[1], "over 112,111");
    EXPECT_EQ(target_->calls[2], c.last_call);
    EXPECT_EQ(target_->dropped, c.effect ? u"Seoul" : u"");
  }
}

// A control starts a drag from its own mouse move; the loop takes the rest of the input.
DWORD drag_effect = 0;
HRESULT drag_result = E_FAIL;
bool source_lost_capture = false;
LRESULT SourceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
  if (message == WM_CAPTURECHANGED) source_lost_capture = true;
  if (message == WM_MOUSEMOVE && (wParam & MK_LBUTTON)) {
    std::u16string text = u"Busan";
    auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                          text.size() * 2);  // no NUL
    auto data = plat::win::MakeBlockDataObject(CF_UNICODETEXT, bytes);
    drag_result = DoDragDrop(data.p, plat::win::MakeDefaultDropSource().p,
                             DROPEFFECT_COPY | DROPEFFECT_MOVE, &drag_effect);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(DragDropTest, ADragFromAControlIsFedBySyntheticInput) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = SourceProc;
  wc.lpszClassName = u"DragSource";
  RegisterClassExW(&wc);
  HWND source = CreateWindowExW(0, u"DragSource", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top_,
                                nullptr, nullptr, nullptr);
  plat::win::MouseDown(POINT{10, 10});
  plat::win::MouseMove(POINT{15, 10});    // the drag starts here
  plat::win::MouseMove(POINT{160, 160});  // over the inner child: its parent's target
  plat::win::MouseMove(POINT{170, 160});
  plat::win::MouseUp(POINT{170, 160});
  plat::win::PumpPending();
  EXPECT_EQ(drag_result, DRAGDROP_S_DROP);
  EXPECT_EQ(drag_effect, DROPEFFECT_MOVE);
  // The source captured the mouse at the press and lost it to the drag.
  EXPECT_TRUE(source_lost_capture);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(target_->calls,
            (std::vector<std::string>{"enter 160,160", "over 170,160", "drop 170,160"}));
  // The block had no NUL: the text is read within it.
  EXPECT_EQ(target_->dropped, u"Busan");

  // Input that runs out before a drop cancels the drag instead of waiting.
  target_->calls.clear();
  plat::win::MouseDown(POINT{10, 10});
  plat::win::MouseMove(POINT{15, 10});
  plat::win::MouseMove(POINT{160, 160});
  plat::win::PumpPending();
  EXPECT_EQ(drag_result, DRAGDROP_S_CANCEL);
  EXPECT_EQ(target_->calls, (std::vector<std::string>{"enter 160,160", "leave"}));
  plat::win::MouseUp(POINT{160, 160});
  plat::win::PumpPending();
  DestroyWindow(source);
}

}  // namespace
