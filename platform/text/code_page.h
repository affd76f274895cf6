// Code-page conversion with the semantics of the platform's MultiByteToWideChar and
// WideCharToMultiByte (lengths with and without the NUL, the sizing call with a zero
// output length, what an unmappable character becomes), over iconv.
// CP_ACP means the process's ANSI code page, a setting (default 949), never the locale.
#pragma once

#include "platform/com/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF16LE = 1200;
constexpr UINT CP_UTF16BE = 1201;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// src_len -1 means NUL-terminated (the NUL is converted and counted). dst_len 0 asks for
// the size needed. Returns the number of units written (or needed), 0 on failure.
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* src, int src_len, WCHAR* dst,
                        int dst_len);
int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* src, int src_len, char* dst,
                        int dst_len, const char* default_char, BOOL* used_default_char);

// The process's ANSI code page (the "system ANSI code page" setting).
UINT GetACP();
// True when the byte starts a two-byte character in the code page (949, 932, 936, 950).
BOOL IsDBCSLeadByteEx(UINT code_page, BYTE byte);
