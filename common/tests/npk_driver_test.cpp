// Keyboard-protection driver binding: version comparison, error texts, and open, register
// and close against test doubles of the driver library installed under versioned names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/key_crypt_driver.h"
#include "platform/com/bstr.h"
#include "platform/sys/last_error.h"
#include "platform/sys/settings.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using plat::settings::ScopedSetting;

TEST(NpkDriverTest, CompareVersion) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int result;
  };
  constexpr Case kCases[] = {
      {u"2010.10.6.1", u"2010.10.6.1", 0},
      {u"2010.9.30.9", u"2010.10.6.1", -1},
      {u"2011.1.1.1", u"2010.10.6.1", 1},
      {u"2010.10.6.2", u"2010.10.6.1", 1},
      {u"2010.10.6", u"2010.10.6.1", -2},
      {u"2010.10.6.1.0", u"2010.10.6.1", -2},
      {u"2010.10.7", u"2010.10.6.1", 1},  // a differing part decides before the count
      {u" 2010 . 10.6 .1", u"2010.10.6.1", 0},
      {u"2010.x.6.1", u"2010.0.6.1", 0},
      {u"", u"", 0},
      {nullptr, u"0", 0},
      {u"99999999999.1", u"2147483647.1", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.a ? std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a)) : "null");
    EXPECT_EQ(CKeyCryptDriver::CompareVersion(c.a, c.b), c.result);
  }
}

std::u16string ErrorText(const CKeyCryptDriver& driver) {
  plat::CComBSTR text;
  text.Attach(driver.GetErrorText());
  return std::u16string(text.view());
}

TEST(NpkDriverTest, ErrorTextFollowsTheLastError) {
  CKeyCryptDriver driver;
  struct Case {
    DWORD error;
    const char16_t* text;
  };
  constexpr Case kCases[] = {
      {0, u"NPK_ERROR=Drivers can not run."},
      {NPK_ERROR_NOT_ADMIN, u"NPK_ERROR=Please run as administrator"},
      {NPK_ERROR_VERSION, u"NPK_ERROR=This does not match the driver version installed."},
      {NPK_ERROR_COMPATIBILITY, u"NPK_ERROR=Compatibility mode is checked in the program."},
      {0xE0010004, u"NPK_ERROR=Drivers can not run."},
  };
  for (const Case& c : kCases) {
    SetLastError(c.error);
    EXPECT_EQ(ErrorText(driver), c.text);
  }
  SetLastError(0);
}

// A folder holding one driver double as libnpkcrypt.so -> libnpkcrypt.so.<version>.
class DriverFolder {
 public:
  DriverFolder(const char* double_path, const std::string& version) {
    folder_ = dir_.path();
    std::string versioned = "libnpkcrypt.so" + (version.empty() ? "" : "." + version);
    fs::copy_file(double_path, folder_ / versioned);
    if (!version.empty()) fs::create_symlink(versioned, folder_ / "libnpkcrypt.so");
    setting_.emplace("npkcrypt_dir", folder_.string());
  }
  ~DriverFolder() {
    if (library_) dlclose(library_);
  }

  // The double's own log of calls (the same loaded instance as the binding's).
  std::string Log() {
    Bind();
    auto log = reinterpret_cast<const char* (*)()>(dlsym(library_, "NPKDouble_Log"));
    return log();
  }
  void Reset(int open_result) {
    Bind();
    reinterpret_cast<void (*)(int)>(dlsym(library_, "NPKDouble_Reset"))(open_result);
  }
  std::string Path() const { return folder_.string(); }

 private:
  void Bind() {
    if (!library_) library_ = dlopen((folder_ / "libnpkcrypt.so").c_str(), RTLD_NOW);
    ASSERT_NE(library_, nullptr) << dlerror();
  }

  testkit::TempDir dir_;
  fs::path folder_;
  std::optional<ScopedSetting> setting_;
  void* library_ = nullptr;
};

TEST(NpkDriverTest, MissingLibraryLeavesTheControlUnprotected) {
  ScopedSetting folder("npkcrypt_dir", "/nonexistent/npkcrypt");
  SetLastError(0);
  CKeyCryptDriver driver;
  EXPECT_EQ(driver.Open(), 0);
  EXPECT_FALSE(driver.IsLoaded());
  EXPECT_FALSE(driver.VersionMismatch());
  EXPECT_EQ(ErrorText(driver), u"NPK_ERROR=Drivers can not run.");
  EXPECT_EQ(driver.RegisterCryptMsg(nullptr), 0);
  driver.Close();
}

TEST(NpkDriverTest, OpenRegisterClose) {
  DriverFolder folder(NPK_DOUBLE, "2010.10.6.1");
  folder.Reset(7);
  {
    CKeyCryptDriver driver;
    ASSERT_EQ(driver.Open(), 1);
    EXPECT_EQ(driver.VersionText(), u"2010.10.6.1");
    EXPECT_EQ(driver.Handle(), 7);
    EXPECT_EQ(folder.Log(), "SetDrvPath(" + folder.Path() + ");OpenDriver;SetUseMsgType(1);");
    EXPECT_EQ(driver.RegisterCryptMsg(reinterpret_cast<HWND>(0x1234)), 1);
    EXPECT_EQ(folder.Log(), "SetDrvPath(" + folder.Path() +
                                ");OpenDriver;SetUseMsgType(1);RegCryptMsg(7,4660,2118);");
    EXPECT_EQ(driver.Open(), 1);  // a second open keeps the driver as it is
    folder.Reset(7);
  }  // destruction closes
  EXPECT_EQ(folder.Log(), "CloseDriver(7);");
}

TEST(NpkDriverTest, VersionDecidesBeforeLoading) {
  struct Case {
    const char* version;
    int opened;
    bool mismatch;
  };
  constexpr Case kCases[] = {
      {"2010.10.6.1", 1, false},   {"2011.1.1.1", 1, false},
      {"2010.10.7", 1, false},     {"2010.9.30.9", 0, true},
      {"2009", 0, true},           {"", 0, false},
      {"2010.10.6.1.5", 0, false}, {"2010.70000.1.1", 0, false},
      {"abc", 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    DriverFolder folder(NPK_DOUBLE, c.version);
    SetLastError(0);
    CKeyCryptDriver driver;
    EXPECT_EQ(driver.Open(), c.opened);
    EXPECT_EQ(driver.VersionMismatch(), c.mismatch);
    if (c.mismatch) {
      EXPECT_EQ(ErrorText(driver), u"NPK_ERROR=This does not match the driver version installed.");
    }
    if (!c.opened) {
      EXPECT_FALSE(driver.IsLoaded());
    }
  }
}

TEST(NpkDriverTest, DriverThatDoesNotOpen) {
  DriverFolder folder(NPK_DOUBLE, "2010.10.6.1");
  folder.Reset(0);
  CKeyCryptDriver driver;
  EXPECT_EQ(driver.Open(), 0);
  EXPECT_TRUE(driver.IsLoaded());
  SetLastError(NPK_ERROR_NOT_ADMIN);
  EXPECT_EQ(ErrorText(driver), u"NPK_ERROR=Please run as administrator");
  SetLastError(0);
  folder.Reset(0);
  driver.Close();
  EXPECT_EQ(folder.Log(), "");  // no handle: nothing to close
  EXPECT_FALSE(driver.IsLoaded());
}

TEST(NpkDriverTest, EntryPoints) {
  {
    // A required entry point missing: not bound at all.
    DriverFolder folder(NPK_DOUBLE_NO_CLOSE, "2010.10.6.1");
    folder.Reset(7);
    CKeyCryptDriver driver;
    EXPECT_EQ(driver.Open(), 0);
    EXPECT_FALSE(driver.IsLoaded());
    EXPECT_EQ(folder.Log(), "");
  }
  {
    // Without the message-mode switch the driver opens in its own mode.
    DriverFolder folder(NPK_DOUBLE_NO_MSG_TYPE, "2010.10.6.1");
    folder.Reset(3);
    CKeyCryptDriver driver;
    EXPECT_EQ(driver.Open(), 1);
    EXPECT_EQ(folder.Log(), "SetDrvPath(" + folder.Path() + ");OpenDriver;");
  }
}

TEST(NpkDriverTest, CloseWithoutOpenCallsNothing) {
  DriverFolder folder(NPK_DOUBLE, "2010.10.6.1");
  folder.Reset(7);
  CKeyCryptDriver driver;
  driver.Close();
  EXPECT_EQ(folder.Log(), "");
}

}  // namespace
