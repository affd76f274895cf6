// Fuzz target of the radio group's item texts: the input up to the first 0x1F is a Format
// text, the rest a DisableRadioItem argument matched against every item. Every item must
// have come from two or three fields, so its code and text are fields of the Format.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inputctl/radio/radio_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string format, argument;
  std::u16string* into = &format;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x1F && into == &format) {
      into = &argument;
      continue;
    }
    // Bytes above 0x7F stand for characters beyond ASCII.
    into->push_back(data[i] < 0x80 ? data[i] : static_cast<char16_t>(0xAC00 + data[i]));
  }
  for (const CRadioItem& item : ParseRadioFormat(format)) {
    // Quotes are stripped and delimiters dropped, so no field outgrows the Format.
    if (item.code.size() + item.text.size() > format.size()) std::abort();
    (void)SameRadioText(item.text, argument);
    (void)SameRadioText(item.code, argument);
  }
  return 0;
}
