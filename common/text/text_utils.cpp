// The narrow twins, searches and in-place trimming of this build.
#include "common/text/text_utils.h"

#include <cstring>
#include <string>

#include "platform/com/bstr.h"
#include "platform/sys/last_error.h"
#include "platform/sys/registry.h"
#include "support/ascii.h"

namespace {

constexpr DWORD kVersionBytes = 256;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

template <class C>
int Length(const C* text) {
  int n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

template <class C>
bool FoldedEqual(const C* a, const C* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (support::Fold(a[i]) != support::Fold(b[i])) return false;
  }
  return true;
}

template <class C>
int IStr(const C* text, const C* pattern) {
  const int n = Length(text), m = Length(pattern);
  if (n == 0 || m == 0) return -1;
  for (int i = 0; i + m <= n; ++i) {
    if (FoldedEqual(text + i, pattern, m)) return i;
  }
  return -1;
}

template <class C>
int IFind(const C* text, const C* pattern, int* position) {
  const int n = Length(text), m = Length(pattern);
  int found = -1;
  if (text && pattern && m <= n && n > 0) {
    for (int i = 0; i + m <= n; ++i) {
      if (FoldedEqual(text + i, pattern, m)) {
        found = i + 1;
        break;
      }
    }
  }
  if (position) *position = found;
  return found > 0 ? 1 : 0;
}

}  // namespace

int FreeMemA(void* block) { return FreeMem(block); }

int StrNCopyA(LPSTR dst, LPCSTR src, int n) {
  if (!dst) return 0;
  int i = 0;
  for (; src && i < n && src[i]; ++i) dst[i] = src[i];
  dst[i] = '\0';
  return i;
}

int StrCmpA(LPCSTR a, LPCSTR b) { return StrNCmpA(a, b, INT32_MAX); }

int StrNCmpA(LPCSTR a, LPCSTR b, int n) {
  a = a ? a : "";
  b = b ? b : "";
  for (int i = 0; i < n; ++i) {
    const auto ca = static_cast<signed char>(a[i]), cb = static_cast<signed char>(b[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) break;
  }
  return 0;
}

int IsNumericA(LPCSTR text) {
  if (!text || !*text) return 0;
  for (; *text; ++text) {
    if (!support::IsDigit(*text) && !std::strchr(" .-+", *text)) return 0;
  }
  return 1;
}

const char* FindLastLineA(const char* text, int n) {
  if (!text || n <= 0) return text;
  for (int i = n - 1; i >= 0; --i) {
    if (text[i] == '\n' || text[i] == '\0') return text + i;
  }
  return text;
}

int IsLineEndA(char c) { return c == '\0' || c == '\n' || c == '\r'; }
int IsLineEndW(WCHAR c) { return c == u'\0' || c == u'\n' || c == u'\r'; }
int IsFieldEndA(char c) { return c == ';' || IsLineEndA(c); }
int IsFieldEndW(WCHAR c) { return c == u';' || IsLineEndW(c); }

LPSTR TrimOrUnquoteA(LPSTR text, bool unquote) {
  if (!text) return text;
  char* quote = unquote ? std::strchr(text, '"') : nullptr;
  if (!quote) return TrimA(text);
  char* out = text;
  for (const char* p = quote + 1; *p && *p != '"'; ++p) {
    if (*p == '\\' && p[1]) ++p;
    *out++ = *p;
  }
  *out = '\0';
  return text;
}

int QuoteStringA(LPCSTR src, LPSTR dst) {
  if (!dst) return 0;
  int o = 0;
  dst[o++] = '"';
  for (const char* p = src; p && *p; ++p) {
    if (*p == '\\' || *p == '"') dst[o++] = '\\';
    dst[o++] = *p;
  }
  const int closing = o;
  dst[o++] = '"';
  dst[o] = '\0';
  return closing;
}

const char* StrChrA(const char* text, char c) { return text && c ? std::strchr(text, c) : nullptr; }

const WCHAR* StrChrW(const WCHAR* text, WCHAR c) {
  if (!text || !c) return nullptr;
  for (; *text; ++text) {
    if (*text == c) return text;
  }
  return nullptr;
}

int FindMatchingBracketA(LPCSTR text, int position) {
  if (!text || position < 0 || position >= Length(text)) return -1;
  char closer;
  switch (text[position]) {
    case '(':
      closer = ')';
      break;
    case '{':
      closer = '}';
      break;
    case '[':
      closer = ']';
      break;
    case '"':
      closer = '"';
      break;
    case '\'':
      closer = '\'';
      break;
    default:
      return -1;
  }
  const bool quote_closer = closer == '"' || closer == '\'';
  char inner = 0;  // the quote of an inner quoted run, or 0
  for (int i = position + 1; text[i]; ++i) {
    const char c = text[i];
    if (inner) {
      if (c == '\\') {
        if (!text[++i]) return -1;
      } else if (c == inner) {
        inner = 0;
      }
      continue;
    }
    if (quote_closer && c == '\\') {
      if (!text[++i]) return -1;
      continue;
    }
    if (c == closer) return i;
    if (c == '"' || c == '\'') inner = c;
  }
  return -1;
}

int FillCharA(LPSTR dst, char c, int n) {
  if (!dst) return 0;
  if (!c || n <= 0) {
    *dst = '\0';
    return 0;
  }
  std::memset(dst, c, static_cast<size_t>(n));
  dst[n] = '\0';
  return n;
}

int StrIStrW(LPCWSTR text, LPCWSTR pattern) { return IStr(text, pattern); }
int StrIStrA(LPCSTR text, LPCSTR pattern) { return IStr(text, pattern); }
int StrIFindA(LPCSTR text, LPCSTR pattern, int* position) { return IFind(text, pattern, position); }
int StrIFindW(LPCWSTR text, LPCWSTR pattern, int* position) {
  return IFind(text, pattern, position);
}

LPSTR StrDupRemoveCharA(LPCSTR text, char c, LPSTR* out) {
  if (!out) return nullptr;
  FreeMem(*out);
  *out = nullptr;
  if (!text || !*text) return nullptr;
  std::string kept;
  for (const char* p = text; *p; ++p) {
    if (*p != c) kept += *p;
  }
  LPSTR copy = AllocBytes(static_cast<int>(kept.size()) + 1);
  if (!copy) return nullptr;
  std::memcpy(copy, kept.c_str(), kept.size() + 1);
  *out = copy;
  return copy;
}

LPSTR ToLowerA(LPSTR text) {
  for (char* p = text; p && *p; ++p) *p = support::Fold(*p);
  return text;
}

LPSTR TrimLeftA(LPSTR text) {
  if (!text) return text;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  if (p != text) std::memmove(text, p, std::strlen(p) + 1);
  return text;
}

LPSTR TrimRightA(LPSTR text) {
  if (!text) return text;
  size_t n = std::strlen(text);
  while (n > 0 && IsBlank(text[n - 1])) text[--n] = '\0';
  return text;
}

LPSTR TrimA(LPSTR text) { return TrimLeftA(TrimRightA(text)); }

WCHAR* KeepDigitsW(LPCWSTR text) {
  const int n = Length(text);
  auto* out = new WCHAR[static_cast<size_t>(n) + 1];
  int o = 0;
  for (int i = 0; i < n; ++i) {
    if (text[i] >= u'0' && text[i] <= u'9') out[o++] = text[i];
  }
  out[o] = u'\0';
  return out;
}

int GetIEMajorVersion() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Internet Explorer", 0, KEY_READ,
                    &key) != ERROR_SUCCESS) {
    return -1;
  }
  WCHAR version[kVersionBytes / sizeof(WCHAR) + 1] = {};
  DWORD size = kVersionBytes;
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExW(key, u"Version", nullptr, &type, reinterpret_cast<BYTE*>(version), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return -1;
  int major = 0;
  for (const WCHAR* p = version; *p >= u'0' && *p <= u'9' && major < 100000; ++p) {
    major = major * 10 + (*p - u'0');
  }
  return major;
}
