// Quote-aware splitting of a text into a CStrArray. Each splitter appends the tokens of the
// text to the array (which is not emptied first) and returns the array's count afterwards.
//
// Outside quotes: the escape character is dropped (so a blank as escape character removes
// blanks); with honour_quotes a double or single quote opens a quoted run (the quote stays
// in the token unless strip_quotes); a delimiter ends the token, which is appended even when
// empty (as a null entry), and starts the next token unless drop_delims; a CR is dropped
// when LF is a delimiter. Inside quotes everything is copied up to the matching quote; in
// SplitStringExW and SplitStringA the escape character takes the next character literally
// and stays in the token when strip_quotes is clear or keep_escape is set. The last token is
// appended only when it is not empty. An escape character of 0 or 0xFFFF means none.
#pragma once

#include <cstddef>

#include "common/str_array.h"
#include "platform/com/types.h"

struct SplitOptions {
  bool honour_quotes;
  bool drop_delims;
  bool strip_quotes;
  bool escape_in_quotes;  // the escape character takes the next character inside quotes
  bool keep_escape;       // ... and then stays in the token even with strip_quotes
  // Inside quotes, an item of this many characters is ended by the next ordinary character
  // as by a delimiter (0: no bound).
  size_t quoted_limit = 0;
};

int SplitStringExW(LPCWSTR text, CStrArray& array, LPCWSTR delims, WCHAR escape, bool honour_quotes,
                   bool drop_delims, bool strip_quotes, bool keep_escape = false);
// Narrow text into narrow entries (CStrArray::AddA).
int SplitStringA(LPCSTR text, CStrArray& array, LPCSTR delims, char escape, bool honour_quotes,
                 bool drop_delims, bool strip_quotes, bool keep_escape = false);
// As SplitStringExW, but inside quotes the escape character is an ordinary character.
int SplitStringW(LPCWSTR text, CStrArray& array, LPCWSTR delims, WCHAR escape, bool honour_quotes,
                 bool drop_delims, bool strip_quotes);

// The scanner over length characters of text (NULs included), for splitters of their own.
int SplitCountedW(LPCWSTR text, size_t length, CStrArray& array, LPCWSTR delims, WCHAR escape,
                  const SplitOptions& options);
// Narrow text into narrow entries.
int SplitCountedA(LPCSTR text, size_t length, CStrArray& array, LPCSTR delims, char escape,
                  const SplitOptions& options);
