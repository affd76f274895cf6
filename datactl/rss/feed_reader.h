// Feed reading for the RSS adaptor: the bytes of a downloaded feed become text by the
// encoding the feed declares (or that can be detected), the text is parsed as XML (no
// network, no DTD loading, no entity expansion) and read as RSS 2.0, RSS 1.0 (RDF) or Atom
// into a feed record of channel texts and items, whose texts are then cut to the sizes of
// the dataset columns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

struct CRSSItem {
  std::u16string title, link, description, author, date, category;
};

struct CRSSFeed {
  std::u16string title, link, description, date, category, generator;
  std::vector<CRSSItem> items;
};

// The code page of a lower-case charset name; 0 (the system ANSI code page) when unknown.
UINT CharsetToCodePage(std::string_view name);

// The text of a feed's bytes. The charset named by the XML declaration's encoding decides
// ("utf-16": the bytes are UTF-16 as they are); without a declaration a byte-order mark, then
// well-formed UTF-8, then the system ANSI code page. A declared encoding without its closing
// quote gives empty text.
std::u16string DecodeFeedText(std::span<const uint8_t> bytes);

enum class FeedParse { kParsed, kInvalidXml };

// Reads the text into the record (left empty for XML that is neither RSS nor Atom).
FeedParse ParseFeed(std::u16string_view text, CRSSFeed* feed);

// Cuts every text longer than its column to its first (limit - 3) characters and "...".
void TruncateFeed(CRSSFeed* feed);

// The column sizes the texts are cut to.
inline constexpr size_t kFeedTextLimit = 256;
inline constexpr size_t kFeedDateLimit = 50;
inline constexpr size_t kItemDescriptionLimit = 4096;
inline constexpr size_t kItemAuthorLimit = 100;
