#include "platform/sys/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "platform/sys/files.h"
#include "testing/temp_dir.h"

namespace {

std::set<std::string> Names(const testkit::TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.insert(e.path().filename().string());
  return names;
}

TEST(OutputFile, RegularFileReplacedWholeKeepingModeAndNeighbours) {
  testkit::TempDir dir;
  const std::string target = dir / "out.png";
  // Files a fixed temporary name would have taken are left alone.
  ASSERT_TRUE(plat::files::WriteWhole(dir / "out.png.tmp", "user's", 0644));
  ASSERT_TRUE(plat::files::WriteWhole(target, "old", 0640));
  std::string error;
  ASSERT_TRUE(plat::WriteOutput(target, "new bytes", &error)) << error;
  EXPECT_EQ(plat::files::ReadWhole(target, 100), "new bytes");
  EXPECT_EQ(plat::files::ReadWhole(dir / "out.png.tmp", 100), "user's");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"out.png", "out.png.tmp"}));

  // Without Commit the old file stays and nothing is left beside it.
  {
    plat::OutputFile out;
    ASSERT_TRUE(out.Open(target, &error));
    EXPECT_FALSE(out.InPlace());
    EXPECT_NE(out.WritePath(), target);
    ASSERT_TRUE(out.Write("half", &error));
  }
  EXPECT_EQ(plat::files::ReadWhole(target, 100), "new bytes");
  EXPECT_EQ(Names(dir).size(), 2u);
}

// A large output starts going to the disk while it is written; the file is still replaced
// only at Commit, whole, and a dropped one leaves the old file.
TEST(OutputFile, LargeOutputsInPiecesAreWholeAtCommitOnly) {
  testkit::TempDir dir;
  const std::string target = dir / "big.txt";
  ASSERT_TRUE(plat::files::WriteWhole(target, "old", 0644));
  std::string expected;
  for (int keep : {0, 1}) {
    plat::OutputFile out;
    std::string error;
    ASSERT_TRUE(out.Open(target, &error)) << error;
    expected.clear();
    for (int piece = 0; piece < 12; ++piece) {
      const std::string bytes(3 << 20, static_cast<char>('a' + piece));
      ASSERT_TRUE(out.Write(bytes, &error)) << error;
      expected += bytes;
    }
    EXPECT_EQ(plat::files::ReadWhole(target, 100), "old");
    if (keep) {
      ASSERT_TRUE(out.Commit(&error)) << error;
    }
  }
  EXPECT_EQ(plat::files::ReadWhole(target, expected.size() + 1), expected);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"big.txt"}));
}

TEST(OutputFile, LinkToAFileKeepsTheLink) {
  testkit::TempDir dir;
  ASSERT_TRUE(plat::files::WriteWhole(dir / "real.txt", "old", 0644));
  std::filesystem::create_symlink(dir / "real.txt", dir / "link.txt");
  std::string error;
  ASSERT_TRUE(plat::WriteOutput(dir / "link.txt", "new", &error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  EXPECT_EQ(plat::files::ReadWhole(dir / "real.txt", 100), "new");
}

TEST(OutputFile, DevicesFifosAndOwnDescriptorsAreWrittenInPlace) {
  std::string error;
  {
    plat::OutputFile out;
    ASSERT_TRUE(out.Open("/dev/null", &error)) << error;
    EXPECT_TRUE(out.InPlace());
    EXPECT_EQ(out.WritePath(), "/dev/null");
    ASSERT_TRUE(out.Write("gone", &error));
    ASSERT_TRUE(out.Commit(&error)) << error;
  }
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  testkit::TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = plat::files::ReadWhole(fifo, 100).value_or("?"); });
  EXPECT_TRUE(plat::WriteOutput(fifo, "through the fifo", &error)) << error;
  reader.join();
  EXPECT_EQ(read, "through the fifo");
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Names(dir), std::set<std::string>{"pipe"});

  // /dev/fd/N and /proc/self/fd/N write through the descriptor the process holds.
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_TRUE(plat::WriteOutput(prefix + std::to_string(ends[1]), "piped", &error)) << error;
    ::close(ends[1]);
    char buffer[16] = {};
    EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "piped");
    ::close(ends[0]);
    // The read end is not an output.
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_FALSE(plat::WriteOutput(prefix + std::to_string(ends[0]), "x", &error));
    EXPECT_EQ(error, "not open for writing");
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

TEST(OutputFile, RefusesFoldersInputsAndMissingFolders) {
  testkit::TempDir dir;
  std::string error;
  EXPECT_FALSE(plat::WriteOutput(dir.path(), "x", &error));
  EXPECT_EQ(error, "a folder, not a file");
  ASSERT_TRUE(plat::files::WriteWhole(dir / "in.pxm", "input", 0644));
  ASSERT_EQ(::link((dir / "in.pxm").c_str(), (dir / "same.pxm").c_str()), 0);
  const std::vector<std::string> inputs{dir / "other", dir / "in.pxm"};
  EXPECT_FALSE(plat::WriteOutput(dir / "same.pxm", "x", &error, inputs));
  EXPECT_EQ(error, "The output is an input");
  EXPECT_EQ(plat::files::ReadWhole(dir / "in.pxm", 100), "input");
  EXPECT_FALSE(plat::WriteOutput(dir / "no/such/out", "x", &error));
  EXPECT_EQ(error, "cannot create a file beside it: No such file or directory");
}

TEST(OutputFile, ConcurrentWritersEachSucceedAndTheOutputIsOneWholeFile) {
  testkit::TempDir dir;
  const std::string target = dir / "shared.out";
  constexpr int kWriters = 24;
  std::vector<std::string> contents;
  for (int i = 0; i < kWriters; ++i) contents.push_back(std::string(64 * 1024 + i, 'a' + i % 26));
  std::vector<int> ok(kWriters, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      std::string error;
      ok[i] = plat::WriteOutput(target, contents[i], &error);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kWriters; ++i) EXPECT_TRUE(ok[i]) << i;
  std::optional<std::string> final_bytes = plat::files::ReadWhole(target, 1 << 20);
  ASSERT_TRUE(final_bytes);
  EXPECT_NE(std::find(contents.begin(), contents.end(), *final_bytes), contents.end());
  EXPECT_EQ(Names(dir), std::set<std::string>{"shared.out"});
}

// Runs the body in a child process and answers its exit status: the journal of inputs and the
// signal handlers are process-wide and last as long as the process, so each check gets its own.
template <typename Body>
int InChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = -1;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return status;
}

// A file the process noted as read is refused as an output by any of its names, also when it
// was read only after the output was opened; files not read stay writable. The child answers
// the number of the first check that failed.
TEST(OutputFile, NotedInputsAreRefusedByEveryName) {
  testkit::TempDir dir;
  ASSERT_TRUE(plat::files::WriteWhole(dir / "frame.pxm", "frame", 0644));
  ASSERT_TRUE(plat::files::WriteWhole(dir / "late.pxm", "late", 0644));
  std::filesystem::create_symlink(dir / "frame.pxm", dir / "link.pxm");
  const int status = InChild([&] {
    std::string error;
    // Noting does nothing until the program turns the journal on.
    plat::NoteInputPath(dir / "frame.pxm");
    if (plat::IsNotedInput(dir / "frame.pxm")) return 1;
    plat::RecordInputFiles();
    plat::NoteInputPath(dir / "frame.pxm");
    for (const std::string& name : {dir / "frame.pxm", dir / "link.pxm"}) {
      if (plat::WriteOutput(name, "over", &error) || error != "The output is an input") return 2;
    }
    plat::OutputFile out;
    if (!out.Open(dir / "late.pxm", &error) || !out.Write("over", &error)) return 3;
    const int fd = ::open((dir / "late.pxm").c_str(), O_RDONLY | O_CLOEXEC);
    plat::NoteInputFile(fd);
    ::close(fd);
    if (out.Commit(&error) || error != "The output is an input") return 4;
    if (!plat::WriteOutput(dir / "new.html", "page", &error)) return 5;
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(plat::files::ReadWhole(dir / "frame.pxm", 100), "frame");
  EXPECT_EQ(plat::files::ReadWhole(dir / "late.pxm", 100), "late");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"frame.pxm", "late.pxm", "link.pxm", "new.html"}));
}

// A process stopped by a signal while an output is open leaves no temporary file beside it,
// and still dies of the signal.
TEST(OutputFile, StoppingSignalRemovesTheTemporaryFile) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    testkit::TempDir dir;
    ASSERT_TRUE(plat::files::WriteWhole(dir / "out.html", "old", 0644));
    const int status = InChild([&] {
      std::string error;
      plat::OutputFile out;
      if (!out.Open(dir / "out.html", &error) || !out.Write("half", &error)) return 3;
      if (::access(out.WritePath().c_str(), F_OK) != 0) return 4;
      ::raise(sig);
      return 5;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"out.html"}));
    EXPECT_EQ(plat::files::ReadWhole(dir / "out.html", 100), "old");
  }
}

}  // namespace
