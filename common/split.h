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

#include "common/str_array.h"
#include "platform/com/types.h"

int SplitStringExW(LPCWSTR text, CStrArray& array, LPCWSTR delims, WCHAR escape, bool honour_quotes,
                   bool drop_delims, bool strip_quotes, bool keep_escape = false);
// Narrow text into narrow entries (CStrArray::AddA).
int SplitStringA(LPCSTR text, CStrArray& array, LPCSTR delims, char escape, bool honour_quotes,
                 bool drop_delims, bool strip_quotes, bool keep_escape = false);
// As SplitStringExW, but inside quotes the escape character is an ordinary character.
int SplitStringW(LPCWSTR text, CStrArray& array, LPCWSTR delims, WCHAR escape, bool honour_quotes,
                 bool drop_delims, bool strip_quotes);
