// IDispatch of the dataset: every IDataSetU member by name and dispid, as page script calls
// them, one table line per member through the dispatch adapters.
#include "dataset/control/dataset_control.h"
#include "platform/com/dispatch_adapter.h"

using plat::DispMember;

namespace {

using Self = CLuDataSetU;

using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::Prop;

#define PROP(N) \
  { u## #N, DISPID_IDataSetU_##N, kProp, Prop<&Self::get_##N, &Self::put_##N> }
#define PROPB(N) \
  { u## #N, DISPID_IDataSetU_##N, kProp, Prop<&Self::get_##N, &Self::put_##N, true> }
#define GET(N) \
  { u## #N, DISPID_IDataSetU_##N, kGet | kMethod, Get<&Self::get_##N> }
#define GETB(N) \
  { u## #N, DISPID_IDataSetU_##N, kGet | kMethod, Get<&Self::get_##N, true> }
#define METHOD(N) \
  { u## #N, DISPID_IDataSetU_##N, kMethod, Method<&Self::N> }

const DispMember<Self> kMembers[] = {
    PROP(Name),
    GET(Text),
    PROPB(Logical),
    PROP(DataID),
    PROP(Protocol),
    PROPB(ReadOnly),
    PROPB(ViewDeletedRow),
    PROPB(SyncLoad),
    PROPB(CacheLoad),
    PROP(SecurityID),
    PROP(SubsumExpr),
    PROP(GroupExpr),
    PROP(SortExpr),
    PROPB(UseFilter),
    PROPB(UseUpdate),
    PROPB(UseChangeInfo),
    GETB(IsUpdated),
    GET(ColumnIndex),
    GET(CountColumn),
    GET(ColumnID),
    GET(ColumnType),
    GET(ColumnProp),
    GET(ColumnSize),
    GET(ColumnDec),
    GET(CountIndex),
    GET(IndexID),
    GET(IndexDirect),
    GET(CountKey),
    GET(KeyID),
    GET(CountRow),
    GET(CountFiltered),
    GET(RowStatus),
    GET(SysStatus),
    GET(RowLevel),
    PROP(UserStatus),
    GET(RWStatus),
    GET(NameStatus),
    PROP(RowMark),
    PROP(ConstValue),
    PROP(ConstString),
    PROP(ColumnValue),
    PROP(NameValue),
    PROP(ColumnString),
    PROP(NameString),
    GET(OrgValue),
    GET(OrgNameValue),
    GET(OrgString),
    GET(OrgNameString),
    GET(EncodeString),
    GET(NameEncodeString),
    PROP(RowPosition),
    GET(NameSum),
    GET(NameMax),
    GET(NameMin),
    GET(NameAvg),
    GET(Sum),
    GET(Max),
    GET(Min),
    GET(Avg),
    GET(RealCount),
    GET(LevelStartRow),
    GET(LevelEndRow),
    GET(NextRow),
    GET(ErrorRow),
    GET(ValueRow),
    GET(NameValueRow),
    GETB(SyncData),
    GET(ErrorCode),
    GET(ErrorMsg),
    GET(ExportData),
    METHOD(ImportData),
    METHOD(MarkAll),
    METHOD(MarkRows),
    METHOD(ClearAllMark),
    METHOD(Reset),
    METHOD(Append),
    METHOD(ResetSubsum),
    METHOD(SetDataHeader),
    METHOD(AddRow),
    METHOD(InsertRow),
    METHOD(DeleteRow),
    METHOD(DeleteAll),
    METHOD(DeleteMarked),
    METHOD(ResetStatus),
    METHOD(ResetUserStatus),
    METHOD(ClearData),
    METHOD(ClearAll),
    METHOD(Undo),
    METHOD(UndoAll),
    METHOD(UndoMarked),
    METHOD(Sort),
    METHOD(Filter),
    PROP(ReadyState),
    METHOD(AddDataSink),
    METHOD(RemoveDataSink),
    PROP(EncodeColumns),
    GET(Version),
    GET(SrvErrCode),
    GET(SrvErrMsg),
    GET(SrvErrCount),
    GET(Status),
    GET(StatusDetail),
    PROP(TimeOut),
    PROP(ExtProp),
    METHOD(Do),
    METHOD(ImportXML),
    METHOD(ExportXML),
    METHOD(SetSendDataHeader),
    PROP(SortExpr2),
    GET(DataHeader),
    PROPB(UseEncrypt),
    PROP(EncryptMethod),
    PROP(RSAPK),
    PROPB(EditableSubSumColumn),
    PROP(RunTimeCheck),
    PROPB(SizeOverCheck),
    PROPB(SendUUIDKey),
    PROP(UUIDKeyType),
};

#undef PROP
#undef PROPB
#undef GET
#undef GETB
#undef METHOD

}  // namespace

std::span<const DispMember<Self>> CLuDataSetU::DispMembers() { return kMembers; }
