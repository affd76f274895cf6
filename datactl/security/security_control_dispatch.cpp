// IDispatch of the security control: the ILuWSecurityU members by name and dispid.
#include "datactl/security/security_control.h"
#include "platform/com/dispatch_adapter.h"

using plat::DispMember;

namespace {

using Self = CLuWSecurityU;
using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::Prop;

const DispMember<Self> kMembers[] = {
    {u"EncSymmAlgo", DISPID_ILuWSecurityU_EncSymmAlgo, kProp,
     Prop<&Self::get_EncSymmAlgo, &Self::put_EncSymmAlgo>},
    {u"SetServerCert", DISPID_ILuWSecurityU_SetServerCert, kMethod, Method<&Self::SetServerCert>},
    {u"AddSecuritySink", DISPID_ILuWSecurityU_AddSecuritySink, kMethod,
     Method<&Self::AddSecuritySink>},
    {u"RemoveSecuritySink", DISPID_ILuWSecurityU_RemoveSecuritySink, kMethod,
     Method<&Self::RemoveSecuritySink>},
    {u"EncodedSessionKey", DISPID_ILuWSecurityU_EncodedSessionKey, kGet,
     Get<&Self::get_EncodedSessionKey>},
    {u"Version", DISPID_ILuWSecurityU_Version, kGet, Get<&Self::get_Version>},
    {u"KeyID", DISPID_ILuWSecurityU_KeyID, kProp, Prop<&Self::get_KeyID, &Self::put_KeyID>},
    {u"ErrorMsg", DISPID_ILuWSecurityU_ErrorMsg, kGet, Get<&Self::get_ErrorMsg>},
    {u"ErrorCode", DISPID_ILuWSecurityU_ErrorCode, kGet, Get<&Self::get_ErrorCode>},
    {u"OptionString", DISPID_ILuWSecurityU_OptionString, kProp,
     Prop<&Self::get_OptionString, &Self::put_OptionString>},
    {u"RunCommand", DISPID_ILuWSecurityU_RunCommand, kMethod, Method<&Self::RunCommand>},
    {u"GetCommand", DISPID_ILuWSecurityU_GetCommand, kMethod, Get<&Self::GetCommand>},
    {u"Name", DISPID_ILuWSecurityU_Name, kProp, Prop<&Self::get_Name, &Self::put_Name>},
};

}  // namespace

std::span<const DispMember<CLuWSecurityU>> CLuWSecurityU::DispMembers() { return kMembers; }
