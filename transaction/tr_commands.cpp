// Do and ExtProp: the capture of the request and reply bodies ("DbgSaveData"), the reply dump
// ("SaveData") and whether blanks survive the URL resolution ("UseActionBlank"). Capture files
// go into the configured diagnostics folder under the file name the page gives, never to the
// path itself (see platform/sys/diagnostics.h).
#include "platform/com/bstr.h"
#include "platform/sys/diagnostics.h"
#include "platform/text/code_page.h"
#include "support/ascii.h"
#include "transaction/tr_control.h"

namespace {

std::vector<std::u16string> SplitAtCaret(std::u16string_view text) {
  std::vector<std::u16string> items(1);
  for (char16_t c : text) {
    if (c == u'^') {
      items.emplace_back();
    } else if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') {
      items.back() += c;
    }
  }
  return items;
}

// "T" on, "F" off, anything else unchanged.
void PutFlag(std::u16string_view value, bool* flag) {
  if (support::EqualNoCaseAscii(value, u"T")) *flag = true;
  if (support::EqualNoCaseAscii(value, u"F")) *flag = false;
}

}  // namespace

HRESULT CTrControl::Do(BSTR method, BSTR parameter) {
  if (!support::EqualNoCaseAscii(plat::BstrView(method), u"DbgSaveData")) return S_OK;
  const std::vector<std::u16string> items = SplitAtCaret(plat::BstrView(parameter));
  if (items.size() < 2) return S_OK;
  Capture* capture = support::EqualNoCaseAscii(items[0], u"send")      ? &send_capture_
                     : support::EqualNoCaseAscii(items[0], u"receive") ? &receive_capture_
                                                                       : nullptr;
  if (!capture) return S_OK;
  if (support::EqualNoCaseAscii(items[1], u"true") && items.size() == 3) {
    capture->on = true;
    capture->path = plat::text::FromUtf16(items[2], CP_UTF8);
  } else if (support::EqualNoCaseAscii(items[1], u"false")) {
    capture->on = false;
    capture->path.clear();
  }
  return S_OK;
}

void CTrControl::CaptureReceived(std::span<const uint8_t> bytes) const {
  if (receive_capture_.on) plat::diag::AppendCaptureFile(receive_capture_.path, bytes);
}

HRESULT CTrControl::get_ExtProp(BSTR name, BSTR, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const std::u16string_view n = plat::BstrView(name);
  if (support::EqualNoCaseAscii(n, u"SaveData")) {
    *value = plat::AllocBstr(save_data_ ? u"T" : u"F");
  } else if (support::EqualNoCaseAscii(n, u"UseActionBlank")) {
    *value = plat::AllocBstr(use_action_blank_ ? u"T" : u"F");
  }
  return S_OK;
}

HRESULT CTrControl::put_ExtProp(BSTR name, BSTR, BSTR value) {
  const std::u16string_view n = plat::BstrView(name);
  if (support::EqualNoCaseAscii(n, u"SaveData")) PutFlag(plat::BstrView(value), &save_data_);
  if (support::EqualNoCaseAscii(n, u"UseActionBlank")) {
    PutFlag(plat::BstrView(value), &use_action_blank_);
  }
  return S_OK;
}
