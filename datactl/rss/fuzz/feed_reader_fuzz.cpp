// Fuzz target: feed decoding and reading, and ChannelInfo, over the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "datactl/rss/feed_reader.h"
#include "datactl/rss/rss_adaptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = DecodeFeedText(std::span<const uint8_t>(data, size));
  CRSSFeed feed;
  if (ParseFeed(text, &feed) == FeedParse::kParsed) TruncateFeed(&feed);
  ParseChannelInfo(text);
  return 0;
}
