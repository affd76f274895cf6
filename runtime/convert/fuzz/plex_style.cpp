// Feeds arbitrary sheet text to the PlexStyle parser, then selects a few elements named in
// the input and collects, as a conversion does. Imports are answered by an empty fetcher.
#include "runtime/convert/plex_style.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::u16string sheet = plat::text::ToUtf16(bytes, CP_UTF8);

  CPlexStyleStore store;
  if (store.Init() != 0) return 0;
  store.SetFetcher([](std::u16string_view, std::u16string* text) {
    *text = u"x { a: 1; } @import url('again');";
    return S_OK;
  });
  store.Import(u"http://h/a.css", sheet, kStyleImportText);

  // Selections made of the sheet's own words, nested.
  size_t pos = 0;
  for (int depth = 0; depth < 6 && pos < sheet.size(); ++depth) {
    size_t end = sheet.find_first_of(u" .#~{,", pos);
    std::u16string word = sheet.substr(pos, end == std::u16string::npos ? 16 : end - pos);
    store.Select(word, word, word, depth % 2 ? word : u"");
    int n = store.Collect();
    for (int i = 0; i < n; ++i) {
      plat::CComBSTR name, value;
      store.GetData(i, &name, &value);
    }
    store.CountRaw();
    pos = end == std::u16string::npos ? sheet.size() : end + 1;
  }
  while (store.Unselect() == 0) {
  }
  return 0;
}
