// The dataset's load path as the control calls it: the load requests of IDataSetU (Reset,
// Append, ResetSubsum, SetDataHeader) and the abort of a running download. CMinimalLoadPath loads a
// buffer image that DataID names (a logical dataset rebuilds itself, dataset_logical.cpp); the full
// load engine (replies in every form, local database, Excel) replaces it through
// CLuDataSetU::SetLoadPath.
#pragma once

#include <memory>
#include <string>

#include "common/timeout_timer.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/sys/message_loop.h"
#include "platform/web/url_loader.h"

class CLuDataSetU;

class IDataSetLoadPath {
 public:
  virtual ~IDataSetLoadPath() = default;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Append() = 0;
  virtual HRESULT ResetSubsum() = 0;
  virtual HRESULT SetDataHeader(BSTR header) = 0;
  // Stops a running download; `timeout` makes the load report a time-out.
  virtual void AbortDownload(bool timeout) = 0;
  // True while a download runs.
  virtual bool Loading() const = 0;
};

// Reset downloads DataID (http, https or file) and loads the reply as a prefixed buffer
// image, with the load notices of a load.
// Append, ResetSubsum and SetDataHeader answer E_NOTIMPL.
class CMinimalLoadPath : public IDataSetLoadPath {
 public:
  explicit CMinimalLoadPath(CLuDataSetU& control);
  ~CMinimalLoadPath() override;

  HRESULT Reset() override;
  HRESULT Append() override { return E_NOTIMPL; }
  HRESULT ResetSubsum() override { return E_NOTIMPL; }
  HRESULT SetDataHeader(BSTR) override { return E_NOTIMPL; }
  void AbortDownload(bool timeout) override;
  bool Loading() const override { return download_ != nullptr; }

  // The download's callback: data, then the end.
  void OnData(const BYTE* data, size_t size);
  void OnEnd(HRESULT result, std::u16string_view text);

 private:
  class Download;
  // The watchdog's callback (watchdog thread): posts the time-out to the page thread.
  static void OnTimeout(void* owner, UINT id);

  CLuDataSetU& control_;
  plat::CComPtr<Download> download_;
  std::string received_;
  bool timed_out_ = false;
  // Lets a posted time-out find out, on the page thread, whether this path still exists.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  plat::MessageLoop::Poster page_thread_;
  bool has_page_thread_ = false;
  CTimeoutTimer watchdog_;  // last: stopped and joined before the members above go
};
