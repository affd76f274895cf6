// Loads arbitrary bytes as the registry file (a file the user's other programs or a damaged
// disk may have left) and walks the whole tree that results.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/sys/registry.h"
#include "platform/sys/settings.h"

namespace {

void Walk(HKEY key, int depth) {
  WCHAR name[512];
  BYTE data[256];
  for (DWORD i = 0;; ++i) {
    DWORD name_size = 512, type = 0, data_size = sizeof data;
    LONG rc = RegEnumValueW(key, i, name, &name_size, nullptr, &type, data, &data_size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
  }
  for (DWORD i = 0; depth < 600; ++i) {
    DWORD name_size = 512;
    LONG rc = RegEnumKeyExW(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
    if (rc != ERROR_SUCCESS) continue;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
      Walk(child, depth + 1);
      RegCloseKey(child);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One scratch file per process, removed when the fuzzer exits.
  static const struct Scratch {
    std::string path = "/tmp/plexo-registry-fuzz-" + std::to_string(getpid());
    ~Scratch() { ::unlink(path.c_str()); }
  } scratch;
  const std::string& file = scratch.path;
  std::FILE* f = std::fopen(file.c_str(), "wb");  // no fsync: speed over durability here
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  plat::settings::Set("registry_file", file);
  plat::registry::Reset();
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) {
    Walk(root, 0);
  }
  plat::settings::Unset("registry_file");
  plat::registry::Reset();
  return 0;
}
