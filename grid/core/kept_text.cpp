// The kept text: UTF-8 when exact, else UTF-16 as it came; shared with the page when it can.
#include "grid/core/kept_text.h"

#include "platform/sys/utf8.h"

void CKeptText::Assign(std::u16string_view text) {
  narrow_.clear();
  wide_.clear();
  owner_.reset();
  shared_ = {};
  if (plat::utf8::Encode(text, narrow_)) {
    narrow_.shrink_to_fit();  // kept in a block of its own size
  } else {
    std::string().swap(narrow_);  // a lone surrogate has no UTF-8 form
    wide_ = text;
  }
}

void CKeptText::ShareIfSame(const plat::SharedUtf8& source) {
  if (!source.owner || !wide_.empty() || owner_ || narrow_.empty() || narrow_ != source.text)
    return;
  owner_ = source.owner;
  shared_ = source.text;
  std::string().swap(narrow_);  // its room goes (an assignment would keep it)
}

std::u16string CKeptText::Text() const {
  const std::string_view narrow = Narrow();
  if (!wide_.empty() || narrow.empty()) return wide_;
  std::u16string text;
  plat::utf8::Decode(narrow, text);
  return text;
}
