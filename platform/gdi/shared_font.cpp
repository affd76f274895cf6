// The table of shared fonts: by description (its bytes, the face zero-filled past its
// terminator so that equal descriptions have equal bytes) and by handle, each with its holders
// and the extents and metrics measured in it; and the measures of the stock fonts.
#include "platform/gdi/shared_font.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/objects.h"

namespace plat::gdi {
namespace {

struct Extent {
  Backend backend;
  std::u16string text;
  SIZE size;
};

struct Metrics {
  Backend backend;
  TEXTMETRICW metrics;
};

struct Entry {
  std::string key;
  long holders = 0;
  std::vector<Extent> extents;
  std::vector<Metrics> metrics;
};

struct Table {
  std::mutex mutex;
  std::unordered_map<std::string, HFONT> by_key;
  std::unordered_map<HFONT, Entry> by_font;
  // The measures of stock fonts, made at their first measure; a stock font never goes.
  std::unordered_map<HFONT, Entry> stock;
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

bool IsStockFont(HFONT font) {
  static const std::array<HGDIOBJ, 7> fonts{
      GetStockObject(OEM_FIXED_FONT),      GetStockObject(ANSI_FIXED_FONT),
      GetStockObject(ANSI_VAR_FONT),       GetStockObject(SYSTEM_FONT),
      GetStockObject(DEVICE_DEFAULT_FONT), GetStockObject(SYSTEM_FIXED_FONT),
      GetStockObject(DEFAULT_GUI_FONT)};
  return font && std::find(fonts.begin(), fonts.end(), font) != fonts.end();
}

// The measures kept of a font: a shared font's entry, or a stock font's (made when asked
// for with `make`); null for any other font. Table's lock held.
Entry* MeasuresOf(Table& table, HFONT font, bool make) {
  if (auto found = table.by_font.find(font); found != table.by_font.end()) return &found->second;
  if (auto found = table.stock.find(font); found != table.stock.end()) return &found->second;
  if (make && IsStockFont(font)) return &table.stock[font];
  return nullptr;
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

namespace {

// Texts measured in one font on one backend are few (a control measures a probe letter): past
// this many, a new text is measured each time rather than kept.
constexpr size_t kKeptExtents = 32;

// What is kept of a shared or stock font for a measure: `find` gives the kept answer, if any;
// otherwise measure answers outside the lock and `keep` stores its answer (once, should two
// threads measure at the same time). Any other font is measured each time.
template <class Value, class Find, class Keep>
bool Measured(HFONT font, const std::function<bool(Value*)>& measure, Value* out, Find find,
              Keep keep) {
  Table& table = GetTable();
  {
    std::lock_guard lock(table.mutex);
    const Entry* entry = MeasuresOf(table, font, false);
    if (!entry && !IsStockFont(font)) return measure(out);
    if (entry && find(*entry, out)) return true;
  }
  if (!measure(out)) return false;
  std::lock_guard lock(table.mutex);
  if (Entry* entry = MeasuresOf(table, font, true)) {
    Value kept;
    if (!find(*entry, &kept)) keep(*entry, *out);
  }
  return true;
}

}  // namespace

bool SharedFontExtent(HFONT font, Backend backend, std::u16string_view text,
                      const std::function<bool(SIZE*)>& measure, SIZE* extent) {
  auto find = [&](const Entry& entry, SIZE* out) {
    for (const Extent& kept : entry.extents) {
      if (kept.backend == backend && kept.text == text) {
        *out = kept.size;
        return true;
      }
    }
    return false;
  };
  auto keep = [&](Entry& entry, const SIZE& size) {
    if (entry.extents.size() < kKeptExtents)
      entry.extents.push_back({backend, std::u16string(text), size});
  };
  return Measured(font, measure, extent, find, keep);
}

bool SharedFontMetrics(HFONT font, Backend backend,
                       const std::function<bool(TEXTMETRICW*)>& measure, TEXTMETRICW* metrics) {
  auto find = [&](const Entry& entry, TEXTMETRICW* out) {
    for (const Metrics& kept : entry.metrics) {
      if (kept.backend == backend) {
        *out = kept.metrics;
        return true;
      }
    }
    return false;
  };
  auto keep = [&](Entry& entry, const TEXTMETRICW& m) { entry.metrics.push_back({backend, m}); };
  return Measured(font, measure, metrics, find, keep);
}

long SharedFonts() {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  return static_cast<long>(table.by_font.size());
}

}  // namespace plat::gdi
