// The quote-aware splitters. One scanner serves the wide and narrow forms; each token is
// built in a work buffer as long as the text, so no token can outgrow it.
#include "common/split.h"

#include "common/wide_string.h"
#include "platform/com/bstr.h"

namespace {

enum class QuoteState { kOutside, kDouble, kSingle };

template <typename C>
bool Contains(const C* set, C c) {
  if (!set) return false;
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

inline void Append(CStrArray& array, const WCHAR* token) { array.Add(token); }
inline void Append(CStrArray& array, const char* token) { array.AddA(token); }

template <typename C>
size_t Length(const C* text) {
  size_t length = 0;
  if (text)
    while (text[length]) ++length;
  return length;
}

template <typename C>
int Split(const C* text, size_t length, CStrArray& array, const C* delims, C escape,
          bool has_escape, const SplitOptions& opt) {
  if (!text || length == 0) return array.GetCount();
  C* token = static_cast<C*>(CoTaskMemAlloc((length + 1) * sizeof(C)));
  if (!token) return array.GetCount();

  const bool drop_cr = Contains(delims, static_cast<C>('\n'));
  QuoteState state = QuoteState::kOutside;
  size_t n = 0;
  auto end_token = [&] {
    token[n] = 0;
    Append(array, token);
    n = 0;
  };
  for (size_t i = 0; i < length; ++i) {
    const C c = text[i];
    if (state == QuoteState::kOutside) {
      if (has_escape && c == escape) continue;
      if (opt.honour_quotes && (c == '"' || c == '\'')) {
        state = c == '"' ? QuoteState::kDouble : QuoteState::kSingle;
        if (!opt.strip_quotes) token[n++] = c;
      } else if (Contains(delims, c)) {
        end_token();
        if (!opt.drop_delims) token[n++] = c;
      } else if (!(c == '\r' && drop_cr)) {
        token[n++] = c;
      }
      continue;
    }
    const C quote = state == QuoteState::kDouble ? '"' : '\'';
    if (opt.quoted_limit && n >= opt.quoted_limit && c != quote &&
        !(opt.escape_in_quotes && has_escape && c == escape)) {
      // A quoted item at its bound: the next ordinary character ends it as a delimiter would.
      state = QuoteState::kOutside;
      end_token();
      if (!opt.drop_delims) token[n++] = c;
      continue;
    }
    if (opt.escape_in_quotes && has_escape && c == escape) {
      if (!opt.strip_quotes || opt.keep_escape) token[n++] = c;
      // An escape at the very end has nothing to take.
      if (i + 1 < length) token[n++] = text[++i];
    } else if (c == quote) {
      state = QuoteState::kOutside;
      if (!opt.strip_quotes) token[n++] = c;
    } else {
      token[n++] = c;
    }
  }
  if (n > 0) end_token();
  CoTaskMemFree(token);
  return array.GetCount();
}

// 0 and U+FFFF both mean "no escape character".
bool IsEscape(WCHAR escape) { return escape != 0 && escape != 0xFFFF; }

}  // namespace

int SplitStringExW(LPCWSTR text, CStrArray& array, LPCWSTR delims, WCHAR escape, bool honour_quotes,
                   bool drop_delims, bool strip_quotes, bool keep_escape) {
  return Split(text, Length(text), array, delims, escape, IsEscape(escape),
               {honour_quotes, drop_delims, strip_quotes, true, keep_escape});
}

int SplitStringA(LPCSTR text, CStrArray& array, LPCSTR delims, char escape, bool honour_quotes,
                 bool drop_delims, bool strip_quotes, bool keep_escape) {
  return Split(text, Length(text), array, delims, escape, escape != 0,
               {honour_quotes, drop_delims, strip_quotes, true, keep_escape});
}

int SplitStringW(LPCWSTR text, CStrArray& array, LPCWSTR delims, WCHAR escape, bool honour_quotes,
                 bool drop_delims, bool strip_quotes) {
  return Split(text, Length(text), array, delims, escape, IsEscape(escape),
               {honour_quotes, drop_delims, strip_quotes, false, false});
}

int SplitCountedW(LPCWSTR text, size_t length, CStrArray& array, LPCWSTR delims, WCHAR escape,
                  const SplitOptions& options) {
  return Split(text, length, array, delims, escape, IsEscape(escape), options);
}

int SplitCountedA(LPCSTR text, size_t length, CStrArray& array, LPCSTR delims, char escape,
                  const SplitOptions& options) {
  return Split(text, length, array, delims, escape, escape != 0, options);
}
