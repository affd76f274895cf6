// Blocking download of a whole document as text, for the project manager, the resource
// handler and style sheets: GET the URL, keep the answer's bytes, then decode them by their
// byte-order mark (UTF-8, UTF-16 little-endian, or else the ANSI code page).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/types.h"

class CXmlHttpDownload {
 public:
  // What a fetch brings back: the HTTP status, the body, and the announced length.
  struct Answer {
    int status = 0;
    std::string body;
    std::optional<int64_t> content_length;
  };
  // Fetches the URL; S_OK with the answer, or the failure. The default fetches through the
  // runtime's HTTP client (http and file URLs).
  using Fetcher = std::function<HRESULT(std::string_view url, Answer& answer)>;

  CXmlHttpDownload();
  explicit CXmlHttpDownload(Fetcher fetcher) : fetcher_(std::move(fetcher)) {}

  // GETs the URL and holds its answer (the previous one is cleared first). S_OK when an
  // answer came, whatever its status; INET_E_DOWNLOAD_FAILURE when none did.
  HRESULT Get(std::u16string_view url);
  // Appends the held answer, decoded, to the holder's text. Returns 0.
  int ReadBody(plat::CComBSTR& holder) const;
  void ClearResponse();

  // The answer's "Content-Length", or its byte count when it announced none.
  uint32_t ContentLength() const { return content_length_; }
  int Status() const { return status_; }
  bool HasResponse() const { return response_.has_value(); }

  // The fetch through the runtime's HTTP client; answers over `max_bytes` are refused.
  static HRESULT FetchWithClient(std::string_view url, Answer& answer, size_t max_bytes);

 private:
  Fetcher fetcher_;
  std::optional<std::string> response_;
  uint32_t content_length_ = 0;
  int status_ = 0;
};
