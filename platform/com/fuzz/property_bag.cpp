// Feeds arbitrary PARAM names and values to a property bag and reads them back as a control's
// Load does: by names in other case, as text and converted to the scalar types a control
// asks for. The input is UTF-16 text, "name=value" pairs separated by line feeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/fuzz/bag_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::vector<std::u16string> names;
  auto bag = fuzz::BagFromBytes(data, size, &names);
  static constexpr VARTYPE kTypes[] = {VT_EMPTY, VT_BSTR, VT_I2,   VT_I4, VT_UI4,
                                       VT_BOOL,  VT_R8,   VT_DATE, VT_CY, VT_UI1};
  for (std::u16string name : names) {
    for (char16_t& c : name)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    for (VARTYPE vt : kTypes) {
      plat::CComVariant out;
      out.vt = vt;
      if (bag->Read(name.c_str(), &out, nullptr) == E_INVALIDARG && name.find(u'\0') == name.npos)
        __builtin_trap();  // every written name is found again, whatever its case
    }
  }
  return 0;
}
