#include "platform/sys/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/settings.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

using plat::settings::ScopedSetting;

constexpr std::u16string_view kBrowserKey = u"SOFTWARE\\Microsoft\\Internet Explorer";

// Owns a key handle for the test.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

LONG SetString(HKEY key, const char16_t* name, std::u16string_view text, DWORD type = REG_SZ) {
  std::u16string data(text);
  return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * 2));
}

class Registry : public testing::Test {
 protected:
  void SetUp() override { plat::registry::Reset(); }
  void TearDown() override { plat::registry::Reset(); }
};

TEST_F(Registry, ValuesOfEachTypeReadBackUnderAnyCase) {
  Key k;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Korvane\\Test", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k.h, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

  const DWORD number = 0x12345678;
  const BYTE blob[] = {0, 1, 2, 0xFF};
  ASSERT_EQ(SetString(k.h, u"Name", u"\uD55C\uAE00"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k.h, u"Path", u"%HOME%\\x", REG_EXPAND_SZ), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k.h, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof number),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k.h, u"Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k.h, nullptr, u"default"), ERROR_SUCCESS);

  Key again;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\korvane\\TEST", 0, KEY_READ, &again.h),
            ERROR_SUCCESS);
  EXPECT_EQ(plat::registry::ReadString(HKEY_CURRENT_USER, u"software\\KORVANE\\test", u"NAME"),
            u"\uD55C\uAE00");
  EXPECT_EQ(plat::registry::ReadString(HKEY_CURRENT_USER, u"Software\\Korvane\\Test", u"path"),
            u"%HOME%\\x");
  EXPECT_EQ(plat::registry::ReadString(HKEY_CURRENT_USER, u"Software\\Korvane\\Test", u""),
            u"default");
  EXPECT_EQ(plat::registry::ReadDword(HKEY_CURRENT_USER, u"Software\\Korvane\\Test", u"count"),
            number);
  EXPECT_FALSE(plat::registry::ReadString(HKEY_CURRENT_USER, u"Software\\Korvane\\Test", u"Count"));

  DWORD type = 0, size = 0;
  BYTE data[8] = {};
  ASSERT_EQ(RegQueryValueExW(again.h, u"blob", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 4u);
  size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(again.h, u"BLOB", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::vector<BYTE>(data, data + size), std::vector<BYTE>(blob, blob + 4));

  // Writing again replaces in place and keeps the key.
  Key existing;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\korvane\\test", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &existing.h, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(plat::registry::WriteDword(HKEY_CURRENT_USER, u"Software\\Korvane\\Test", u"COUNT", 7),
            ERROR_SUCCESS);
  EXPECT_EQ(plat::registry::ReadDword(HKEY_CURRENT_USER, u"Software\\Korvane\\Test", u"Count"), 7u);
}

TEST_F(Registry, ReturnCodes) {
  ASSERT_EQ(plat::registry::WriteString(HKEY_LOCAL_MACHINE, u"A\\B", u"v", u"0123456789"),
            ERROR_SUCCESS);
  Key a, read_only;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_ALL_ACCESS, &a.h), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", 0, KEY_READ, &read_only.h), ERROR_SUCCESS);
  HKEY out = reinterpret_cast<HKEY>(uintptr_t{1});
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\Missing", 0, KEY_READ, &out),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\A", 0, KEY_READ, &out), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(uintptr_t{0x99}), u"A", 0, KEY_READ, &out),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

  DWORD size = 4, type = 0;
  BYTE small[4];
  EXPECT_EQ(RegQueryValueExW(read_only.h, u"v", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 22u);  // ten characters and the NUL
  EXPECT_EQ(RegQueryValueExW(read_only.h, u"nope", nullptr, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetString(read_only.h, u"v", u"x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(read_only.h, u"v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(a.h, u"nope"), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A"), ERROR_ACCESS_DENIED);  // has a sub-key
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(a.h, u"b"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(read_only.h, u"v", nullptr, &type, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A"), ERROR_SUCCESS);

  // A tree is at most 512 keys deep, so that every tree can be read back from its file.
  std::u16string deep = u"D";
  for (int i = 1; i < 512; ++i) deep += u"\\D";
  EXPECT_EQ(plat::registry::WriteDword(HKEY_USERS, deep, u"v", 1), ERROR_SUCCESS);
  EXPECT_EQ(plat::registry::WriteDword(HKEY_USERS, deep + u"\\D", u"v", 1),
            ERROR_INVALID_PARAMETER);

  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  HKEY h = read_only.h;
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  read_only.h = nullptr;
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, EnumeratesKeysByNameAndValuesInWriteOrder) {
  for (const char16_t* name : {u"Zeta", u"alpha", u"Beta"}) {
    ASSERT_EQ(plat::registry::WriteDword(HKEY_USERS, std::u16string(u"E\\") + name, u"x", 1),
              ERROR_SUCCESS);
  }
  for (const char16_t* name : {u"second", u"First", u""}) {
    ASSERT_EQ(plat::registry::WriteDword(HKEY_USERS, u"E", name, 2), ERROR_SUCCESS);
  }
  Key e;
  ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, u"E", 0, KEY_READ, &e.h), ERROR_SUCCESS);

  std::vector<std::u16string> keys;
  WCHAR name[16];
  DWORD index = 0;
  for (;; ++index) {
    DWORD size = 16;
    LONG rc = RegEnumKeyExW(e.h, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    keys.emplace_back(name, size);
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"alpha", u"Beta", u"Zeta"}));
  DWORD tiny = 5;  // "alpha" needs 6 with its NUL
  EXPECT_EQ(RegEnumKeyExW(e.h, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);

  std::vector<std::u16string> values;
  for (index = 0;; ++index) {
    DWORD size = 16, type = 0, data_size = 0;
    LONG rc = RegEnumValueW(e.h, index, name, &size, nullptr, &type, nullptr, &data_size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data_size, 4u);
    values.emplace_back(name, size);
  }
  EXPECT_EQ(values, (std::vector<std::u16string>{u"second", u"First", u""}));
}

TEST_F(Registry, BrowserVersionAnswersTheSettingUntilWritten) {
  EXPECT_EQ(plat::registry::ReadString(HKEY_LOCAL_MACHINE, kBrowserKey, u"Version"), u"9.11.0.0");
  {
    ScopedSetting version("browser_version", "6.0.2900");
    EXPECT_EQ(plat::registry::ReadString(HKEY_LOCAL_MACHINE, kBrowserKey, u"version"), u"6.0.2900");
  }
  Key k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBrowserKey.data(), 0, KEY_ALL_ACCESS, &k.h),
            ERROR_SUCCESS);
  WCHAR name[16];
  DWORD name_size = 16, type = 0;
  ASSERT_EQ(RegEnumValueW(k.h, 0, name, &name_size, nullptr, &type, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, name_size), u"Version");

  ASSERT_EQ(SetString(k.h, u"Version", u"7.0"), ERROR_SUCCESS);
  EXPECT_EQ(plat::registry::ReadString(HKEY_LOCAL_MACHINE, kBrowserKey, u"Version"), u"7.0");
  ASSERT_EQ(RegDeleteValueW(k.h, u"VERSION"), ERROR_SUCCESS);
  EXPECT_EQ(plat::registry::ReadString(HKEY_LOCAL_MACHINE, kBrowserKey, u"Version"), u"9.11.0.0");
  // The same names elsewhere are ordinary keys.
  EXPECT_FALSE(plat::registry::ReadString(HKEY_CURRENT_USER, kBrowserKey, u"Version"));
}

// Expected file image of a registry holding HKCU\K with the DWORD "n" = 5, beside the
// browser's key that every registry has.
std::string ExpectedImage() {
  std::string image("PXREG\0\1\0", 8);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto name = [&](std::string_view ascii) {
    u32(static_cast<uint32_t>(ascii.size()));
    for (char c : ascii) image += std::string{c, '\0'};
  };
  auto empty_key = [&](std::string_view n, uint32_t children) {
    name(n);
    u32(0);
    u32(children);
  };
  empty_key("HKEY_CLASSES_ROOT", 0);
  name("HKEY_CURRENT_USER");
  u32(0);
  u32(1);
  name("K");
  u32(1);
  name("n");
  u32(REG_DWORD);
  u32(4);
  u32(5);
  u32(0);
  empty_key("HKEY_LOCAL_MACHINE", 1);
  empty_key("SOFTWARE", 1);
  empty_key("Microsoft", 1);
  empty_key("Internet Explorer", 0);
  empty_key("HKEY_USERS", 0);
  return image;
}

TEST_F(Registry, PersistsToTheConfiguredFile) {
  testkit::TempDir dir;
  std::string file = dir / "sub/registry.bin";
  {
    ScopedSetting setting("registry_file", file);
    ASSERT_EQ(plat::registry::WriteDword(HKEY_CURRENT_USER, u"K", u"n", 5), ERROR_SUCCESS);
    std::optional<std::string> bytes = plat::files::ReadWhole(file, 1 << 20);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, ExpectedImage());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    plat::registry::Reset();  // forget memory; the file brings it back
    EXPECT_EQ(plat::registry::ReadDword(HKEY_CURRENT_USER, u"k", u"N"), 5u);
  }
  // Without the setting the registry is in memory again and starts empty.
  EXPECT_FALSE(plat::registry::ReadDword(HKEY_CURRENT_USER, u"K", u"n"));
}

TEST_F(Registry, RelativeFileNameLivesInTheConfigFolder) {
  testkit::TempDir dir;
  testkit::ScopedEnv not_testing("PLEXO_TESTING", nullptr);
  ScopedSetting config("config_folder", dir / "config");
  ScopedSetting setting("registry_file", "registry.bin");
  ASSERT_EQ(plat::registry::WriteDword(HKEY_CURRENT_USER, u"K", u"n", 5), ERROR_SUCCESS);
  EXPECT_EQ(plat::files::ReadWhole(dir / "config/registry.bin", 1 << 20), ExpectedImage());
}

TEST_F(Registry, DamagedFileIsNeverOverwritten) {
  testkit::TempDir dir;
  std::string file = dir / "registry.bin";
  std::string damaged = ExpectedImage();
  damaged.resize(damaged.size() - 3);
  ASSERT_TRUE(plat::files::WriteWhole(file, damaged, 0600));
  ScopedSetting setting("registry_file", file);
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::registry::WriteDword(HKEY_CURRENT_USER, u"Other", u"x", 1), ERROR_SUCCESS);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
  EXPECT_EQ(plat::registry::ReadDword(HKEY_CURRENT_USER, u"Other", u"x"), 1u);  // in memory
  EXPECT_EQ(plat::files::ReadWhole(file, 1 << 20), damaged);
}

TEST_F(Registry, UnderTheTestRunnerTheEnvironmentCannotNameAFile) {
  testkit::TempDir dir;
  std::string file = dir / "registry.bin";
  testkit::ScopedEnv testing_mode("PLEXO_TESTING", "1");
  testkit::ScopedEnv env("PLEXO_REGISTRY_FILE", file.c_str());
  ASSERT_EQ(plat::registry::WriteDword(HKEY_CURRENT_USER, u"K", u"n", 5), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Nor does a relative name, which would land in the user's config folder.
  ScopedSetting config("config_folder", dir.path());
  ScopedSetting relative("registry_file", "registry.bin");
  ASSERT_EQ(plat::registry::WriteDword(HKEY_CURRENT_USER, u"K", u"n", 6), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Registry, ConcurrentWritersEachKeepTheirValues) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::u16string key = u"Threads\\T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
      for (DWORD i = 0; i < 200; ++i) {
        EXPECT_EQ(plat::registry::WriteDword(HKEY_CURRENT_USER, key, u"i", i), ERROR_SUCCESS);
        EXPECT_EQ(plat::registry::ReadDword(HKEY_CURRENT_USER, key, u"i"), i);
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace
