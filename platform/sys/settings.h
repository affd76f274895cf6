// Process settings: values with defaults, overridable by environment variables
// (PLEXO_<NAME in upper case>) and, for tests, in code. Nothing here reads the machine's
// locale: the ANSI code page and the locale are settings like any other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace plat::settings {

// Generic access. Get returns the value set in code, else the environment variable
// PLEXO_<NAME> (name upper-cased, '.' and '-' as '_'), else the fallback.
std::string Get(std::string_view name, std::string_view fallback = {});
std::optional<std::string> Find(std::string_view name);
// Only a value set in code, ignoring the environment.
std::optional<std::string> FindInCode(std::string_view name);
void Set(std::string_view name, std::string_view value);
void Unset(std::string_view name);
// A count that moves whenever a value is set or unset in code: an answer worked out from the
// settings at one count (for instance a table read once) holds while the count stays, as long
// as the environment is not changed meanwhile.
uint64_t Revision();

// Typed settings used across the system.
UINT AnsiCodePage();              // "ansi_code_page", default 949
LCID SystemLocale();              // "system_locale", default 1042
std::u16string BrowserVersion();  // "browser_version", default "9.11.0.0"
// The largest form document, in bytes (a compressed one counted inflated), and the largest
// page one makes, that any program converts or shows: the converter, the broker and the page
// host all stop at it with FormLimitText. "form_max_bytes"; the older name
// "convert_max_bytes" is read when only it is set. Default kFormMaxBytesDefault.
constexpr uint64_t kFormMaxBytesDefault = uint64_t{1} << 30;
uint64_t FormMaxBytes();
// "the form document limit of N bytes (setting form_max_bytes)", for messages.
std::string FormLimitText();
// What a compressed form document may inflate to, as a multiple of its compressed bytes read
// so far, once it has inflated past kFormInflateRatioFloor bytes: a small document that
// inflates without end is refused after a few megabytes, not at the form document limit.
// "form_max_inflate_ratio" (0 or less: the default), default kFormMaxInflateRatioDefault.
constexpr uint64_t kFormMaxInflateRatioDefault = 250;
constexpr uint64_t kFormInflateRatioFloor = uint64_t{1} << 20;
uint64_t FormMaxInflateRatio();
// "the inflate ratio limit of N times the compressed size (setting form_max_inflate_ratio)".
std::string FormRatioLimitText();

// Folders (paths only; nothing is created here).
// "config_folder", else $XDG_CONFIG_HOME/plexos, else $HOME/.config/plexos.
std::string ConfigFolder();
// "temp_folder", else ($XDG_CACHE_HOME, else $TMPDIR, else /tmp) + "/plexos-<uid>". The
// private folder itself is made and checked by plat::PrivateTempFolder (temp.h).
std::string TempFolder();

// True when the process runs under the test runner (PLEXO_TESTING=1): the user's own
// files (the persisted registry) are then never read or written.
bool Testing();

// Restores a setting's previous state when it goes out of scope (for tests).
class ScopedSetting {
 public:
  ScopedSetting(std::string_view name, std::string_view value);
  ~ScopedSetting();
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace plat::settings
