// IDispatch of the image set: the IImageSetU members by name and dispid.
#include "datactl/imageset/image_set_control.h"
#include "platform/com/dispatch_adapter.h"

namespace {

using Self = CLuImageSetU;
using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::Prop;

const plat::DispMember<Self> kMembers[] = {
    {u"SyncLoad", DISPID_IImageSetU_SyncLoad, kProp,
     Prop<&Self::get_SyncLoad, &Self::put_SyncLoad>},
    {u"CacheLoad", DISPID_IImageSetU_CacheLoad, kProp,
     Prop<&Self::get_CacheLoad, &Self::put_CacheLoad>},
    {u"ErrorMsg", DISPID_IImageSetU_ErrorMsg, kGet, Get<&Self::get_ErrorMsg>},
    {u"Reset", DISPID_IImageSetU_Reset, kMethod, Method<&Self::Reset>},
    {u"DataID", DISPID_IImageSetU_DataID, kProp, Prop<&Self::get_DataID, &Self::put_DataID>},
    {u"AddSink", DISPID_IImageSetU_AddSink, kMethod, Method<&Self::AddSink>},
    {u"RemoveSink", DISPID_IImageSetU_RemoveSink, kMethod, Method<&Self::RemoveSink>},
    {u"Name", DISPID_IImageSetU_Name, kProp, Prop<&Self::get_Name, &Self::put_Name>},
    {u"ErrorCode", DISPID_IImageSetU_ErrorCode, kGet, Get<&Self::get_ErrorCode>},
    {u"Version", DISPID_IImageSetU_Version, kGet, Get<&Self::get_Version>},
};

}  // namespace

std::span<const plat::DispMember<CLuImageSetU>> CLuImageSetU::DispMembers() { return kMembers; }
