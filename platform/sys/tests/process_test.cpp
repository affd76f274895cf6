// Outside programs: arguments arrive one by one as given (no shell reads them), a missing or
// failing program is an error in words, and the desktop opener runs only as a test allows.
#include "platform/sys/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/sys/files.h"
#include "platform/sys/settings.h"
#include "testing/temp_dir.h"

namespace {

// A recorder program: writes its argument count and arguments, one a line, to `out`.
std::string Recorder(const testkit::TempDir& dir, const std::string& out) {
  const std::string path = dir / "recorder";
  EXPECT_TRUE(plat::files::WriteWhole(
      path, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + out + "\n", 0700));
  return path;
}

TEST(Process, DesktopOpenPassesTheTargetAsOneArgument) {
  testkit::TempDir dir;
  const std::string out = dir / "args.txt";
  plat::settings::ScopedSetting opener("desktop_opener", Recorder(dir, out));
  struct Case {
    std::string target;
    std::string heard;
  };
  const Case cases[] = {
      {"a b;c", "1\na b;c\n"},
      {"$(touch " + dir / "ran" + ") `id` | x > y",
       "1\n$(touch " + dir / "ran" + ") `id` | x > y\n"},
      {"-n", "1\n./-n\n"},  // never an option of the opener
      {"file:///tmp/a%20b.pdf", "1\nfile:///tmp/a%20b.pdf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string error;
    ASSERT_TRUE(plat::DesktopOpen(c.target, &error)) << error;
    EXPECT_EQ(plat::files::ReadWhole(out, 1000), c.heard);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

TEST(Process, MissingOrFailingOpenersAreErrors) {
  std::string error;
  {
    plat::settings::ScopedSetting opener("desktop_opener", "/no/such/opener");
    EXPECT_FALSE(plat::DesktopOpen("a.pdf", &error));
    EXPECT_EQ(error, "cannot start /no/such/opener: No such file or directory");
  }
  {
    plat::settings::ScopedSetting opener("desktop_opener", "plexo-no-such-opener");
    EXPECT_FALSE(plat::DesktopOpen("a.pdf", &error));
    EXPECT_EQ(error, "cannot start plexo-no-such-opener: No such file or directory");
  }
  {
    plat::settings::ScopedSetting opener("desktop_opener", "false");
    EXPECT_FALSE(plat::DesktopOpen("a.pdf", &error));
    EXPECT_EQ(error, "the desktop opener false could not open a.pdf (exit status 1)");
  }
  EXPECT_FALSE(plat::DesktopOpen("", &error));
}

TEST(Process, UnderTheTestRunnerTheDefaultOpenerNeverRuns) {
  ASSERT_TRUE(plat::settings::Testing());
  std::string error;
  const size_t before = plat::DesktopOpenRecords().size();
  EXPECT_TRUE(plat::DesktopOpen("/tmp/report.pdf", &error));
  std::vector<std::string> records = plat::DesktopOpenRecords();
  ASSERT_EQ(records.size(), before + 1);
  EXPECT_EQ(records.back(), "/tmp/report.pdf");
}

TEST(Process, StartProgramAndWait) {
  pid_t pid = 0;
  std::string error;
  int status = 0;
  ASSERT_TRUE(plat::StartProgram("sh", {"-c", "exit 7"}, &pid, &error)) << error;
  ASSERT_TRUE(plat::WaitProgram(pid, std::chrono::seconds(10), &status));
  EXPECT_EQ(status, 7);
  ASSERT_TRUE(plat::StartProgram("sleep", {"5"}, &pid, &error)) << error;
  EXPECT_FALSE(plat::WaitProgram(pid, std::chrono::milliseconds(20), &status));
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(plat::WaitProgram(pid, std::chrono::seconds(10), &status));
  EXPECT_EQ(status, 128 + SIGTERM);
}

}  // namespace
