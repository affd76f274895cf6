// Feeds arbitrary text (page PARAMs, cell text, script arguments) to the variant conversions
// from VT_BSTR to every scalar type, and the results back to text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/com/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  // Also the plain ASCII reading of the bytes, where the number and date grammars live.
  std::u16string ascii(data, data + size);
  static constexpr VARTYPE kTargets[] = {VT_I1, VT_UI1,  VT_I2,   VT_UI2,   VT_I4,  VT_UI4,
                                         VT_I8, VT_UI8,  VT_INT,  VT_UINT,  VT_R4,  VT_R8,
                                         VT_CY, VT_DATE, VT_BOOL, VT_EMPTY, VT_NULL};
  for (const auto& input : {text, ascii}) {
    plat::CComVariant source(input);
    for (VARTYPE vt : kTargets) {
      plat::CComVariant out;
      if (SUCCEEDED(VariantChangeType(&out, &source, VARIANT_ALPHABOOL, vt))) {
        plat::CComVariant back;
        VariantChangeType(&back, &out, 0, VT_BSTR);
      }
    }
  }
  return 0;
}
