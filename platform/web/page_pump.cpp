// The page host's message loop step: key messages to the browser first.
#include "platform/web/page_pump.h"

#include "platform/com/unknown.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"

namespace plat::web {
namespace {

// As plat::win::PumpPending: a window that never validates its update region cannot hold
// the loop for ever.
constexpr size_t kPumpLimit = 100000;

}  // namespace

bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

bool PreTranslatePageMessage(IOleInPlaceActiveObject* browser, MSG* msg) {
  if (!browser || !msg || !IsKeyMessage(msg->message)) return false;
  CComPtr<IOleInPlaceActiveObject> keep(browser);
  return browser->TranslateAccelerator(msg) == S_OK;
}

size_t PumpPageMessages(IOleInPlaceActiveObject* browser) {
  size_t n = 0;
  MSG msg;
  while (n < kPumpLimit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    ++n;
    if (PreTranslatePageMessage(browser, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return n;
}

}  // namespace plat::web
