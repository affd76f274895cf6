// The dispatch error table.
#include "common/text/disp_error.h"

namespace {

// The detail is formatted into a buffer of this many characters.
constexpr size_t kDetailLimit = 2048;

struct Entry {
  uint32_t result;
  const char16_t* text;
};

constexpr Entry kTexts[] = {
    {0x80020001, u"The interface identifier passed in riid is not IID_NULL."},
    {0x80020003,
     u"The requested member does not exist, or the call to Invoke tried to set the "
     u"value of a read-only property."},
    {0x80020004,
     u"One of the parameter DISPIDs does not correspond to a parameter on the "
     u"method. In this case, puArgErr should be set to the first argument that "
     u"contains the error."},
    {0x80020005,
     u"One or more of the arguments could not be coerced. The index within rgvarg "
     u"of the first parameter with the incorrect type is returned in the puArgErr "
     u"parameter."},
    {0x80020007, u"This implementation of IDispatch does not support named arguments."},
    {0x80020008, u"One of the arguments in rgvarg is not a valid variant type."},
    {0x80020009,
     u"The application needs to raise an exception. In this case, the structure "
     u"passed in pExcepInfo should be filled in."},
    {0x8002000A, u"One of the arguments in rgvarg could not be coerced to the specified type."},
    {0x8002000C,
     u"The member being invoked interprets string arguments according to the LCID, "
     u"and the LCID is not recognized. If the LCID is not needed to interpret "
     u"arguments, this error should not be returned."},
    {0x8002000E,
     u"The number of elements provided to DISPPARAMS is different from the number "
     u"of arguments accepted by the method or property.\n  "},
    {0x8002000F, u"A required parameter was omitted."},
};

}  // namespace

std::u16string DispErrorMessage(HRESULT result) {
  for (const Entry& e : kTexts) {
    if (static_cast<uint32_t>(result) == e.result) {
      std::u16string text = e.text;
      if (text.size() > kDetailLimit - 1) text.resize(kDetailLimit - 1);
      return text;
    }
  }
  return u"Unknown Error!";
}

void DispErrorText(const ErrorSetter& owner, HRESULT result) {
  if (owner) owner(kDispatchErrorId, DispErrorMessage(result));
}
