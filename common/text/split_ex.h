// The splitters of the report's and transaction control's build. Each appends to its array
// (which is not emptied first) and returns the array's count. The quote-aware ones follow the
// rules of common/split.h (inside quotes the escape character takes the next character and
// both are kept unless strip_quotes); the work buffer is as long as the text, so no text is
// too long for it.
#pragma once

#include <cstddef>

#include "common/str_array.h"
#include "common/text/str_array_a.h"
#include "platform/com/types.h"

// Over length characters of text.
int SplitStringNA(LPCSTR text, int length, CStrArrayA& array, LPCSTR delims, char escape,
                  bool honour_quotes, bool drop_delims, bool strip_quotes);
int SplitStringNW(LPCWSTR text, int length, CStrArray& array, LPCWSTR delims, WCHAR escape,
                  bool honour_quotes, bool drop_delims, bool strip_quotes);
// Over the NUL-terminated text; a quoted item that reaches kSplitA2QuotedLimit characters is
// ended by the next ordinary character as by a delimiter.
inline constexpr size_t kSplitA2QuotedLimit = 65535;
int SplitStringA2(LPCSTR text, CStrArrayA& array, LPCSTR delims, char escape, bool honour_quotes,
                  bool drop_delims, bool strip_quotes);
// Bracketed items: "[a][b c] +[d]" gives a, "b c" and "+d"; nested brackets stay inside their
// item ("[x[y]z]" gives "x[y]z"); an item still open at the end is dropped.
int SplitBracketListW(LPCWSTR text, CStrArray& array);
