// URL routines of the runtime's HTTP client: taking a URL apart, resolving a relative path
// against a directory path the runtime's own way, and percent-decoding of file paths.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/web/url.h"
#include "runtime/base/str_conv.h"
#include "runtime/http/http_client.h"

namespace {

// Decimal digits at the start of the text, saturated above the largest port so that an
// overlong number cannot wrap into a valid one.
int32_t ParsePort(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    value = std::min<int64_t>(value * 10 + (c - '0'), 1'000'000);
  }
  return static_cast<int32_t>(value);
}

}  // namespace

int CHttpClient::ParseUrl(std::string_view url, CUrlParts& parts) const {
  parts = CUrlParts{};
  if (url.empty()) return kHttpNoUrlText;
  try {
    std::string_view rest = url;
    bool authority = false;
    size_t colon = url.find(':');
    if (colon != std::string_view::npos &&
        url.substr(0, colon).find('/') == std::string_view::npos &&
        url.substr(colon + 1, 2) == "//") {
      parts.scheme = std::string(url.substr(0, colon + 1));
      rest = url.substr(colon + 3);
      authority = true;
    }
    if (authority) {
      size_t slash = rest.find('/');
      size_t host_colon = rest.find(':');
      bool colon_in_authority = host_colon != std::string_view::npos && host_colon < slash;
      if (colon_in_authority && plat::EqualNoCaseAscii(parts.scheme, "file:")) {
        // The Windows drive form file://C:/dir: the drive letter is the host.
        parts.host = std::string(rest.substr(0, host_colon));
        rest = rest.substr(std::min(rest.size(), host_colon + 2));
      } else if (colon_in_authority) {
        parts.host = std::string(rest.substr(0, host_colon));
        std::string_view digits = rest.substr(host_colon + 1, slash - host_colon - 1);
        parts.port = ParsePort(digits);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
      } else {
        parts.host = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
      }
      // file://localhost/x names the same local file as file:///x.
      if (plat::EqualNoCaseAscii(parts.scheme, "file:") &&
          plat::EqualNoCaseAscii(parts.host, "localhost")) {
        parts.host.clear();
      }
      parts.path.assign(1, '/');
    }
    size_t question = rest.find('?');
    parts.path += rest.substr(0, question);
    if (question != std::string_view::npos) {
      parts.query = std::string(rest.substr(question + 1));
    } else if (parts.path.size() > (authority ? 1u : 0u) && parts.path.back() == '/') {
      parts.path.pop_back();
    }
    if (!authority && base_) {
      parts.scheme = base_->scheme;
      parts.host = base_->host;
      parts.port = base_->port;
      ResolvePath(base_->path, parts.path);
      // A base whose path lost its only segment ("http://h/page.pxm") leaves an empty
      // directory; the request line still needs an absolute path.
      if (!parts.path.starts_with('/')) parts.path.insert(0, 1, '/');
    }
  } catch (const std::bad_alloc&) {
    parts = CUrlParts{};
    return kHttpOutOfMemory;
  }
  return kHttpOk;
}

void CHttpClient::StripFileName(std::string& path) {
  size_t last = path.find_last_of("/\\");
  if (last != std::string::npos && path.find('.', last + 1) != std::string::npos) path.resize(last);
  for (char& c : path)
    if (c == '\\') c = '/';
}

void CHttpClient::ResolvePath(std::string_view base, std::string& path) {
  if (base.empty() || path.starts_with('/')) return;
  std::string work(base);
  if (work.ends_with('/')) work.pop_back();
  std::string_view rest = path;
  size_t slash;
  while ((slash = rest.find('/')) != std::string_view::npos) {
    std::string_view segment = rest.substr(0, slash);
    rest = rest.substr(slash + 1);
    if (segment.starts_with("..")) {
      size_t cut = work.rfind('/');
      work.resize(cut == std::string::npos ? 0 : cut);
    } else if (!segment.starts_with('.')) {
      work += '/';
      work += segment;
    }
  }
  work += '/';
  work += rest;
  path = std::move(work);
}

int CHttpClient::DecodeUrlPath(std::string_view encoded, std::string& out) {
  bool any = false;
  out = plat::web::PercentDecode(encoded, &any);
  if (any && CStrConv::IsUtf8(out.data(), static_cast<int>(out.size()))) {
    CStrConv conv;
    char* ansi = nullptr;
    int length = conv.Utf8ToAnsi(out.data(), static_cast<int>(out.size()), &ansi);
    if (ansi) {
      out.assign(ansi, static_cast<size_t>(length));
      CoTaskMemFree(ansi);
    }
  }
  return static_cast<int>(out.size());
}

std::string CHttpClient::FilePathOf(const CUrlParts& target) {
  // File names on this system are bytes (UTF-8 by convention), so the path is only
  // percent-decoded, never converted to the ANSI code page.
  std::string path = plat::web::PercentDecode(target.path);
  if (!target.host.empty()) {
    // Windows drive form: the host is the drive letter; the path keeps its "/".
    return target.host + ":" + path;
  }
  return path;
}
