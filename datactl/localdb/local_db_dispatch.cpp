// IDispatch of the local database control: the ILocalDBU members by name and dispid.
#include "datactl/localdb/local_db_control.h"
#include "platform/com/dispatch_adapter.h"

using plat::DispMember;

namespace {

using Self = CLocalDBU;
using plat::disp::Get;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::Prop;

const DispMember<Self> kMembers[] = {
    {u"DSN", DISPID_ILocalDBU_DSN, kProp, Prop<&Self::get_DSN, &Self::put_DSN>},
    {u"Type", DISPID_ILocalDBU_Type, kProp, Prop<&Self::get_Type, &Self::put_Type>},
    {u"UserID", DISPID_ILocalDBU_UserID, kProp, Prop<&Self::get_UserID, &Self::put_UserID>},
    {u"Password", DISPID_ILocalDBU_Password, kProp,
     Prop<&Self::get_Password, &Self::put_Password>},
    {u"SelectSQL", DISPID_ILocalDBU_SelectSQL, kProp,
     Prop<&Self::get_SelectSQL, &Self::put_SelectSQL>},
    {u"InsertSQL", DISPID_ILocalDBU_InsertSQL, kProp,
     Prop<&Self::get_InsertSQL, &Self::put_InsertSQL>},
    {u"UpdateSQL", DISPID_ILocalDBU_UpdateSQL, kProp,
     Prop<&Self::get_UpdateSQL, &Self::put_UpdateSQL>},
    {u"DeleteSQL", DISPID_ILocalDBU_DeleteSQL, kProp,
     Prop<&Self::get_DeleteSQL, &Self::put_DeleteSQL>},
    {u"ErrorCode", DISPID_ILocalDBU_ErrorCode, kProp,
     Prop<&Self::get_ErrorCode, &Self::put_ErrorCode>},
    {u"ErrorMsg", DISPID_ILocalDBU_ErrorMsg, kProp, Prop<&Self::get_ErrorMsg, &Self::put_ErrorMsg>},
    {u"Connect", DISPID_ILocalDBU_Connect, kMethod, Method<&Self::Connect>},
    {u"MoveFirst", DISPID_ILocalDBU_MoveFirst, kMethod, Method<&Self::MoveFirst>},
    {u"MoveLast", DISPID_ILocalDBU_MoveLast, kMethod, Method<&Self::MoveLast>},
    {u"MoveNext", DISPID_ILocalDBU_MoveNext, kMethod, Method<&Self::MoveNext>},
    {u"MovePre", DISPID_ILocalDBU_MovePre, kMethod, Method<&Self::MovePre>},
    {u"GetColumnValue", DISPID_ILocalDBU_GetColumnValue, kMethod, Get<&Self::GetColumnValue>},
    {u"ColumnCount", DISPID_ILocalDBU_ColumnCount, kMethod, Get<&Self::ColumnCount>},
    {u"RowCount", DISPID_ILocalDBU_RowCount, kMethod, Get<&Self::RowCount>},
    {u"DisConnect", DISPID_ILocalDBU_DisConnect, kMethod, Method<&Self::DisConnect>},
    {u"BeginTransaction", DISPID_ILocalDBU_BeginTransaction, kMethod,
     Method<&Self::BeginTransaction>},
    {u"Commit", DISPID_ILocalDBU_Commit, kMethod, Method<&Self::Commit>},
    {u"Rollback", DISPID_ILocalDBU_Rollback, kMethod, Method<&Self::Rollback>},
    {u"ExecSQL", DISPID_ILocalDBU_ExecSQL, kMethod, Method<&Self::ExecSQL>},
    {u"AddColumn", DISPID_ILocalDBU_AddColumn, kMethod, Method<&Self::AddColumn>},
    {u"SetColumnValue", DISPID_ILocalDBU_SetColumnValue, kMethod, Method<&Self::SetColumnValue>},
    {u"AddVar", DISPID_ILocalDBU_AddVar, kMethod, Method<&Self::AddVar>},
    {u"GetVar", DISPID_ILocalDBU_GetVar, kMethod, Get<&Self::GetVar>},
    {u"SetVar", DISPID_ILocalDBU_SetVar, kMethod, Method<&Self::SetVar>},
    {u"SQLRun", DISPID_ILocalDBU_SQLRun, kMethod, Method<&Self::SQLRun>},
    {u"SQLClose", DISPID_ILocalDBU_SQLClose, kMethod, Method<&Self::SQLClose>},
    {u"AddSQL", DISPID_ILocalDBU_AddSQL, kMethod, Method<&Self::AddSQL>},
    {u"DelColumn", DISPID_ILocalDBU_DelColumn, kMethod, Method<&Self::DelColumn>},
    {u"LoadRow", DISPID_ILocalDBU_LoadRow, kMethod, Method<&Self::LoadRow>},
    {u"SaveRow", DISPID_ILocalDBU_SaveRow, kMethod, Method<&Self::SaveRow>},
    {u"DelVar", DISPID_ILocalDBU_DelVar, kMethod, Method<&Self::DelVar>},
    {u"GetDBColumnName", DISPID_ILocalDBU_GetDBColumnName, kMethod, Get<&Self::GetDBColumnName>},
    {u"GetDBColumnValue", DISPID_ILocalDBU_GetDBColumnValue, kMethod,
     Get<&Self::GetDBColumnValue>},
    {u"GetDBColumnCount", DISPID_ILocalDBU_GetDBColumnCount, kMethod,
     Get<&Self::GetDBColumnCount>},
    {u"GetDBRowCount", DISPID_ILocalDBU_GetDBRowCount, kMethod, Get<&Self::GetDBRowCount>},
    {u"GetDBColumnType", DISPID_ILocalDBU_GetDBColumnType, kMethod, Get<&Self::GetDBColumnType>},
    {u"GetColumnName", DISPID_ILocalDBU_GetColumnName, kMethod, Get<&Self::GetColumnName>},
    {u"GetColumnType", DISPID_ILocalDBU_GetColumnType, kMethod, Get<&Self::GetColumnType>},
    {u"UserDB", DISPID_ILocalDBU_UserDB, kMethod, Method<&Self::UserDB>},
    {u"GetRowStatus", DISPID_ILocalDBU_GetRowStatus, kMethod, Get<&Self::GetRowStatus>},
};

}  // namespace

std::span<const DispMember<CLocalDBU>> CLocalDBU::DispMembers() { return kMembers; }
