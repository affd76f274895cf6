// The counted, bounded and bracket splitters over the shared scanner.
#include "common/text/split_ex.h"

#include <string>

#include "common/split.h"

namespace {

SplitOptions Options(bool honour_quotes, bool drop_delims, bool strip_quotes,
                     size_t quoted_limit = 0) {
  return {honour_quotes, drop_delims, strip_quotes, true, false, quoted_limit};
}

size_t Counted(int length) { return length > 0 ? static_cast<size_t>(length) : 0; }

}  // namespace

int SplitStringNA(LPCSTR text, int length, CStrArrayA& array, LPCSTR delims, char escape,
                  bool honour_quotes, bool drop_delims, bool strip_quotes) {
  return SplitCountedA(text, Counted(length), array.Entries(), delims, escape,
                       Options(honour_quotes, drop_delims, strip_quotes));
}

int SplitStringNW(LPCWSTR text, int length, CStrArray& array, LPCWSTR delims, WCHAR escape,
                  bool honour_quotes, bool drop_delims, bool strip_quotes) {
  return SplitCountedW(text, Counted(length), array, delims, escape,
                       Options(honour_quotes, drop_delims, strip_quotes));
}

int SplitStringA2(LPCSTR text, CStrArrayA& array, LPCSTR delims, char escape, bool honour_quotes,
                  bool drop_delims, bool strip_quotes) {
  size_t length = 0;
  if (text)
    while (text[length]) ++length;
  return SplitCountedA(text, length, array.Entries(), delims, escape,
                       Options(honour_quotes, drop_delims, strip_quotes, kSplitA2QuotedLimit));
}

int SplitBracketListW(LPCWSTR text, CStrArray& array) {
  if (!text) return array.GetCount();
  std::u16string item;
  bool open = false;
  int depth = 0;
  for (; *text; ++text) {
    const WCHAR c = *text;
    if (c == u'[') {
      if (open) item += c;
      open = true;
      ++depth;
    } else if (c == u']') {
      // A "]" outside any item closes nothing; skipped so that it cannot unbalance the
      // items after it.
      if (!open) continue;
      if (depth == 1) {
        if (!item.empty()) array.Add(item.c_str());
        item.clear();
        open = false;
      } else {
        item += c;
      }
      --depth;
    } else if (open) {
      item += c;
    } else if (c == u'+' || c == u'-') {
      item += c;  // the sign of the next item
    }
    // Anything else outside an item (blanks included) is skipped.
  }
  return array.GetCount();
}
