// The HTML parser over libxml2. The parser's events go straight to a handler (the flat element
// list, or a caller's own model), without building libxml2's tree and walking and freeing it;
// each element lands where libxml2's own tree builder would put it: under the innermost open
// element; at the top when nothing is open, except that once the document's first node is an
// element, later top-level elements go under that one. A page the fast road reads
// (html_fast.h) does not reach libxml2 at all.
#include "platform/xml/html_parser.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/sys/utf8.h"
#include "platform/xml/html_fast.h"
#include "support/ascii.h"

namespace plat::xml {
namespace {

// No network, no error texts on standard error, no blank-node noise; recovering, as a
// browser reads whatever it is given.
constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                         HTML_PARSE_NOWARNING | HTML_PARSE_NOIMPLIED;

// How deep elements may nest: an element that would open below this many ends the parse
// there (libxml2's limit without its "huge" option).
constexpr size_t kMaxDepth = 256;

struct ContextFree {
  void operator()(htmlParserCtxt* ctxt) const { htmlFreeParserCtxt(ctxt); }
};
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Appends UTF-8 text as UTF-16.
void Append(const char* text, size_t size, std::u16string* out) {
  plat::utf8::Decode(std::string_view(text, size), *out);
}

void Assign(const xmlChar* text, std::u16string* out) {
  out->clear();
  if (text) {
    const char* s = reinterpret_cast<const char*>(text);
    Append(s, std::char_traits<char>::length(s), out);
  }
}

// The document's first top-level node: none yet, an element (its index) or anything else
// (a DOCTYPE, a comment, a processing instruction).
constexpr int kNoTop = -1;
constexpr int kOtherTop = -2;

struct Walk {
  HtmlHandler* handler = nullptr;
  size_t count = 0;  // elements handed on so far
  htmlParserCtxt* ctxt = nullptr;
  std::vector<int> open;  // the open elements, innermost last
  // The innermost open element's text run not yet decoded: a run is decoded whole, as
  // libxml2 joins a run into one text node (CDATA makes a run of its own).
  std::string run;
  bool run_is_cdata = false;
  int first_top = kNoTop;
  // Stand-ins for the open elements on the parser's own node stack, one per depth: the
  // parser pops that stack itself where it drops an element without an end event.
  std::unique_ptr<xmlNode[]> stand_ins;
  bool truncated = false;
  bool stopped = false;
  // Reused for every element and text run, so that handing them on allocates nothing once
  // they have grown to the page's sizes.
  std::u16string tag;
  std::vector<HtmlAttribute> attributes;
  // Attribute texts that were not well-formed UTF-8, made so: two slots (name, value) for
  // each attribute, made before an element's are read, so that views into them stay put.
  std::vector<std::string> repaired;
  std::u16string text;

  // What the document's first node is now: a DOCTYPE goes before everything, wherever it
  // stands in the page.
  int FirstTop() const {
    return ctxt->myDoc && xmlGetIntSubset(ctxt->myDoc) ? kOtherTop : first_top;
  }
};

// Decodes the pending run onto the innermost open element's text.
void Flush(Walk* walk) {
  if (walk->run.empty()) return;
  if (!walk->open.empty()) {
    walk->text.clear();
    Append(walk->run.data(), walk->run.size(), &walk->text);
    walk->handler->OnText(static_cast<size_t>(walk->open.back()), walk->text);
  }
  walk->run.clear();
}

// A start tag left without its ">" is dropped by the parser from its node stack without an
// end event: the open elements follow that stack.
void Settle(Walk* walk) {
  const size_t depth = static_cast<size_t>(std::max(walk->ctxt->nodeNr, 0));
  if (depth >= walk->open.size()) return;
  Flush(walk);
  walk->open.resize(depth);
}

Walk* WalkOf(void* ctx) {
  Walk* walk = static_cast<Walk*>(static_cast<htmlParserCtxt*>(ctx)->_private);
  if (!walk->stopped) Settle(walk);
  return walk;
}

void Stop(Walk* walk) {
  walk->stopped = true;
  xmlStopParser(walk->ctxt);
}

// A text of the parser's as well-formed UTF-8: itself, or else what decoding it to UTF-16
// and back makes of it, kept in the walk's slot `slot`.
std::string_view WellFormed(Walk* walk, size_t slot, const xmlChar* text) {
  if (!text) return {};
  const std::string_view bytes(reinterpret_cast<const char*>(text));
  if (IsWellFormedUtf8(bytes)) return bytes;
  std::string& repaired = walk->repaired[slot];
  repaired = plat::utf8::FromUtf16(plat::utf8::ToUtf16(bytes));
  return repaired;
}

void OnStart(void* ctx, const xmlChar* name, const xmlChar** atts) {
  Walk* walk = WalkOf(ctx);
  if (walk->stopped) return;
  Flush(walk);
  if (walk->open.size() > kMaxDepth) return Stop(walk);
  if (walk->count >= kHtmlMaxElements) {
    walk->truncated = true;
    return Stop(walk);
  }
  int parent = -1;
  if (!walk->open.empty()) {
    parent = walk->open.back();
  } else if (const int top = walk->FirstTop(); top == kNoTop) {
    walk->first_top = static_cast<int>(walk->count);
  } else if (top >= 0) {
    parent = top;
  }
  std::u16string& tag = walk->tag;
  if (name && std::strchr(reinterpret_cast<const char*>(name), ':')) {
    // "a:b" names the element "b", as libxml2's tree builder names it.
    xmlChar* prefix = nullptr;
    xmlChar* local = xmlSplitQName(walk->ctxt, name, &prefix);
    Assign(local, &tag);
    xmlFree(local);
    xmlFree(prefix);
  } else {
    Assign(name, &tag);
  }
  for (auto& c : tag)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  auto& attributes = walk->attributes;
  size_t count = 0;
  if (atts) {
    while (atts[2 * count]) ++count;
  }
  attributes.resize(count);
  if (walk->repaired.size() < 2 * count) walk->repaired.resize(2 * count);
  for (size_t i = 0; i < count; ++i) {
    // A bare boolean attribute ("checked") has its name as its value.
    const xmlChar* v = atts[2 * i + 1];
    if (!v && htmlIsBooleanAttr(atts[2 * i])) v = atts[2 * i];
    attributes[i] = {WellFormed(walk, 2 * i, atts[2 * i]), WellFormed(walk, 2 * i + 1, v)};
  }
  walk->handler->OnElement(tag, attributes, parent);
  xmlNode* stand_in = &walk->stand_ins[walk->open.size()];
  *stand_in = xmlNode{};
  stand_in->type = XML_ELEMENT_NODE;
  stand_in->name = name;
  nodePush(walk->ctxt, stand_in);
  walk->open.push_back(static_cast<int>(walk->count++));
}

void OnEnd(void* ctx, const xmlChar*) {
  Walk* walk = WalkOf(ctx);
  if (walk->stopped) return;
  Flush(walk);
  if (!walk->open.empty()) {
    walk->open.pop_back();
    nodePop(walk->ctxt);
  }
}

void OnRun(void* ctx, const xmlChar* text, int size, bool cdata) {
  Walk* walk = WalkOf(ctx);
  if (walk->stopped || walk->open.empty() || size <= 0) return;
  if (cdata != walk->run_is_cdata) {
    Flush(walk);
    walk->run_is_cdata = cdata;
  }
  walk->run.append(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}
void OnText(void* ctx, const xmlChar* text, int size) { OnRun(ctx, text, size, false); }
void OnCData(void* ctx, const xmlChar* text, int size) { OnRun(ctx, text, size, true); }

// A comment or processing instruction is dropped, but one that starts the document decides
// where later top-level elements go.
void OnOther(Walk* walk) {
  Flush(walk);  // it ends a text run
  if (!walk->stopped && walk->open.empty() && walk->first_top == kNoTop) {
    walk->first_top = kOtherTop;
  }
}
void OnComment(void* ctx, const xmlChar*) { OnOther(WalkOf(ctx)); }
void OnInstruction(void* ctx, const xmlChar*, const xmlChar*) { OnOther(WalkOf(ctx)); }

}  // namespace

bool IsWellFormedUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Runs of ASCII, the most of a page, are passed eight bytes at a time.
    uint64_t word;
    while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) p += 8;
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p <= extra || p[1] < low || p[1] > high) return false;
    for (int i = 2; i <= extra; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += extra + 1;
  }
  return true;
}

namespace {

// Whether reading the page through the UTF-8 decoder would give back its very bytes: the
// charset is UTF-8, the bytes are well-formed, and they do not open like a page in UTF-16 or
// UCS-4 (which the parser would detect and decode from its first bytes). Such a page is
// parsed in place instead of through a converted copy of the whole of it.
bool IsIdentityUtf8(std::string_view bytes, const std::string& charset) {
  if (!support::EqualNoCaseAscii(std::string_view(charset), std::string_view("utf-8")))
    return false;
  if (bytes.size() >= 4) {
    const xmlCharEncoding detected =
        xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(bytes.data()), 4);
    if (detected != XML_CHAR_ENCODING_NONE && detected != XML_CHAR_ENCODING_UTF8) return false;
  }
  return IsWellFormedUtf8(bytes);
}

// The list form's handler: each element appended, its text joined onto it.
class ListHandler : public HtmlHandler {
 public:
  explicit ListHandler(std::vector<HtmlElement>* out) : out_(out) {}
  void OnElement(std::u16string_view tag, std::span<const HtmlAttribute> attributes,
                 int parent) override {
    HtmlElement& element = out_->emplace_back();
    element.tag = tag;
    element.attributes.resize(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i) {
      plat::utf8::Decode(attributes[i].name, element.attributes[i].first);
      plat::utf8::Decode(attributes[i].value, element.attributes[i].second);
    }
    element.parent = parent;
    if (parent >= 0) element.text_offset = (*out_)[static_cast<size_t>(parent)].text.size();
  }
  void OnText(size_t index, std::u16string_view text) override {
    (*out_)[index].text.append(text);
  }

 private:
  std::vector<HtmlElement>* out_;
};

}  // namespace

int ParseHtml(std::string_view bytes, std::string_view encoding, std::vector<HtmlElement>* out) {
  out->clear();
  if (bytes.size() > kHtmlMaxBytes) return kHtmlTooLarge;
  if (bytes.empty()) return kHtmlParsed;
  // Each element starts with a "<" and a letter (an end tag, a comment or a declaration does
  // not make one): the list is sized once instead of growing by copies.
  size_t starts = 0;
  for (size_t at = bytes.find('<'); at != std::string_view::npos && at + 1 < bytes.size();
       at = bytes.find('<', at + 1)) {
    const unsigned char next = static_cast<unsigned char>(bytes[at + 1]);
    if ((next | 0x20) >= 'a' && (next | 0x20) <= 'z') ++starts;
  }
  out->reserve(std::min<size_t>(starts, kHtmlMaxElements));
  ListHandler handler(out);
  const int result = ParseHtml(bytes, encoding, &handler);
  if (result == kHtmlNotParsed) out->clear();
  return result;
}

int ParseHtml(std::string_view bytes, std::string_view encoding, HtmlHandler* handler) {
  if (bytes.size() > kHtmlMaxBytes) return kHtmlTooLarge;
  if (bytes.empty()) return kHtmlParsed;
  if (ParseHtmlFast(bytes, encoding, handler)) return kHtmlParsed;
  return ParseHtmlLibxml(bytes, encoding, handler);
}

int ParseHtmlLibxml(std::string_view bytes, std::string_view encoding, HtmlHandler* handler) {
  if (bytes.size() > kHtmlMaxBytes) return kHtmlTooLarge;
  if (bytes.empty()) return kHtmlParsed;
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  // Set up as htmlReadMemory sets up its parse (the same context, the same charset handling),
  // with the element, text and CDATA events coming here; libxml2's own handlers still make
  // the document and its DOCTYPE.
  std::unique_ptr<htmlParserCtxt, ContextFree> ctxt(
      xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
  if (!ctxt || !ctxt->sax) return kHtmlNotParsed;
  Walk walk;
  walk.handler = handler;
  walk.ctxt = ctxt.get();
  walk.stand_ins = std::make_unique<xmlNode[]>(kMaxDepth + 1);
  ctxt->_private = &walk;
  htmlDefaultSAXHandlerInit();
  xmlSAXHandler* sax = ctxt->sax;
  std::memcpy(sax, &htmlDefaultSAXHandler, sizeof(xmlSAXHandlerV1));
  sax->startElement = OnStart;
  sax->endElement = OnEnd;
  sax->characters = OnText;
  sax->cdataBlock = OnCData;
  sax->comment = OnComment;
  sax->processingInstruction = OnInstruction;
  htmlCtxtUseOptions(ctxt.get(), kOptions);
  ctxt->html = 1;
  if (!encoding.empty()) {
    const std::string charset(encoding);
    if (IsIdentityUtf8(bytes, charset)) {
      // The page is read as it stands, as the parser reads UTF-8; the charset named still
      // keeps a META element from switching the encoding.
      ctxt->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(charset.c_str()));
    } else if (xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(charset.c_str())) {
      xmlSwitchToEncoding(ctxt.get(), handler);
      xmlFree(const_cast<xmlChar*>(ctxt->input->encoding));
      ctxt->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(charset.c_str()));
    }
  }
  htmlParseDocument(ctxt.get());
  if (!walk.stopped) {
    Settle(&walk);
    Flush(&walk);
  }
  std::unique_ptr<xmlDoc, DocFree> doc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  if (!doc) return kHtmlNotParsed;
  return walk.truncated ? kHtmlTruncated : kHtmlParsed;
}

}  // namespace plat::xml
