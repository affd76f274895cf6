// The command-line converter as a developer runs it: pages of the example documents, .pxd
// files made and read, and a clear message with a non-zero status for bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"

namespace {

const std::string kProgram = std::string(PLEXO_BINARY_DIR) + "/bin/plexo-convert";
const std::string kExamples = std::string(PLEXO_SOURCE_DIR) + "/examples";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome RunProgram(const std::string& args, const testkit::TempDir& dir) {
  Outcome o;
  const std::string command =
      kProgram + " " + args + " >" + (dir / "stdout") + " 2>" + (dir / "stderr");
  int raw = std::system(command.c_str());
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = ReadFile(dir / "stdout");
  o.err = ReadFile(dir / "stderr");
  return o;
}

class Command : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "plexo-convert is not built";
  }
  testkit::TempDir dir_;
};

TEST_F(Command, ConvertsTheExamplesAndTheirCompressedForms) {
  for (const char* name : {"orders", "workspace"}) {
    SCOPED_TRACE(name);
    const std::string source = kExamples + "/" + name + ".pxm";
    Outcome page = RunProgram(source, dir_);
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.out.rfind("\xEF\xBB\xBF<html>", 0), 0u);
    EXPECT_TRUE(page.err.empty()) << page.err;
    const std::string pxd = dir_ / (std::string(name) + ".pxd");
    ASSERT_EQ(RunProgram("--compress " + source + " " + pxd, dir_).status, 0);
    Outcome again = RunProgram(pxd, dir_);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(again.out == page.out);
    ASSERT_EQ(RunProgram("--uncompress " + pxd + " " + (dir_ / "back.pxm"), dir_).status, 0);
    EXPECT_TRUE(ReadFile(dir_ / "back.pxm") == ReadFile(source));
  }
  Outcome grid =
      RunProgram(kExamples + "/orders.pxm --encoding unicode -o " + (dir_ / "o.html"), dir_);
  ASSERT_EQ(grid.status, 0) << grid.err;
  EXPECT_EQ(ReadFile(dir_ / "o.html").substr(0, 4), std::string("\xFF\xFE<\0", 4));
  Outcome sync = RunProgram("--sync " + kExamples + "/orders.pxm", dir_);
  ASSERT_EQ(sync.status, 0) << sync.err;
  EXPECT_FALSE(sync.out.empty());
}

TEST_F(Command, BadInputGivesAMessageAndAStatus) {
  std::ofstream(dir_ / "bad.pxm") << "<plexo><a></plexo>";
  std::ofstream(dir_ / "junk.pxd") << "this is not deflate data";
  std::ofstream(dir_ / "table.ktm") << "description = ( a = ( start = ( type = bogus ) ) ),";
  ASSERT_EQ(RunProgram("--compress " + kExamples + "/orders.pxm " + (dir_ / "o.pxd"), dir_).status,
            0);
  std::string pxd = ReadFile(dir_ / "o.pxd");
  std::ofstream(dir_ / "cut.pxd", std::ios::binary) << pxd.substr(0, pxd.size() / 2);
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  const Case kCases[] = {
      {dir_ / "none.pxm", 1, "File not found"},
      {dir_ / "bad.pxm", 1, "mismatched tag (line : 1, column : 12)"},
      {dir_ / "junk.pxd", 1, "data error"},
      {dir_ / "cut.pxd", 1, "Compressed data ends before the end of the stream"},
      {"--uncompress " + (dir_ / "cut.pxd") + " " + (dir_ / "x"), 1,
       "Compressed data ends before the end of the stream"},
      {"--map " + (dir_ / "table.ktm") + " " + (dir_ / "bad.pxm"), 1, "PlexMap Table Error : [1:"},
      {"--encoding latin1 x.pxm", 2, "usage:"},
      {"", 2, "usage:"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    Outcome o = RunProgram(c.args, dir_);
    EXPECT_EQ(o.status, c.status);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}

}  // namespace
