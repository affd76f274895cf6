// The private temporary folder (mode 0700, one per user) and the platform's calls that
// name temporary files in it. Nothing temporary goes into a shared folder directly.
#pragma once

#include <string>

#include "platform/com/types.h"

constexpr DWORD MAX_PATH = 260;

namespace plat {

// The folder of settings::TempFolder(), created with mode 0700 when missing. Returns it
// (no trailing "/"), or an empty string with the last error set when it cannot be used
// safely: something that is not a folder, a folder of another user, or one that others
// may read, write or enter is refused (ERROR_ACCESS_DENIED), never reused.
std::string PrivateTempFolder();

}  // namespace plat

// Writes the private temporary folder with a trailing "/" and returns its length without
// the NUL; when buffer_len is too small, returns the length needed including the NUL.
// 0 on failure (last error set).
DWORD GetTempPathW(DWORD buffer_len, LPWSTR buffer);

// Names a file in `path`: the first three characters of `prefix`, `unique` in upper-case
// hexadecimal, ".TMP". With a non-zero `unique` the name is only formed; with 0 a free
// number is chosen and the file is created empty (exclusively, mode 0600). `temp_file_name`
// holds MAX_PATH characters. Returns the number used, 0 on failure (last error set).
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR temp_file_name);
