// The command-line converter as a developer runs it: pages of the example documents, .pxd
// files made and read, and a clear message with a non-zero status for bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

const std::string kProgram = std::string(PLEXO_BINARY_DIR) + "/bin/plexo-convert";
const std::string kExamples = std::string(PLEXO_SOURCE_DIR) + "/examples";

using testkit::Outcome;
using testkit::ReadFile;

Outcome RunProgram(const std::string& args, const testkit::TempDir& dir) {
  return testkit::RunProgram(kProgram, args, dir);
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

// The converter's files and command line: an output is never lost or half-written, an output
// that is an input is refused, a table that is no table is an error, and a wrong command line
// names what is wrong.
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
    Outcome o = RunProgram(c.args, outputs_);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(form), original);
    EXPECT_EQ(ReadFile(old), "the old page");
    EXPECT_EQ(FileCount(), files);
  }
  // A conversion that succeeds replaces the old page.
  ASSERT_EQ(RunProgram("-o " + old + " " + form, outputs_).status, 0);
  EXPECT_EQ(ReadFile(old).rfind("\xEF\xBB\xBF<html>", 0), 0u);
  EXPECT_EQ(FileCount(), files);
}

TEST_F(ConvertCli, TablesThatAreNoTablesAreErrors) {
  std::ofstream(work_ / "empty.ktm") << "";
  std::ofstream(work_ / "garbage.ktm") << "\x01\x02 hello world";
  std::ofstream(work_ / "cut.ktm") << "define = ( PLEXO_PREFIX = \"<html>\",";
  for (const char* table : {"empty.ktm", "garbage.ktm", "cut.ktm"}) {
    SCOPED_TRACE(table);
    Outcome o = RunProgram("--map " + (work_ / table) + " " + kExamples + "/orders.pxm", outputs_);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty());
    EXPECT_FALSE(o.err.empty());
  }
}

TEST_F(ConvertCli, TableCutShortOrMissingAGroupNamesWhatIsWrong) {
  const std::string builtin =
      ReadFile(std::string(PLEXO_SOURCE_DIR) + "/runtime/convert/resources/builtin_table.ktm");
  const size_t description = builtin.find("\ndescription = (");
  ASSERT_NE(description, std::string::npos);
  const std::string description_line =
      std::to_string(std::count(builtin.begin(), builtin.begin() + description + 1, '\n') + 1);
  // Cut inside the description group (after some of its elements), and inside the define
  // group; a define group alone.
  std::ofstream(work_ / "cut_description.ktm") << builtin.substr(0, builtin.size() * 3 / 4);
  std::ofstream(work_ / "cut_define.ktm") << builtin.substr(0, description - 200);
  std::ofstream(work_ / "define_only.ktm") << builtin.substr(0, description) << "\n";
  std::ofstream(work_ / "cut_quote.ktm")
      << builtin.substr(0, description) << "\ndescription = ( label = ( start = ( text = (\"<la";
  struct Case {
    const char* table;
    std::string message;
  };
  const Case cases[] = {
      {"cut_description.ktm",
       "The table ends inside the group \"description\" opened on line " + description_line},
      {"cut_define.ktm", "The table ends inside the group \"define\" opened on line 21"},
      {"define_only.ktm", "Not a mapping table: it has no description group"},
      {"cut_quote.ktm",
       "The table ends inside the group \"description\" opened on line " + description_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Outcome o =
        RunProgram("--map " + (work_ / c.table) + " " + kExamples + "/orders.pxm", outputs_);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  // The whole table converts.
  std::ofstream(work_ / "whole.ktm") << builtin;
  EXPECT_EQ(RunProgram("--map " + (work_ / "whole.ktm") + " " + kExamples + "/orders.pxm", outputs_)
                .status,
            0);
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
    Outcome o = RunProgram(c.args, outputs_);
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
