#include "platform/sys/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <thread>
#include <vector>

#include "platform/sys/diagnostics.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

using plat::settings::ScopedSetting;
using testkit::ScopedEnv;

TEST(Settings, CodeValueOverEnvironmentOverFallback) {
  ScopedEnv env("PLEXO_SAMPLE_NAME", nullptr);
  EXPECT_EQ(plat::settings::Get("sample.name", "fallback"), "fallback");
  EXPECT_FALSE(plat::settings::Find("sample-name"));
  {
    ScopedEnv set("PLEXO_SAMPLE_NAME", "from env");
    EXPECT_EQ(plat::settings::Get("sample.name", "fallback"), "from env");
    EXPECT_EQ(plat::settings::Get("Sample-Name"), "from env");
    {
      ScopedSetting code("sample.name", "from code");
      EXPECT_EQ(plat::settings::Get("sample.name"), "from code");
      EXPECT_EQ(plat::settings::FindInCode("sample.name"), "from code");
    }
    EXPECT_EQ(plat::settings::Get("sample.name"), "from env");
    EXPECT_FALSE(plat::settings::FindInCode("sample.name"));
  }
  plat::settings::Set("sample.name", "a");
  {
    ScopedSetting nested("sample.name", "b");
    EXPECT_EQ(plat::settings::Get("sample.name"), "b");
  }
  EXPECT_EQ(plat::settings::Get("sample.name"), "a");  // the earlier code value comes back
  plat::settings::Unset("sample.name");
  EXPECT_FALSE(plat::settings::Find("sample.name"));
}

TEST(Settings, TypedValuesFallBackOnTextTheyCannotRead) {
  struct Case {
    const char* text;  // null: not set
    UINT code_page;
    LCID locale;
  };
  constexpr Case kCases[] = {
      {nullptr, 949, 1042}, {"932", 932, 932}, {"0x3A8", 936, 936}, {"abc", 949, 1042},
      {"", 949, 1042},      {"-1", 949, 1042}, {"12x", 949, 1042},  {"0", 949, 1042},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "(unset)");
    std::optional<ScopedSetting> cp, lcid;
    if (c.text) {
      cp.emplace("ansi_code_page", c.text);
      lcid.emplace("system_locale", c.text);
    }
    EXPECT_EQ(plat::settings::AnsiCodePage(), c.code_page);
    EXPECT_EQ(plat::settings::SystemLocale(), c.locale);
  }
  EXPECT_EQ(plat::settings::BrowserVersion(), u"9.11.0.0");
  ScopedSetting version("browser_version", "11.0.1");
  EXPECT_EQ(plat::settings::BrowserVersion(), u"11.0.1");
}

TEST(Settings, FoldersFollowTheXdgVariables) {
  ScopedEnv home("HOME", "/home/u");
  ScopedEnv tmpdir("TMPDIR", "/var/tmp/");
  std::string uid = std::to_string(getuid());
  struct Case {
    const char* xdg_config;
    const char* xdg_cache;
    const char* config;
    std::string temp;
  };
  const Case cases[] = {
      {"/cfg", "/cache", "/cfg/plexos", "/cache/plexos-" + uid},
      {nullptr, nullptr, "/home/u/.config/plexos", "/var/tmp/plexos-" + uid},
      {"relative", "relative", "/home/u/.config/plexos", "/var/tmp/plexos-" + uid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    ScopedEnv config("XDG_CONFIG_HOME", c.xdg_config);
    ScopedEnv cache("XDG_CACHE_HOME", c.xdg_cache);
    EXPECT_EQ(plat::settings::ConfigFolder(), c.config);
    EXPECT_EQ(plat::settings::TempFolder(), c.temp);
  }
  ScopedEnv no_cache("XDG_CACHE_HOME", nullptr);
  ScopedEnv no_tmpdir("TMPDIR", nullptr);
  EXPECT_EQ(plat::settings::TempFolder(), "/tmp/plexos-" + uid);
  ScopedSetting config("config_folder", "/etc/x");
  ScopedSetting temp("temp_folder", "/run/x");
  EXPECT_EQ(plat::settings::ConfigFolder(), "/etc/x");
  EXPECT_EQ(plat::settings::TempFolder(), "/run/x");
}

TEST(Settings, TestRunnerIsRecognised) {
  ScopedEnv on("PLEXO_TESTING", "1");
  EXPECT_TRUE(plat::settings::Testing());
  ScopedEnv off("PLEXO_TESTING", nullptr);
  EXPECT_FALSE(plat::settings::Testing());
}

TEST(Settings, ConcurrentWritersAndReaders) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::string name = "concurrent." + std::to_string(t);
      for (int i = 0; i < 500; ++i) {
        plat::settings::Set(name, std::to_string(i));
        EXPECT_EQ(plat::settings::Get(name), std::to_string(i));
        EXPECT_EQ(plat::settings::AnsiCodePage(), 949u);
      }
      plat::settings::Unset(name);
    });
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace

TEST(Diagnostics, SilentByDefaultAndReachTheReceiverOrTheChosenFile) {
  plat::settings::ScopedSetting off("diagnostics", "");
  EXPECT_FALSE(plat::diag::Enabled());
  plat::diag::Write("nowhere\n");  // goes nowhere, prints nothing
  std::string seen;
  {
    plat::diag::ScopedReceiver receiver([&](std::string_view t) { seen += t; });
    EXPECT_TRUE(plat::diag::Enabled());
    plat::diag::Write("ERROR \r\n");
  }
  EXPECT_EQ(seen, "ERROR \r\n");
  EXPECT_FALSE(plat::diag::Enabled());
  testkit::TempDir dir;
  const std::string path = dir.path() + "/diag.log";
  plat::settings::ScopedSetting on("diagnostics", path);
  plat::diag::Write("a");
  plat::diag::Write("b\n");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
  std::fclose(f);
  EXPECT_STREQ(buf, "ab\n");
}
