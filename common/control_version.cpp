// The controls' version text from their module's fixed file information.
#include "common/control_version.h"

#include <cstdio>

#include "platform/com/bstr.h"

std::u16string FormatFileVersion(const VS_FIXEDFILEINFO& info) {
  char text[48];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", static_cast<int>(info.dwFileVersionMS >> 16),
                static_cast<int>(info.dwFileVersionMS & 0xFFFF),
                static_cast<int>(info.dwFileVersionLS >> 16),
                static_cast<int>(info.dwFileVersionLS & 0xFFFF));
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

HRESULT GetControlVersion(std::u16string_view module_name, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  VS_FIXEDFILEINFO info;
  if (!plat::GetModuleFileVersion(module_name, &info)) return S_OK;
  *out = plat::AllocBstr(FormatFileVersion(info));
  return S_OK;
}
