// Fuzz target: the report page's three texts, each from a page: BandSelection,
// SuppressColumns and Background. Input: a selector byte, then UTF-16 code units. Once
// written by its writer, each text reads and writes back to the same text.
#include "report/proppage/report_page_texts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  std::u16string text;
  for (size_t i = 1; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
  std::u16string once, twice;
  switch (data[0] % 3) {
    case 0:
      once = BuildBandSelectionText(ParseBandSelectionText(text));
      twice = BuildBandSelectionText(ParseBandSelectionText(once));
      break;
    case 1:
      once = BuildSuppressColumnsText(SuppressRows(ParseSuppressColumnsText(text)));
      twice = BuildSuppressColumnsText(SuppressRows(ParseSuppressColumnsText(once)));
      break;
    default: {
      std::optional<std::u16string> built = BuildBackgroundText(ParseBackgroundText(text));
      if (!built) return 0;
      once = *built;
      twice = BuildBackgroundText(ParseBackgroundText(once)).value_or(u"");
      break;
    }
  }
  if (once != twice) abort();
  return 0;
}
