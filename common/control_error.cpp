// The error text of the input and list controls.
#include "common/control_error.h"

#include "common/msg_resource.h"

std::u16string ControlErrorMessage(std::string_view tag, LONG id, UINT code_page,
                                   std::u16string_view detail, size_t limit) {
  CMsgResource messages;
  std::u16string text = ControlErrorText(messages, tag, id, code_page);
  if (!detail.empty()) {
    text += u'\n';
    text += detail;
  }
  if (text.size() > limit) text.resize(limit);
  return text;
}
