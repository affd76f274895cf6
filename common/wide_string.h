// Null-safe string routines that every control carries, for wide (UTF-16) and narrow text.
// A null pointer is accepted wherever a text is read and counts as the empty text; copies
// come from the task allocator so that they can be handed across interfaces. Case folding
// touches the letters A to Z only, so comparisons do not depend on any locale.
#pragma once

#include "platform/com/types.h"

// Lengths and copies.
int StrLenW(LPCWSTR text);  // characters before the NUL; 0 for null
int StrLenA(LPCSTR text);
// Task-allocator copy; null for a null or empty text (so empty texts are kept as null).
LPWSTR StrDupW(LPCWSTR text);
LPSTR StrDupA(LPCSTR text);
// Task-allocator block of n characters or n bytes (the first unit set to 0); null for n <= 0.
LPWSTR AllocStrW(int n);
LPSTR AllocBytes(int n);
// Frees a task-allocator block (null allowed); returns 0.
int FreeMem(void* block);

// Copying into a caller's buffer, which must hold the result and its terminator.
// A null source copies as the empty text; a null destination writes nothing and gives 0.
// They return the number of characters copied (appended, for StrCat).
int StrCopyW(LPWSTR dst, LPCWSTR src);
int StrCopyA(LPSTR dst, LPCSTR src);
// At most n characters (dst holds n + 1); always terminates; n < 1 writes only the NUL.
int StrNCopyW(LPWSTR dst, LPCWSTR src, int n);
// Appends at the destination's NUL; 0 when either side is null.
int StrCatW(LPWSTR dst, LPCWSTR src);
int StrCatA(LPSTR dst, LPCSTR src);

// Comparisons. Null and empty are equal and sort before any other text; otherwise the
// result is the difference of the first differing characters (narrow: signed bytes).
int StrCmpW(LPCWSTR a, LPCWSTR b);
int StrNCmpW(LPCWSTR a, LPCWSTR b, int n);  // over at most n characters
WCHAR ToLowerAsciiW(WCHAR c);               // A-Z to a-z, anything else unchanged
char ToLowerAsciiA(char c);
int StrICmpW(LPCWSTR a, LPCWSTR b);  // as StrCmpW with A-Z folded on both sides
int StrICmpA(LPCSTR a, LPCSTR b);
int StrNICmpW(LPCWSTR a, LPCWSTR b, int n);
int StrNICmpA(LPCSTR a, LPCSTR b, int n);
// At most n bytes, stopping at the first NUL of either side. When a side is null the two
// addresses are ordered instead: -1, 0 or 1.
int StrNCmpPtrA(LPCSTR a, LPCSTR b, int n);

// 1 when the text is not empty and holds only 0-9, blank, "+", "-" and "."; else 0
// (also for null).
int IsNumericW(LPCWSTR text);

// Scanning. The pointer forms give null for a null text.
const char* SkipBlanksA(const char* text);  // first character that is neither blank nor tab
const WCHAR* SkipBlanksW(const WCHAR* text);
const char* FindLineEndA(const char* text);  // first NUL, CR or LF
const char* NextLineA(const char* text);     // past the first CR, LF or CR LF; else the NUL
inline char* SkipBlanksA(char* text) {
  return const_cast<char*>(SkipBlanksA(static_cast<const char*>(text)));
}
inline WCHAR* SkipBlanksW(WCHAR* text) {
  return const_cast<WCHAR*>(SkipBlanksW(static_cast<const WCHAR*>(text)));
}
inline char* FindLineEndA(char* text) {
  return const_cast<char*>(FindLineEndA(static_cast<const char*>(text)));
}
inline char* NextLineA(char* text) {
  return const_cast<char*>(NextLineA(static_cast<const char*>(text)));
}
// Index of the first ch at or after start (a negative start counts as 0), or -1; -1 for
// null and for a start beyond the end.
int StrFindCharA(LPCSTR text, int start, char ch);
int StrFindCharW(LPCWSTR text, int start, WCHAR ch);
// Index of the last ch, or -1.
int StrRFindCharA(LPCSTR text, char ch);
int StrRFindCharW(LPCWSTR text, WCHAR ch);

// The index of what closes the ( [ { " or ' at index i, or -1 (no opener there, no
// closer before the end, null text, i outside the text). Brackets nest with their own
// kind and are ignored inside quoted runs; a backslash inside quotes skips one character.
int FindMatchingBracketW(LPCWSTR text, int i);

// In place. With unquote and a double quote in the text: the text becomes what follows the
// first double quote up to the next one not escaped by a backslash, each backslash taking
// the next character literally. Otherwise blanks and tabs are trimmed from both ends.
// Returns text.
LPWSTR TrimOrUnquoteW(LPWSTR text, bool unquote);

// Writes "src" with a backslash before every double quote and backslash, and a NUL; a null
// src gives "". dst must hold 2 * StrLenW(src) + 3 characters. Returns the index of the
// closing quote (0 and nothing written when dst is null).
int QuoteStringW(LPCWSTR src, LPWSTR dst);
// The same without the surrounding quotes; dst holds 2 * StrLenW(src) + 1 characters.
// Returns the number of characters written before the NUL.
int EscapeQuotesW(LPCWSTR src, LPWSTR dst);

// n copies of ch and a NUL; returns n. A NUL ch or n <= 0 writes only the NUL and gives 0.
int FillCharW(LPWSTR dst, WCHAR ch, int n);

// Frees *out and stores a task-allocator copy of text without any ch; null for a null or
// empty text. Returns the new *out.
LPWSTR StrDupRemoveCharW(LPCWSTR text, WCHAR ch, LPWSTR* out);

// Length of the text after its last delimiter character; 0 when no delimiter occurs.
int TailLengthAfterDelimsW(LPCWSTR text, LPCWSTR delims);

// Decimal value of the leading digits (at most 19 are read); 0 without any. Values above
// INT_MAX give INT_MAX.
int LeadingNumberW(LPCWSTR text);
