// Path compaction to a measured width.
#include "platform/win/path_compact.h"

#include <string>

#include "platform/gdi/dc.h"

namespace {

int Measure(HDC dc, const std::u16string& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

}  // namespace

BOOL PathCompactPathW(HDC dc, LPWSTR path, UINT width) {
  if (!path) return FALSE;
  std::u16string text(path);
  const int limit = static_cast<int>(width);
  if (Measure(dc, text) <= limit) return TRUE;
  const size_t slash = text.find_last_of(u"/\\");
  const std::u16string name = slash == std::u16string::npos ? text : text.substr(slash);
  std::u16string head = slash == std::u16string::npos ? std::u16string() : text.substr(0, slash);
  // Folders give way from their end first, then the name itself from its end.
  while (!head.empty()) {
    head.pop_back();
    if (Measure(dc, head + u"..." + name) <= limit) {
      text = head + u"..." + name;
      std::copy(text.begin(), text.end(), path);
      path[text.size()] = u'\0';
      return TRUE;
    }
  }
  std::u16string tail = name;
  while (!tail.empty() && Measure(dc, tail + u"...") > limit) tail.pop_back();
  text = tail + u"...";
  if (Measure(dc, text) > limit) text.clear();
  std::copy(text.begin(), text.end(), path);
  path[text.size()] = u'\0';
  return !text.empty();
}
