// Cabinet extraction against cabinets an independent writer (gcab) made, the refused entry
// names patched into them, and the .inf reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/cabinet.h"
#include "testing/temp_dir.h"

namespace installer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Makes a cabinet of the given files (name, content) with gcab, names stored without paths.
std::string MakeCabinet(const testkit::TempDir& dir, const std::string& cab_name,
                        const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string source = dir / ("src-" + cab_name);
  std::filesystem::create_directories(source);
  std::string command = "cd '" + source + "' && gcab -c -z '" + (dir / cab_name) + "'";
  for (const auto& [name, content] : files) {
    WriteAll(source + "/" + name, content);
    command += " '" + name + "'";
  }
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return dir / cab_name;
}

// Replaces a stored entry name in the cabinet's bytes by another of the same length (entry
// names are not covered by the data checksums).
void PatchName(const std::string& cab, const std::string& from, const std::string& to) {
  std::string bytes = ReadAll(cab);
  const size_t at = bytes.find(from + std::string(1, '\0'));
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, from.size(), to);
  WriteAll(cab, bytes);
}

TEST(Cabinet, ExtractsEveryEntryIntoTheFolder) {
  testkit::TempDir dir;
  const std::string big(100000, 'q');
  const std::string cab = MakeCabinet(dir, "a.cab", {{"Grid.ocx", "module bytes"},
                                                     {"Grid.inf", "[Add.Code]\n"},
                                                     {"big.bin", big}});
  const std::string out = dir / "out";
  std::filesystem::create_directory(out);
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(ExtractCabinet(cab, out, &names, &error)) << error;
  EXPECT_THAT(names, UnorderedElementsAre("Grid.ocx", "Grid.inf", "big.bin"));
  EXPECT_EQ(ReadAll(out + "/Grid.ocx"), "module bytes");
  EXPECT_EQ(ReadAll(out + "/big.bin"), big);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                          std::filesystem::directory_iterator()),
            3);
}

TEST(Cabinet, RefusesUnsafeNamesAndOversizeEntriesBeforeWriting) {
  struct Case {
    const char* stored;
    const char* patched;
  };
  const Case cases[] = {{"aax", "../x"}, {"aetcx", "/etcx"}, {"ab.cd", "a\\.cd"}, {"zz", ".."}};
  for (const Case& c : cases) {
    testkit::TempDir dir;
    std::string stored = c.stored;
    if (std::string(c.patched).size() != stored.size()) stored.resize(std::string(c.patched).size(), 'a');
    const std::string cab = MakeCabinet(dir, "b.cab", {{"first.txt", "1"}, {stored, "2"}});
    PatchName(cab, stored, c.patched);
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(ExtractCabinet(cab, out, &names, &error)) << c.patched;
    EXPECT_THAT(error, HasSubstr("refused entry name")) << c.patched;
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(std::filesystem::is_empty(out)) << c.patched;
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
  }

  testkit::TempDir dir;
  const std::string cab = MakeCabinet(dir, "c.cab", {{"a", std::string(5000, 'a')}, {"b", "b"}});
  std::vector<std::string> names;
  std::string error;
  CabinetLimits limits;
  limits.max_file_bytes = 4999;
  EXPECT_FALSE(ExtractCabinet(cab, dir.path(), &names, &error, limits));
  EXPECT_THAT(error, HasSubstr("too large"));
  limits = CabinetLimits();
  limits.max_entries = 1;
  EXPECT_FALSE(ExtractCabinet(cab, dir.path(), &names, &error, limits));
  EXPECT_THAT(error, HasSubstr("too many entries"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

TEST(Cabinet, ReplacesALinkInsteadOfWritingThroughIt) {
  testkit::TempDir dir;
  const std::string cab = MakeCabinet(dir, "d.cab", {{"Grid.ocx", "new"}});
  const std::string out = dir / "out";
  std::filesystem::create_directory(out);
  WriteAll(dir / "victim", "keep");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (out + "/Grid.ocx").c_str()), 0);
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(ExtractCabinet(cab, out, &names, &error)) << error;
  EXPECT_EQ(ReadAll(dir / "victim"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(out + "/Grid.ocx"));
  EXPECT_EQ(ReadAll(out + "/Grid.ocx"), "new");
}

TEST(Cabinet, NotACabinetIsAnError) {
  testkit::TempDir dir;
  WriteAll(dir / "e.cab", "MSCF but not really");
  std::vector<std::string> names;
  std::string error;
  EXPECT_FALSE(ExtractCabinet(dir / "e.cab", dir.path(), &names, &error));
  EXPECT_THAT(error, HasSubstr("not a readable cabinet"));
  EXPECT_FALSE(ExtractCabinet(dir / "missing.cab", dir.path(), &names, &error));
}

TEST(Inf, ReadsTheCodeDownloadLayout) {
  const char* text =
      "; package\r\n"
      "[version]\r\nsignature=\"$CHICAGO$\"\r\nAdvancedINF=2.0\r\n"
      "[Add.Code]\r\nLuGridU.ocx=LuGridU.ocx\r\nhelper.dll=Helper\r\n"
      "[LuGridU.ocx]\r\nfile-win32-x86=thiscab\r\n"
      "CLSID={71E7ACA0-EF63-4055-9894-229B056E9C31}\r\nFileVersion=1,0,2,7 ; newest\r\n"
      "[helper]\r\nfile=thiscab\r\n";
  std::vector<InfFileEntry> files;
  std::string error;
  ASSERT_TRUE(ReadInf(text, &files, &error)) << error;
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].file_name, "LuGridU.ocx");
  EXPECT_EQ(files[0].class_id, "{71E7ACA0-EF63-4055-9894-229B056E9C31}");
  EXPECT_EQ(files[0].version, "1,0,2,7");
  EXPECT_EQ(files[1].file_name, "helper.dll");
  EXPECT_EQ(files[1].class_id, "");

  struct Bad {
    const char* text;
    const char* cause;
  };
  const Bad bad[] = {
      {"[version]\nsignature=x\n", "no [Add.Code]"},
      {"[Add.Code]\na.dll=Missing\n", "lacks the section"},
      {"[Add.Code]\n../a.dll=s\n[s]\n", "refused file"},
      {"[Add.Code]\n/etc/passwd=s\n[s]\n", "refused file"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(ReadInf(b.text, &files, &error)) << b.text;
    EXPECT_THAT(error, HasSubstr(b.cause)) << b.text;
  }
}

}  // namespace
}  // namespace installer
