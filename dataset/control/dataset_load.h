// The dataset's load path as the control calls it: the load requests of IDataSetU (Reset,
// Append, ResetSubsum, SetDataHeader, the XML import and export), the subtotal rows and the
// group definitions, and the abort of a running download. CMinimalLoadPath loads a buffer
// image that DataID names and mirrors a logical dataset; the full load engine (replies in
// every form, local database, Excel) replaces it through CLuDataSetU::SetLoadPath.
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
  virtual HRESULT ImportXML(BSTR xml_path, BSTR xsl_path, LONG first_row) = 0;
  virtual HRESULT ExportXML(BSTR export_path, BSTR encoding) = 0;
  // Inserts the group and subtotal rows that the control's subtotal items call for.
  virtual void BuildSubtotalRows() = 0;
  // Parses GroupExpr into the group definitions.
  virtual void ParseGroupExpr() = 0;
  // Stops a running download; `timeout` makes the load report a time-out.
  virtual void AbortDownload(bool timeout) = 0;
  // True while a download runs.
  virtual bool Loading() const = 0;
};

// Reset downloads DataID (http, https or file) and loads the reply as a prefixed buffer
// image, with the load notices of a load; a logical dataset copies its linked dataset.
// Append, ResetSubsum, SetDataHeader and the XML members answer E_NOTIMPL; no subtotal rows
// are built.
class CMinimalLoadPath : public IDataSetLoadPath {
 public:
  explicit CMinimalLoadPath(CLuDataSetU& control);
  ~CMinimalLoadPath() override;

  HRESULT Reset() override;
  HRESULT Append() override { return E_NOTIMPL; }
  HRESULT ResetSubsum() override { return E_NOTIMPL; }
  HRESULT SetDataHeader(BSTR) override { return E_NOTIMPL; }
  HRESULT ImportXML(BSTR, BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT ExportXML(BSTR, BSTR) override { return E_NOTIMPL; }
  void BuildSubtotalRows() override {}
  void ParseGroupExpr() override {}
  void AbortDownload(bool timeout) override;
  bool Loading() const override { return download_ != nullptr; }

  // The download's callback: data, then the end.
  void OnData(const BYTE* data, size_t size);
  void OnEnd(HRESULT result, std::u16string_view text);

 private:
  class Download;
  HRESULT ResetLogical();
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
