#include "runtime/base/sys_helper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/com/bstr.h"
#include "platform/sys/registry.h"
#include "platform/sys/settings.h"

extern const plat::ResourceModule kResourceModule_runtime_base_tests;

namespace {

HMODULE TestModule() { return &kResourceModule_runtime_base_tests; }

// A module made by hand: an empty resource and one of another type.
const unsigned char kByte[] = {0x41};
const plat::ResourceEntry kOddEntries[] = {
    {u"RCKORVANE", 207, kByte, 0},
    {u"RCDATA", 208, kByte, 1},
};
const plat::ResourceModule kOddModule = {"odd", kOddEntries, 2};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SysHelper, LoadKorvaneResourceCopiesIntoTheHeap) {
  std::string expected = ReadFile(PLEXO_TEST_DATA "/resource_table.txt");
  ASSERT_FALSE(expected.empty());
  long task_blocks = plat::LiveTaskMemBlocks();
  DWORD size = 0;
  std::unique_ptr<char[]> data =
      CSysHelper::LoadKorvaneResource(TestModule(), CSysHelper::kBuiltInPlexMap, &size);
  ASSERT_TRUE(data);
  EXPECT_EQ(size, expected.size());
  EXPECT_EQ(std::string(data.get(), size), expected);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), task_blocks);  // heap, not the task allocator
}

TEST(SysHelper, LoadKorvaneResourceFailures) {
  struct Case {
    HMODULE module;
    int id;
  };
  const Case cases[] = {
      {TestModule(), CSysHelper::kDefaultScript},  // missing
      {&kOddModule, 207},                          // empty
      {&kOddModule, 208},                          // another type
      {nullptr, CSysHelper::kBuiltInPlexMap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    DWORD size = 99;
    EXPECT_EQ(CSysHelper::LoadKorvaneResource(c.module, c.id, &size), nullptr);
    EXPECT_EQ(size, 0u);
  }
}

class IeVersion : public ::testing::Test {
 protected:
  void SetUp() override { plat::registry::Reset(); }
  void TearDown() override { plat::registry::Reset(); }
  static constexpr std::u16string_view kKey = u"SOFTWARE\\Microsoft\\Internet Explorer";
};

TEST_F(IeVersion, ReadsTheRegistryValue) {
  plat::CComBSTR version;
  EXPECT_EQ(CSysHelper::GetIeVersion(&version), 0);
  EXPECT_EQ(version.view(), plat::settings::BrowserVersion());

  ASSERT_EQ(plat::registry::WriteString(HKEY_LOCAL_MACHINE, kKey, u"Version", u"8.0.7601"),
            ERROR_SUCCESS);
  EXPECT_EQ(CSysHelper::GetIeVersion(&version), 0);
  EXPECT_EQ(version.view(), u"8.0.7601");
  EXPECT_EQ(CSysHelper::GetIeMajorVersion(), 8);
}

TEST_F(IeVersion, MajorVersionIsTheWholeLeadingNumber) {
  struct Case {
    std::u16string_view text;
    int major;
  };
  constexpr Case kCases[] = {{u"11.0.9600", 11}, {u"9.11.0.0", 9}, {u"7", 7}, {u"x.1", 6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    ASSERT_EQ(plat::registry::WriteString(HKEY_LOCAL_MACHINE, kKey, u"Version", c.text),
              ERROR_SUCCESS);
    EXPECT_EQ(CSysHelper::GetIeMajorVersion(), c.major);
  }
}

TEST_F(IeVersion, LongerThan512BytesCannotBeRead) {
  std::u16string long_text(300, u'9');  // 602 bytes with the NUL
  ASSERT_EQ(plat::registry::WriteString(HKEY_LOCAL_MACHINE, kKey, u"Version", long_text),
            ERROR_SUCCESS);
  plat::CComBSTR version;
  EXPECT_EQ(CSysHelper::GetIeVersion(&version), 1);
  EXPECT_EQ(version.m_str, nullptr);
  EXPECT_EQ(CSysHelper::GetIeVersion(nullptr), 1);
  EXPECT_EQ(CSysHelper::GetIeMajorVersion(), 6);  // unreadable: the default generation
}

}  // namespace
