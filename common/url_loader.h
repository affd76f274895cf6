// CUrlLoader: downloads one URL into memory for a control, on the page thread, and applies
// the same-origin rule to the first chunk when asked. The grid loads the pictures of its
// URL-image columns through it (without the rule); other controls load their data through
// loaders of the same design and the same checks (common/origin_check.h).
#pragma once

#include <string>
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

  CUrlLoader() = default;

  // The URL the owner asks for; set before Start.
  void SetRequestedUrl(std::u16string_view url) { m_requestedUrl = url; }
  const std::u16string& RequestedUrl() const { return m_requestedUrl; }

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

  int GetStatus() const { return m_status; }
  // The downloaded bytes (the header line of the same-origin rule removed).
  const std::vector<BYTE>& Data() const { return m_data; }
  // The picture the bytes made (none when they are not a picture, or before the end).
  IPicture* Picture() const { return m_picture.p; }
  // The URL being loaded: the resolved request, replaced by the target of a redirect.
  const std::u16string& DataUrl() const { return m_dataUrl; }
  bool IsActive() const { return m_active; }
  bool IsDone() const { return m_done; }
  bool CheckRequested() const { return m_checkRequested; }

 protected:
  // The end of a complete load. The grid's picture loader: with data the bytes are loaded
  // as a picture (through a stream on global memory), the load has finished and the owner
  // repaints, also when the bytes make no picture; without data it has failed.
  virtual void LoadPicture();

 private:
  void Fail();

  plat::web::ClientSite* m_site = nullptr;
  plat::CComPtr<IBinding> m_binding;
  std::u16string m_dataUrl;
  IUrlLoaderOwner* m_owner = nullptr;
  UINT m_codePage = 0;  // CP_ACP
  bool m_checkRequested = false;
  DWORD m_total = 0;
  bool m_active = false;
  bool m_passed = false;
  DWORD m_bindFlags = kDefaultBindFlags;
  bool m_done = false;
  int m_status = kLoading;
  std::vector<BYTE> m_data;
  plat::CComPtr<IPicture> m_picture;
  std::u16string m_requestedUrl;
};
