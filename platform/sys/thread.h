// Thread and process ids as the platform gives them, and the sleep call. Ids appear in
// names the system builds (registry nodes, temporary files) as lower-case hexadecimal.
#pragma once

#include <string>

#include "platform/com/types.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;

// The kernel's id of the calling thread (gettid), stable for the thread's life.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Sleeps at least `ms` milliseconds.
void Sleep(DWORD ms);

namespace plat {

// Hexadecimal without leading zeros, lower case ("1a2b", the form ids take in names) or
// upper case.
std::u16string HexText(DWORD value, bool upper_case = false);

}  // namespace plat
