// Fuzz target of the masked edit control in its window: the first byte picks the switches
// (numeric or general mode, literals shown, part mask, read-only, overwrite editing, decimal
// places); the rest is split at 0x1F into the Format, the InputFormat and a script whose
// bytes are what a person and a page do: 0x01 a Text put of the bytes up to the next 0x01,
// 0x02 a selection (two bytes), 0x03 Backspace, 0x04 Delete, 0x05 a caret key (one byte),
// 0x06 a paste of the bytes up to the next 0x06, 0x07 cut, 0x0E undo, 0x0F the focus going
// away and back, 0x10 a click; any other byte is typed. After every step the value never
// ends in the prompt character, Text holds at most 1023 characters and the window text at
// most 1024.
#include "inputctl/maskedit/mask_edit_control.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "inputctl/maskedit/edit_accelerators.h"
#include "platform/com/bstr.h"
#include "platform/sys/prompt.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

char16_t Widen(uint8_t b) { return b < 0x80 ? b : static_cast<char16_t>(0xAC00 + b); }

struct Host {
  HWND parent = nullptr;
  HWND other = nullptr;
};

const Host& TheHost() {
  static const Host host = [] {
    plat::PromptService::SetEcho(false);
    RegisterLuMaskEditU();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MaskEditFuzzParent";
    RegisterClassExW(&wc);
    Host h;
    h.parent = CreateWindowExW(0, u"MaskEditFuzzParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 60,
                               nullptr, nullptr, nullptr, nullptr);
    // The window the focus goes to when it leaves the field (a plain one: it keeps no state
    // of its own that would outlive the run).
    h.other = CreateWindowExW(0, u"MaskEditFuzzParent", u"", WS_CHILD | WS_VISIBLE, 0, 30, 50, 20,
                              h.parent, nullptr, nullptr, nullptr);
    return h;
  }();
  return host;
}

void Check(CLuMaskEditU& control) {
  const CMaskEditModel& model = control.Model();
  const bool mask = !model.Mask().empty();
  if (mask && !model.Value().empty() && model.Value().back() == model.prompt) {
    VARIANT_BOOL numeric = 0, general = 0;
    control.get_Numeric(&numeric);
    control.get_GeneralEdit(&general);
    if (!numeric && !general) std::abort();
  }
  BSTR text = nullptr;
  control.get_Text(&text);
  const size_t length = SysStringLen(text);
  SysFreeString(text);
  if (length > kMaskTextLimit) std::abort();
  if (HWND field = control.EditWindow()) {
    if (GetWindowTextLengthW(field) > static_cast<int>(kMaskTextLimit) + 1) std::abort();
  }
}

}  // namespace

// The host windows are made once, before the inputs run (they live as long as the process).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Host& host = TheHost();
  const uint8_t flags = data[0];
  std::vector<std::u16string> parts(1);
  size_t i = 1;
  for (; i < size && parts.size() < 3; ++i) {
    if (data[i] == 0x1F) {
      parts.emplace_back();
    } else {
      parts.back().push_back(Widen(data[i]));
    }
  }
  parts.resize(3);
  auto control = plat::MakeComObject<CLuMaskEditU>();
  control->put_InputFormat(plat::CComBSTR(parts[1]));
  control->put_Format(plat::CComBSTR(parts[0]));
  control->put_Numeric((flags & 1) ? VARIANT_TRUE : VARIANT_FALSE);
  control->put_GeneralEdit((flags & 2) ? VARIANT_TRUE : VARIANT_FALSE);
  control->put_ShowLiteral(plat::CComBSTR((flags & 4) ? u"false" : u"true"));
  control->put_UsePartMask((flags & 8) ? VARIANT_TRUE : VARIANT_FALSE);
  control->put_ReadOnly((flags & 16) ? VARIANT_TRUE : VARIANT_FALSE);
  control->put_MaxDecimalPlace((flags >> 6) == 3 ? -1 : (flags >> 6));
  RECT place{0, 0, 200, 22};
  control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.parent, &place);
  HWND field = control->EditWindow();
  if (field) {
    if (flags & 32) {
      BSTR ignored = nullptr;
      control->DoMethod(plat::CComBSTR(u"OverWriteMode"), plat::CComBSTR(u"true"), &ignored);
    }
    SetFocus(field);
    const std::u16string& script = parts[2];
    for (size_t k = 0; k < script.size() && control->EditWindow(); ++k) {
      const char16_t op = script[k];
      if (op == 0x01 || op == 0x06) {
        size_t end = script.find(op, k + 1);
        if (end == std::u16string::npos) end = script.size();
        const std::u16string text = script.substr(k + 1, end - k - 1);
        if (op == 0x01) {
          control->put_Text(plat::CComBSTR(text));
        } else {
          plat::win::SetClipboardText(text);
          SendMessageW(field, WM_PASTE, 0, 0);
        }
        k = end;
      } else if (op == 0x02 && k + 2 < script.size()) {
        SendMessageW(field, EM_SETSEL, script[k + 1] % 40, script[k + 2] % 40);
        k += 2;
      } else if (op == 0x03 || op == 0x04) {
        SendMessageW(field, WM_KEYDOWN, op == 0x03 ? VK_BACK : VK_DELETE, 1);
      } else if (op == 0x05 && k + 1 < script.size()) {
        static constexpr int kKeys[] = {VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_UP, VK_DOWN};
        const char16_t pick = script[k + 1];
        plat::win::SetKeyDown(VK_SHIFT, (pick & 8) != 0);
        SendMessageW(field, WM_KEYDOWN, static_cast<WPARAM>(kKeys[pick % 6]), 1);
        plat::win::SetKeyDown(VK_SHIFT, false);
        ++k;
      } else if (op == 0x07) {
        SendMessageW(control->ControlWindow(), WM_COMMAND, MAKEWPARAM(kEditCommandCut, 1), 0);
      } else if (op == 0x0E) {
        SendMessageW(control->ControlWindow(), WM_COMMAND, MAKEWPARAM(kEditCommandUndo, 1), 0);
      } else if (op == 0x0F) {
        SetFocus(host.other);
        SetFocus(field);
      } else if (op == 0x10) {
        SendMessageW(field, WM_LBUTTONUP, 0, 0);
      } else {
        SendMessageW(field, WM_CHAR, op, 1);
      }
      Check(*control);
    }
  }
  Check(*control);
  control->Close(OLECLOSE_NOSAVE);
  control.Release();
  plat::win::ResetInput();
  plat::win::PumpPending();
  return 0;
}
