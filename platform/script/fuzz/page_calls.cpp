// Feeds arbitrary page script texts to the page call reader: every text is read to its end
// within the bounds on calls and arguments.
#include "platform/script/page_calls.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  if (size > 0 && data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2)
      text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  } else {
    text.assign(data, data + size);
  }
  plat::script::PageCalls calls = plat::script::ReadPageCalls(text);
  if (calls.calls.size() > plat::script::kMaxPageCalls) __builtin_trap();
  for (const auto& call : calls.calls) {
    if (call.args.size() > plat::script::kMaxPageCallArgs || call.member.empty()) __builtin_trap();
  }
  return 0;
}
