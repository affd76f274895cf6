// Null-safe wide and narrow string routines of the control helpers. Narrow and wide twins
// share one template each; narrow characters compare as signed bytes.
#include "common/wide_string.h"
#include "support/ascii.h"

#include <climits>
#include <cstring>
#include <functional>

#include "platform/com/bstr.h"

namespace {

template <typename C>
size_t Length(const C* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

template <typename C>
int ClampedLength(const C* text) {
  size_t n = Length(text);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

template <typename C>
C* Dup(const C* text) {
  size_t n = Length(text);
  if (n == 0) return nullptr;
  C* copy = static_cast<C*>(CoTaskMemAlloc((n + 1) * sizeof(C)));
  if (copy) std::memcpy(copy, text, (n + 1) * sizeof(C));
  return copy;
}

template <typename C>
int Copy(C* dst, const C* src) {
  if (!dst) return 0;
  int n = 0;
  if (src)
    for (; src[n]; ++n) dst[n] = src[n];
  dst[n] = 0;
  return n;
}

template <typename C>
int Cat(C* dst, const C* src) {
  if (!dst || !src) return 0;
  return Copy(dst + Length(dst), src);
}

// The integer value a character compares by: UTF-16 units unsigned, narrow bytes signed.
inline int Code(WCHAR c) { return c; }
inline int Code(char c) { return static_cast<signed char>(c); }

using support::Fold;

// Compares at most n characters (n < 0: without limit), folding A-Z when fold is set.
// Null counts as the empty text.
template <typename C>
int Compare(const C* a, const C* b, long long n, bool fold) {
  static const C kEmpty[1] = {0};
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  for (long long i = 0; n < 0 || i < n; ++i) {
    C ca = fold ? Fold(a[i]) : a[i];
    C cb = fold ? Fold(b[i]) : b[i];
    if (ca != cb) return Code(ca) - Code(cb);
    if (ca == 0) break;
  }
  return 0;
}

template <typename C>
const C* SkipBlanks(const C* text) {
  if (!text) return nullptr;
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

template <typename C>
int FindChar(const C* text, int start, C ch) {
  if (!text || ch == 0) return -1;
  if (start < 0) start = 0;
  for (int i = 0; text[i]; ++i)
    if (i >= start && text[i] == ch) return i;
  return -1;
}

template <typename C>
int RFindChar(const C* text, C ch) {
  if (!text || ch == 0) return -1;
  int last = -1;
  for (int i = 0; text[i]; ++i)
    if (text[i] == ch) last = i;
  return last;
}

using support::IsBlank;

// Index of the quote that closes the quoted run opened at i, or -1. A backslash skips the
// next character; in a double-quoted run a single quote opens a nested run that ends at
// the next single quote.
int ClosingQuote(LPCWSTR text, int i) {
  const WCHAR quote = text[i];
  for (int j = i + 1; text[j]; ++j) {
    if (text[j] == u'\\') {
      if (!text[++j]) return -1;
    } else if (text[j] == quote) {
      return j;
    } else if (quote == u'"' && text[j] == u'\'') {
      while (text[++j] != u'\'')
        if (!text[j]) return -1;
    }
  }
  return -1;
}

// Index of the quote that closes a quoted run inside brackets; a backslash skips one.
int ClosingPlainQuote(LPCWSTR text, int i) {
  const WCHAR quote = text[i];
  for (int j = i + 1; text[j]; ++j) {
    if (text[j] == u'\\') {
      if (!text[++j]) return -1;
    } else if (text[j] == quote) {
      return j;
    }
  }
  return -1;
}

}  // namespace

int StrLenW(LPCWSTR text) { return ClampedLength(text); }
int StrLenA(LPCSTR text) { return ClampedLength(text); }
LPWSTR StrDupW(LPCWSTR text) { return Dup(text); }
LPSTR StrDupA(LPCSTR text) { return Dup(text); }

LPWSTR AllocStrW(int n) {
  if (n <= 0) return nullptr;
  auto* block = static_cast<LPWSTR>(CoTaskMemAlloc(static_cast<size_t>(n) * sizeof(WCHAR)));
  if (block) block[0] = 0;
  return block;
}

LPSTR AllocBytes(int n) {
  if (n <= 0) return nullptr;
  auto* block = static_cast<LPSTR>(CoTaskMemAlloc(static_cast<size_t>(n)));
  if (block) block[0] = 0;
  return block;
}

int FreeMem(void* block) {
  CoTaskMemFree(block);
  return 0;
}

int StrCopyW(LPWSTR dst, LPCWSTR src) { return Copy(dst, src); }
int StrCopyA(LPSTR dst, LPCSTR src) { return Copy(dst, src); }

int StrNCopyW(LPWSTR dst, LPCWSTR src, int n) {
  if (!dst) return 0;
  int i = 0;
  if (src)
    for (; i < n && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return i;
}

int StrCatW(LPWSTR dst, LPCWSTR src) { return Cat(dst, src); }
int StrCatA(LPSTR dst, LPCSTR src) { return Cat(dst, src); }

int StrCmpW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, -1, false); }
int StrNCmpW(LPCWSTR a, LPCWSTR b, int n) { return n <= 0 ? 0 : Compare(a, b, n, false); }
WCHAR ToLowerAsciiW(WCHAR c) { return Fold(c); }
char ToLowerAsciiA(char c) { return Fold(c); }
int StrICmpW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, -1, true); }
int StrICmpA(LPCSTR a, LPCSTR b) { return Compare(a, b, -1, true); }
int StrNICmpW(LPCWSTR a, LPCWSTR b, int n) { return n <= 0 ? 0 : Compare(a, b, n, true); }
int StrNICmpA(LPCSTR a, LPCSTR b, int n) { return n <= 0 ? 0 : Compare(a, b, n, true); }

int StrNCmpPtrA(LPCSTR a, LPCSTR b, int n) {
  // Unrelated addresses cannot be subtracted; they are ordered instead.
  if (!a || !b) return std::less<LPCSTR>()(a, b) ? -1 : (a == b ? 0 : 1);
  return n <= 0 ? 0 : Compare(a, b, n, false);
}

int IsNumericW(LPCWSTR text) {
  if (!text || !*text) return 0;
  for (; *text; ++text) {
    WCHAR c = *text;
    if (!((c >= u'0' && c <= u'9') || c == u' ' || c == u'+' || c == u'-' || c == u'.')) return 0;
  }
  return 1;
}

const char* SkipBlanksA(const char* text) { return SkipBlanks(text); }
const WCHAR* SkipBlanksW(const WCHAR* text) { return SkipBlanks(text); }

const char* FindLineEndA(const char* text) {
  if (!text) return nullptr;
  while (*text && *text != '\r' && *text != '\n') ++text;
  return text;
}

const char* NextLineA(const char* text) {
  const char* end = FindLineEndA(text);
  if (!end || !*end) return end;
  if (end[0] == '\r' && end[1] == '\n') return end + 2;
  return end + 1;
}

int StrFindCharA(LPCSTR text, int start, char ch) { return FindChar(text, start, ch); }
int StrFindCharW(LPCWSTR text, int start, WCHAR ch) { return FindChar(text, start, ch); }
int StrRFindCharA(LPCSTR text, char ch) { return RFindChar(text, ch); }
int StrRFindCharW(LPCWSTR text, WCHAR ch) { return RFindChar(text, ch); }

int FindMatchingBracketW(LPCWSTR text, int i) {
  if (!text || i < 0) return -1;
  // i must lie inside the text: no NUL at or before it. Only the characters up to i are
  // looked at, so that a tokenizer calling this at every bracket of a long text stays linear.
  for (int k = 0; k <= i; ++k) {
    if (!text[k]) return -1;
  }
  WCHAR open = text[i];
  if (open == u'"' || open == u'\'') return ClosingQuote(text, i);
  WCHAR close;
  switch (open) {
    case u'(':
      close = u')';
      break;
    case u'[':
      close = u']';
      break;
    case u'{':
      close = u'}';
      break;
    default:
      return -1;
  }
  int depth = 0;
  for (int j = i; text[j]; ++j) {
    WCHAR c = text[j];
    if (c == u'"' || c == u'\'') {
      j = ClosingPlainQuote(text, j);
      if (j < 0) return -1;
    } else if (c == open) {
      ++depth;
    } else if (c == close && --depth == 0) {
      return j;
    }
  }
  return -1;
}

LPWSTR TrimOrUnquoteW(LPWSTR text, bool unquote) {
  if (!text) return nullptr;
  int quote = unquote ? StrFindCharW(text, 0, u'"') : -1;
  if (quote >= 0) {
    int out = 0;
    for (int j = quote + 1; text[j] && text[j] != u'"'; ++j) {
      if (text[j] == u'\\' && !text[++j]) break;
      text[out++] = text[j];
    }
    text[out] = 0;
    return text;
  }
  size_t start = 0;
  size_t end = Length(text);
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  std::memmove(text, text + start, (end - start) * sizeof(WCHAR));
  text[end - start] = 0;
  return text;
}

int EscapeQuotesW(LPCWSTR src, LPWSTR dst) {
  if (!dst) return 0;
  int n = 0;
  if (src) {
    for (; *src; ++src) {
      if (*src == u'"' || *src == u'\\') dst[n++] = u'\\';
      dst[n++] = *src;
    }
  }
  dst[n] = 0;
  return n;
}

int QuoteStringW(LPCWSTR src, LPWSTR dst) {
  if (!dst) return 0;
  dst[0] = u'"';
  int close = 1 + EscapeQuotesW(src, dst + 1);
  dst[close] = u'"';
  dst[close + 1] = 0;
  return close;
}

int FillCharW(LPWSTR dst, WCHAR ch, int n) {
  if (!dst) return 0;
  if (ch == 0 || n <= 0) {
    dst[0] = 0;
    return 0;
  }
  for (int i = 0; i < n; ++i) dst[i] = ch;
  dst[n] = 0;
  return n;
}

LPWSTR StrDupRemoveCharW(LPCWSTR text, WCHAR ch, LPWSTR* out) {
  if (!out) return nullptr;
  CoTaskMemFree(*out);
  *out = nullptr;
  size_t n = Length(text);
  if (n == 0) return nullptr;
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  size_t k = 0;
  for (size_t i = 0; i < n; ++i)
    if (text[i] != ch) copy[k++] = text[i];
  copy[k] = 0;
  *out = copy;
  return copy;
}

int TailLengthAfterDelimsW(LPCWSTR text, LPCWSTR delims) {
  if (!text || !delims || !*delims) return 0;
  size_t n = Length(text);
  for (size_t i = n; i > 0; --i)
    if (FindChar(delims, 0, text[i - 1]) >= 0) {
      size_t tail = n - i;
      return tail > INT_MAX ? INT_MAX : static_cast<int>(tail);
    }
  return 0;
}

int LeadingNumberW(LPCWSTR text) {
  constexpr int kMaxDigits = 19;
  if (!text) return 0;
  long long value = 0;
  for (int i = 0; i < kMaxDigits && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}
