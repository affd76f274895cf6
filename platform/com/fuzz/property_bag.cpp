// Feeds arbitrary PARAM names and values to a property bag and reads them back as a control's
// Load does: by names in other case, as text and converted to the scalar types a control
// asks for. The input is UTF-16 text, "name=value" pairs separated by line feeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/property_bag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  std::vector<std::u16string> names;
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line(text.data() + pos, end - pos);
    size_t eq = line.find(u'=');
    std::u16string name(line.substr(0, eq));
    plat::CComVariant value(std::u16string(eq == line.npos ? u"" : line.substr(eq + 1)));
    if (bag->Write(name.c_str(), &value) == S_OK) names.push_back(name);
    pos = end + 1;
  }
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
