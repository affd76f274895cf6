#include "platform/sys/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace {

TEST(Files, WholeFileWriteReplacesAndLeavesNoTemporary) {
  testkit::TempDir dir;
  std::string file = dir / "f.bin";
  const std::string bytes("a\0b\xFF", 4);
  ASSERT_TRUE(plat::files::WriteWhole(file, "old content", 0644));
  ASSERT_TRUE(plat::files::WriteWhole(file, bytes, 0600));
  EXPECT_EQ(plat::files::ReadWhole(file, 100), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);

  EXPECT_FALSE(plat::files::ReadWhole(file, 3));  // longer than allowed
  EXPECT_FALSE(plat::files::ReadWhole(dir / "missing", 100));
  EXPECT_FALSE(plat::files::WriteWhole(dir / "no/such/folder/f", bytes, 0600));
}

TEST(Files, MakeFoldersCreatesParentsAndRefusesFiles) {
  testkit::TempDir dir;
  EXPECT_TRUE(plat::files::MakeFolders(dir / "a/b/c", 0700));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(plat::files::MakeFolders(dir / "a/b", 0700));
  ASSERT_TRUE(plat::files::WriteWhole(dir / "file", "x", 0600));
  EXPECT_FALSE(plat::files::MakeFolders(dir / "file", 0700));
  EXPECT_FALSE(plat::files::MakeFolders(dir / "file/sub", 0700));
}

TEST(Files, WriteAllWritesEveryByteOrFails) {
  testkit::TempDir dir;
  const std::string bytes(1 << 20, 'x');
  int fd = ::open((dir / "all.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(plat::files::WriteAll(fd, bytes));
  ::close(fd);
  EXPECT_EQ(plat::files::ReadWhole(dir / "all.bin", bytes.size()), bytes);

  fd = ::open((dir / "all.bin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(plat::files::WriteAll(fd, "y"));
  ::close(fd);
}

}  // namespace
