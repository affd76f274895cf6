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
