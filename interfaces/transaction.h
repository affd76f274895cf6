// The transaction control's interfaces: ILogicalTrU, its dual scripting surface (members in
// vtable order), the notify sink ILogicalTrUNotify, and the dispids of its events.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct ILogicalTrU : IDispatch {
  virtual HRESULT put_Text(BSTR value) = 0;
  virtual HRESULT get_Text(BSTR* value) = 0;
  virtual HRESULT Post() = 0;
  virtual HRESULT get_Action(BSTR* value) = 0;
  virtual HRESULT put_Action(BSTR value) = 0;
  virtual HRESULT get_KeyName(BSTR* value) = 0;
  virtual HRESULT put_KeyName(BSTR value) = 0;
  virtual HRESULT get_KeyValue(BSTR* value) = 0;
  virtual HRESULT put_KeyValue(BSTR value) = 0;
  virtual HRESULT get_ServerIP(BSTR* value) = 0;
  virtual HRESULT put_ServerIP(BSTR value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT get_StatusResetType(SHORT* value) = 0;
  virtual HRESULT put_StatusResetType(SHORT value) = 0;
  virtual HRESULT get_SendNullData(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SendNullData(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Parameters(BSTR* value) = 0;
  virtual HRESULT put_Parameters(BSTR value) = 0;
  virtual HRESULT get_SSLFlag(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SSLFlag(VARIANT_BOOL value) = 0;
  virtual HRESULT get_SecurityID(BSTR* value) = 0;
  virtual HRESULT put_SecurityID(BSTR value) = 0;
  virtual HRESULT get_MakeSessionKey(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_MakeSessionKey(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Protocol(SHORT* value) = 0;
  virtual HRESULT put_Protocol(SHORT value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_SrvErrCode(BSTR type, LONG index, VARIANT* value) = 0;
  virtual HRESULT get_SrvErrMsg(BSTR type, LONG index, BSTR* value) = 0;
  virtual HRESULT get_SrvErrCount(BSTR type, LONG* value) = 0;
  virtual HRESULT get_Compress(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Compress(VARIANT_BOOL value) = 0;
  virtual HRESULT get_TreatNoChangeAsError(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_TreatNoChangeAsError(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ParamEncode(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ParamEncode(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Status(LONG* value) = 0;
  virtual HRESULT get_StatusDetail(LONG* value) = 0;
  virtual HRESULT get_Name(BSTR* value) = 0;
  virtual HRESULT put_Name(BSTR value) = 0;
  virtual HRESULT get_Capture(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Capture(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ExtProp(BSTR name, BSTR parameter, BSTR* value) = 0;
  virtual HRESULT put_ExtProp(BSTR name, BSTR parameter, BSTR value) = 0;
  virtual HRESULT get_TimeOut(LONG* value) = 0;
  virtual HRESULT put_TimeOut(LONG value) = 0;
  virtual HRESULT AddNotifySink(IUnknown* sink) = 0;
  virtual HRESULT RemoveNotifySink(IUnknown* sink) = 0;
  virtual HRESULT Do(BSTR method, BSTR parameter) = 0;
  virtual HRESULT get_PacketSecurity(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_PacketSecurity(VARIANT_BOOL value) = 0;
  virtual HRESULT get_StandardCD(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_StandardCD(VARIANT_BOOL value) = 0;
  virtual HRESULT get_UseEncrypt(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_UseEncrypt(VARIANT_BOOL value) = 0;
  virtual HRESULT get_EncryptMethod(BSTR* value) = 0;
  virtual HRESULT put_EncryptMethod(BSTR value) = 0;
  virtual HRESULT get_RSAPK(BSTR* value) = 0;
  virtual HRESULT put_RSAPK(BSTR value) = 0;
  virtual HRESULT get_RunTimeCheck(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_RunTimeCheck(VARIANT_BOOL value) = 0;
  virtual HRESULT get_SendUUIDKey(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SendUUIDKey(VARIANT_BOOL value) = 0;
  virtual HRESULT get_SyncLoad(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SyncLoad(VARIANT_BOOL value) = 0;
  virtual HRESULT get_SendDataHeader(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SendDataHeader(VARIANT_BOOL value) = 0;
  virtual HRESULT get_UUIDKeyType(LONG* value) = 0;
  virtual HRESULT put_UUIDKeyType(LONG value) = 0;
};
PLAT_INTERFACE_IID(ILogicalTrU, IDispatch, "3F1A7C52-8B0D-4E6A-9C21-5D4E7B8A9F10");
constexpr IID IID_ILogicalTrU = plat::iid_of<ILogicalTrU>();

// The notify sink of AddNotifySink: OnSuccess (dispid 1), OnFail (dispid 2).
struct ILogicalTrUNotify : IDispatch {
  virtual HRESULT OnSuccess() = 0;
  virtual HRESULT OnFail() = 0;
};
PLAT_INTERFACE_IID(ILogicalTrUNotify, IDispatch, "E9C321C5-8D4F-4FF7-9B13-9FFEB64B517A");
constexpr IID IID_ILogicalTrUNotify = plat::iid_of<ILogicalTrUNotify>();

// The script events (_ILogicalTrUEvents), without arguments.
constexpr IID DIID__ILogicalTrUEvents =
    plat::GuidFromLiteral("7C0E2B94-1D3F-4A65-B8E7-2F9A6C4D1E83");
constexpr DISPID DISPID_TrEvent_OnSuccess = 1;
constexpr DISPID DISPID_TrEvent_OnFail = 2;
