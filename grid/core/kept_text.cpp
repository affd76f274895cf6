// The kept text: UTF-8 when exact, else UTF-16 as it came.
#include "grid/core/kept_text.h"

#include <memory>

#include "platform/sys/utf8.h"

void CKeptText::Assign(std::u16string_view text) {
  narrow_.clear();
  wide_.clear();
  if (text.empty()) return;
  // Encoded into room for the longest form, then kept in a block of its own size.
  auto room = std::make_unique_for_overwrite<char[]>(text.size() * plat::utf8::kMaxBytesPerUnit);
  bool exact = true;
  const char* end = plat::utf8::EncodeTo(text, room.get(), &exact);
  if (exact) {
    narrow_.assign(room.get(), static_cast<size_t>(end - room.get()));
  } else {
    wide_ = text;  // a lone surrogate has no UTF-8 form
  }
}

std::u16string CKeptText::Text() const {
  if (!wide_.empty() || narrow_.empty()) return wide_;
  std::u16string text(narrow_.size(), u'\0');
  text.resize(static_cast<size_t>(plat::utf8::DecodeTo(narrow_, text.data()) - text.data()));
  return text;
}
