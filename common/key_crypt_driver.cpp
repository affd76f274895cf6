// The keyboard-protection driver binding: version check, binding of the entry points by
// name, open and close, and the error texts the controls show when the driver is missing.
#include "common/key_crypt_driver.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <memory>

#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "platform/sys/last_error.h"
#include "platform/sys/settings.h"

namespace {

// Entry points in binding order; the first ten must be present, the last is optional.
constexpr const char* kEntryPoints[] = {
    "NPKSetDrvPath",
    "NPKOpenDriver",
    "NPKRegCryptMsg",
    "NPKRegCryptWindowParent",
    "NPKRegCryptWindowParentHTS",
    "NPKSetSecOpt",
    "NPKGetSecOpt",
    "NPKGetWindowText",
    "NPKGetWindowEditText",
    "NPKCloseDriver",
    "NPKSetUseMsgType",
};
constexpr int kRequiredEntryPoints = 10;

// The driver takes its folder as narrow text of at most 256 characters.
constexpr size_t kDriverPathMax = 256;

constexpr int kMaxVersionPart = 65535;

std::u16string WithoutBlanks(LPCWSTR text) {
  std::u16string out;
  for (; text && *text; ++text)
    if (*text != u' ' && *text != u'\t') out += *text;
  return out;
}

// Parses "a[.b[.c[.d]]]" (decimal parts up to 65535) into four parts; false otherwise.
bool ParseFileVersion(const std::string& text, int parts[4]) {
  int count = 0;
  size_t i = 0;
  while (count < 4) {
    size_t start = i;
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 5)
      value = value * 10 + (text[i++] - '0');
    if (i == start || value > kMaxVersionPart) return false;
    parts[count++] = static_cast<int>(value);
    if (i == text.size()) break;
    if (text[i++] != '.') return false;
  }
  if (i != text.size()) return false;
  for (; count < 4; ++count) parts[count] = 0;
  return true;
}

}  // namespace

std::string CKeyCryptDriver::LibraryFolder() {
  return plat::settings::Get("npkcrypt_dir", "/usr/lib/npkcrypt");
}

std::string CKeyCryptDriver::LibraryPath() { return LibraryFolder() + "/libnpkcrypt.so"; }

int CKeyCryptDriver::GetFileVersion(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (!real) return 0;
  std::string name = real.get();
  name = name.substr(name.rfind('/') + 1);
  size_t so = name.find(".so.");
  int parts[4];
  if (so == std::string::npos || !ParseFileVersion(name.substr(so + 4), parts)) return 0;
  std::string text = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                     std::to_string(parts[2]) + "." + std::to_string(parts[3]);
  version_.assign(text.begin(), text.end());
  return 1;
}

int CKeyCryptDriver::CompareVersion(LPCWSTR a, LPCWSTR b) {
  std::u16string left = WithoutBlanks(a);
  std::u16string right = WithoutBlanks(b);
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    int x = LeadingNumberW(left.c_str() + i);
    int y = LeadingNumberW(right.c_str() + j);
    if (x != y) return x < y ? -1 : 1;
    size_t dot_a = left.find(u'.', i);
    size_t dot_b = right.find(u'.', j);
    if (dot_a == std::u16string::npos && dot_b == std::u16string::npos) return 0;
    if (dot_a == std::u16string::npos || dot_b == std::u16string::npos) return -2;
    i = dot_a + 1;
    j = dot_b + 1;
  }
}

int CKeyCryptDriver::Load() {
  std::string path = LibraryPath();
  if (!GetFileVersion(path)) return 0;
  if (CompareVersion(version_.c_str(), kNpkMinimumVersion) < 0) {
    version_mismatch_ = true;
    return 0;
  }
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) return 0;
  void* entries[std::size(kEntryPoints)];
  for (size_t k = 0; k < std::size(kEntryPoints); ++k)
    entries[k] = dlsym(library_, kEntryPoints[k]);
  for (int k = 0; k < kRequiredEntryPoints; ++k) {
    if (!entries[k]) {
      Unload();
      return 0;
    }
  }
  set_drv_path_ = reinterpret_cast<SetDrvPathFn>(entries[0]);
  open_driver_ = reinterpret_cast<OpenDriverFn>(entries[1]);
  reg_crypt_msg_ = reinterpret_cast<RegCryptMsgFn>(entries[2]);
  close_driver_ = reinterpret_cast<CloseDriverFn>(entries[9]);
  set_use_msg_type_ = reinterpret_cast<SetUseMsgTypeFn>(entries[10]);
  return 1;
}

void CKeyCryptDriver::Unload() {
  if (library_) dlclose(library_);
  library_ = nullptr;
  set_drv_path_ = nullptr;
  open_driver_ = nullptr;
  reg_crypt_msg_ = nullptr;
  close_driver_ = nullptr;
  set_use_msg_type_ = nullptr;
}

int CKeyCryptDriver::Open() {
  if (library_) return handle_ > 0 ? 1 : 0;
  if (!Load()) return 0;
  std::string folder = LibraryFolder().substr(0, kDriverPathMax - 1);
  set_drv_path_(folder.c_str());
  handle_ = open_driver_();
  // A driver without the message-mode switch runs in its default mode.
  if (set_use_msg_type_) set_use_msg_type_(1);
  return handle_ > 0 ? 1 : 0;
}

void CKeyCryptDriver::Close() {
  if (library_ && handle_ > 0) close_driver_(handle_);
  handle_ = 0;
  Unload();
}

int CKeyCryptDriver::RegisterCryptMsg(HWND window) {
  if (!reg_crypt_msg_) return 0;
  return reg_crypt_msg_(handle_, window, WM_NPK_CRYPT_KEY);
}

BSTR CKeyCryptDriver::GetErrorText() const {
  const WCHAR* text = u"NPK_ERROR=Drivers can not run.";
  if (version_mismatch_) {
    text = u"NPK_ERROR=This does not match the driver version installed.";
  } else {
    switch (GetLastError()) {
      case NPK_ERROR_NOT_ADMIN:
        text = u"NPK_ERROR=Please run as administrator";
        break;
      case NPK_ERROR_VERSION:
        text = u"NPK_ERROR=This does not match the driver version installed.";
        break;
      case NPK_ERROR_COMPATIBILITY:
        text = u"NPK_ERROR=Compatibility mode is checked in the program.";
        break;
      default:
        break;
    }
  }
  return SysAllocString(text);
}
