// Caption buttons, the title icon and public data: where the buttons go in the caption,
// what a press and a release do, the downloads into public data, and the drawn caption
// compared with a golden image.
#include "runtime/frames/caption_buttons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/sys/utf8.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "runtime/frames/frame_events.h"
#include "runtime/frames/tests/browser_fakes.h"
#include "runtime/frames/tests/frames_fixture.h"
#include "runtime/frames/tests/provider_fixture.h"
#include "testing/loopback_server.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"

namespace {

using framestest::FakeBrowser;
using framestest::g_manager;
using framestest::g_root;
using testkit::RecordingScriptSink;

using Pixel = std::function<COLORREF(int x, int y)>;

void Le(std::vector<BYTE>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void InfoHeader(std::vector<BYTE>& b, int w, int h, int bits) {
  Le(b, 40, 4);
  Le(b, static_cast<uint32_t>(w), 4);
  Le(b, static_cast<uint32_t>(h), 4);
  Le(b, 1, 2);
  Le(b, static_cast<uint32_t>(bits), 2);
  for (int i = 0; i < 6; ++i) Le(b, 0, 4);
}

// A 24-bit bottom-up BMP file.
std::vector<BYTE> Bmp(int w, int h, const Pixel& pixel) {
  int stride = (w * 3 + 3) & ~3;
  std::vector<BYTE> b{'B', 'M'};
  Le(b, static_cast<uint32_t>(54 + stride * h), 4);
  Le(b, 0, 4);
  Le(b, 54, 4);
  InfoHeader(b, w, h, 24);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      COLORREF c = pixel(x, y);
      b.insert(b.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
    }
    b.resize(b.size() + static_cast<size_t>(stride - w * 3), 0);
  }
  return b;
}

// An icon file with one opaque 32-bit image.
std::vector<BYTE> Ico(int size, const Pixel& pixel) {
  std::vector<BYTE> image;
  InfoHeader(image, size, size * 2, 32);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      COLORREF c = pixel(x, y);
      image.insert(image.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 255});
    }
  }
  int mask_stride = ((size + 31) / 32) * 4;
  image.resize(image.size() + static_cast<size_t>(mask_stride * size), 0);
  std::vector<BYTE> b;
  Le(b, 0, 2);
  Le(b, 1, 2);
  Le(b, 1, 2);
  b.insert(b.end(), {static_cast<BYTE>(size), static_cast<BYTE>(size), 0, 0});
  Le(b, 1, 2);
  Le(b, 32, 2);
  Le(b, static_cast<uint32_t>(image.size()), 4);
  Le(b, 22, 4);
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

constexpr COLORREF kKey = RGB(255, 0, 255);

// A square with a frame and a cross; `key` fills the corners (the transparent colour).
Pixel Glyph(COLORREF ink, COLORREF paper, bool corners) {
  return [=](int x, int y) -> COLORREF {
    if (corners && (x + y < 3 || x - y > 12 || y - x > 12 || x + y > 27)) return kKey;
    if (x == 0 || y == 0 || x == 15 || y == 15 || x == y || x == 15 - y) return ink;
    return paper;
  };
}

// An action that counts its calls and answers with the result it was given.
class Action : public plat::ComObject<IDispatch> {
 public:
  explicit Action(HRESULT answer = S_OK) : answer_(answer) {}
  int calls = 0;
  std::function<void()> during;
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    EXPECT_EQ(id, 0);
    EXPECT_EQ(flags, DISPATCH_METHOD);
    EXPECT_EQ(params->cArgs, 0u);
    ++calls;
    if (during) during();
    return answer_;
  }

 private:
  HRESULT answer_;
};

void PutData(const WCHAR* id, const std::vector<BYTE>& bytes) {
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  ASSERT_EQ(SetPublicData(id, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
}

std::vector<BYTE> Data(const WCHAR* id) {
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  uint32_t length = 0;
  auto* data = static_cast<const BYTE*>(GetPublicData(id, &length));
  return data ? std::vector<BYTE>(data, data + length) : std::vector<BYTE>{};
}

std::u16string FileUrl(const std::string& path) { return plat::utf8::ToUtf16("file://" + path); }

class CaptionButtonsTest : public framestest::ProviderTest {
 protected:
  void SetUp() override {
    framestest::ProviderTest::SetUp();
    // A frame with minimize, maximize and close buttons, 400 pixels wide.
    plat::CComVariant x(LONG{10}), y(LONG{10}), cx(LONG{400}), cy(LONG{200});
    ASSERT_EQ(
        root_->CreateFrame(plat::CComBSTR(u"cap"), plat::CComBSTR(u""), plat::CComBSTR(u"Orders"),
                           &x, &y, &cx, &cy, nullptr, nullptr, nullptr, 0),
        S_OK);
    WindowEntry* entry = FindWindowEntry(control_);
    ASSERT_NE(entry, nullptr);
    PathTreeEntry* e = nullptr;
    ASSERT_EQ(GetSharedRegistry()->FindChild(entry->node, u"cap", &e), kPathFound);
    frame_ = static_cast<CFrameProvider*>(NodeRecord(static_cast<PathTreeNode*>(e->data))->object);
    hwnd_ = frame_->FrameWindowHandle();
    ASSERT_TRUE(IsWindow(hwnd_));
    PutData(u"up", Bmp(16, 16, Glyph(RGB(0, 0, 128), RGB(255, 255, 255), true)));
    PutData(u"down", Bmp(16, 16, Glyph(RGB(255, 255, 255), RGB(0, 0, 128), true)));
    PutData(u"wide",
            Bmp(24, 20, [](int x, int) { return x < 12 ? RGB(200, 0, 0) : RGB(0, 160, 0); }));
    PutData(u"icon", Ico(16, [](int x, int y) {
              return (x / 4 + y / 4) % 2 ? RGB(255, 200, 0) : RGB(0, 100, 0);
            }));
    PutData(u"junk", std::vector<BYTE>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  }

  HRESULT Set(LONG index, const char16_t* image, const char16_t* pressed,
              IDispatch* action = nullptr, const VARIANT* mask = nullptr) {
    plat::CComBSTR i(image), p(pressed);
    plat::CComVariant m;
    if (mask) m = *mask;
    return frame_->SetImgAction(index, i, p, action, mask ? &m : nullptr);
  }
  // A point of the frame's client coordinates on the screen.
  POINT Screen(int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd_, &p);
    return p;
  }
  LPARAM ScreenParam(int x, int y) {
    POINT p = Screen(x, y);
    return PointToLParam(p.x, p.y);
  }
  void Press(int x, int y) { SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, ScreenParam(x, y)); }
  void Release(int x, int y) { SendMessageW(hwnd_, WM_LBUTTONUP, 0, PointToLParam(x, y)); }

  CFrameProvider* frame_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(CaptionButtonsTest, ButtonsStandRightToLeftFromTheSystemButtons) {
  // Window 400 wide, sizing frame 4, three system buttons of 18, border 1: the first button
  // ends at 341 - 2 (window coordinates), each next one 2 pixels left of the one before; an
  // empty slot leaves 10 pixels; a bitmap taller than the caption buttons is cut to 18.
  ASSERT_EQ(Set(1, u"up", u"down"), S_OK);
  ASSERT_EQ(Set(2, u"up", u""), S_OK);
  ASSERT_EQ(Set(4, u"wide", u""), S_OK);
  SendMessageW(hwnd_, WM_NCPAINT, 1, 0);
  struct Case {
    int slot;
    RECT rect;
  };
  const Case kCases[] = {{0, {319, 5, 335, 21}}, {1, {301, 5, 317, 21}}, {3, {265, 4, 289, 22}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.slot);
    const RECT& r = frame_->CaptionButtons().Slot(c.slot).rect;
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
  EXPECT_EQ(frame_->CaptionButtons().Slot(2).has_image, 0);

  // Hit tests in client coordinates: the caption runs from -19 to -1.
  struct Hit {
    int x, y, slot;
  };
  const Hit kHits[] = {{320, -10, 0}, {335, -10, 0},  {336, -10, -1}, {318, -10, -1},
                       {301, -19, 1}, {301, -20, -1}, {320, 0, -1},   {270, -5, 3},
                       {295, -5, -1}, {40, -10, -1}};
  for (const Hit& h : kHits) {
    SCOPED_TRACE(testing::Message() << h.x << "," << h.y);
    POINT p = Screen(h.x, h.y);
    EXPECT_EQ(frame_->HitCaptionButton(p.x, p.y), h.slot);
  }
}

TEST_F(CaptionButtonsTest, IndexesAndImagesThatMakeNoButton) {
  EXPECT_EQ(Set(0, u"up", u"down"), E_FAIL);
  EXPECT_EQ(Set(10, u"up", u"down"), E_FAIL);
  plat::CComBSTR up(u"up");
  EXPECT_EQ(frame_->SetImgAction(1, nullptr, up, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(frame_->SetImgAction(1, up, nullptr, nullptr, nullptr), E_INVALIDARG);
  // Missing data, data that is no picture, and an icon (no bitmap) show no button.
  for (const char16_t* id : {u"none", u"junk", u"icon"}) {
    SCOPED_TRACE(plat::utf8::FromUtf16(id));
    ASSERT_EQ(Set(3, id, u"down"), S_OK);
    EXPECT_EQ(frame_->CaptionButtons().Slot(2).has_image, 0);
  }
  // An empty image removes a button.
  ASSERT_EQ(Set(3, u"up", u"down"), S_OK);
  EXPECT_EQ(frame_->CaptionButtons().Slot(2).has_image, 1);
  ASSERT_EQ(Set(3, u"", u"down"), S_OK);
  EXPECT_EQ(frame_->CaptionButtons().Slot(2).has_image, 0);
  EXPECT_EQ(frame_->CaptionButtons().Slot(2).pressed_image.p, nullptr);
  // The mask colour given as a number.
  plat::CComVariant magenta(static_cast<LONG>(kKey));
  ASSERT_EQ(Set(1, u"up", u"down", nullptr, &magenta), S_OK);
  EXPECT_EQ(frame_->CaptionButtons().Slot(0).mask_flag, 1);
  EXPECT_EQ(frame_->CaptionButtons().Slot(0).mask_colour, kKey);
}

TEST_F(CaptionButtonsTest, ClickRunsTheActionOnlyWhenReleasedOverTheButton) {
  auto with_pressed = plat::MakeComObject<Action>();
  auto without_pressed = plat::MakeComObject<Action>();
  ASSERT_EQ(Set(1, u"up", u"down", with_pressed), S_OK);
  ASSERT_EQ(Set(2, u"up", u"", without_pressed), S_OK);
  SendMessageW(hwnd_, WM_NCPAINT, 1, 0);

  Press(320, -10);
  EXPECT_EQ(GetCapture(), hwnd_);
  EXPECT_EQ(frame_->CaptionButtons().Slot(0).pressed, 1);
  Release(320, -10);
  EXPECT_EQ(with_pressed->calls, 1);
  EXPECT_EQ(frame_->CaptionButtons().Slot(0).pressed, 0);
  EXPECT_EQ(GetCapture(), nullptr);

  // Leaving the button before the release runs nothing.
  Press(320, -10);
  Release(200, 50);
  EXPECT_EQ(with_pressed->calls, 1);
  EXPECT_EQ(frame_->CaptionButtons().Slot(0).pressed, 0);

  // Without a pressed picture the look stays, and the action still runs.
  Press(305, -10);
  EXPECT_EQ(frame_->CaptionButtons().Slot(1).pressed, 0);
  Release(305, -10);
  EXPECT_EQ(without_pressed->calls, 1);

  // Losing the capture releases the button.
  Press(320, -10);
  ReleaseCapture();
  EXPECT_EQ(frame_->CaptionButtons().Slot(0).pressed, 0);
  Release(320, -10);
  EXPECT_EQ(with_pressed->calls, 1);

  // A double click on a button does nothing; slot -1 pressed does nothing.
  SendMessageW(hwnd_, WM_NCLBUTTONDBLCLK, HTCAPTION, ScreenParam(320, -10));
  EXPECT_EQ(with_pressed->calls, 1);
  EXPECT_EQ(frame_->SetCaptionButtonPressed(-1, 1), 0);
  EXPECT_EQ(frame_->SetCaptionButtonPressed(0, 1), 1);
  EXPECT_EQ(frame_->SetCaptionButtonPressed(-1, 0), 1);
  EXPECT_EQ(frame_->CaptionButtons().Slot(0).pressed, 0);
}

TEST_F(CaptionButtonsTest, AnActionThatThrowsIsDroppedAndOneThatReplacesItsButtonIsSafe) {
  auto throwing = plat::MakeComObject<Action>(DISP_E_EXCEPTION);
  ASSERT_EQ(Set(1, u"up", u"down", throwing), S_OK);
  EXPECT_EQ(frame_->RunCaptionButton(0), 1);
  EXPECT_EQ(frame_->RunCaptionButton(0), 1);
  EXPECT_EQ(throwing->calls, 1);
  EXPECT_EQ(frame_->CaptionButtons().Slot(0).action.p, nullptr);

  // The action removes its own button while it runs.
  auto replacing = plat::MakeComObject<Action>(DISP_E_EXCEPTION);
  replacing->during = [&] { Set(2, u"", u""); };
  ASSERT_EQ(Set(2, u"up", u"down", replacing), S_OK);
  replacing->Release();  // the button holds the last reference
  EXPECT_EQ(frame_->RunCaptionButton(1), 1);
  EXPECT_EQ(frame_->CaptionButtons().Slot(1).has_image, 0);
  replacing.Detach();
}

TEST_F(CaptionButtonsTest, InnerDataDownloadsOnceAndRefusesFailures) {
  testkit::TempDir dir;
  std::vector<BYTE> bytes = Bmp(16, 16, Glyph(RGB(0, 0, 0), RGB(255, 255, 255), false));
  std::ofstream(dir / "b.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  auto errors = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  ASSERT_EQ(root_->SetEvent(plat::CComBSTR(u"OnError"), errors), S_OK);

  plat::CComBSTR id(u"fresh"), url(FileUrl(dir / "b.bmp"));
  EXPECT_EQ(root_->SetInnerData(id, url), S_OK);
  EXPECT_EQ(Data(u"fresh"), bytes);
  EXPECT_TRUE(errors->calls().empty());
  // The same ID again: OnError with the text of index 23, 1, and the old data stays.
  plat::CComBSTR other(FileUrl(dir / "missing.bmp"));
  EXPECT_EQ(root_->SetInnerData(id, other), S_FALSE);
  ASSERT_EQ(errors->calls().size(), 1u);
  EXPECT_EQ(std::u16string(errors->calls()[0].args[1].bstrVal),
            u"SetInnerData에 설정된 ID는 이미 존재합니다.");
  EXPECT_EQ(Data(u"fresh"), bytes);

  // A failed download stores nothing.
  plat::CComBSTR lost(u"lost");
  EXPECT_EQ(root_->SetInnerData(lost, other), 21);
  EXPECT_TRUE(Data(u"lost").empty());
  EXPECT_EQ(root_->SetInnerData(nullptr, url), E_INVALIDARG);
  EXPECT_EQ(root_->SetInnerData(lost, nullptr), E_INVALIDARG);

  // The size bound: the largest accepted download, and one byte more.
  std::filesystem::resize_file(dir / "b.bmp", kInnerDataMaxBytes);
  plat::CComBSTR big(u"big");
  EXPECT_EQ(root_->SetInnerData(big, url), S_OK);
  EXPECT_EQ(Data(u"big").size(), static_cast<size_t>(kInnerDataMaxBytes));
  std::filesystem::resize_file(dir / "b.bmp", kInnerDataMaxBytes + 1);
  plat::CComBSTR bigger(u"bigger");
  EXPECT_EQ(root_->SetInnerData(bigger, url), 21);
  EXPECT_TRUE(Data(u"bigger").empty());

  EXPECT_EQ(root_->DeleteInnerData(id), S_OK);
  EXPECT_TRUE(Data(u"fresh").empty());
  EXPECT_EQ(root_->DeleteInnerData(nullptr), E_INVALIDARG);
}

TEST_F(CaptionButtonsTest, InnerDataOverHttpKeepsOnlyWholeAnswers) {
  testkit::LoopbackServer server;
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  server.AddReply("HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 5\r\n\r\nmoved");
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part");
  server.AddReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\npart\r\n");
  server.AddReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nall!\r\n0\r\n\r\n");
  struct Case {
    const char16_t* id;
    HRESULT result;
    std::string stored;
  };
  const Case kCases[] = {{u"whole", S_OK, "hello"},
                         {u"moved", 21, ""},
                         {u"cut", 21, ""},
                         {u"chunks without the last", 21, ""},
                         {u"whole chunks", S_OK, "all!"}};
  // A relative URL goes against the frame's base location.
  plat::CComBSTR base(plat::utf8::ToUtf16(server.Url("/pages/main.html")));
  ASSERT_EQ(root_->put_BaseLocation(base), S_OK);
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.id));
    EXPECT_EQ(root_->SetInnerData(plat::CComBSTR(c.id), plat::CComBSTR(u"img/a.bmp")), c.result);
    std::vector<BYTE> data = Data(c.id);
    EXPECT_EQ(std::string(data.begin(), data.end()), c.stored);
  }
  std::vector<std::string> requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].rfind("GET /pages/img/a.bmp HTTP/1.1\r\n", 0), 0u) << requests[0];
}

TEST_F(CaptionButtonsTest, TitleIconTakesIconsOnly) {
  plat::CComBSTR bitmap(u"up"), icon(u"icon"), none(u"none");
  EXPECT_EQ(frame_->SetTitleIcon(nullptr), E_INVALIDARG);
  EXPECT_EQ(frame_->SetTitleIcon(none), E_FAIL);
  EXPECT_EQ(frame_->SetTitleIcon(bitmap), S_OK);
  EXPECT_EQ(frame_->TitleIcon(), nullptr);
  EXPECT_EQ(SendMessageW(hwnd_, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(frame_->SetTitleIcon(icon), S_OK);
  ASSERT_NE(frame_->TitleIcon(), nullptr);
  OLE_HANDLE handle = 0;
  frame_->TitleIcon()->get_Handle(&handle);
  EXPECT_EQ(SendMessageW(hwnd_, WM_GETICON, ICON_SMALL, 0), static_cast<LRESULT>(handle));
  EXPECT_EQ(SendMessageW(hwnd_, WM_GETICON, ICON_BIG, 0), static_cast<LRESULT>(handle));
}

// ---- The drawn caption against its golden image -------------------------------------------

// The caption strip of the frame window (window coordinates), cut out of its top-level
// window's surface.
std::unique_ptr<plat::gdi::Surface> CaptionImage(HWND frame, int height) {
  RECT frame_rect, top_rect;
  HWND top = GetAncestor(frame, GA_ROOT);
  GetWindowRect(frame, &frame_rect);
  GetWindowRect(top, &top_rect);
  int width = frame_rect.right - frame_rect.left;
  auto image = std::make_unique<plat::gdi::Surface>(width, height, plat::gdi::Backend::kRaster);
  HDC dest = image->CreateDC();
  HDC source = CreateCompatibleDC(dest);
  HGDIOBJ old = SelectObject(source, plat::win::WindowSurface(top)->Bitmap());
  BitBlt(dest, 0, 0, width, height, source, frame_rect.left - top_rect.left,
         frame_rect.top - top_rect.top, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteDC(dest);
  return image;
}

// Pixels read from a PNG file through the picture loader (empty when it cannot be read).
struct Pixels {
  int width = 0, height = 0;
  std::vector<COLORREF> at;
};
Pixels ReadPng(const std::string& path) {
  Pixels out;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  plat::CComPtr<IPicture> picture;
  if (FAILED(plat::gdi::LoadPicture(bytes, &picture.p))) return out;
  OLE_HANDLE handle = 0;
  picture->get_Handle(&handle);
  BITMAP info{};
  GetObjectW(reinterpret_cast<HGDIOBJ>(handle), sizeof info, &info);
  out.width = info.bmWidth;
  out.height = info.bmHeight;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(handle));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.at.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

// Pixels that differ by more than `tolerance` in a channel.
int CountDifferent(const Pixels& a, const Pixels& b, int tolerance) {
  int count = 0;
  for (size_t i = 0; i < a.at.size(); ++i) {
    COLORREF p = a.at[i], q = b.at[i];
    if (std::abs(GetRValue(p) - GetRValue(q)) > tolerance ||
        std::abs(GetGValue(p) - GetGValue(q)) > tolerance ||
        std::abs(GetBValue(p) - GetBValue(q)) > tolerance) {
      ++count;
    }
  }
  return count;
}

TEST_F(CaptionButtonsTest, DrawnCaptionMatchesTheGoldenImage) {
  plat::CComVariant magenta(static_cast<LONG>(kKey));
  ASSERT_EQ(Set(1, u"up", u"down", nullptr, &magenta), S_OK);
  ASSERT_EQ(Set(2, u"up", u"down", nullptr, &magenta), S_OK);
  ASSERT_EQ(Set(4, u"wide", u"wide"), S_OK);
  ASSERT_EQ(frame_->SetTitleIcon(plat::CComBSTR(u"icon")), S_OK);
  SendMessageW(hwnd_, WM_NCACTIVATE, TRUE, 0);
  ASSERT_EQ(frame_->SetCaptionButtonPressed(1, 1), 1);  // the second button drawn pressed
  SendMessageW(hwnd_, WM_NCPAINT, 1, 0);

  const std::string golden = PLEXO_TEST_DATA "/caption_buttons.png";
  const std::string actual =
      (std::filesystem::current_path() / "caption_buttons_actual.png").string();
  auto image = CaptionImage(hwnd_, 28);
  std::string error;
  ASSERT_TRUE(image->SavePng(actual, &error)) << error;
  if (std::getenv("PLEXO_UPDATE_GOLDEN")) {
    ASSERT_TRUE(image->SavePng(golden, &error)) << error;
  }

  Pixels want = ReadPng(golden), got = ReadPng(actual);
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  // Text is drawn by the font library: a few anti-aliased pixels may move.
  int different = CountDifferent(want, got, 24);
  EXPECT_LE(different, got.width * got.height / 200) << "actual image: " << actual;
  if (different == 0) std::filesystem::remove(actual);
}

}  // namespace
