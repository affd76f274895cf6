// String helpers of the report's and the transaction control's build, beside the ones of
// common/wide_string.h that both builds share. Null texts are accepted everywhere; copies come
// from the task allocator unless a function says otherwise. Case-insensitive comparisons fold
// A-Z only: the locale-aware searches (StrIFindA/W) fold the same way, so no result depends on
// the machine's locale.
#pragma once

#include "common/max_length.h"
#include "common/wide_string.h"
#include "platform/com/types.h"

// CoTaskMemFree of a narrow text; returns 0.
int FreeMemA(void* block);
// At most n bytes and a NUL; a null source gives an empty text; returns the bytes copied
// (0 for a null destination).
int StrNCopyA(LPSTR dst, LPCSTR src, int n);
// Case-sensitive comparison over signed bytes; null and empty are equal and sort first.
int StrCmpA(LPCSTR a, LPCSTR b);
int StrNCmpA(LPCSTR a, LPCSTR b, int n);  // over at most n bytes
// 1 when the text is not empty and holds only 0-9, blank, ".", "-" and "+".
int IsNumericA(LPCSTR text);
// Scanning backwards from byte n - 1: the first LF or NUL met, else the start of the text
// (also for n <= 0).
const char* FindLastLineA(const char* text, int n);
// 1 for NUL, LF or CR; the field-end forms add ";".
int IsLineEndA(char c);
int IsLineEndW(WCHAR c);
int IsFieldEndA(char c);
int IsFieldEndW(WCHAR c);
// Narrow TrimOrUnquoteW (in place); returns text.
LPSTR TrimOrUnquoteA(LPSTR text, bool unquote);
// Narrow QuoteStringW: dst holds 2 * StrLenA(src) + 3 bytes; returns the closing quote's index.
int QuoteStringA(LPCSTR src, LPSTR dst);
// The first occurrence of c, or null; a NUL is never found.
const char* StrChrA(const char* text, char c);
const WCHAR* StrChrW(const WCHAR* text, WCHAR c);
// The closer of the ( { [ " or ' at position: the first closer after it (no nesting),
// skipping inner quotes and backslash escapes; -1 when there is none.
int FindMatchingBracketA(LPCSTR text, int position);
// n copies of c and a NUL; returns n. A NUL c writes only the NUL and returns 0.
int FillCharA(LPSTR dst, char c, int n);
// Index of the first occurrence of the pattern with A-Z folded; -1 when either is null or
// empty, or the pattern does not occur.
int StrIStrW(LPCWSTR text, LPCWSTR pattern);
int StrIStrA(LPCSTR text, LPCSTR pattern);
// 1 and the 1-based position of the pattern's first occurrence; 0 and -1 when it does not
// occur or is longer than the text. An empty pattern is found at 1 in a non-empty text.
int StrIFindA(LPCSTR text, LPCSTR pattern, int* position);
int StrIFindW(LPCWSTR text, LPCWSTR pattern, int* position);
// Narrow StrDupRemoveCharW.
LPSTR StrDupRemoveCharA(LPCSTR text, char c, LPSTR* out);
// In place: A-Z to a-z; blanks and tabs trimmed at the start, the end, or both.
LPSTR ToLowerA(LPSTR text);
LPSTR TrimLeftA(LPSTR text);
LPSTR TrimRightA(LPSTR text);
LPSTR TrimA(LPSTR text);
// A new buffer (new[]; the caller deletes it) holding the digits 0-9 of the text in order.
WCHAR* KeepDigitsW(LPCWSTR text);
// The leading number of "Version" under HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Internet
// Explorer" (at most 256 bytes), or -1 when the key or value cannot be read.
int GetIEMajorVersion();
