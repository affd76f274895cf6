// The security control's interfaces as its peers see them: ILuSecurityU, which the dataset
// and transaction controls call to encrypt and decrypt, the dual ILuWSecurityU that page
// script uses, its event interface _ILuWSecurityUEvents, the client sink ILuSecurityUNotify,
// and ILuSubSecurityU, which the outside providers implement and the control forwards to.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

// The encryption and decryption type every caller of this family passes.
constexpr int kSecurityCryptType = 2;

// Output buffers are new task-allocator blocks (LPSTR) or BSTRs that the caller frees. Sizes
// are bytes for the narrow members and characters for the W members.
struct ILuSecurityU : IUnknown {
  virtual HRESULT Init(VARIANT_BOOL* succ_flag) = 0;
  virtual HRESULT Encrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int type) = 0;
  virtual HRESULT Decrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int type) = 0;
  virtual HRESULT GetKeyID(BSTR* key_id) = 0;
  virtual HRESULT EncryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int type) = 0;
  virtual HRESULT DecryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int type) = 0;
  virtual HRESULT GenerateEncSessionKey(BSTR* session_key) = 0;
  virtual HRESULT GetEncSymmAlgo(BSTR* algo) = 0;
  virtual HRESULT GetSessionKey(BSTR* session_key) = 0;
  virtual HRESULT RunCommand2(BSTR command, BSTR param) = 0;
  virtual HRESULT GetCommand2(BSTR command, BSTR param, BSTR* result) = 0;
};
PLAT_INTERFACE_IID(ILuSecurityU, IUnknown, "9B7E27F1-EF23-4583-8AF1-7F6D94ECECF1");
constexpr IID IID_ILuSecurityU = plat::iid_of<ILuSecurityU>();

// The control's dual interface, members in table order after the IDispatch methods.
struct ILuWSecurityU : IDispatch {
  virtual HRESULT get_EncSymmAlgo(BSTR* value) = 0;
  virtual HRESULT put_EncSymmAlgo(BSTR value) = 0;
  virtual HRESULT SetServerCert(BSTR value) = 0;
  virtual HRESULT AddSecuritySink(IUnknown* sink) = 0;
  virtual HRESULT RemoveSecuritySink(IUnknown* sink) = 0;
  virtual HRESULT get_EncodedSessionKey(BSTR* value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_KeyID(BSTR* value) = 0;
  virtual HRESULT put_KeyID(BSTR value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_OptionString(BSTR* value) = 0;
  virtual HRESULT put_OptionString(BSTR value) = 0;
  virtual HRESULT RunCommand(BSTR command, BSTR param) = 0;
  virtual HRESULT GetCommand(BSTR command, BSTR param, BSTR* result) = 0;
  virtual HRESULT get_Name(BSTR* value) = 0;
  virtual HRESULT put_Name(BSTR value) = 0;
};
PLAT_INTERFACE_IID(ILuWSecurityU, IDispatch, "D5CD9B97-C682-4056-A66A-7CDF39FF87E9");
constexpr IID IID_ILuWSecurityU = plat::iid_of<ILuWSecurityU>();

constexpr DISPID DISPID_ILuWSecurityU_EncSymmAlgo = 1;
constexpr DISPID DISPID_ILuWSecurityU_SetServerCert = 2;
constexpr DISPID DISPID_ILuWSecurityU_AddSecuritySink = 3;
constexpr DISPID DISPID_ILuWSecurityU_RemoveSecuritySink = 4;
constexpr DISPID DISPID_ILuWSecurityU_EncodedSessionKey = 5;
constexpr DISPID DISPID_ILuWSecurityU_Version = 6;
constexpr DISPID DISPID_ILuWSecurityU_KeyID = 7;
constexpr DISPID DISPID_ILuWSecurityU_ErrorMsg = 8;
constexpr DISPID DISPID_ILuWSecurityU_ErrorCode = 9;
constexpr DISPID DISPID_ILuWSecurityU_OptionString = 10;
constexpr DISPID DISPID_ILuWSecurityU_RunCommand = 11;
constexpr DISPID DISPID_ILuWSecurityU_GetCommand = 12;
constexpr DISPID DISPID_ILuWSecurityU_Name = static_cast<DISPID>(0x80010000);

// The control's event dispinterface: OnSecurityError() at dispid 1, after every reported
// error.
constexpr IID DIID__ILuWSecurityUEvents =
    plat::GuidFromLiteral("9C461474-4281-4B36-927E-E2273B1418AF");
constexpr DISPID DISPID__ILuWSecurityUEvents_OnSecurityError = 1;

// Dual sink interface; OnSecurityError has dispid 1.
struct ILuSecurityUNotify : IDispatch {
  virtual HRESULT OnSecurityError() = 0;
};
PLAT_INTERFACE_IID(ILuSecurityUNotify, IDispatch, "12974E93-3878-4140-A7D6-368FC6A89F18");
constexpr IID IID_ILuSecurityUNotify = plat::iid_of<ILuSecurityUNotify>();
constexpr DISPID DISPID_ILuSecurityUNotify_OnSecurityError = 1;

// The interface of an outside provider, created by ProgID ("LuUni.Lu<Provider>U.1").
struct ILuSubSecurityU : IUnknown {
  virtual HRESULT Init(VARIANT_BOOL* succ_flag) = 0;
  virtual HRESULT Encrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int type) = 0;
  virtual HRESULT Decrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int type) = 0;
  virtual HRESULT EncryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int type) = 0;
  virtual HRESULT DecryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int type) = 0;
  virtual HRESULT GenerateEncSessionKey(BSTR* session_key) = 0;
  virtual HRESULT GetEncSymmAlgo(BSTR* algo) = 0;
  virtual HRESULT GetSessionKey(BSTR* session_key) = 0;
  virtual HRESULT get_EncSymmAlgo(BSTR* value) = 0;
  virtual HRESULT put_EncSymmAlgo(BSTR value) = 0;
  virtual HRESULT get_OptionString(BSTR* value) = 0;
  virtual HRESULT put_OptionString(BSTR value) = 0;
  virtual HRESULT SetServerCert(BSTR value) = 0;
  virtual HRESULT SetSecurityMain(IDispatch* main) = 0;
  virtual HRESULT GetEncodedSessionKey(BSTR* value) = 0;
  virtual HRESULT GetErrorMsg(BSTR* value) = 0;
  virtual HRESULT GetErrorCode(LONG* value) = 0;
  virtual HRESULT RunCommand(BSTR command, BSTR param) = 0;
  virtual HRESULT GetCommand(BSTR command, BSTR param, BSTR* result) = 0;
};
PLAT_INTERFACE_IID(ILuSubSecurityU, IUnknown, "A6EEA501-3991-4614-A3DE-9D39CCAE0C6C");
constexpr IID IID_ILuSubSecurityU = plat::iid_of<ILuSubSecurityU>();

// Dispids of ILuSubSecurityU, for callers that reach a provider through IDispatch.
constexpr DISPID DISPID_ILuSubSecurityU_Init = 1;
constexpr DISPID DISPID_ILuSubSecurityU_Encrypt = 2;
constexpr DISPID DISPID_ILuSubSecurityU_Decrypt = 3;
constexpr DISPID DISPID_ILuSubSecurityU_EncryptW = 4;
constexpr DISPID DISPID_ILuSubSecurityU_DecryptW = 5;
constexpr DISPID DISPID_ILuSubSecurityU_GenerateEncSessionKey = 6;
constexpr DISPID DISPID_ILuSubSecurityU_GetEncSymmAlgo = 7;
constexpr DISPID DISPID_ILuSubSecurityU_GetSessionKey = 8;
constexpr DISPID DISPID_ILuSubSecurityU_EncSymmAlgo = 0xb;
constexpr DISPID DISPID_ILuSubSecurityU_OptionString = 0xc;
constexpr DISPID DISPID_ILuSubSecurityU_SetServerCert = 0xd;
constexpr DISPID DISPID_ILuSubSecurityU_SetSecurityMain = 0xe;
constexpr DISPID DISPID_ILuSubSecurityU_GetEncodedSessionKey = 0xf;
constexpr DISPID DISPID_ILuSubSecurityU_GetErrorMsg = 0x10;
constexpr DISPID DISPID_ILuSubSecurityU_GetErrorCode = 0x11;
constexpr DISPID DISPID_ILuSubSecurityU_RunCommand = 0x12;
constexpr DISPID DISPID_ILuSubSecurityU_GetCommand = 0x13;
