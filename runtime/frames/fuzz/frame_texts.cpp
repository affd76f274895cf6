// Feeds arbitrary UTF-16 text to what frames read from pages: URLs for the navigation check
// and the thread marker, placement values, frame option keyword lists, and frameset sizes and
// truth values with the layout of the cells they give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/frameset.h"
#include "runtime/frames/navigation.h"
#include "runtime/frames/placement.h"
#include "platform/win/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  const std::u16string marker = ThreadMarker(0x1234);
  int32_t renavigations = size % 4;
  CheckNavigation(text, marker, static_cast<int>(size % 12), &renavigations);
  if (renavigations < 0 || renavigations > 3) __builtin_trap();
  std::u16string marked = MarkedFrameUrl(text, marker);
  if (!marked.empty() && !HasThreadMarker(marked, marker)) __builtin_trap();
  plat::CComVariant value{std::u16string_view(text)};
  LONG out = 0;
  ParsePlacementValue(&value, &out);
  // The registry with its keyword table lives for the whole run.
  static CFrameManager* manager = [] {
    auto* m = new CFrameManager;
    m->AttachWindow(GetDesktopWindow(), nullptr);
    return m;
  }();
  (void)manager;
  uint32_t mask = 0;
  ParseKeywordList(u"/WINFORMAT/Style", text, &mask);
  // Frameset sizes: the text split at "," gives the cells, laid out in a base of its length.
  ParseFramesetBool(value, true);
  std::vector<FramesetEntry> cells;
  for (size_t start = 0; start <= text.size() && cells.size() < kFramesetEntryLimit;) {
    size_t end = text.find(u',', start);
    if (end == std::u16string::npos) end = text.size();
    plat::CComVariant size{std::u16string_view(text).substr(start, end - start)};
    FramesetEntry& cell = cells.emplace_back();
    ParseFramesetSize(size, &cell.size, &cell.percent);
    start = end + 1;
  }
  const LONG extent = static_cast<LONG>(size * 37);
  LayOutFrameset(cells, static_cast<int>(size % 2), {static_cast<LONG>(size), 0, extent, extent});
  return 0;
}
