// Feeds arbitrary bytes to the code-page conversions, which read documents, replies and
// request bodies. The first byte chooses the code page and the flags; the sizing call must
// agree with the conversion, and text decoded must convert back without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  constexpr UINT kPages[] = {949, 932, 936, 950, 1252, CP_UTF8, CP_UTF7, CP_UTF16LE};
  const UINT cp = kPages[data[0] & 7];
  const DWORD flags = (data[0] & 8) ? MB_ERR_INVALID_CHARS : 0;
  const char* src = reinterpret_cast<const char*>(data + 1);
  const int len = static_cast<int>(size - 1);

  int need = MultiByteToWideChar(cp, flags, src, len, nullptr, 0);
  if (need == 0) return 0;
  std::u16string wide(static_cast<size_t>(need), u'\0');
  if (MultiByteToWideChar(cp, flags, src, len, wide.data(), need) != need) std::abort();

  const DWORD wflags = (data[0] & 16) ? WC_NO_BEST_FIT_CHARS : 0;
  const bool unicode = cp == CP_UTF8 || cp == CP_UTF7;
  BOOL used = FALSE;
  BOOL* used_ptr = unicode ? nullptr : &used;
  int bytes = WideCharToMultiByte(cp, wflags, wide.data(), need, nullptr, 0, nullptr, used_ptr);
  if (bytes == 0) std::abort();
  std::string narrow(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(cp, wflags, wide.data(), need, narrow.data(), bytes, nullptr, used_ptr) !=
      bytes) {
    std::abort();
  }
  return 0;
}
