// Font objects: a handle table of LOGFONTW descriptions behind one mutex.
#include "platform/gdi/font.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct FontObject {
  LOGFONTW description;
};

std::mutex g_mutex;
std::unordered_map<HGDIOBJ, std::unique_ptr<FontObject>> g_objects;

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* description) {
  if (!description) return nullptr;
  auto font = std::make_unique<FontObject>(FontObject{*description});
  // The face name is a fixed array; make sure a reader always finds its terminator.
  font->description.lfFaceName[LF_FACESIZE - 1] = 0;
  auto handle = reinterpret_cast<HGDIOBJ>(font.get());
  std::lock_guard lock(g_mutex);
  g_objects.emplace(handle, std::move(font));
  return handle;
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
  std::lock_guard lock(g_mutex);
  auto it = g_objects.find(object);
  if (it == g_objects.end()) return 0;
  constexpr int kSize = sizeof(LOGFONTW);
  if (!out) return kSize;
  if (size <= 0) return 0;
  int n = size < kSize ? size : kSize;
  std::memcpy(out, &it->second->description, n);
  return n;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard lock(g_mutex);
  return g_objects.erase(object) ? TRUE : FALSE;
}

namespace plat::gdi {
long LiveObjects() {
  std::lock_guard lock(g_mutex);
  return static_cast<long>(g_objects.size());
}
}  // namespace plat::gdi
