// Feed decoding, the XML reading of the three feed formats and the cut to column sizes.
#include "datactl/rss/feed_reader.h"

#include <memory>
#include <optional>

#include "platform/sys/settings.h"
#include "platform/text/code_page.h"
#include "platform/xml/xml_document.h"
#include "support/ascii.h"

namespace {

// Where the XML declaration may stand: it opens the document.
constexpr size_t kDeclarationWindow = 256;

bool IsUtf16(std::span<const uint8_t> b) {
  // A byte-order mark, or the declaration's "<?" as UTF-16.
  if (b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
    return true;
  return b.size() >= 4 && b[0] == '<' && b[1] == 0 && b[2] == '?' && b[3] == 0;
}

std::u16string FromUtf16Le(std::span<const uint8_t> b) {
  size_t i = 0;
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) i = 2;
  std::u16string text;
  text.reserve(b.size() / 2);
  for (; i + 1 < b.size(); i += 2) text.push_back(static_cast<char16_t>(b[i] | b[i + 1] << 8));
  return text;
}

bool IsWellFormedUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return extra == 0;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// The encoding name of the XML declaration (lower case, blanks trimmed): nullopt without a
// declaration or without "encoding" in it, "" when the closing quote is missing.
std::optional<std::string> DeclaredEncoding(std::string_view bytes) {
  size_t start = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  if (bytes.substr(start, 5) != "<?xml") return std::nullopt;
  const std::string_view head = bytes.substr(start, kDeclarationWindow);
  const size_t end = head.find("?>");
  const std::string_view decl = head.substr(0, end);
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  const size_t open = decl.find_first_of("\"'", at);
  if (open == std::string_view::npos) return std::string();
  const size_t close = decl.find_first_of("\"'", open + 1);
  if (close == std::string_view::npos) return std::string();
  std::string name(decl.substr(open + 1, close - open - 1));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  size_t lead = 0;
  while (lead < name.size() && (name[lead] == ' ' || name[lead] == '\t')) ++lead;
  name.erase(0, lead);
  for (char& c : name) c = support::Fold(c);
  return name;
}

// ---- Reading the document ----

// The attribute's value into the field when the element has the attribute.
void SetFromAttribute(const plat::xml::Node& node, std::u16string_view name,
                      std::u16string* field) {
  bool present = false;
  std::u16string value = node.Attribute(name, &present);
  if (present) *field = std::move(value);
}

void ReadRss2Item(const plat::xml::Node& node, CRSSItem* item) {
  node.ForEachChildElement([&](const plat::xml::Node& c) {
    if (c.HasName(u"title", true))
      item->title = c.TextContent();
    else if (c.HasName(u"link", true))
      item->link = c.TextContent();
    else if (c.HasName(u"description", true))
      item->description = c.TextContent();
    else if (c.HasName(u"author", true))
      item->author = c.TextContent();
    else if (c.HasName(u"category", true))
      item->category = c.TextContent();
    else if (c.HasName(u"lastBuildDate", true))
      item->date = c.TextContent();
    else if (c.HasName(u"pubDate", true) && item->date.empty())
      item->date = c.TextContent();
  });
}

void ReadRss2(const plat::xml::Node& rss, CRSSFeed* feed) {
  plat::xml::Node channel;
  rss.ForEachChildElement([&](const plat::xml::Node& c) {
    if (!channel && c.HasName(u"channel", true)) channel = c;
  });
  if (!channel) return;
  channel.ForEachChildElement([&](const plat::xml::Node& c) {
    if (c.HasName(u"title", true))
      feed->title = c.TextContent();
    else if (c.HasName(u"link", true))
      feed->link = c.TextContent();
    else if (c.HasName(u"description", true))
      feed->description = c.TextContent();
    else if (c.HasName(u"lastBuildDate", true))
      feed->date = c.TextContent();
    else if (c.HasName(u"pubDate", true) && feed->date.empty())
      feed->date = c.TextContent();
    else if (c.HasName(u"category", true))
      feed->category = c.TextContent();
    else if (c.HasName(u"generator", true))
      feed->generator = c.TextContent();
    else if (c.HasName(u"item", true))
      ReadRss2Item(c, &feed->items.emplace_back());
  });
}

void ReadRdf(const plat::xml::Node& rdf, CRSSFeed* feed) {
  rdf.ForEachChildElement([&](const plat::xml::Node& c) {
    if (c.HasName(u"channel", true)) {
      c.ForEachChildElement([&](const plat::xml::Node& f) {
        if (f.HasName(u"title", true))
          feed->title = f.TextContent();
        else if (f.HasName(u"link", true))
          feed->link = f.TextContent();
        else if (f.HasName(u"description", true))
          feed->description = f.TextContent();
        else if (f.HasName(u"dc:date", true))
          feed->date = f.TextContent();
        else if (f.HasName(u"category", true))
          feed->category = f.TextContent();
        else if (f.HasName(u"generator", true))
          feed->generator = f.TextContent();
      });
    } else if (c.HasName(u"item", true)) {
      CRSSItem& item = feed->items.emplace_back();
      c.ForEachChildElement([&](const plat::xml::Node& f) {
        if (f.HasName(u"title", true))
          item.title = f.TextContent();
        else if (f.HasName(u"link", true))
          item.link = f.TextContent();
        else if (f.HasName(u"description", true))
          item.description = f.TextContent();
        else if (f.HasName(u"dc:date", true))
          item.date = f.TextContent();
        else if (f.HasName(u"category", true))
          item.category = f.TextContent();
        else if (f.HasName(u"author", true))
          item.author = f.TextContent();
      });
    }
  });
}

void ReadAtom(const plat::xml::Node& atom, CRSSFeed* feed) {
  atom.ForEachChildElement([&](const plat::xml::Node& c) {
    if (c.HasName(u"title", true))
      feed->title = c.TextContent();
    else if (c.HasName(u"link", true))
      SetFromAttribute(c, u"href", &feed->link);
    else if (c.HasName(u"subtitle", true))
      feed->description = c.TextContent();
    else if (c.HasName(u"updated", true) || c.HasName(u"modified", true))
      feed->date = c.TextContent();
    else if (c.HasName(u"category", true))
      SetFromAttribute(c, u"term", &feed->category);
    else if (c.HasName(u"generator", true))
      feed->generator = c.TextContent();
    else if (c.HasName(u"entry", true)) {
      CRSSItem& item = feed->items.emplace_back();
      c.ForEachChildElement([&](const plat::xml::Node& f) {
        if (f.HasName(u"title", true))
          item.title = f.TextContent();
        else if (f.HasName(u"link", true))
          SetFromAttribute(f, u"href", &item.link);
        else if (f.HasName(u"summary", true))
          item.description = f.TextContent();
        else if (f.HasName(u"updated", true) || f.HasName(u"modified", true))
          item.date = f.TextContent();
        else if (f.HasName(u"category", true))
          SetFromAttribute(f, u"term", &item.category);
        else if (f.HasName(u"author", true))
          SetFromAttribute(f, u"name", &item.author);
      });
    }
  });
}

void Cut(std::u16string* text, size_t limit) {
  if (text->size() <= limit) return;
  text->resize(limit - 3);
  text->append(u"...");
}

}  // namespace

UINT CharsetToCodePage(std::string_view name) {
  if (name == "utf-8") return 65001;
  if (name == "utf-7") return 65000;
  if (name.find("ks_c_5601") != std::string_view::npos) return 949;
  if (name == "euc-kr" || name == "iso-2022-kr") return 51949;
  if (name == "gb2312") return 936;
  if (name == "hz-gb-2312") return 52936;
  if (name == "big5") return 950;
  if (name == "euc-jp") return 51932;
  if (name == "iso-2022-jp") return 50222;
  if (name == "shift-jis") return 932;
  if (name == "iso-8859-1") return 28591;
  if (name == "windows-1250") return 1250;
  if (name == "windows-1252") return 1252;
  if (name == "iso-8859-2") return 28592;
  return 0;
}

std::u16string DecodeFeedText(std::span<const uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (IsUtf16(bytes)) return FromUtf16Le(bytes);
  const std::optional<std::string> declared = DeclaredEncoding(raw);
  if (declared) {
    if (declared->empty()) return {};
    if (*declared == "utf-16") return FromUtf16Le(bytes);
    return plat::text::ToUtf16(raw, CharsetToCodePage(*declared));
  }
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") return plat::text::ToUtf16(raw.substr(3), CP_UTF8);
  if (IsWellFormedUtf8(raw)) return plat::text::ToUtf16(raw, CP_UTF8);
  return plat::text::ToUtf16(raw, CP_ACP);
}

FeedParse ParseFeed(std::u16string_view text, CRSSFeed* feed) {
  plat::xml::Document doc;
  if (!doc.ParseText(text, u"", nullptr) || !doc.Root()) return FeedParse::kInvalidXml;
  if (const plat::xml::Node rss = doc.FindPrefixedElement(u"rss")) {
    ReadRss2(rss, feed);
  } else if (const plat::xml::Node rdf = doc.FindPrefixedElement(u"rdf:RDF")) {
    ReadRdf(rdf, feed);
  } else if (const plat::xml::Node atom = doc.FindPrefixedElement(u"feed")) {
    ReadAtom(atom, feed);
  }
  return FeedParse::kParsed;
}

void TruncateFeed(CRSSFeed* feed) {
  for (std::u16string* t :
       {&feed->title, &feed->link, &feed->description, &feed->category, &feed->generator}) {
    Cut(t, kFeedTextLimit);
  }
  Cut(&feed->date, kFeedDateLimit);
  for (CRSSItem& item : feed->items) {
    Cut(&item.title, kFeedTextLimit);
    Cut(&item.link, kFeedTextLimit);
    Cut(&item.category, kFeedTextLimit);
    Cut(&item.description, kItemDescriptionLimit);
    Cut(&item.author, kItemAuthorLimit);
    Cut(&item.date, kFeedDateLimit);
  }
}
