// Process settings: a locked map of values set in code over the environment. Typed
// accessors parse leniently and fall back to their defaults on text they cannot read.
#include "platform/sys/settings.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/sys/utf8.h"

namespace plat::settings {
namespace {

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::string, std::less<>>& Values() {
  static std::map<std::string, std::string, std::less<>> values;
  return values;
}

// Moved under the lock with every change of Values().
std::atomic<uint64_t> revision{1};
void NoteChanged() { revision.fetch_add(1, std::memory_order_acq_rel); }

std::string EnvName(std::string_view name) {
  std::string env = "PLEXO_";
  env.reserve(env.size() + name.size());
  for (char c : name) {
    if (c == '.' || c == '-') c = '_';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    env.push_back(c);
  }
  return env;
}

std::optional<unsigned long> ParseNumber(std::string_view name) {
  std::optional<std::string> text = Find(name);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  unsigned long value = std::strtoul(text->c_str(), &end, 0);
  if (*end != '\0' || text->front() == '-') return std::nullopt;
  return value;
}

// An environment variable holding an absolute path, as the XDG rules require.
std::optional<std::string> AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value && value[0] == '/') return std::string(value);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Find(std::string_view name) {
  {
    std::lock_guard lock(Lock());
    auto it = Values().find(name);
    if (it != Values().end()) return it->second;
  }
  if (const char* env = std::getenv(EnvName(name).c_str())) return std::string(env);
  return std::nullopt;
}

std::optional<std::string> FindInCode(std::string_view name) {
  std::lock_guard lock(Lock());
  auto it = Values().find(name);
  if (it != Values().end()) return it->second;
  return std::nullopt;
}

std::string Get(std::string_view name, std::string_view fallback) {
  std::optional<std::string> value = Find(name);
  return value ? *value : std::string(fallback);
}

void Set(std::string_view name, std::string_view value) {
  std::lock_guard lock(Lock());
  Values().insert_or_assign(std::string(name), std::string(value));
  NoteChanged();
}

void Unset(std::string_view name) {
  std::lock_guard lock(Lock());
  auto it = Values().find(name);
  if (it != Values().end()) Values().erase(it);
  NoteChanged();
}

uint64_t Revision() { return revision.load(std::memory_order_acquire); }

UINT AnsiCodePage() {
  // Asked for each text a metafile records: kept with the revision it was read at, the two
  // in one word (the revision above the 16 bits of the code page).
  static std::atomic<uint64_t> cached{0};
  const uint64_t now = Revision();
  const uint64_t kept = cached.load(std::memory_order_acquire);
  if (kept >> 16 == now) return static_cast<UINT>(kept & 0xFFFF);
  std::optional<unsigned long> cp = ParseNumber("ansi_code_page");
  const UINT page = cp && *cp > 0 && *cp <= 0xFFFF ? static_cast<UINT>(*cp) : 949;
  cached.store(now << 16 | page, std::memory_order_release);
  return page;
}

LCID SystemLocale() {
  std::optional<unsigned long> lcid = ParseNumber("system_locale");
  return lcid && *lcid > 0 && *lcid <= 0xFFFFFFFF ? static_cast<LCID>(*lcid) : 1042;
}

uint64_t FormMaxBytes() {
  for (std::string_view name : {"form_max_bytes", "convert_max_bytes"}) {
    std::optional<std::string> text = Find(name);
    if (!text || text->empty()) continue;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text->c_str(), &end, 10);
    if (*end == '\0' && text->front() != '-' && value > 0) return value;
  }
  return kFormMaxBytesDefault;
}

std::string FormLimitText() {
  return "the form document limit of " + std::to_string(FormMaxBytes()) +
         " bytes (setting form_max_bytes)";
}

uint64_t FormMaxInflateRatio() {
  std::optional<unsigned long> ratio = ParseNumber("form_max_inflate_ratio");
  return ratio && *ratio > 0 ? *ratio : kFormMaxInflateRatioDefault;
}

std::string FormRatioLimitText() {
  return "the inflate ratio limit of " + std::to_string(FormMaxInflateRatio()) +
         " times the compressed size (setting form_max_inflate_ratio)";
}

std::u16string BrowserVersion() { return utf8::ToUtf16(Get("browser_version", "9.11.0.0")); }

std::string ConfigFolder() {
  if (std::optional<std::string> folder = Find("config_folder"); folder && !folder->empty()) {
    return *folder;
  }
  if (std::optional<std::string> xdg = AbsoluteEnv("XDG_CONFIG_HOME")) return *xdg + "/plexos";
  if (std::optional<std::string> home = AbsoluteEnv("HOME")) return *home + "/.config/plexos";
  return {};
}

std::string TempFolder() {
  if (std::optional<std::string> folder = Find("temp_folder"); folder && !folder->empty()) {
    return *folder;
  }
  std::optional<std::string> base = AbsoluteEnv("XDG_CACHE_HOME");
  if (!base) base = AbsoluteEnv("TMPDIR");
  if (!base) base = "/tmp";
  while (base->size() > 1 && base->back() == '/') base->pop_back();
  return *base + "/plexos-" + std::to_string(getuid());
}

bool Testing() { return Get("testing") == "1"; }

ScopedSetting::ScopedSetting(std::string_view name, std::string_view value) : name_(name) {
  std::lock_guard lock(Lock());
  auto it = Values().find(name);
  if (it != Values().end()) previous_ = it->second;
  Values().insert_or_assign(name_, std::string(value));
  NoteChanged();
}

ScopedSetting::~ScopedSetting() {
  if (previous_) {
    Set(name_, *previous_);
  } else {
    Unset(name_);
  }
}

}  // namespace plat::settings
