// Resources compiled into a module at build time (see plexo_embed_resources in cmake/).
// A module handle designates one generated table of typed, numbered byte blocks.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/com/types.h"

namespace plat {

struct ResourceEntry {
  const char16_t* type;
  int id;
  const unsigned char* data;
  size_t size;
};

struct ResourceModule {
  const char* name;
  const ResourceEntry* entries;
  size_t count;
};

}  // namespace plat

using HMODULE = const plat::ResourceModule*;
using HRSRC = const plat::ResourceEntry*;

// Finds the resource with the numeric id and the type name in the module; null when absent.
HRSRC FindResourceW(HMODULE module, int id, LPCWSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
const void* LoadResource(HMODULE module, HRSRC resource);
