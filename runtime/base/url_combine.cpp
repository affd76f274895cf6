// URL combination: scheme, authority, path, query and fragment are split, a relative
// reference takes what it lacks from the base, and dot segments are removed from the path.
#include "runtime/base/url_combine.h"

#include <vector>

namespace {

struct UrlSplit {
  std::u16string_view scheme;  // without ":"; empty when none
  bool has_authority = false;
  std::u16string_view authority;
  std::u16string_view path;
  bool has_query = false;
  std::u16string_view query;
  bool has_fragment = false;
  std::u16string_view fragment;
};

bool IsAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The scheme's length, or 0. One letter is a drive ("C:"), not a scheme.
size_t SchemeLength(std::u16string_view url) {
  if (url.empty() || !IsAlpha(url[0])) return 0;
  for (size_t i = 1; i < url.size(); ++i) {
    char16_t c = url[i];
    if (c == u':') return i >= 2 ? i : 0;
    if (!IsAlpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') {
      return 0;
    }
  }
  return 0;
}

bool IsSlash(char16_t c) { return c == u'/' || c == u'\\'; }

UrlSplit Split(std::u16string_view url) {
  UrlSplit s;
  size_t n = SchemeLength(url);
  if (n) {
    s.scheme = url.substr(0, n);
    url.remove_prefix(n + 1);
  }
  size_t hash = url.find(u'#');
  if (hash != std::u16string_view::npos) {
    s.has_fragment = true;
    s.fragment = url.substr(hash + 1);
    url = url.substr(0, hash);
  }
  size_t question = url.find(u'?');
  if (question != std::u16string_view::npos) {
    s.has_query = true;
    s.query = url.substr(question + 1);
    url = url.substr(0, question);
  }
  if (url.size() >= 2 && IsSlash(url[0]) && IsSlash(url[1])) {
    s.has_authority = true;
    url.remove_prefix(2);
    size_t end = 0;
    while (end < url.size() && !IsSlash(url[end])) ++end;
    s.authority = url.substr(0, end);
    url.remove_prefix(end);
  }
  s.path = url;
  return s;
}

std::u16string RemoveDotSegments(std::u16string_view path) {
  bool absolute = !path.empty() && IsSlash(path[0]);
  std::vector<std::u16string_view> out;
  size_t pos = absolute ? 1 : 0;
  bool trailing = false;
  while (pos <= path.size()) {
    size_t end = pos;
    while (end < path.size() && !IsSlash(path[end])) ++end;
    std::u16string_view seg = path.substr(pos, end - pos);
    bool last = end >= path.size();
    trailing = false;
    if (seg == u".") {
      trailing = true;
    } else if (seg == u"..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else if (!last || !seg.empty()) {
      out.push_back(seg);
    } else {
      trailing = !out.empty();
    }
    if (last) break;
    pos = end + 1;
  }
  std::u16string result;
  if (absolute) result.push_back(u'/');
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) result += u'/';
    result += out[i];
  }
  if (trailing && !out.empty()) result += u'/';
  return result;
}

std::u16string Join(const UrlSplit& s, std::u16string_view path) {
  std::u16string out;
  if (!s.scheme.empty()) {
    out += s.scheme;
    out += u':';
  }
  if (s.has_authority) {
    out += u"//";
    out += s.authority;
  }
  out += path;
  return out;
}

}  // namespace

std::u16string CombineUrl(std::u16string_view base, std::u16string_view url) {
  if (base.empty() || SchemeLength(url) || SchemeLength(base) == 0) return std::u16string(url);
  UrlSplit b = Split(base);
  UrlSplit r = Split(url);
  UrlSplit t;
  std::u16string path;
  t.scheme = b.scheme;
  if (r.has_authority) {
    t.has_authority = true;
    t.authority = r.authority;
    path = RemoveDotSegments(r.path);
    t.has_query = r.has_query;
    t.query = r.query;
  } else {
    t.has_authority = b.has_authority;
    t.authority = b.authority;
    if (r.path.empty()) {
      path = std::u16string(b.path);
      t.has_query = r.has_query || b.has_query;
      t.query = r.has_query ? r.query : b.query;
    } else {
      if (IsSlash(r.path[0])) {
        path = RemoveDotSegments(r.path);
      } else {
        std::u16string merged;
        size_t last = b.path.find_last_of(u"/\\");
        if (last == std::u16string_view::npos) {
          if (b.has_authority) merged.push_back(u'/');
        } else {
          merged = std::u16string(b.path.substr(0, last + 1));
        }
        merged += r.path;
        path = RemoveDotSegments(merged);
      }
      t.has_query = r.has_query;
      t.query = r.query;
    }
  }
  std::u16string out = Join(t, path);
  if (t.has_query) {
    out += u'?';
    out += t.query;
  }
  if (r.has_fragment) {
    out += u'#';
    out += r.fragment;
  }
  return out;
}

std::u16string UrlOrigin(std::u16string_view url) {
  UrlSplit s = Split(url);
  if (s.scheme.empty()) return {};
  std::u16string scheme;
  for (char16_t c : s.scheme) scheme += (c >= u'A' && c <= u'Z') ? c + 32 : c;
  std::u16string_view authority = s.authority;
  size_t at = authority.rfind(u'@');
  if (at != std::u16string_view::npos) authority.remove_prefix(at + 1);
  std::u16string host;
  for (char16_t c : authority) host += (c >= u'A' && c <= u'Z') ? c + 32 : c;
  if ((scheme == u"http" && host.ends_with(u":80")) ||
      (scheme == u"https" && host.ends_with(u":443"))) {
    host.resize(host.rfind(u':'));
  }
  return scheme + u"://" + host;
}
