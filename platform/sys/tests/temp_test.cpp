#include "platform/sys/temp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/sys/last_error.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "testing/temp_dir.h"

namespace {

using plat::settings::ScopedSetting;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode;
}

TEST(TempFolder, CreatedPrivateWithItsParents) {
  testkit::TempDir dir;
  std::string folder = dir / "cache/deeper/plexos-test";
  ScopedSetting setting("temp_folder", folder);
  mode_t old_mask = ::umask(0777);  // even a hostile umask leaves the owner's rights
  std::string got = plat::PrivateTempFolder();
  ::umask(old_mask);
  EXPECT_EQ(got, folder);
  EXPECT_EQ(ModeOf(folder) & 0777, 0700u);
  EXPECT_EQ(plat::PrivateTempFolder(), folder);  // and reused as it is
}

TEST(TempFolder, RefusesWhatIsNotPrivate) {
  testkit::TempDir dir;
  std::string mine = dir / "mine";
  ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"readable by others", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }},
      {"writable by the group",
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0770);
       }},
      {"a link to a private folder",
       [&](const std::string& p) { ASSERT_EQ(::symlink(mine.c_str(), p.c_str()), 0); }},
      {"a file",
       [](const std::string& p) {
         std::FILE* f = std::fopen(p.c_str(), "w");
         std::fclose(f);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = dir / ("t" + std::to_string(n++));
    c.make(folder);
    ScopedSetting setting("temp_folder", folder);
    SetLastError(0);
    EXPECT_EQ(plat::PrivateTempFolder(), "");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    WCHAR buffer[MAX_PATH];
    EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 0u);
  }
}

TEST(TempFolder, TempPathEndsWithSlashAndSizesLikeThePlatform) {
  testkit::TempDir dir;
  std::string folder = dir / "p";
  ScopedSetting setting("temp_folder", folder);
  std::u16string expected = plat::utf8::ToUtf16(folder) + u"/";
  WCHAR buffer[MAX_PATH];
  EXPECT_EQ(GetTempPathW(0, nullptr), expected.size() + 1);
  EXPECT_EQ(GetTempPathW(static_cast<DWORD>(expected.size()), buffer), expected.size() + 1);
  ASSERT_EQ(GetTempPathW(MAX_PATH, buffer), expected.size());
  EXPECT_EQ(std::u16string(buffer), expected);
}

TEST(TempFileName, FormsOrCreatesNames) {
  testkit::TempDir dir;
  std::u16string folder = plat::utf8::ToUtf16(dir.path());
  WCHAR name[MAX_PATH];

  struct Case {
    std::u16string folder;
    const char16_t* prefix;
    UINT unique;
    std::u16string name;
  };
  const Case cases[] = {
      {folder, u"LuD", 0x1A2B, folder + u"/LuD1A2B.TMP"},
      {folder + u"/", u"LuDataSet", 0x12345678, folder + u"/LuD12345678.TMP"},  // full 32 bits
      {folder + u"\\", nullptr, 7, folder + u"/7.TMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.name));
    EXPECT_EQ(GetTempFileNameW(c.folder.c_str(), c.prefix, c.unique, name), c.unique);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_FALSE(std::filesystem::exists(plat::utf8::FromUtf16(name)));  // only named
  }

  UINT first = GetTempFileNameW(folder.c_str(), u"abc", 0, name);
  ASSERT_NE(first, 0u);
  std::string created = plat::utf8::FromUtf16(name);
  EXPECT_TRUE(std::filesystem::is_regular_file(created));
  EXPECT_EQ(ModeOf(created) & 0777, 0600u);
  UINT second = GetTempFileNameW(folder.c_str(), u"abc", 0, name);
  EXPECT_NE(second, first);
  EXPECT_NE(plat::utf8::FromUtf16(name), created);

  std::u16string long_folder = folder + u"/" + std::u16string(MAX_PATH, u'x');
  SetLastError(0);
  EXPECT_EQ(GetTempFileNameW(long_folder.c_str(), u"a", 1, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  std::u16string missing = folder + u"/missing";
  EXPECT_EQ(GetTempFileNameW(missing.c_str(), u"a", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
