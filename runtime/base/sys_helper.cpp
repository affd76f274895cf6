// The runtime's custom resources and the browser version read from the registry.
#include "runtime/base/sys_helper.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/com/bstr.h"
#include "platform/sys/registry.h"

namespace {

constexpr WCHAR kResourceType[] = u"RCKORVANE";
constexpr WCHAR kBrowserKey[] = u"SOFTWARE\\Microsoft\\Internet Explorer";
constexpr WCHAR kVersionValue[] = u"Version";
constexpr DWORD kVersionBytes = 512;

}  // namespace

std::unique_ptr<char[]> CSysHelper::LoadKorvaneResource(HMODULE module, int id, DWORD* size) {
  if (size) *size = 0;
  HRSRC found = FindResourceW(module, id, kResourceType);
  if (!found) return nullptr;
  DWORD bytes = SizeofResource(module, found);
  const void* data = bytes ? LoadResource(module, found) : nullptr;
  if (!data) return nullptr;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[size_t{bytes} + 1]);
  if (!copy) return nullptr;
  std::memcpy(copy.get(), data, bytes);
  copy[bytes] = 0;
  if (size) *size = bytes;
  return copy;
}

int CSysHelper::GetIeVersion(BSTR* version) {
  if (!version) return 1;
  *version = nullptr;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBrowserKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return 1;
  }
  WCHAR text[kVersionBytes / sizeof(WCHAR)] = {};
  DWORD bytes = kVersionBytes;
  LONG rc =
      RegQueryValueExW(key, kVersionValue, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return 1;
  // The text ends at its first NUL or at the bytes read, whichever comes first.
  UINT length = 0;
  UINT limit = std::min<DWORD>(bytes, kVersionBytes) / sizeof(WCHAR);
  while (length < limit && text[length]) ++length;
  *version = SysAllocStringLen(text, length);
  return *version ? 0 : 1;
}

int CSysHelper::GetIeMajorVersion() {
  BSTR version = nullptr;
  int major = 6;
  // All leading digits: reading only the first character made "11.0" generation 1.
  if (GetIeVersion(&version) == 0 && version && SysStringLen(version) > 0 &&
      version[0] >= u'0' && version[0] <= u'9') {
    major = 0;
    for (UINT i = 0; i < SysStringLen(version) && version[i] >= u'0' && version[i] <= u'9' &&
                     major < 1000;
         ++i) {
      major = major * 10 + (version[i] - u'0');
    }
  }
  SysFreeString(version);
  return major;
}
