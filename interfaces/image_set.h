// The image set's interfaces as the controls that bind it see them: the dual IImageSetU with
// its sink registration and the notify interface IImageSetUNotify that a bound control
// implements. Members are in virtual-table order; the dispids follow each interface.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

struct IImageSetU : IDispatch {
  virtual HRESULT get_SyncLoad(BOOL* value) = 0;
  virtual HRESULT put_SyncLoad(BOOL value) = 0;
  virtual HRESULT get_CacheLoad(BOOL* value) = 0;
  virtual HRESULT put_CacheLoad(BOOL value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT get_DataID(BSTR* value) = 0;
  virtual HRESULT put_DataID(BSTR value) = 0;
  virtual HRESULT AddSink(IUnknown* sink) = 0;
  virtual HRESULT RemoveSink(IUnknown* sink) = 0;
  virtual HRESULT get_Name(BSTR* value) = 0;
  virtual HRESULT put_Name(BSTR value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
};
PLAT_INTERFACE_IID(IImageSetU, IDispatch, "CFC77B76-4076-4E96-88CA-354B71659746");
constexpr IID IID_IImageSetU = plat::iid_of<IImageSetU>();

constexpr DISPID DISPID_IImageSetU_SyncLoad = 1;
constexpr DISPID DISPID_IImageSetU_CacheLoad = 2;
constexpr DISPID DISPID_IImageSetU_ErrorMsg = 3;
constexpr DISPID DISPID_IImageSetU_Reset = 4;
constexpr DISPID DISPID_IImageSetU_DataID = 5;
constexpr DISPID DISPID_IImageSetU_AddSink = 7;
constexpr DISPID DISPID_IImageSetU_RemoveSink = 8;
constexpr DISPID DISPID_IImageSetU_Name = 9;
constexpr DISPID DISPID_IImageSetU_ErrorCode = 10;
constexpr DISPID DISPID_IImageSetU_Version = 11;

// The image set calls these through the virtual table.
struct IImageSetUNotify : IDispatch {
  virtual HRESULT OnLoadStarted() = 0;
  virtual HRESULT OnLoadCompleted(LONG rowcount) = 0;
  virtual HRESULT OnLoadError() = 0;
};
PLAT_INTERFACE_IID(IImageSetUNotify, IDispatch, "86E774B5-C127-47F5-A347-ADC5795C3172");
constexpr IID IID_IImageSetUNotify = plat::iid_of<IImageSetUNotify>();

constexpr DISPID DISPID_IImageSetUNotify_OnLoadStarted = 200;
constexpr DISPID DISPID_IImageSetUNotify_OnLoadCompleted = 201;
constexpr DISPID DISPID_IImageSetUNotify_OnLoadError = 202;

struct IPicture;

// The picture lookup that bound controls call (a custom interface).
struct IImageSetUBuf : IUnknown {
  // A new picture for the first row named key (A to Z folded), whose single reference the
  // caller owns; nothing is stored when no row carries the name. Always S_OK.
  virtual HRESULT GetPicture(LPCWSTR key, IPicture** pic) = 0;
};
PLAT_INTERFACE_IID(IImageSetUBuf, IUnknown, "2A297A98-8531-41A3-B5DE-20CB6C461424");
constexpr IID IID_IImageSetUBuf = plat::iid_of<IImageSetUBuf>();
constexpr DISPID DISPID_IImageSetUBuf_GetPicture = 100;

// The image set's events to page script.
constexpr IID DIID__IImageSetUEvents =
    plat::GuidFromLiteral("3D3F3554-E0B6-4E31-A8D3-6AD78A778DF1");
constexpr DISPID DISPID__IImageSetUEvents_OnLoadCompleted = 1;
constexpr DISPID DISPID__IImageSetUEvents_OnDataError = 2;
constexpr DISPID DISPID__IImageSetUEvents_OnLoadError = 3;
constexpr DISPID DISPID__IImageSetUEvents_OnLoadStarted = 4;
