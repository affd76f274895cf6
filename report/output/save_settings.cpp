// The save settings' texts: the SaveToFileENV reader and the page list.
#include "report/output/save_settings.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "common/split.h"
#include "common/wide_string.h"
#include "support/c_decimal.h"

namespace {

bool Is(const std::u16string& key, const char16_t* name) {
  return StrICmpW(key.c_str(), name) == 0;
}

std::u16string Entry(const CStrArray& array, int i) {
  LPCWSTR text = array.GetAt(i);
  return text ? std::u16string(text) : std::u16string();
}

// A run of backslashes becomes one.
std::u16string CollapseBackslashes(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\')) out += text[i];
  return out;
}

std::u16string Number(LONG n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

void CSaveSettings::ApplyText(std::u16string_view text) {
  const std::u16string source(text);
  CStrArray tokens;
  SplitStringW(source.c_str(), tokens, u"=;", u' ', true, true, true);
  const int n = tokens.GetCount();
  for (int i = 0; i < n; ++i) {
    const std::u16string key = Entry(tokens, i);
    const bool known = Is(key, u"filename") || Is(key, u"filetype") || Is(key, u"quality") ||
                       Is(key, u"bpp") || Is(key, u"bitperpixel") || Is(key, u"ppf") ||
                       Is(key, u"pagecountperfile") || Is(key, u"width") || Is(key, u"height") ||
                       Is(key, u"pts") || Is(key, u"pagetosave") || Is(key, u"sizetype");
    if (!known) continue;  // its value is read as the next key
    const std::u16string value = i + 1 < n ? Entry(tokens, i + 1) : std::u16string();
    ++i;
    if (Is(key, u"filename")) {
      fileName = CollapseBackslashes(value);
    } else if (Is(key, u"filetype")) {
      if (Is(value, u"jpg")) fileType = 0;
      if (Is(value, u"bmp")) fileType = 1;
    } else if (Is(key, u"quality")) {
      quality = support::ReadCDecimal(value);
    } else if (Is(key, u"bpp") || Is(key, u"bitperpixel")) {
      bitsPerPixel = support::ReadCDecimal(value);
    } else if (Is(key, u"ppf") || Is(key, u"pagecountperfile")) {
      pagesPerFile = support::ReadCDecimal(value);
    } else if (Is(key, u"width")) {
      userWidth = support::ReadCDecimal(value);
    } else if (Is(key, u"height")) {
      userHeight = support::ReadCDecimal(value);
    } else if (Is(key, u"pts") || Is(key, u"pagetosave")) {
      pagesToSave = value.substr(0, kMaxPagesToSave);
    } else if (Is(key, u"sizetype")) {
      if (Is(value, u"resolution")) sizeType = 1;
      if (Is(value, u"predefine")) sizeType = 2;
      if (Is(value, u"userdefine")) sizeType = 3;
    }
  }
}

int ParsePageList(std::u16string_view text, LONG page_count, std::vector<LONG>* pages,
                  std::u16string* message) {
  pages->clear();
  const std::u16string source(text.substr(0, kMaxPagesToSave));
  CStrArray items;
  SplitStringExW(source.c_str(), items, u",", u' ', true, true, true);
  auto too_large = [&](LONG n) {
    *message = u"\"" + Number(n) + u"\" is larger than last page!";
    return 0;
  };
  // A page below 1 would address no page: refused as one above the last is.
  auto too_small = [&](LONG n) {
    *message = u"\"" + Number(n) + u"\" is smaller than first page!";
    return 0;
  };
  for (int i = 0; i < items.GetCount(); ++i) {
    const std::u16string item = Entry(items, i);
    const size_t dash = item.find(u'-');
    if (dash == std::u16string::npos) {
      const LONG n = support::ReadCDecimal(item);
      if (n > page_count) return too_large(n);
      if (n < 1) return too_small(n);
      pages->push_back(n - 1);
      continue;
    }
    const LONG start = support::ReadCDecimal(std::u16string_view(item).substr(0, dash));
    const std::u16string_view rest = std::u16string_view(item).substr(dash + 1);
    const LONG end = rest.empty() ? page_count : support::ReadCDecimal(rest);
    if (end < start) {
      *message = u"\"" + item + u"\", start page is larger than end page!";
      return 0;
    }
    if (start < 1) return too_small(start);
    if (end > page_count) return too_large(std::max<LONG>(start, page_count + 1));
    for (LONG p = start; p <= end; ++p) pages->push_back(p - 1);
  }
  return 1;
}
