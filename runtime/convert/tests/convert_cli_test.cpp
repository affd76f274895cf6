// The command-line converter's files and command line: an output is never lost or
// half-written, an output that is an input is refused, a table that is no table is an error,
// and a wrong command line names what is wrong.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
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
  std::string out, err;
};

Outcome RunConvert(const std::string& args, const std::string& outputs) {
  const std::string command =
      kProgram + " " + args + " >" + outputs + "/stdout 2>" + outputs + "/stderr";
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(outputs + "/stdout"),
          ReadFile(outputs + "/stderr")};
}

class ConvertCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "plexo-convert is not built";
  }
  // Files of the work folder other than the expected ones: no temporary file may stay.
  size_t FileCount() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(work_.path())) (void)e, ++n;
    return n;
  }
  testkit::TempDir outputs_, work_;
};

TEST_F(ConvertCli, OutputsAreNeverLostOrHalfWritten) {
  const std::string form = work_ / "form.pxm";
  const std::string old = work_ / "old.html";
  std::filesystem::copy_file(kExamples + "/orders.pxm", form);
  std::ofstream(old) << "the old page";
  std::ofstream(work_ / "bad.pxm") << "<plexo><components><label>cut";
  std::ofstream(work_ / "junk.pxd") << "not deflate data at all";
  const std::string original = ReadFile(form);
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--compress " + form + " " + form, "The output is an input"},
      {"--uncompress " + form + " " + form, "The output is an input"},
      {"-o " + form + " " + form, "The output is an input"},
      {"--map " + form + " -o " + form + " " + (work_ / "bad.pxm"), "The output is an input"},
      {"-o " + old + " " + (work_ / "bad.pxm"), "bad.pxm"},
      {"--uncompress " + (work_ / "junk.pxd") + " " + old, "junk.pxd"},
      {"--compress " + (work_ / "none.pxm") + " " + old, "File not found"},
  };
  const size_t files = FileCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = RunConvert(c.args, outputs_.path());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(form), original);
    EXPECT_EQ(ReadFile(old), "the old page");
    EXPECT_EQ(FileCount(), files);
  }
  // A conversion that succeeds replaces the old page.
  ASSERT_EQ(RunConvert("-o " + old + " " + form, outputs_.path()).status, 0);
  EXPECT_EQ(ReadFile(old).rfind("\xEF\xBB\xBF<html>", 0), 0u);
  EXPECT_EQ(FileCount(), files);
}

TEST_F(ConvertCli, TablesThatAreNoTablesAreErrors) {
  std::ofstream(work_ / "empty.ktm") << "";
  std::ofstream(work_ / "garbage.ktm") << "\x01\x02 hello world";
  std::ofstream(work_ / "cut.ktm") << "define = ( PLEXO_PREFIX = \"<html>\",";
  for (const char* table : {"empty.ktm", "garbage.ktm", "cut.ktm"}) {
    SCOPED_TRACE(table);
    Outcome o = RunConvert("--map " + (work_ / table) + " " + kExamples + "/orders.pxm", outputs_.path());
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty());
    EXPECT_FALSE(o.err.empty());
  }
}

TEST_F(ConvertCli, CommandLine) {
  struct Case {
    std::string args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"--help", 0, "plexo-convert --compress IN OUT", ""},
      {"--version", 0, "plexo-convert 0.", ""},
      {"--bogus x.pxm", 2, "", "unknown option --bogus\nusage: plexo-convert"},
      {"--encoding latin1 x.pxm", 2, "", "bad --encoding latin1"},
      {"x.pxm -o", 2, "", "wants a value"},
      {"--compress a", 2, "", "take IN and OUT"},
      {"--compress --sync a b", 2, "", "one of"},
      {"a.pxm b.pxm", 2, "", "one FILE only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = RunConvert(c.args, outputs_.path());
    EXPECT_EQ(o.status, c.status);
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    // One line of usage after an error, not the whole help.
    if (c.status == 2) {
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2);
    }
  }
}

}  // namespace
