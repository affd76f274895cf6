// The text area's download of its Src: started by the control, it tells the control each
// chunk as it arrives, the encoding a reply's headers name ("x-Encoding" with "x-BOM"), the
// end, and a failure (then still the end). The control sees downloads only through this
// small interface, so that a test, or another loader, can stand in for the page's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/web/url_loader.h"

namespace plat::web {
class ClientSite;
}

// Bind flags of a cached download that the page's downloads do not name.
constexpr DWORD BINDF_GETFROMCACHE_IF_NET_FAIL = 0x00080000;
constexpr DWORD BINDF_NEEDFILE = 0x00000040;

class CTextDownload;

// What a download tells its control, always on the page thread.
class ITextDownloadSink {
 public:
  virtual ~ITextDownloadSink() = default;
  virtual void OnDownloadChunk(CTextDownload* loader, std::string_view bytes) = 0;
  virtual void OnDownloadEncoding(CTextDownload* loader, LONG encoding) = 0;
  // The body's length as the reply states it (Content-Length), before its first chunk; a
  // hint only: the body may be shorter or longer.
  virtual void OnDownloadLength(CTextDownload* /*loader*/, uint64_t /*bytes*/) {}
  virtual void OnDownloadEnd(CTextDownload* loader) = 0;
  virtual void OnDownloadFailure(CTextDownload* loader, std::u16string_view message) = 0;
};

struct TextDownloadRequest {
  std::u16string url;  // as Src gives it: relative URLs resolve against the page
  plat::web::ClientSite* site = nullptr;
  UINT code_page = 0;
  DWORD bind_flags = 0;
  // The same-origin rule on the first chunk (same origin, or an accepted allow line).
  bool check_origin = true;
};

class CTextDownload {
 public:
  virtual ~CTextDownload() = default;
  // Starts the download; a failure means nothing will be told.
  virtual HRESULT Start(const TextDownloadRequest& request, ITextDownloadSink* sink) = 0;
  // Stops it: nothing more is told.
  virtual void Abort() = 0;
};

using TextDownloadFactory = std::function<std::unique_ptr<CTextDownload>()>;

// The page's download (platform/web) with the same-origin rule of common/origin_check.
std::unique_ptr<CTextDownload> MakePageTextDownload();
