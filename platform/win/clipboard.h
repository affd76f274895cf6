// The clipboard, inside the process: formats map to global memory blocks that the
// clipboard owns once set. Opening is exclusive: while one window (or the process with a
// null owner) has it open, another OpenClipboard fails, as on the platform.
#pragma once

#include <string>

#include "platform/com/stream.h"
#include "platform/win/defs.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees what the clipboard holds; the caller must have it open.
BOOL EmptyClipboard();
// Takes ownership of the block; the caller must have the clipboard open. Answers the block.
HGLOBAL SetClipboardData(UINT format, HGLOBAL block);
// The block stays the clipboard's; the caller must have it open.
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// Named formats get numbers from 0xC000 on; the same name gets the same number.
UINT RegisterClipboardFormatW(LPCWSTR name);
HWND GetOpenClipboardWindow();

namespace plat::win {
// The clipboard's Unicode text, or empty, opened for owner.
std::u16string ClipboardText(HWND owner = nullptr);
// Replaces the clipboard's content with a Unicode text, opened for owner; false when the
// clipboard is open elsewhere or the block cannot be had.
bool SetClipboardText(std::u16string_view text, HWND owner = nullptr);
}  // namespace plat::win
