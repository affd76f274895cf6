// The registered modules of the process and their fixed version information.
#include "platform/sys/module_version.h"

#include <mutex>
#include <string>
#include <vector>

#include "support/ascii.h"

#ifndef PLEXO_VERSION_MAJOR
#error "the build passes the project's version (PLEXO_VERSION_MAJOR ...)"
#endif

namespace plat {
namespace {

struct ModuleTable {
  std::mutex mutex;
  std::vector<std::u16string> names;
};

ModuleTable& Modules() {
  static ModuleTable table;
  return table;
}

bool Known(const ModuleTable& table, std::u16string_view name) {
  for (const auto& n : table.names) {
    if (support::EqualNoCaseAscii(n, name)) return true;
  }
  return false;
}

constexpr DWORD Word(unsigned high, unsigned low) {
  return static_cast<DWORD>((high & 0xFFFF) << 16 | (low & 0xFFFF));
}

}  // namespace

void RegisterModule(std::u16string_view name) {
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  if (!name.empty() && !Known(table, name)) table.names.emplace_back(name);
}

bool GetModuleFileVersion(std::u16string_view name, VS_FIXEDFILEINFO* info) {
  ModuleTable& table = Modules();
  {
    std::lock_guard lock(table.mutex);
    if (!Known(table, name)) return false;
  }
  if (!info) return true;
  *info = VS_FIXEDFILEINFO{};
  info->dwFileVersionMS = Word(PLEXO_VERSION_MAJOR, PLEXO_VERSION_MINOR);
  info->dwFileVersionLS = Word(PLEXO_VERSION_PATCH, PLEXO_VERSION_TWEAK);
  info->dwProductVersionMS = info->dwFileVersionMS;
  info->dwProductVersionLS = info->dwFileVersionLS;
  return true;
}

}  // namespace plat
