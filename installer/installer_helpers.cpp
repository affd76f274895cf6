// The installer's small helpers.
#include "installer/installer_helpers.h"

#include <cstring>

#include "installer/installer_strings.h"
#include "platform/sys/module_version.h"
#include "platform/sys/process.h"
#include "platform/sys/registry.h"
#include "support/ascii.h"

namespace installer {

INT_PTR OpenUrlInBrowser(const std::string& url, int) {
  std::string error;
  return plat::DesktopOpen(url, &error) ? 33 : 0;
}

std::string FileVersionText(const std::string& module_name) {
  VS_FIXEDFILEINFO info{};
  if (!plat::GetModuleFileVersion(Widen(module_name), &info)) return {};
  return std::to_string(HIWORD(info.dwFileVersionMS)) + "," +
         std::to_string(LOWORD(info.dwFileVersionMS)) + "," +
         std::to_string(HIWORD(info.dwFileVersionLS)) + "," +
         std::to_string(LOWORD(info.dwFileVersionLS));
}

int ExactCompare(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }

bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (support::EqualNoCaseAscii(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

LONG RegistryDefaultValue(HKEY root, const std::string& sub_key, std::string* value) {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(root, Widen(sub_key).c_str(), 0, KEY_QUERY_VALUE, &key);
  if (opened != ERROR_SUCCESS) return opened;
  char16_t buffer[130] = {};  // 260 bytes
  DWORD size = sizeof buffer - sizeof(char16_t);
  DWORD type = 0;
  const LONG read =
      RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (read == ERROR_SUCCESS && value) *value = Narrow(buffer);
  return ERROR_SUCCESS;
}

}  // namespace installer
