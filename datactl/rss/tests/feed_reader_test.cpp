// Feed reading on real feed files of each format and encoding: the charset table, decoding,
// the parse rules per format, the safe parse and the cut to column sizes.
#include "datactl/rss/feed_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> ReadData(const char* name) {
  std::ifstream in(std::string(PLEXO_TEST_DATA) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

CRSSFeed Read(const char* name) {
  CRSSFeed feed;
  EXPECT_EQ(ParseFeed(DecodeFeedText(ReadData(name)), &feed), FeedParse::kParsed) << name;
  return feed;
}

TEST(FeedReader, CharsetTable) {
  struct Case {
    std::string_view name;
    UINT code_page;
  };
  constexpr Case kCases[] = {{"utf-8", 65001},
                             {"utf-7", 65000},
                             {"ks_c_5601-1987", 949},
                             {"euc-kr", 51949},
                             {"iso-2022-kr", 51949},
                             {"gb2312", 936},
                             {"hz-gb-2312", 52936},
                             {"big5", 950},
                             {"euc-jp", 51932},
                             {"iso-2022-jp", 50222},
                             {"shift-jis", 932},
                             {"iso-8859-1", 28591},
                             {"windows-1250", 1250},
                             {"windows-1252", 1252},
                             {"iso-8859-2", 28592},
                             {"koi8-r", 0},
                             {"UTF-8", 0}};
  for (const Case& c : kCases) EXPECT_EQ(CharsetToCodePage(c.name), c.code_page) << c.name;
}

TEST(FeedReader, DecodingByDeclarationMarkOrContent) {
  const std::u16string kTitle = u"한국 소식";
  for (const char* name : {"euc_kr.xml", "utf16.xml", "no_declaration_utf8.xml"}) {
    SCOPED_TRACE(name);
    const CRSSFeed feed = Read(name);
    EXPECT_EQ(feed.title, kTitle);
    ASSERT_EQ(feed.items.size(), 1u);
    EXPECT_EQ(feed.items[0].title, u"첫 기사");
  }
  // A declared encoding without its closing quote: no text, so nothing happens.
  EXPECT_TRUE(DecodeFeedText(ReadData("unclosed_quote.xml")).empty());
  // "encoding" in the content is not a declaration.
  const std::string body = "<rss><channel><title>encoding=\"koi8-r\" é</title></channel></rss>";
  EXPECT_EQ(DecodeFeedText({reinterpret_cast<const uint8_t*>(body.data()), body.size()}),
            u"<rss><channel><title>encoding=\"koi8-r\" é</title></channel></rss>");
}

TEST(FeedReader, Rss2ChannelAndItems) {
  const CRSSFeed f = Read("rss2.xml");
  EXPECT_EQ(f.title, u"News & Notes");
  EXPECT_EQ(f.link, u"http://example.com/");
  EXPECT_EQ(f.description, u"Daily notes");
  EXPECT_EQ(f.date, u"Mon, 14 Dec 2026 09:00:00 GMT");  // lastBuildDate beats pubDate
  EXPECT_EQ(f.category, u"general");
  EXPECT_EQ(f.generator, u"notes 1.0");
  ASSERT_EQ(f.items.size(), 2u);
  EXPECT_EQ(f.items[0].description, u"<b>one</b>");
  EXPECT_EQ(f.items[0].author, u"a@example.com");
  EXPECT_EQ(f.items[0].date, u"Mon, 14 Dec 2026 07:00:00 GMT");  // the first pubDate stays
  EXPECT_EQ(f.items[1].title, u"Second");                        // names compare without case
  EXPECT_EQ(f.items[1].date, u"Sun, 13 Dec 2026 06:30:00 GMT");
}

TEST(FeedReader, Rss1AndAtom) {
  const CRSSFeed rdf = Read("rss1.xml");
  EXPECT_EQ(rdf.title, u"RDF channel");
  EXPECT_EQ(rdf.date, u"2026-12-14T09:00:00Z");
  ASSERT_EQ(rdf.items.size(), 1u);
  EXPECT_EQ(rdf.items[0].link, u"http://example.org/a");
  EXPECT_EQ(rdf.items[0].date, u"2026-12-14T08:00:00Z");

  const CRSSFeed atom = Read("atom.xml");
  EXPECT_EQ(atom.title, u"Atom feed");
  EXPECT_EQ(atom.description, u"About things");
  EXPECT_EQ(atom.link, u"http://example.net/");
  EXPECT_EQ(atom.category, u"things");
  ASSERT_EQ(atom.items.size(), 2u);
  EXPECT_EQ(atom.items[0].link, u"http://example.net/1b");  // the last link wins
  EXPECT_EQ(atom.items[0].description, u"Summary one");
  EXPECT_EQ(atom.items[0].category, u"c1");
  EXPECT_EQ(atom.items[0].author, u"");  // a child "name" element is not read
  EXPECT_EQ(atom.items[1].author, u"Lee");
}

TEST(FeedReader, NoEntityExpansionNoOutsideFiles) {
  const CRSSFeed f = Read("entities.xml");
  ASSERT_EQ(f.items.size(), 1u);
  EXPECT_EQ(f.items[0].title, u"t");
  CRSSFeed bad;
  EXPECT_EQ(ParseFeed(u"<rss><channel>", &bad), FeedParse::kInvalidXml);
  EXPECT_EQ(ParseFeed(u"<html><body/></html>", &bad), FeedParse::kParsed);
  EXPECT_TRUE(bad.items.empty());
}

TEST(FeedReader, TruncateToColumnSizes) {
  CRSSFeed f;
  f.title = std::u16string(300, u'a');
  f.date = std::u16string(50, u'd');
  CRSSItem& item = f.items.emplace_back();
  item.description = std::u16string(5000, u'x');
  item.author = std::u16string(101, u'y');
  TruncateFeed(&f);
  EXPECT_EQ(f.title, std::u16string(253, u'a') + u"...");
  EXPECT_EQ(f.date.size(), 50u);  // at the limit: kept
  EXPECT_EQ(item.description, std::u16string(4093, u'x') + u"...");
  EXPECT_EQ(item.author.size(), 100u);
}

}  // namespace
