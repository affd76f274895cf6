// Reads arbitrary text as a SaveToFileENV text and as the Save to File dialog's page list,
// as script hands them over; the first byte picks the page count of the list.
#include "report/output/save_settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/output/page_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const LONG pages = data[0];
  std::u16string text;
  for (size_t i = 1; i + 1 < size; i += 2)
    text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  CSaveSettings settings;
  settings.ApplyText(text);
  std::u16string base, extension;
  SplitFileName(settings.fileName, settings.fileType, &base, &extension);
  NumberedFileName(base, extension, 1, pages + 1);
  std::vector<LONG> list;
  std::u16string message;
  if (ParsePageList(text, pages, &list, &message)) {
    // Every page of an accepted list is one of the report's.
    for (LONG p : list)
      if (p < 0 || p >= pages) __builtin_trap();
  }
  return 0;
}
