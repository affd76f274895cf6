// Feeds arbitrary bytes to a control's stream load (a stored control state), over a small
// control whose property map holds every persisted kind: extents, a text, numbers, a flag.
#include <cstddef>
#include <cstdint>

#include "platform/com/control_base.h"

struct IFuzzControl : IDispatch {};
PLAT_INTERFACE_IID(IFuzzControl, IDispatch, "6A1C2F10-0000-4000-8000-0000000000F1");

namespace {

class FuzzControl
    : public plat::ComObject<plat::DispatchImpl<FuzzControl, IFuzzControl>, plat::ControlBase> {
 public:
  static std::span<const plat::DispMember<FuzzControl>> DispMembers() {
    static const plat::DispMember<FuzzControl> kMembers[] = {
        {u"Value", 1, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
         [](FuzzControl&, WORD, plat::DispArgs&, VARIANT*) -> HRESULT { return S_OK; }},
    };
    return kMembers;
  }
  std::span<const plat::ControlProperty> PropertyMap() override {
    static const plat::ControlProperty kMap[] = {
        {u"_cx", 0, VT_UI4, plat::ControlProperty::Kind::kExtentX},
        {u"_cy", 0, VT_UI4, plat::ControlProperty::Kind::kExtentY},
        {u"Text", 1, VT_BSTR},
        {u"Number", 1, VT_I4},
        {u"Real", 1, VT_R8},
        {u"Flag", 1, VT_BOOL},
    };
    return kMap;
  }
  IDispatch* PropertyDispatch() override { return static_cast<IFuzzControl*>(this); }
  const CLSID& ControlClsid() override { return GUID_NULL; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::CComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return 0;
  stream->Write(data, static_cast<ULONG>(size), nullptr);
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  auto control = plat::MakeComObject<FuzzControl>();
  plat::ComQuery<IPersistStreamInit>(static_cast<IFuzzControl*>(control.get()))->Load(stream);
  return 0;
}
