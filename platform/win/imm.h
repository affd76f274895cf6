// The input method: one input context per window, holding the open status, the conversion
// and sentence modes, and the composition under way. Modes are recorded and read back; they
// change nothing else (no keyboard layout is switched). A test opens a composition and
// completes or cancels it (ImeCompose, ImeComplete, ImeCancel), and the window hears what an
// input method sends: WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (GCS_COMPSTR while
// composing, GCS_RESULTSTR when completed, neither when cancelled) and
// WM_IME_ENDCOMPOSITION. DefWindowProc turns a result into WM_IME_CHAR, one per UTF-16 unit,
// and WM_IME_CHAR into a posted WM_CHAR, so a window that ignores the input method still
// receives the text.
#pragma once

#include <string_view>

#include "platform/win/defs.h"

struct HIMC__;
using HIMC = HIMC__*;

// Conversion modes.
constexpr DWORD IME_CMODE_ALPHANUMERIC = 0x0000;
constexpr DWORD IME_CMODE_NATIVE = 0x0001;
constexpr DWORD IME_CMODE_HANGUL = IME_CMODE_NATIVE;
constexpr DWORD IME_CMODE_KATAKANA = 0x0002;
constexpr DWORD IME_CMODE_FULLSHAPE = 0x0008;
constexpr DWORD IME_CMODE_ROMAN = 0x0010;
constexpr DWORD IME_CMODE_HANJACONVERT = 0x0040;
constexpr DWORD IME_CMODE_SOFTKBD = 0x0080;
constexpr DWORD IME_CMODE_NOCONVERSION = 0x0100;
// Sentence modes.
constexpr DWORD IME_SMODE_NONE = 0x0000;
constexpr DWORD IME_SMODE_PHRASEPREDICT = 0x0008;

// What ImmGetCompositionStringW reads and what lParam of WM_IME_COMPOSITION names.
constexpr DWORD GCS_COMPATTR = 0x0010;
constexpr DWORD GCS_CURSORPOS = 0x0080;
constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_RESULTSTR = 0x0800;
constexpr BYTE ATTR_INPUT = 0x00;
constexpr LONG IMM_ERROR_NODATA = -1;
constexpr LONG IMM_ERROR_GENERAL = -2;

// ImmNotifyIME: actions and their indexes.
constexpr DWORD NI_OPENCANDIDATE = 0x0010;
constexpr DWORD NI_CLOSECANDIDATE = 0x0011;
constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
constexpr DWORD CPS_COMPLETE = 0x0001;
constexpr DWORD CPS_CONVERT = 0x0002;
constexpr DWORD CPS_REVERT = 0x0003;
constexpr DWORD CPS_CANCEL = 0x0004;

// WM_IME_NOTIFY codes sent when a mode changes.
constexpr WPARAM IMN_SETCONVERSIONMODE = 0x0006;
constexpr WPARAM IMN_SETOPENSTATUS = 0x0008;

// The window's input context (made on first use); null for a window that does not exist.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
BOOL ImmGetOpenStatus(HIMC context);
// A change sends WM_IME_NOTIFY (IMN_SETOPENSTATUS) to the context's window.
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence);
// A change sends WM_IME_NOTIFY (IMN_SETCONVERSIONMODE) to the context's window.
BOOL ImmSetConversionStatus(HIMC context, DWORD conversion, DWORD sentence);
// GCS_COMPSTR, GCS_RESULTSTR: the text's bytes (no terminator); GCS_COMPATTR one byte per
// character; GCS_CURSORPOS the caret's character position. With buffer null or size 0,
// answers the bytes needed; else copies at most size bytes and answers the bytes copied.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD size);
// NI_COMPOSITIONSTR with CPS_COMPLETE completes the composition (its text becomes the
// result), with CPS_CANCEL cancels it; FALSE when there is none. CPS_CONVERT, CPS_REVERT and
// the candidate actions change nothing and answer TRUE.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
// The real key of the last VK_PROCESSKEY message a test gave the window (ImeKey), else
// VK_PROCESSKEY.
UINT ImmGetVirtualKey(HWND hwnd);

namespace plat::win {

// A composition on hwnd (the focus window when null): ImeCompose starts one when none is
// under way and shows text as the composition string; ImeComplete ends it with result (the
// composition string when result is empty); ImeCancel ends it without a result.
void ImeCompose(HWND hwnd, std::u16string_view text);
void ImeComplete(HWND hwnd, std::u16string_view result = {});
void ImeCancel(HWND hwnd);
// Queues the WM_KEYDOWN of VK_PROCESSKEY that an input method makes of a key it takes, and
// remembers the real key for ImmGetVirtualKey.
void ImeKey(HWND hwnd, int vk);
// Whether a composition is under way on the window.
bool ImeComposing(HWND hwnd);

namespace detail {
// Drops the window's input context when the window goes.
void ForgetInputContext(HWND hwnd);
}  // namespace detail

}  // namespace plat::win
