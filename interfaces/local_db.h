// The local database control's interfaces as the dataset and transaction controls call them:
// ILocalDBU to recognise the element, ILocalDBUDataBuf for its request entry points. Both
// answer with data frames in a task-allocator buffer that the caller frees (CoTaskMemFree).
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

struct ILocalDBU : IDispatch {};
PLAT_INTERFACE_IID(ILocalDBU, IDispatch, "6E1B7596-D867-4379-8507-E9DCEBB8A0F8");
constexpr IID IID_ILocalDBU = plat::iid_of<ILocalDBU>();

struct ILocalDBUDataBuf : IUnknown {
  // Runs the request named by the argument; *value gets the frames (null and 0 when none).
  virtual HRESULT GetData(LPSTR* value, LONG* size, BSTR argument) = 0;
  // Answers a transaction request body with frames: one type 1 frame per output dataset,
  // each followed by one NUL, then the "QN_DATA" error table frame.
  virtual HRESULT TRData(const BYTE* request, LONG request_size, BYTE** reply,
                         LONG* reply_size) = 0;
};
PLAT_INTERFACE_IID(ILocalDBUDataBuf, IUnknown, "20066974-6C08-4805-B2B3-0C06580E7EC1");
constexpr IID IID_ILocalDBUDataBuf = plat::iid_of<ILocalDBUDataBuf>();

// Dispids of ILocalDBU: properties, then methods.
constexpr DISPID DISPID_ILocalDBU_DSN = 100;
constexpr DISPID DISPID_ILocalDBU_Type = 101;
constexpr DISPID DISPID_ILocalDBU_UserID = 102;
constexpr DISPID DISPID_ILocalDBU_Password = 103;
constexpr DISPID DISPID_ILocalDBU_SelectSQL = 110;
constexpr DISPID DISPID_ILocalDBU_InsertSQL = 111;
constexpr DISPID DISPID_ILocalDBU_UpdateSQL = 112;
constexpr DISPID DISPID_ILocalDBU_DeleteSQL = 113;
constexpr DISPID DISPID_ILocalDBU_ErrorCode = 120;
constexpr DISPID DISPID_ILocalDBU_ErrorMsg = 121;
constexpr DISPID DISPID_ILocalDBU_Connect = 1;
constexpr DISPID DISPID_ILocalDBU_MoveFirst = 4;
constexpr DISPID DISPID_ILocalDBU_MoveLast = 5;
constexpr DISPID DISPID_ILocalDBU_MoveNext = 6;
constexpr DISPID DISPID_ILocalDBU_MovePre = 7;
constexpr DISPID DISPID_ILocalDBU_GetColumnValue = 9;
constexpr DISPID DISPID_ILocalDBU_ColumnCount = 10;
constexpr DISPID DISPID_ILocalDBU_RowCount = 11;
constexpr DISPID DISPID_ILocalDBU_DisConnect = 13;
constexpr DISPID DISPID_ILocalDBU_BeginTransaction = 14;
constexpr DISPID DISPID_ILocalDBU_Commit = 15;
constexpr DISPID DISPID_ILocalDBU_Rollback = 16;
constexpr DISPID DISPID_ILocalDBU_ExecSQL = 17;
constexpr DISPID DISPID_ILocalDBU_AddColumn = 19;
constexpr DISPID DISPID_ILocalDBU_SetColumnValue = 20;
constexpr DISPID DISPID_ILocalDBU_AddVar = 21;
constexpr DISPID DISPID_ILocalDBU_GetVar = 22;
constexpr DISPID DISPID_ILocalDBU_SetVar = 23;
constexpr DISPID DISPID_ILocalDBU_SQLRun = 24;
constexpr DISPID DISPID_ILocalDBU_SQLClose = 25;
constexpr DISPID DISPID_ILocalDBU_AddSQL = 26;
constexpr DISPID DISPID_ILocalDBU_DelColumn = 28;
constexpr DISPID DISPID_ILocalDBU_LoadRow = 29;
constexpr DISPID DISPID_ILocalDBU_SaveRow = 30;
constexpr DISPID DISPID_ILocalDBU_DelVar = 31;
constexpr DISPID DISPID_ILocalDBU_GetDBColumnName = 32;
constexpr DISPID DISPID_ILocalDBU_GetDBColumnValue = 33;
constexpr DISPID DISPID_ILocalDBU_GetDBColumnCount = 34;
constexpr DISPID DISPID_ILocalDBU_GetDBRowCount = 35;
constexpr DISPID DISPID_ILocalDBU_GetDBColumnType = 36;
constexpr DISPID DISPID_ILocalDBU_GetColumnName = 37;
constexpr DISPID DISPID_ILocalDBU_GetColumnType = 38;
constexpr DISPID DISPID_ILocalDBU_UserDB = 39;
constexpr DISPID DISPID_ILocalDBU_GetRowStatus = 40;

// _ILocalDBUEvents: fired to every connected sink in connection order; the argument, where
// there is one, is the statement name.
constexpr IID DIID__ILocalDBUEvents = plat::GuidFromLiteral("F3096800-C1D1-4C1B-A2C4-67228FF7C5E8");
constexpr DISPID DISPID__ILocalDBUEvents_OnConnect = 201;
constexpr DISPID DISPID__ILocalDBUEvents_OnDisConnect = 202;
constexpr DISPID DISPID__ILocalDBUEvents_OnBegin = 203;
constexpr DISPID DISPID__ILocalDBUEvents_OnEnd = 204;
constexpr DISPID DISPID__ILocalDBUEvents_OnBeforeExec = 210;
constexpr DISPID DISPID__ILocalDBUEvents_OnAfterExec = 211;
constexpr DISPID DISPID__ILocalDBUEvents_OnBeforeFetch = 212;
constexpr DISPID DISPID__ILocalDBUEvents_OnAfterFetch = 213;
constexpr DISPID DISPID__ILocalDBUEvents_OnBeforeInsert = 214;
constexpr DISPID DISPID__ILocalDBUEvents_OnAfterInsert = 215;
constexpr DISPID DISPID__ILocalDBUEvents_OnBeforeUpdate = 216;
constexpr DISPID DISPID__ILocalDBUEvents_OnAfterUpdate = 217;
constexpr DISPID DISPID__ILocalDBUEvents_OnBeforeDelete = 218;
constexpr DISPID DISPID__ILocalDBUEvents_OnAfterDelete = 219;
constexpr DISPID DISPID__ILocalDBUEvents_OnUserMain = 220;
