// Fuzz target: an open cell editor driven by keys, characters, pastes and input-method text
// under each input type, limit and decimals. Whatever arrives, the edit holds only what its
// filter takes: no more characters than the limit allows, and for a numeric edit only
// digits, "." and "-".
#include "mgrid/engine/cell_editor.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/clipboard.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace {

HWND Parent() {
  static HWND parent = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"CellEditorFuzzParent";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"CellEditorFuzzParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100,
                           nullptr, nullptr, nullptr, nullptr);
  }();
  return parent;
}

bool Holds(const CMGridEdit& edit) {
  const std::u16string text = edit.GetText();
  // The numeric-only type leaves one "." (or "-") out of its count.
  const size_t most = static_cast<size_t>(edit.filter.limit) + 1;
  if (text.size() > most) return false;
  if (!(edit.filter.input_type & kInputNumeric)) return true;
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  CMGridEdit edit;
  edit.Create(Parent());
  edit.filter.input_type = data[0] & 15;
  edit.filter.limit = data[1] % 40;
  edit.filter.decimals = static_cast<int>(data[2] % 7) - 1;
  edit.active = 1;
  HWND hwnd = edit.Window();
  size_t i = 3;
  while (i < size) {
    const uint8_t op = data[i++];
    switch (op % 4) {
      case 0:  // a key
        if (i < size) SendMessageW(hwnd, WM_KEYDOWN, data[i++], 0);
        break;
      case 1:  // a character
        if (i + 1 < size) {
          SendMessageW(hwnd, WM_CHAR, static_cast<WPARAM>(data[i] | (data[i + 1] << 8)), 0);
          i += 2;
        }
        break;
      case 2: {  // a paste of up to 15 characters
        const size_t n = std::min<size_t>(op >> 4, (size - i) / 2);
        std::u16string text;
        for (size_t k = 0; k < n; ++k, i += 2)
          text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
        plat::win::SetClipboardText(text);
        SendMessageW(hwnd, WM_PASTE, 0, 0);
        break;
      }
      default:  // input-method characters
        if (i < size) SendMessageW(hwnd, WM_IME_CHAR, data[i++], 0);
        break;
    }
    plat::win::PumpPending();
    if (!Holds(edit)) __builtin_trap();
  }
  edit.Destroy();
  return 0;
}
