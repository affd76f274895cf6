// Feeds arbitrary project-manager file texts to the statement reader and checks the result
// against a host's table: a text is read or refused with a line, never read past its end.
#include "platform/script/statement_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  if (size > 0 && data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2)
      text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  } else {
    text.assign(data, data + size);
  }
  std::vector<plat::script::Statement> statements;
  plat::script::ScriptError error;
  if (!plat::script::ReadStatements(text, &statements, &error)) {
    if (!statements.empty() || error.message.empty()) __builtin_trap();
    return 0;
  }
  static constexpr plat::script::CallSignature kTable[] = {
      {u"AddRParam", 2, 2}, {u"alert", 1, 1}, {u"ImportResource", 1, 2}, {u"Attach", 1, 1}};
  plat::script::CheckStatements(statements, kTable, u"pm", &error);
  return 0;
}
