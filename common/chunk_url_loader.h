// CChunkUrlLoader: the chunk-delivering URL loader. It downloads one URL for a control on the
// page thread and hands every chunk to its owner as it arrives, then ends with exactly one
// end call (no data, length 0); failures reach the owner through an error call first. It
// tells the owner the text encoding the server declares (x-Encoding, x-BOM) and, when asked,
// applies the same-origin rule to the first chunk (common/origin_check.h). The tree's
// background picture and the text area's source text load through it.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/web/url_loader.h"

namespace plat::web {
class ClientSite;
}

class CChunkUrlLoader;

// The control a chunk loader delivers to.
class IChunkLoaderOwner {
 public:
  // One call per chunk; the end call has no data and length 0.
  virtual void OnLoaderData(CChunkUrlLoader* loader, const BYTE* data, DWORD length) = 0;
  // The download is abandoned (a failed read or a refused same-origin check).
  virtual void OnLoaderError(CChunkUrlLoader* loader, HRESULT hr, std::u16string_view message) = 0;

 protected:
  ~IChunkLoaderOwner() = default;
};

// Encodings the x-Encoding and x-BOM headers name.
constexpr LONG kEncodingUtf8 = 65001;
constexpr LONG kEncodingUtf7 = 65000;
constexpr LONG kEncodingUtf16Le = 1200;
constexpr LONG kEncodingUtf16Be = 1201;
constexpr LONG kEncodingUnknown = -1;

class CChunkUrlLoader : public plat::ComObject<IBindStatusCallback, IHttpNegotiate> {
 public:
  static constexpr int kMaxUrlLength = 2083;
  static constexpr DWORD kDefaultBindFlags = 0x2033;
  // The text of the error call for data the download could not deliver.
  static constexpr std::u16string_view kReadErrorText = u"STREAM read Error.";

  // The owner's settings, before StartAsyncDownload. encoding_slot (optional) receives the
  // declared encoding; max_bytes (0: none) stops a longer download as a failed read.
  void SetOwner(IChunkLoaderOwner* owner) { owner_ = owner; }
  void SetCodePage(UINT code_page) { code_page_ = code_page; }
  void SetBindFlags(DWORD flags) { bind_flags_ = flags; }
  void SetEncodingSlot(LONG* slot) { encoding_slot_ = slot; }
  void SetMaxBytes(ULONGLONG bytes) { max_bytes_ = bytes; }
  void SetActive(bool active) { active_ = active; }

  // Starts the download of url. use_page_base: a relative URL resolves against the page (the
  // page's bind host). check: the same-origin rule, applied only when the site has a page.
  HRESULT StartAsyncDownload(std::u16string_view url, plat::web::ClientSite* site,
                             bool use_page_base, bool check);
  // Stops delivering and aborts the download; the owner hears nothing more.
  void Cancel();

  HRESULT GetBindInfo(DWORD* bind_flags, BINDINFO* info);
  const std::u16string& DataUrl() const { return data_url_; }
  DWORD Total() const { return total_; }
  bool Stopped() const { return stopped_; }

  // IBindStatusCallback.
  HRESULT OnStartBinding(DWORD reserved, IBinding* binding) override;
  HRESULT OnProgress(ULONG progress, ULONG progress_max, ULONG status_code,
                     LPCWSTR status_text) override;
  HRESULT OnDataAvailable(DWORD flags, DWORD total, const BYTE* data, DWORD size) override;
  HRESULT OnStopBinding(HRESULT result, LPCWSTR text) override;
  // IHttpNegotiate: the answer's headers, before its data.
  HRESULT OnResponse(DWORD status_code, LPCWSTR response_headers) override;

 private:
  void End();
  void Error(HRESULT hr, std::u16string_view message);

  plat::web::ClientSite* site_ = nullptr;
  plat::CComPtr<IBinding> binding_;
  std::u16string data_url_;
  IChunkLoaderOwner* owner_ = nullptr;
  UINT code_page_ = 0;
  bool check_ = false;
  DWORD total_ = 0;
  bool active_ = false;
  bool checked_ = false;
  DWORD bind_flags_ = kDefaultBindFlags;
  bool stopped_ = false;
  bool ended_ = false;
  LONG* encoding_slot_ = nullptr;
  ULONGLONG max_bytes_ = 0;
};
