// The table of shared fonts: by description (its bytes, the face zero-filled past its
// terminator so that equal descriptions have equal bytes) and by handle, each with its holders
// and the extents measured in it.
#include "platform/gdi/shared_font.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat::gdi {
namespace {

struct Extent {
  Backend backend;
  std::u16string text;
  SIZE size;
};

struct Entry {
  std::string key;
  long holders = 0;
  std::vector<Extent> extents;
};

struct Table {
  std::mutex mutex;
  std::unordered_map<std::string, HFONT> by_key;
  std::unordered_map<HFONT, Entry> by_font;
};

Table& GetTable() {
  static Table* table = new Table;  // outlives the objects of every thread
  return *table;
}

std::string KeyOf(const LOGFONTW& description) {
  LOGFONTW copy = description;
  size_t n = 0;
  while (n < LF_FACESIZE - 1 && copy.lfFaceName[n]) ++n;
  std::fill(copy.lfFaceName + n, copy.lfFaceName + LF_FACESIZE, WCHAR{0});
  // The fields are laid out without padding; the bytes are the description.
  static_assert(sizeof(LOGFONTW) == 5 * sizeof(LONG) + 8 + LF_FACESIZE * sizeof(WCHAR));
  return std::string(reinterpret_cast<const char*>(&copy), sizeof copy);
}

}  // namespace

HFONT AcquireSharedFont(const LOGFONTW* description) {
  if (!description) return nullptr;
  std::string key = KeyOf(*description);
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  auto found = table.by_key.find(key);
  if (found != table.by_key.end()) {
    ++table.by_font[found->second].holders;
    return found->second;
  }
  HFONT font = CreateFontIndirectW(description);
  if (!font) return nullptr;
  Entry& entry = table.by_font[font];
  entry.key = key;
  entry.holders = 1;
  table.by_key.emplace(std::move(key), font);
  return font;
}

BOOL ReleaseSharedFont(HFONT font) {
  if (!font) return FALSE;
  Table& table = GetTable();
  {
    std::lock_guard lock(table.mutex);
    auto found = table.by_font.find(font);
    if (found != table.by_font.end()) {
      if (--found->second.holders > 0) return TRUE;
      table.by_key.erase(found->second.key);
      table.by_font.erase(found);
    }
  }
  return DeleteObject(font);
}

bool SharedFontExtent(HFONT font, Backend backend, std::u16string_view text,
                      const std::function<bool(SIZE*)>& measure, SIZE* extent) {
  Table& table = GetTable();
  {
    std::lock_guard lock(table.mutex);
    auto found = table.by_font.find(font);
    if (found == table.by_font.end()) return measure(extent);
    for (const Extent& kept : found->second.extents) {
      if (kept.backend == backend && kept.text == text) {
        *extent = kept.size;
        return true;
      }
    }
  }
  if (!measure(extent)) return false;
  std::lock_guard lock(table.mutex);
  auto found = table.by_font.find(font);
  if (found != table.by_font.end()) {
    for (const Extent& kept : found->second.extents) {
      if (kept.backend == backend && kept.text == text) return true;
    }
    found->second.extents.push_back({backend, std::u16string(text), *extent});
  }
  return true;
}

long SharedFonts() {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  return static_cast<long>(table.by_font.size());
}

}  // namespace plat::gdi
