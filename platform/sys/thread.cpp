// Thread ids from the kernel, sleeping through std::this_thread.
#include "platform/sys/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

DWORD GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace plat {

std::u16string HexText(DWORD value, bool upper_case) {
  const char16_t* kDigits = upper_case ? u"0123456789ABCDEF" : u"0123456789abcdef";
  std::u16string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

}  // namespace plat
