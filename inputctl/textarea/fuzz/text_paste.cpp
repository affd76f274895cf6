// Pastes arbitrary clipboard text into an active text area, through its plain-text paste
// (Ctrl+V when ApplyRTF is off) or the rich edit's own (when it is on), over a selection of
// the text already there. The text afterwards must read back whole.
//
// Input: byte 0 (bit 0: ApplyRTF; bits 1-3: where the selection starts; bits 4-6: how many
// characters it takes), then the clipboard text as UTF-16 (little-endian).
#include <cstddef>
#include <cstdint>
#include <string>

#include "inputctl/textarea/text_area_control.h"
#include "platform/com/bstr.h"
#include "platform/sys/prompt.h"
#include "platform/web/html_page.h"
#include "platform/web/page.h"
#include "platform/win/clipboard.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/rich_edit.h"
#include "platform/win/window.h"

namespace {

HWND Parent() {
  static const HWND parent = [] {
    plat::PromptService::SetEcho(false);
    RegisterLuTextAreaU();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TextPasteFuzzParent";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"TextPasteFuzzParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                           nullptr, nullptr, nullptr, nullptr);
  }();
  return parent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint8_t flags = data[0];
  std::u16string clip((size - 1) / 2, u'\0');
  for (size_t i = 0; i < clip.size(); ++i)
    clip[i] = static_cast<char16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
  const HWND parent = Parent();

  plat::web::Document page;
  plat::web::Element& element = page.AddElement(u"OBJECT", {{u"id", u"txt"}});
  auto control = plat::MakeComObject<CLuTextAreaU>();
  element.SetObject(static_cast<ITextAreaU*>(control.get()));
  control->SetClientSite(&element.Site());
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  bag->Set(u"ApplyRTF", plat::CComVariant(std::u16string_view((flags & 1) ? u"true" : u"false")));
  static_cast<IPersistPropertyBag*>(control.get())->Load(bag.get(), nullptr);
  RECT r{0, 0, 200, 60};
  control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent, &r);
  plat::win::PumpPending();
  const HWND edit = control->EditWindow();
  if (edit) {
    control->put_Text(plat::CComBSTR(u"line one\r\nline two"));
    CHARRANGE sel{(flags >> 1) & 7, static_cast<LONG>(((flags >> 1) & 7) + ((flags >> 4) & 7))};
    SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    plat::win::SetClipboardText(clip, nullptr);
    if (flags & 1) {
      SendMessageW(edit, WM_PASTE, 0, 0);
    } else {
      SetFocus(edit);
      MSG msg{edit, WM_KEYDOWN, 'V', 0, 0, {}};
      plat::win::SetKeyDown(VK_CONTROL, true);
      control->TranslateAccelerator(&msg);
      plat::win::SetKeyDown(VK_CONTROL, false);
    }
    plat::CComBSTR text;
    control->get_Text(&text);
    if (plat::BstrView(text).size() > clip.size() + 64) __builtin_trap();
  }
  control->Close(OLECLOSE_NOSAVE);
  control->SetClientSite(nullptr);
  plat::web::ClosePage(&page);
  plat::win::PumpPending();
  plat::PromptService::ClearRecords();
  return 0;
}
