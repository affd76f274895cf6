// URL parts by RFC 3986, kept to what the controls and the form runtime ask: scheme,
// authority, origin, security id, domain, reference resolution and percent decoding.
// Letters fold A to Z only, so no locale takes part.
#include "platform/web/url.h"
#include "support/ascii.h"

#include <algorithm>
#include <cstdio>

#include "platform/sys/utf8.h"

namespace plat::web {
namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

std::u16string LowerText(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = Lower(c);
  return out;
}

bool IsAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return support::IsDigit(c); }

bool IsSlash(char16_t c) { return c == u'/' || c == u'\\'; }

// Length of the scheme before ":", or 0 when the text does not begin with one. A one-letter
// "scheme" followed by a slash is a drive letter ("C:/dir"), not a scheme.
size_t SchemeLength(std::u16string_view url) {
  if (url.empty() || !IsAlpha(url[0])) return 0;
  for (size_t i = 1; i < url.size(); ++i) {
    char16_t c = url[i];
    if (c == u':') return i == 1 && i + 1 < url.size() && IsSlash(url[i + 1]) ? 0 : i;
    if (!IsAlpha(c) && !IsDigit(c) && c != u'+' && c != u'-' && c != u'.') return 0;
  }
  return 0;
}

// The parts of a URL or reference (RFC 3986 section 3); "\" counts as "/" as browsers read it.
struct Parts {
  std::u16string scheme;  // without ":"
  bool has_authority = false;
  std::u16string authority;
  std::u16string path;
  bool has_query = false;
  std::u16string query;
  bool has_fragment = false;
  std::u16string fragment;
};

Parts Split(std::u16string_view url) {
  Parts p;
  size_t scheme = SchemeLength(url);
  if (scheme > 0) {
    p.scheme = LowerText(url.substr(0, scheme));
    url.remove_prefix(scheme + 1);
  }
  size_t hash = url.find(u'#');
  if (hash != std::u16string_view::npos) {
    p.has_fragment = true;
    p.fragment = url.substr(hash + 1);
    url = url.substr(0, hash);
  }
  size_t question = url.find(u'?');
  if (question != std::u16string_view::npos) {
    p.has_query = true;
    p.query = url.substr(question + 1);
    url = url.substr(0, question);
  }
  if (url.size() >= 2 && IsSlash(url[0]) && IsSlash(url[1])) {
    url.remove_prefix(2);
    size_t end = 0;
    while (end < url.size() && !IsSlash(url[end])) ++end;
    p.has_authority = true;
    p.authority = url.substr(0, end);
    url.remove_prefix(end);
  }
  p.path = url;
  for (auto& c : p.path)
    if (c == u'\\') c = u'/';
  // file://C:/a names a drive, not a host.
  if (p.scheme == u"file" && p.authority.size() == 2 && IsAlpha(p.authority[0]) &&
      p.authority[1] == u':') {
    p.path = u"/" + p.authority + p.path;
    p.authority.clear();
  }
  return p;
}

int DefaultPort(std::u16string_view scheme) {
  if (scheme == u"http") return 80;
  if (scheme == u"https") return 443;
  if (scheme == u"ftp") return 21;
  return 0;
}

std::u16string RemoveDotSegments(std::u16string_view in) {
  std::vector<std::u16string_view> out;
  bool absolute = !in.empty() && in[0] == u'/';
  bool trailing = false;
  size_t i = absolute ? 1 : 0;
  while (i <= in.size()) {
    size_t end = in.find(u'/', i);
    if (end == std::u16string_view::npos) end = in.size();
    std::u16string_view segment = in.substr(i, end - i);
    bool last = end == in.size();
    trailing = false;
    if (segment == u".") {
      trailing = true;
    } else if (segment == u"..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else if (!(last && segment.empty())) {
      out.push_back(segment);
    } else {
      trailing = true;
    }
    i = end + 1;
  }
  std::u16string result = absolute ? u"/" : u"";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k > 0) result += u'/';
    result += out[k];
  }
  if (trailing && !out.empty()) result += u'/';
  return result;
}

std::u16string Join(const Parts& p) {
  std::u16string out;
  if (!p.scheme.empty()) out += p.scheme + u":";
  if (p.has_authority) out += u"//" + p.authority;
  out += p.path;
  if (p.has_query) out += u"?" + p.query;
  if (p.has_fragment) out += u"#" + p.fragment;
  return out;
}

}  // namespace

bool HasScheme(std::u16string_view url) { return SchemeLength(url) > 0; }

std::optional<UrlOrigin> GetUrlOrigin(std::u16string_view url) {
  if (!HasScheme(url)) return std::nullopt;
  Parts p = Split(url);
  if (p.scheme.empty()) return std::nullopt;
  UrlOrigin origin;
  origin.scheme = p.scheme;
  if (p.scheme == u"file") return origin;
  std::u16string_view authority = p.authority;
  size_t at = authority.rfind(u'@');
  if (at != std::u16string_view::npos) authority.remove_prefix(at + 1);
  std::u16string_view host = authority;
  std::u16string_view port;
  if (!authority.empty() && authority[0] == u'[') {
    size_t close = authority.find(u']');
    if (close == std::u16string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::u16string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != u':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    size_t colon = authority.rfind(u':');
    if (colon != std::u16string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
  }
  origin.host = LowerText(host);
  origin.port = DefaultPort(p.scheme);
  if (!port.empty()) {
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit)) return std::nullopt;
    int value = 0;
    for (char16_t c : port) value = value * 10 + (c - u'0');
    if (value < 1 || value > 65535) return std::nullopt;
    origin.port = value;
  }
  if ((p.scheme == u"http" || p.scheme == u"https") && origin.host.empty()) return std::nullopt;
  return origin;
}

HRESULT GetSecurityId(std::u16string_view url, std::vector<BYTE>* id) {
  if (!id) return E_POINTER;
  id->clear();
  auto origin = GetUrlOrigin(url);
  if (!origin) return E_INVALIDARG;
  std::u16string text = origin->scheme + u":" + origin->host;
  if (origin->port != DefaultPort(origin->scheme)) {
    std::string digits = std::to_string(origin->port);
    text += u":" + std::u16string(digits.begin(), digits.end());
  }
  std::string narrow = utf8::FromUtf16(text);
  id->assign(narrow.begin(), narrow.end());
  DWORD zone = origin->scheme == u"file" ? URLZONE_LOCAL_MACHINE : URLZONE_INTERNET;
  for (int i = 0; i < 4; ++i) id->push_back(static_cast<BYTE>(zone >> (8 * i)));
  return S_OK;
}

HRESULT GetUrlDomain(std::u16string_view url, std::u16string* domain) {
  if (!domain) return E_POINTER;
  auto origin = GetUrlOrigin(url);
  if (!origin || origin->host.empty()) return E_INVALIDARG;
  const std::u16string& host = origin->host;
  bool address = host[0] == u'[' || std::all_of(host.begin(), host.end(),
                                                [](char16_t c) { return IsDigit(c) || c == u'.'; });
  size_t last = host.rfind(u'.');
  size_t second =
      last == std::u16string::npos || last == 0 ? std::u16string::npos : host.rfind(u'.', last - 1);
  *domain = address || second == std::u16string::npos ? host : host.substr(second + 1);
  return S_OK;
}

std::u16string CombineUrl(std::u16string_view base_text, std::u16string_view relative) {
  Parts r = Split(relative);
  if (!r.scheme.empty()) {
    r.path = RemoveDotSegments(r.path);
    return Join(r);
  }
  // Without a base there is nothing to resolve against, and removing ".." here would change
  // which file the reference names.
  if (base_text.empty()) return std::u16string(relative);
  Parts b = Split(base_text);
  Parts t;
  t.scheme = b.scheme;
  if (r.has_authority) {
    t.has_authority = true;
    t.authority = r.authority;
    t.path = RemoveDotSegments(r.path);
    t.has_query = r.has_query;
    t.query = r.query;
  } else {
    t.has_authority = b.has_authority;
    t.authority = b.authority;
    if (r.path.empty()) {
      t.path = b.path;
      t.has_query = r.has_query || b.has_query;
      t.query = r.has_query ? r.query : b.query;
    } else {
      if (r.path[0] == u'/') {
        t.path = RemoveDotSegments(r.path);
      } else {
        std::u16string merged;
        if (b.has_authority && b.path.empty()) {
          merged = u"/" + r.path;
        } else {
          size_t slash = b.path.rfind(u'/');
          merged = (slash == std::u16string::npos ? u"" : b.path.substr(0, slash + 1)) + r.path;
        }
        t.path = RemoveDotSegments(merged);
      }
      t.has_query = r.has_query;
      t.query = r.query;
    }
  }
  t.has_fragment = r.has_fragment;
  t.fragment = r.fragment;
  return Join(t);
}

std::string PercentDecode(std::string_view encoded, bool* decoded_any) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(encoded.size());
  bool any = false;
  for (size_t i = 0; i < encoded.size(); ++i) {
    int hi, lo;
    if (encoded[i] == '%' && i + 2 < encoded.size() && (hi = hex(encoded[i + 1])) >= 0 &&
        (lo = hex(encoded[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
      any = true;
    } else {
      out += encoded[i];
    }
  }
  if (decoded_any) *decoded_any = any;
  return out;
}

std::optional<std::string> FileUrlPath(std::u16string_view url) {
  if (SchemeLength(url) != 4) return std::nullopt;
  Parts p = Split(url);
  if (p.scheme != u"file") return std::nullopt;
  if (!p.authority.empty() && LowerText(p.authority) != u"localhost") return std::nullopt;
  std::string path = PercentDecode(utf8::FromUtf16(p.path));
  if (path.find('\0') != std::string::npos) return std::nullopt;
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  return path;
}

std::string FileUrl(std::string_view path) {
  std::string url = "file://";
  for (unsigned char c : path) {
    if (c > 0x20 && c < 0x7F && c != '%' && c != '#' && c != '?' && c != '\\') {
      url += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      url += escape;
    }
  }
  return url;
}

}  // namespace plat::web
