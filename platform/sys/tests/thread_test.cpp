#include "platform/sys/thread.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace {

TEST(Thread, IdsAreTheKernelsAndDifferPerThread) {
  DWORD main_id = GetCurrentThreadId();
  EXPECT_EQ(main_id, static_cast<DWORD>(::syscall(SYS_gettid)));
  EXPECT_EQ(GetCurrentThreadId(), main_id);
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, main_id);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

TEST(Thread, HexTextIsLowerCaseWithoutLeadingZeros) {
  struct Case {
    DWORD value;
    std::u16string_view text;
  };
  constexpr Case kCases[] = {
      {0, u"0"}, {0x1A2B, u"1a2b"}, {0x00F0, u"f0"}, {0xFFFFFFFF, u"ffffffff"}};
  for (const Case& c : kCases) EXPECT_EQ(plat::HexText(c.value), c.text);
}

}  // namespace
