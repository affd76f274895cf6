// IDispatch of the transaction control: every ILogicalTrU member by name and dispid, one table
// line per member through the dispatch adapters.
#include "platform/com/dispatch_adapter.h"
#include "transaction/tr_control.h"

using plat::DispMember;

namespace {

using Self = CTrControl;

using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::Prop;

#define PROP(N, ID) \
  { u## #N, ID, kProp, Prop<&Self::get_##N, &Self::put_##N> }
#define PROPB(N, ID) \
  { u## #N, ID, kProp, Prop<&Self::get_##N, &Self::put_##N, true> }
#define GET(N, ID) \
  { u## #N, ID, kGet, Get<&Self::get_##N> }
#define METHOD(N, ID) \
  { u## #N, ID, kMethod, Method<&Self::N> }

const DispMember<Self> kMembers[] = {
    PROP(Text, -517),
    METHOD(Post, 1),
    PROP(Action, 3),
    PROP(KeyName, 4),
    PROP(KeyValue, 5),
    PROP(ServerIP, 6),
    GET(ErrorCode, 7),
    GET(ErrorMsg, 8),
    PROP(StatusResetType, 9),
    PROPB(SendNullData, 10),
    PROP(Parameters, 11),
    PROPB(SSLFlag, 12),
    PROP(SecurityID, 13),
    GET(Version, 14),
    PROPB(MakeSessionKey, 15),
    PROP(Protocol, 16),
    GET(SrvErrCode, 17),
    GET(SrvErrMsg, 18),
    GET(SrvErrCount, 19),
    PROPB(Compress, 20),
    PROPB(TreatNoChangeAsError, 21),
    PROPB(ParamEncode, 22),
    GET(Status, 23),
    GET(StatusDetail, 24),
    PROP(Name, static_cast<DISPID>(0x80010000)),
    PROPB(Capture, 25),
    METHOD(AddNotifySink, 26),
    METHOD(RemoveNotifySink, 27),
    PROP(ExtProp, 28),
    METHOD(Do, 29),
    PROP(TimeOut, 30),
    PROPB(PacketSecurity, 31),
    PROPB(StandardCD, 32),
    PROP(EncryptMethod, 33),
    PROPB(UseEncrypt, 34),
    PROP(RSAPK, 35),
    PROPB(RunTimeCheck, 36),
    PROPB(SendUUIDKey, 37),
    PROPB(SyncLoad, 38),
    PROPB(SendDataHeader, 39),
    PROP(UUIDKeyType, 40),
};

}  // namespace

std::span<const DispMember<CTrControl>> CTrControl::DispMembers() { return kMembers; }
