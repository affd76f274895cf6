// CUrlLoader: downloads one URL into memory for a control, on the page thread, and applies
// the same-origin rule to the first chunk when asked. Both grids load the pictures a page
// names through it (common/picture_download.h); other controls load their data through
// loaders of the same design and the same checks (common/origin_check.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/gdi/picture.h"
#include "platform/web/url_loader.h"

namespace plat::web {
class ClientSite;
}

// The control that started a load.
class IUrlLoaderOwner {
 public:
  virtual ~IUrlLoaderOwner() = default;
  // The load has finished, with a picture or without one: repaint.
  virtual void RepaintAll() = 0;
  // The same-origin rule refused the data; `message` is the check's text. Owners that report
  // load errors report it; a picture owner has nothing to show it in.
  virtual void OnLoadRefused(const std::u16string& message) { (void)message; }
};

class CUrlLoader : public plat::ComObject<IBindStatusCallback> {
 public:
  // The longest URL a load takes (the terminator not counted).
  static constexpr int kMaxUrlLength = 2083;
  static constexpr DWORD kDefaultBindFlags = 0x2033;
  // Status.
  static constexpr int kLoading = 0;  // loading or idle
  static constexpr int kFailed = 1;
  static constexpr int kFinished = 2;

  // How the request goes out, where the controls that load through the loader differ; set
  // before Start.
  struct Options {
    bool send_cookies = true;          // the page's cookies go with the request
    std::vector<std::string> headers;  // extra request headers, each "Name: value"
    ULONGLONG max_bytes = 0;           // more bytes fail the load; 0 sets no bound
    DWORD timeout_ms = 0;              // the whole download; 0 takes the platform's bound
  };

  CUrlLoader() = default;

  void SetOptions(Options options) { options_ = std::move(options); }

  // The URL the owner asks for; set before Start.
  void SetRequestedUrl(std::u16string_view url) { requested_url_ = url; }
  const std::u16string& RequestedUrl() const { return requested_url_; }

  // Begins the load. A URL that does not begin with "http://" is resolved against the host
  // page. With `check` the same-origin rule is applied to the first chunk (only when the
  // site has a page).
  HRESULT Start(IUrlLoaderOwner* owner, UINT code_page, plat::web::ClientSite* site,
                DWORD bind_flags, BOOL check);
  HRESULT StartAsyncDownload(plat::web::ClientSite* site, bool not_http, bool check);
  // Stops a running load and forgets the owner (an owner that goes away calls it).
  void Abort();

  HRESULT GetBindInfo(DWORD* bind_flags, BINDINFO* info);
  LONG GetPriority() const { return 0; }  // THREAD_PRIORITY_NORMAL

  // IBindStatusCallback.
  HRESULT OnStartBinding(DWORD reserved, IBinding* binding) override;
  HRESULT OnProgress(ULONG progress, ULONG progress_max, ULONG status_code,
                     LPCWSTR status_text) override;
  HRESULT OnDataAvailable(DWORD flags, DWORD total, const BYTE* data, DWORD size) override;
  HRESULT OnStopBinding(HRESULT result, LPCWSTR text) override;

  int GetStatus() const { return status_; }
  // The downloaded bytes (the header line of the same-origin rule removed).
  const std::vector<BYTE>& Data() const { return data_; }
  // The picture the bytes made (none when they are not a picture, or before the end).
  IPicture* Picture() const { return picture_.p; }
  // The URL being loaded: the resolved request, replaced by the target of a redirect.
  const std::u16string& DataUrl() const { return data_url_; }
  bool IsActive() const { return active_; }
  bool IsDone() const { return done_; }
  bool CheckRequested() const { return check_requested_; }

 protected:
  // The end of a complete load. The grid's picture loader: with data the bytes are loaded
  // as a picture (through a stream on global memory), the load has finished and the owner
  // repaints, also when the bytes make no picture; without data it has failed.
  virtual void LoadPicture();

 private:
  void Fail();

  plat::web::ClientSite* site_ = nullptr;
  plat::CComPtr<IBinding> binding_;
  std::u16string data_url_;
  IUrlLoaderOwner* owner_ = nullptr;
  UINT code_page_ = 0;  // CP_ACP
  bool check_requested_ = false;
  DWORD total_ = 0;
  bool active_ = false;
  bool passed_ = false;
  DWORD bind_flags_ = kDefaultBindFlags;
  bool done_ = false;
  int status_ = kLoading;
  std::vector<BYTE> data_;
  plat::CComPtr<IPicture> picture_;
  std::u16string requested_url_;
  Options options_;
};
