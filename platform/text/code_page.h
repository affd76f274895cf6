// Code-page conversion with the semantics of the platform's MultiByteToWideChar and
// WideCharToMultiByte (lengths with and without the NUL, the sizing call with a zero
// output length, what an unmappable character becomes), over iconv.
// CP_ACP means the process's ANSI code page, a setting (default 949), never the locale.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF16LE = 1200;
constexpr UINT CP_UTF16BE = 1201;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD MB_COMPOSITE = 0x00000002;
constexpr DWORD MB_USEGLYPHCHARS = 0x00000004;
constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
constexpr DWORD WC_DISCARDNS = 0x00000010;
constexpr DWORD WC_SEPCHARS = 0x00000020;
constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// src_len -1 means NUL-terminated (the NUL is converted and counted). dst_len 0 asks for
// the size needed. Returns the number of units written (or needed), 0 on failure with the
// last error set: ERROR_INVALID_PARAMETER (bad arguments, unknown code page),
// ERROR_INVALID_FLAGS, ERROR_INSUFFICIENT_BUFFER (output too small, nothing promised
// about its content), ERROR_NO_UNICODE_TRANSLATION (MB_ERR_INVALID_CHARS or
// WC_ERR_INVALID_CHARS and invalid input).
// Invalid multi-byte input becomes U+FFFD: in a two-byte code page one per bad lead byte
// and non-ASCII byte pair, else one per bad byte (so an ASCII byte after a stray lead byte
// stays, and a lead byte at the very end is one U+FFFD); in UTF-8 one per maximal
// ill-formed sequence; an odd last byte of UTF-16. A UTF-16 character that the code page
// cannot represent becomes the default character (default_char, else '?') and sets
// *used_default_char; the two-byte code pages use iconv's best-fit mappings (U+00A5 to
// 0x5C in 932) unless WC_NO_BEST_FIT_CHARS, 1252 has none. UTF-8 and UTF-7 take neither
// argument (they must be null) and write a lone surrogate as U+FFFD (UTF-8) or '?' (UTF-7).
// CP_OEMCP is the ANSI code page.
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* src, int src_len, WCHAR* dst,
                        int dst_len);
int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* src, int src_len, char* dst,
                        int dst_len, const char* default_char, BOOL* used_default_char);

// The process's ANSI code page (the "system ANSI code page" setting).
UINT GetACP();
// True when the byte starts a two-byte character in the code page (949, 932, 936, 950).
BOOL IsDBCSLeadByteEx(UINT code_page, BYTE byte);
// True when the code page (CP_ACP resolved) can be converted here.
BOOL IsValidCodePage(UINT code_page);
// The system locale setting (default 1042); the user's locale is the same setting.
LCID GetSystemDefaultLCID();
LCID GetUserDefaultLCID();

namespace plat::text {

// Conveniences over the two calls above for whole strings (invalid input and unmappable
// characters are replaced as described there).
std::u16string ToUtf16(std::string_view bytes, UINT code_page = CP_ACP);
std::string FromUtf16(std::u16string_view text, UINT code_page = CP_ACP);

}  // namespace plat::text
