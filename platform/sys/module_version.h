// The version resources of the process's modules. Every deliverable of the project registers
// its module name (the file name its peers know it by, "LuSecurityU.dll") when its classes
// register; the fixed file information of a registered module carries the project's own
// version. A name nobody registered has no module and no version resource, as a module that
// is not loaded.
#pragma once

#include <string_view>

#include "platform/com/types.h"

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;

// The fixed part of a version resource (what VerQueryValue of "\\" answers). The file and
// product versions hold four 16-bit parts: major and minor in the most significant word,
// build and revision in the least significant one.
struct VS_FIXEDFILEINFO {
  DWORD dwSignature = VS_FFI_SIGNATURE;
  DWORD dwStrucVersion = VS_FFI_STRUCVERSION;
  DWORD dwFileVersionMS = 0;
  DWORD dwFileVersionLS = 0;
  DWORD dwProductVersionMS = 0;
  DWORD dwProductVersionLS = 0;
  DWORD dwFileFlagsMask = 0;
  DWORD dwFileFlags = 0;
  DWORD dwFileOS = 0;
  DWORD dwFileType = 0;
  DWORD dwFileSubtype = 0;
  DWORD dwFileDateMS = 0;
  DWORD dwFileDateLS = 0;
};

namespace plat {

// Makes the module known under name (compared without regard to ASCII case, as module
// names are); registering again is harmless.
void RegisterModule(std::u16string_view name);
// The module's fixed file information; false when no module of that name is registered.
bool GetModuleFileVersion(std::u16string_view name, VS_FIXEDFILEINFO* info);

}  // namespace plat
