// The dataset's download request: CDataDownload holds the state of one asynchronous data
// request (URL text, flags, byte counters, the running binding) and starts and aborts it;
// CBindCallback is the bind-status callback built on it, which hands redirects, data and the
// end of the binding to the dataset's load path through IDataDownloadOwner.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/web/url_loader.h"

namespace plat::web {
class ClientSite;
}

class CDataDownload;

// The dataset side of a download (its load path). Called on the page thread.
class IDataDownloadOwner {
 public:
  virtual ~IDataDownloadOwner() = default;
  // A redirect (status BINDSTATUS_REDIRECTING) with its target, already the URL text.
  virtual void OnDownloadProgress(CDataDownload* download, ULONG status, LPCWSTR text) = 0;
  // The answer's status and headers (HTTP only), before its data.
  virtual void OnDownloadResponse(CDataDownload* download, DWORD status, LPCWSTR headers) {
    (void)download, (void)status, (void)headers;
  }
  // A chunk of data (BSCF_ flags; the last may be empty); `total` counts every byte received
  // so far. A failing answer aborts.
  virtual HRESULT OnDownloadData(CDataDownload* download, DWORD flags, DWORD total,
                                 const BYTE* data, DWORD size) = 0;
  // The binding has ended, completely (S_OK) or not.
  virtual void OnDownloadStopped(CDataDownload* download, HRESULT result, LPCWSTR text) = 0;
};

class CDataDownload {
 public:
  // The longest URL text (without its terminator).
  static constexpr int kMaxUrlLength = 2083;

  CDataDownload() = default;
  virtual ~CDataDownload() = default;
  CDataDownload(const CDataDownload&) = delete;
  CDataDownload& operator=(const CDataDownload&) = delete;

  // Begins the binding of url. With check_document the document flag records whether the
  // site's container is a page. With use_bind_host and a page, the URL resolves against the
  // page's URL. A URL text over kMaxUrlLength characters sets the too-long flag and answers
  // E_UNEXPECTED; refusals of the platform are answered as they come.
  HRESULT Start(LPCWSTR url, plat::web::ClientSite* site, bool use_bind_host, bool check_document);
  // When the request is active: sets the time-out flag when asked and aborts the binding
  // when one runs. S_OK. Safe on any thread (the load watchdog's included).
  HRESULT Abort(bool time_out);
  // A binding that keeps the reply's bytes (Request().keep_data) keeps them no longer.
  void StopKeepingData();

  void SetOwner(IDataDownloadOwner* owner) { owner_ = owner; }
  // Set by the load path while a binding may run.
  void SetActive(bool active) { active_ = active; }
  bool IsActive() const { return active_; }
  bool TimedOut() const { return timed_out_; }
  void ClearTimedOut() { timed_out_ = false; }
  bool TooLong() const { return too_long_; }
  bool IsDocument() const { return document_; }
  // The URL text: the URL bound, replaced by a redirect target.
  const std::u16string& Url() const { return url_; }

  // What the next Start sends besides the URL (verb, body, headers, size and time bounds);
  // the load path fills it. The cookie jar is the page's.
  plat::web::BindRequest& Request() { return request_; }

  // Byte counters of the load path, cleared by Start.
  LONG bytes_read_ = 0;
  LONG bytes_total_ = 0;

 protected:
  // The callback object bound (the CBindCallback that this state belongs to).
  virtual IBindStatusCallback* BindCallback() = 0;

  void KeepBinding(IBinding* binding);
  void ReleaseBinding();
  // Takes a redirect target as the URL text; false (too-long flag set) when it is too long.
  bool SetUrlText(std::u16string_view url);

  IDataDownloadOwner* owner_ = nullptr;
  std::u16string url_;

 private:
  std::mutex binding_lock_;  // the binding is read by Abort on other threads
  plat::CComPtr<IBinding> binding_;
  plat::web::BindRequest request_;
  std::atomic<bool> active_{false};
  std::atomic<bool> timed_out_{false};
  std::atomic<bool> too_long_{false};
  bool document_ = false;
};

class CBindCallback : public plat::ComObject<IBindStatusCallback, IHttpNegotiate>,
                      public CDataDownload {
 public:
  // A new object with its request state cleared: S_OK, or E_OUTOFMEMORY.
  static HRESULT Create(CBindCallback** out);

  LONG GetPriority() const { return 0; }  // normal

  HRESULT OnStartBinding(DWORD reserved, IBinding* binding) override;
  HRESULT OnProgress(ULONG progress, ULONG progress_max, ULONG status_code,
                     LPCWSTR status_text) override;
  HRESULT OnDataAvailable(DWORD flags, DWORD total, const BYTE* data, DWORD size) override;
  HRESULT OnStopBinding(HRESULT result, LPCWSTR text) override;
  HRESULT OnResponse(DWORD status_code, LPCWSTR response_headers) override;

 protected:
  IBindStatusCallback* BindCallback() override { return this; }
};
