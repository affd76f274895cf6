// Feeds arbitrary texts to the tab and radio pages' Format writers through the controls' own
// readers, and arbitrary column picks to the pick helpers: a Format read, written and read
// again gives the same list and the same text; a pick never reaches outside its lists.
#include "inputctl/proppage/page_formats.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/design_page.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void TabRoundTrip(const std::u16string& text) {
  const std::vector<TabInfo> tabs = ParseTabFormat(text);
  const std::u16string written = BuildTabFormat(tabs);
  const std::vector<TabInfo> again = ParseTabFormat(written);
  Check(again.size() == tabs.size());
  for (size_t i = 0; i < tabs.size(); ++i) {
    Check(again[i].m_strDivID == tabs[i].m_strDivID);
    Check(again[i].m_strTitle == tabs[i].m_strTitle);
  }
  Check(BuildTabFormat(again) == written);
}

std::u16string WithoutCr(std::u16string text) {
  std::erase(text, u'\r');
  return text;
}

void RadioRoundTrip(const std::u16string& text) {
  const std::vector<CRadioItem> items = ParseRadioFormat(text);
  const std::u16string written = BuildRadioFormat(items);
  const std::vector<CRadioItem> again = ParseRadioFormat(written);
  Check(again.size() == items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    // Carriage returns are the one thing the writer cannot carry.
    Check(again[i].code == WithoutCr(items[i].code));
    Check(again[i].text == WithoutCr(items[i].text));
    Check(again[i].disabled == items[i].disabled);
  }
  Check(BuildRadioFormat(again) == written);
  NextRadioCode(items);
}

// Lines: the data source, then column names; the first bytes give the index and flags.
void Pick(const std::u16string& text, int32_t index, bool cleared, bool fold) {
  ColumnPick pick;
  pick.cleared = cleared;
  pick.picked = index;
  std::vector<PagePeer> peers;
  size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (first) {
      pick.data_source = line;
      first = false;
    } else {
      pick.columns.push_back(line);
      peers.push_back({line, line + line});
    }
    start = end + 1;
  }
  const std::u16string column = pick.Column();
  Check(pick.HasColumn() ? column == pick.columns[static_cast<size_t>(index)] : column.empty());
  const int found = FindPeerByDataId(peers, pick.data_source, fold);
  Check(found >= -1 && found < static_cast<int>(peers.size()));
  if (found >= 0 && !fold) {
    Check(peers[static_cast<size_t>(found)].data_id.find(pick.data_source) != std::u16string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t mode = data[0];
  const int32_t index = static_cast<int32_t>(data[1] | data[2] << 8 | data[3] << 16 |
                                             static_cast<uint32_t>(data[4]) << 24);
  data += 5;
  size -= 5;
  std::u16string wide_text;
  for (size_t i = 0; i + 1 < size; i += 2)
    wide_text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  // Narrow bytes as characters too, so that short markup is reached quickly.
  const std::u16string narrow(data, data + size);
  const std::u16string& wide = wide_text;
  for (const std::u16string* text : {&wide, &narrow}) {
    switch (mode % 3) {
      case 0:
        TabRoundTrip(*text);
        break;
      case 1:
        RadioRoundTrip(*text);
        break;
      default:
        Pick(*text, index, mode & 0x10, mode & 0x20);
        break;
    }
  }
  return 0;
}
