// The kept text: UTF-8 when exact, else UTF-16 as it came.
#include "grid/core/kept_text.h"

#include "platform/sys/utf8.h"

void CKeptText::Assign(std::u16string_view text) {
  narrow_.clear();
  wide_.clear();
  if (plat::utf8::Encode(text, narrow_)) {
    narrow_.shrink_to_fit();  // kept in a block of its own size
  } else {
    narrow_ = std::string();  // a lone surrogate has no UTF-8 form
    wide_ = text;
  }
}

std::u16string CKeptText::Text() const {
  if (!wide_.empty() || narrow_.empty()) return wide_;
  std::u16string text;
  plat::utf8::Decode(narrow_, text);
  return text;
}
