// Lookup in the resource tables that the build generates.
#include "platform/sys/resource.h"

#include <string_view>

HRSRC FindResourceW(HMODULE module, int id, LPCWSTR type) {
  if (!module || !type) return nullptr;
  std::u16string_view wanted(type);
  for (size_t i = 0; i < module->count; ++i) {
    const plat::ResourceEntry& e = module->entries[i];
    if (e.id == id && wanted == e.type) return &e;
  }
  return nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? static_cast<DWORD>(resource->size) : 0;
}

const void* LoadResource(HMODULE, HRSRC resource) { return resource ? resource->data : nullptr; }
