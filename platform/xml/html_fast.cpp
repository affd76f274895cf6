// The fast road of the HTML parser. One pass over the page makes a compact list of its events
// (elements with views of their attributes, text runs with views of their bytes); the list is
// handed on only once the whole page has been read, so that a page given up on midway reaches
// the handler through libxml2 alone. What it reads, it reads as libxml2 2.9 reads it in
// recovering mode:
// - start tags with quoted, unquoted and bare attributes, ended by ">" or "/>", where libxml2
//   would close no open element (asked of libxml2 itself, per pair of tags); HTML only at the
//   top, HEAD only directly under the top element, BODY only outside a BODY;
// - end tags that close the innermost open element;
// - text and attribute values with character references and named entities (libxml2's own
//   table); an "&" that starts no reference stays as it stands, as libxml2 keeps it;
// - SCRIPT and STYLE content up to their end tag, as raw text;
// - comments without "--" inside, before the first element too;
// - blank text at the top and directly inside HTML or HEAD, where libxml2 hands it on as it
//   stands (a long run, which libxml2 cuts into pieces it reads as a paragraph, is given up on).
// Anything else gives up: a DOCTYPE, a processing instruction, CDATA, a "<" that starts no
// tag, text that would open an implied paragraph, control characters, U+FFFE and U+FFFF, a
// reference libxml2 reads some other way (digits without ";", a name running into non-ASCII),
// a repeated attribute, nesting or element counts near the bounds, and any page whose charset
// libxml2 decides for itself (only one named UTF-8 is read, with or without a byte order mark).
#include "platform/xml/html_fast.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sys/utf8.h"
#include "support/ascii.h"

namespace plat::xml {
namespace {

// Bounds of the fast road, well inside libxml2's own (its names are cut at 100 bytes, its
// node stack ends the parse at 256 deep, it cuts text into pieces of 1000 bytes).
constexpr size_t kMaxName = 64;
constexpr size_t kMaxDepth = 200;
constexpr size_t kMaxBlankRun = 512;
constexpr size_t kMaxAttributes = 128;
// Pairs of a tag nested in itself asked of libxml2 by a probe parse: per page, and kept for
// the process.
constexpr size_t kMaxProbes = 64;
constexpr size_t kMaxKnownTags = 1024;
// Events (elements and text runs) held per element read, beyond a few.
constexpr size_t kMaxEventsPerElement = 4;
constexpr size_t kMaxEventsSpare = 1024;

// Byte classes, one bit each.
constexpr uint8_t kLt = 1;        // '<'
constexpr uint8_t kAmp = 2;       // '&'
constexpr uint8_t kDquote = 4;    // '"'
constexpr uint8_t kSquote = 8;    // '\''
constexpr uint8_t kBlank = 16;    // space, tab, line feed, carriage return
constexpr uint8_t kGt = 32;       // '>'
constexpr uint8_t kSpecial = 64;  // a control character, or 0xEF (which may start U+FFFE/F)

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> c{};
  for (int b = 0; b < 0x20; ++b) c[b] = kSpecial;
  c['\t'] = c['\n'] = c['\r'] = c[' '] = kBlank;
  c['<'] = kLt;
  c['&'] = kAmp;
  c['"'] = kDquote;
  c['\''] = kSquote;
  c['>'] = kGt;
  c[0xEF] = kSpecial;
  return c;
}
constexpr std::array<uint8_t, 256> kClass = MakeClasses();

uint8_t ClassOf(char c) { return kClass[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) { return ClassOf(c) & kBlank; }
using support::IsAlpha;
using support::IsDigit;

// A character libxml2 keeps (its IS_CHAR).
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A run of bytes, in the page or (with kInArena) in the reader's arena of decoded text.
struct Span {
  static constexpr uint32_t kInArena = 1u << 31;
  uint32_t at = 0;
  uint32_t size = 0;
};

struct Attribute {
  Span name;
  Span value;
  bool has_value = false;
};

// An element or a text run, in document order.
struct Event {
  static constexpr uint32_t kText = UINT32_MAX;
  uint32_t tag = 0;    // the tag's number, or kText
  int32_t target = 0;  // an element's parent, or the element a text run goes to
  Span span;           // a text run's bytes; an element's attributes (first, count)
};

enum class TagKind : uint8_t { kOther, kHtml, kHead, kBody };

struct Tag {
  std::string name;  // lower case, as libxml2 names it
  std::u16string upper;
  TagKind kind = TagKind::kOther;
  bool empty = false;  // ended by its start tag
  bool raw = false;    // SCRIPT or STYLE: its content is text up to its end tag
};

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Whether starting an element `tag` closes an open element of the same tag, found by parsing
// "<tag><tag>" (libxml2 answers this only for two different tags); kept for the process.
bool SameTagCloses(const std::string& tag) {
  static std::mutex mutex;
  static std::unordered_map<std::string, bool> known;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = known.find(tag); it != known.end()) return it->second;
  }
  struct Probe {
    int starts = 0;
    bool closed = false;
  } probe;
  const std::string page = "<" + tag + "><" + tag + ">";
  htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(page.data(), static_cast<int>(page.size()));
  bool closes = true;  // if the probe cannot run, nothing of the pair is read fast
  if (ctxt && ctxt->sax) {
    std::memcpy(ctxt->sax, &htmlDefaultSAXHandler, sizeof(xmlSAXHandlerV1));
    ctxt->sax->startElement = [](void* ctx, const xmlChar*, const xmlChar**) {
      auto* p = static_cast<Probe*>(static_cast<htmlParserCtxtPtr>(ctx)->_private);
      ++p->starts;
    };
    ctxt->sax->endElement = [](void* ctx, const xmlChar*) {
      auto* p = static_cast<Probe*>(static_cast<htmlParserCtxtPtr>(ctx)->_private);
      if (p->starts == 1) p->closed = true;
    };
    ctxt->_private = &probe;
    htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                 HTML_PARSE_NOWARNING | HTML_PARSE_NOIMPLIED);
    htmlParseDocument(ctxt);
    if (probe.starts == 2) closes = probe.closed;
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
  }
  if (ctxt) htmlFreeParserCtxt(ctxt);
  std::lock_guard<std::mutex> lock(mutex);
  // Tag names come from pages: the memo stops growing at a bound.
  if (known.size() < kMaxKnownTags) known.emplace(tag, closes);
  return closes;
}

// The first element at the top decides where later top-level elements go (see the libxml2
// road): none yet, an element (its number), or a comment before any element.
constexpr int kNoTop = -1;
constexpr int kOtherTop = -2;

class Reader {
 public:
  explicit Reader(std::string_view bytes)
      : begin_(bytes.data()), p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  // Reads the whole page into the events list; false on anything it gives up on.
  bool Read();
  // Hands the events on.
  void Replay(HtmlHandler* handler);

 private:
  bool AtEnd() const { return p_ >= end_; }
  char Peek(size_t ahead = 0) const {
    return static_cast<size_t>(end_ - p_) > ahead ? p_[ahead] : '\0';
  }
  void SkipBlanks() {
    while (p_ < end_ && IsBlank(*p_)) ++p_;
  }
  bool StartsWith(std::string_view s) const {
    return static_cast<size_t>(end_ - p_) >= s.size() && std::memcmp(p_, s.data(), s.size()) == 0;
  }
  Span SourceSpan(const char* from, const char* to) const {
    return {static_cast<uint32_t>(from - begin_), static_cast<uint32_t>(to - from)};
  }
  std::string_view View(Span s) const {
    if (s.at & Span::kInArena) return {arena_.data() + (s.at & ~Span::kInArena), s.size};
    return {begin_ + s.at, s.size};
  }

  bool ReadComment();
  bool ReadStartTag();
  bool ReadEndTag();
  bool ReadRawText(const Tag& tag);
  bool ReadText();
  bool ReadAttributes(size_t* first, bool* self_closing);
  bool ReadReference(const char** piece, bool* used);
  bool ReadRun(uint8_t stop, Span* out, bool* plain);
  bool ReadName(Span* name);
  int Intern(std::string_view lower_name);
  bool Closes(uint32_t open_tag, uint32_t new_tag);
  const htmlEntityDesc* Entity(std::string_view name);
  bool AddText(Span text);

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string arena_;
  std::vector<Event> events_;
  std::vector<Attribute> attributes_;
  std::vector<Tag> tags_;
  std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> tag_numbers_;
  std::unordered_map<uint64_t, bool> closes_;
  std::vector<std::pair<std::string, const htmlEntityDesc*>> entities_;
  std::vector<int32_t> open_;        // open elements, innermost last
  std::vector<uint32_t> open_tags_;  // their tags
  int first_top_ = kNoTop;
  int32_t count_ = 0;
  int bodies_open_ = 0;
  size_t probes_ = 0;
  std::string decoded_;  // a text run or value with references, as it is decoded
  std::string name_;     // the element name being read
};

// A control character ends the fast road (libxml2 drops some and reports others); so do
// U+FFFE and U+FFFF. Any other character starting with 0xEF is passed: its length, or 0.
size_t SpecialLength(const char* p, const char* end) {
  if (static_cast<unsigned char>(*p) != 0xEF || end - p < 3) return 0;
  const auto b1 = static_cast<unsigned char>(p[1]);
  const auto b2 = static_cast<unsigned char>(p[2]);
  return b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF) ? 0 : 3;
}

// The first byte at or after `p` that a run must look at: `a`, `b`, '&', 0xEF or a byte below
// 0x20 (blanks among them); `end` when there is none. Sixteen bytes at a time where SSE2 is.
const char* SkipPlain(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lead = _mm_set1_epi8(static_cast<char>(0xEF));
  const __m128i low = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lead)),
                                  _mm_cmpeq_epi8(_mm_min_epu8(v, low), v)));
    if (const int mask = _mm_movemask_epi8(hit))
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const char c = *p;
    if (c == a || c == b || c == '&' || static_cast<unsigned char>(c) == 0xEF ||
        static_cast<unsigned char>(c) < 0x20)
      break;
  }
  return p;
}

// Whether a run of raw bytes holds nothing the fast road gives up on.
bool PlainBytes(const char* p, const char* end) {
  while (p < end) {
    if (ClassOf(*p) & kSpecial) {
      const size_t n = SpecialLength(p, end);
      if (n == 0) return false;
      p += n;
    } else {
      ++p;
    }
  }
  return true;
}

int Reader::Intern(std::string_view lower_name) {
  if (auto it = tag_numbers_.find(lower_name); it != tag_numbers_.end())
    return static_cast<int>(it->second);
  Tag tag;
  tag.name = std::string(lower_name);
  for (char c : lower_name)
    tag.upper.push_back(static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c));
  if (tag.name == "html") tag.kind = TagKind::kHtml;
  if (tag.name == "head") tag.kind = TagKind::kHead;
  if (tag.name == "body") tag.kind = TagKind::kBody;
  if (const htmlElemDesc* info = htmlTagLookup(reinterpret_cast<const xmlChar*>(tag.name.c_str())))
    tag.empty = info->empty;
  tag.raw = tag.name == "script" || tag.name == "style";
  const auto number = static_cast<uint32_t>(tags_.size());
  tag_numbers_.emplace(tag.name, number);
  tags_.push_back(std::move(tag));
  return static_cast<int>(number);
}

// Whether starting `new_tag` makes libxml2 close the open element `open_tag`.
bool Reader::Closes(uint32_t open_tag, uint32_t new_tag) {
  const uint64_t key = (uint64_t{open_tag} << 32) | new_tag;
  if (auto it = closes_.find(key); it != closes_.end()) return it->second;
  bool closes;
  if (open_tag == new_tag) {
    if (++probes_ > kMaxProbes) return true;
    closes = SameTagCloses(tags_[open_tag].name);
  } else {
    // htmlAutoCloseTag asks whether the element given (here one of the new tag) would close
    // an open element of the tag named.
    xmlNode node{};
    node.type = XML_ELEMENT_NODE;
    node.name = reinterpret_cast<const xmlChar*>(tags_[new_tag].name.c_str());
    closes =
        htmlAutoCloseTag(nullptr, reinterpret_cast<const xmlChar*>(tags_[open_tag].name.c_str()),
                         &node) != 0;
  }
  closes_.emplace(key, closes);
  return closes;
}

const htmlEntityDesc* Reader::Entity(std::string_view name) {
  for (const auto& [known, desc] : entities_)
    if (known == name) return desc;
  const std::string key(name);
  const htmlEntityDesc* desc = htmlEntityLookup(reinterpret_cast<const xmlChar*>(key.c_str()));
  if (entities_.size() < 64) entities_.emplace_back(key, desc);
  return desc;
}

// A text run for the innermost open element. Runs are cut by tags and comments: a page of
// little but comments between text is given up on, so that the events list stays a small
// multiple of the elements.
bool Reader::AddText(Span text) {
  if (events_.size() > kMaxEventsPerElement * static_cast<size_t>(count_) + kMaxEventsSpare)
    return false;
  events_.push_back({Event::kText, open_.back(), text});
  return true;
}

// Reads an attribute name as libxml2 reads it (ASCII letters, digits and a few marks,
// lower-cased), into the arena when it held upper case.
bool Reader::ReadName(Span* name) {
  const char* start = p_;
  if (!(IsAlpha(*p_) || *p_ == '_' || *p_ == ':' || *p_ == '.')) return false;
  bool upper = false;
  while (p_ < end_ &&
         (IsAlpha(*p_) || IsDigit(*p_) || *p_ == '-' || *p_ == '_' || *p_ == ':' || *p_ == '.')) {
    upper |= *p_ <= 'Z' && *p_ >= 'A';
    ++p_;
  }
  if (static_cast<size_t>(p_ - start) > kMaxName) return false;
  if (!upper) {
    *name = SourceSpan(start, p_);
    return true;
  }
  name->at = static_cast<uint32_t>(arena_.size()) | Span::kInArena;
  name->size = static_cast<uint32_t>(p_ - start);
  for (const char* q = start; q < p_; ++q) arena_.push_back(support::Fold(*q));
  return true;
}

// Reads a reference at p_ ("&..."). When it stands for a character, the run's bytes from
// `*piece` up to it and the character go to decoded_ (`*used` set), and the piece starts after
// it; a reference libxml2 keeps as written stays in the piece.
bool Reader::ReadReference(const char** piece, bool* used) {
  const char* amp = p_;
  const char next = Peek(1);
  uint32_t value = 0;
  if (next == '#') {
    const char* q = p_ + 2;
    const bool hex = q < end_ && (*q == 'x' || *q == 'X');
    if (hex) ++q;
    const char* digits = q;
    while (q < end_ && q - digits < 8) {
      const char c = *q;
      if (IsDigit(c)) {
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(c - '0');
      } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        value = value * 16 + static_cast<uint32_t>((c | 0x20) - 'a' + 10);
      } else {
        break;
      }
      ++q;
    }
    // Without digits, without ";", or not a character libxml2 keeps: it reads these
    // otherwise (some as nothing at all).
    if (q == digits || q >= end_ || *q != ';' || q - digits >= 8 || !IsXmlChar(value)) return false;
    p_ = q + 1;
  } else if (IsAlpha(next) || next == '_' || next == ':') {
    const char* q = p_ + 1;
    while (q < end_ &&
           (IsAlpha(*q) || IsDigit(*q) || *q == '_' || *q == '-' || *q == ':' || *q == '.'))
      ++q;
    // A name ended by anything but ASCII (or by the page's end) is read another way.
    if (q >= end_ || static_cast<unsigned char>(*q) >= 0x80 || *q == '\0') return false;
    const htmlEntityDesc* entity = nullptr;
    if (*q == ';') entity = Entity(std::string_view(p_ + 1, static_cast<size_t>(q - p_ - 1)));
    if (!entity || entity->value == 0) {
      // An unknown name, or one without ";", stays as written.
      p_ = q;
      return true;
    }
    value = entity->value;
    p_ = q + 1;
  } else {
    // "&" before anything that starts no name stays as it is.
    if (p_ + 1 >= end_ || static_cast<unsigned char>(next) >= 0x80 || next == '\0') return false;
    ++p_;
    return true;
  }
  if (!*used) {
    *used = true;
    decoded_.clear();
  }
  decoded_.append(*piece, amp);
  plat::utf8::AppendCodePoint(value, decoded_);
  *piece = p_;
  return true;
}

// Reads a run of text or an attribute value up to a byte of class `stop` (or the page's end),
// decoding references. `*plain` tells whether it held no "&" at all.
bool Reader::ReadRun(uint8_t stop, Span* out, bool* plain) {
  // The two bytes of `stop` the quick skip looks for besides those it always stops at.
  const char first = (stop & kLt) ? '<' : (stop & kDquote) ? '"' : (stop & kSquote) ? '\'' : '>';
  const char second = (stop & kBlank) ? ' ' : first;
  stop |= kAmp | kSpecial;
  const char* start = p_;
  const char* piece = p_;
  bool used = false;
  *plain = true;
  for (;;) {
    p_ = SkipPlain(p_, end_, first, second);
    if (AtEnd()) break;
    const uint8_t c = ClassOf(*p_);
    if (!(c & stop)) {
      ++p_;  // a blank where blanks do not end the run
    } else if (c & kSpecial) {
      const size_t n = SpecialLength(p_, end_);
      if (n == 0) return false;
      p_ += n;
    } else if (c & kAmp) {
      *plain = false;
      if (!ReadReference(&piece, &used)) return false;
    } else {
      break;
    }
  }
  if (!used) {
    *out = SourceSpan(start, p_);
    return true;
  }
  decoded_.append(piece, p_);
  out->at = static_cast<uint32_t>(arena_.size()) | Span::kInArena;
  out->size = static_cast<uint32_t>(decoded_.size());
  arena_.append(decoded_);
  return true;
}

// Reads a start tag's attributes up to ">" or "/>" (both passed).
bool Reader::ReadAttributes(size_t* first, bool* self_closing) {
  *first = attributes_.size();
  *self_closing = false;
  for (;;) {
    SkipBlanks();
    if (AtEnd()) return false;
    if (*p_ == '>') {
      ++p_;
      return true;
    }
    if (*p_ == '/' && Peek(1) == '>') {
      p_ += 2;
      *self_closing = true;
      return true;
    }
    Attribute attribute;
    if (!ReadName(&attribute.name)) return false;
    if (attributes_.size() - *first >= kMaxAttributes) return false;
    // libxml2 drops a repeated attribute.
    const std::string_view name = View(attribute.name);
    for (size_t i = *first; i < attributes_.size(); ++i)
      if (View(attributes_[i].name) == name) return false;
    SkipBlanks();
    if (Peek() == '=') {
      ++p_;
      SkipBlanks();
      if (AtEnd()) return false;
      bool plain;
      const char quote = *p_;
      if (quote == '"' || quote == '\'') {
        ++p_;
        if (!ReadRun(quote == '"' ? kDquote : kSquote, &attribute.value, &plain)) return false;
        if (AtEnd()) return false;
        ++p_;  // the closing quote
      } else {
        if (!ReadRun(kBlank | kGt, &attribute.value, &plain)) return false;
        if (AtEnd()) return false;
      }
      attribute.has_value = true;
    }
    attributes_.push_back(attribute);
  }
}

bool Reader::ReadComment() {
  p_ += 4;  // "<!--"
  const std::string_view rest(p_, static_cast<size_t>(end_ - p_));
  const size_t end = rest.find("--");
  // The comment's body holds no "--" and is closed by the first "-->"; one that opens with
  // ">" or "->", or holds a control character, libxml2 reads its own way.
  if (end == std::string_view::npos || end + 2 >= rest.size() || rest[end + 2] != '>') return false;
  if (!rest.empty() && (rest[0] == '>' || (rest[0] == '-' && rest.size() > 1 && rest[1] == '>')))
    return false;
  if (!PlainBytes(p_, p_ + end)) return false;
  p_ += end + 3;
  if (open_.empty() && first_top_ == kNoTop) first_top_ = kOtherTop;
  return true;
}

bool Reader::ReadStartTag() {
  ++p_;  // "<"
  // Element names: ASCII letters, digits, "-" and "_" (libxml2 reads names with ":" or "."
  // differently where it looks ahead), lower-cased.
  const char* start = p_;
  while (p_ < end_ && (IsAlpha(*p_) || IsDigit(*p_) || *p_ == '-' || *p_ == '_')) ++p_;
  if (static_cast<size_t>(p_ - start) > kMaxName) return false;
  if (!AtEnd() && !IsBlank(*p_) && *p_ != '>' && *p_ != '/') return false;
  name_.assign(start, p_);
  for (char& c : name_) c = support::Fold(c);
  const auto tag_number = static_cast<uint32_t>(Intern(name_));
  const Tag& tag = tags_[tag_number];
  if (!open_tags_.empty() && Closes(open_tags_.back(), tag_number)) return false;
  // libxml2 drops these (and their end tags later on).
  if (tag.kind == TagKind::kHtml && !open_.empty()) return false;
  if (tag.kind == TagKind::kHead && open_.size() != 1) return false;
  if (tag.kind == TagKind::kBody && bodies_open_ > 0) return false;
  if (open_.size() >= kMaxDepth || static_cast<size_t>(count_) + 1 >= kHtmlMaxElements)
    return false;
  size_t first;
  bool self_closing;
  if (!ReadAttributes(&first, &self_closing)) return false;
  int32_t parent = -1;
  if (!open_.empty()) {
    parent = open_.back();
  } else if (first_top_ == kNoTop) {
    first_top_ = count_;
  } else if (first_top_ >= 0) {
    parent = first_top_;
  }
  events_.push_back(
      {tag_number,
       parent,
       {static_cast<uint32_t>(first), static_cast<uint32_t>(attributes_.size() - first)}});
  const int32_t number = count_++;
  if (self_closing || tag.empty) return true;
  open_.push_back(number);
  open_tags_.push_back(tag_number);
  if (tag.kind == TagKind::kBody) ++bodies_open_;
  if (tag.raw) return ReadRawText(tag);
  return true;
}

// SCRIPT and STYLE content: text up to "</" and the tag's name in any case, which must be
// the end tag itself.
bool Reader::ReadRawText(const Tag& tag) {
  const char* start = p_;
  for (;;) {
    const void* lt = std::memchr(p_, '<', static_cast<size_t>(end_ - p_));
    if (!lt) return false;
    p_ = static_cast<const char*>(lt);
    if (Peek(1) == '/' && static_cast<size_t>(end_ - p_) >= 2 + tag.name.size() &&
        support::EqualNoCaseAscii(std::string_view(p_ + 2, tag.name.size()), tag.name))
      break;
    // Content opening with "<" is read as markup first.
    if (p_ == start) return false;
    ++p_;
  }
  const char* stop = p_;
  if (!PlainBytes(start, stop)) return false;
  if (stop > start && !AddText(SourceSpan(start, stop))) return false;
  return ReadEndTag();
}

bool Reader::ReadEndTag() {
  p_ += 2;  // "</"
  if (AtEnd() || !IsAlpha(*p_) || open_.empty()) return false;
  const char* start = p_;
  while (p_ < end_ && (IsAlpha(*p_) || IsDigit(*p_) || *p_ == '-' || *p_ == '_')) ++p_;
  if (!AtEnd() && (*p_ == ':' || *p_ == '.')) return false;
  const std::string& open = tags_[open_tags_.back()].name;
  if (static_cast<size_t>(p_ - start) != open.size() ||
      !support::EqualNoCaseAscii(std::string_view(start, open.size()), open))
    return false;
  SkipBlanks();
  if (AtEnd() || *p_ != '>') return false;
  ++p_;
  if (tags_[open_tags_.back()].kind == TagKind::kBody) --bodies_open_;
  open_.pop_back();
  open_tags_.pop_back();
  return true;
}

// Text up to the next "<" or the page's end. At the top and directly inside HTML or HEAD,
// libxml2 hands on only short blank runs as they stand.
bool Reader::ReadText() {
  const char* start = p_;
  Span text;
  bool plain;
  if (!ReadRun(kLt, &text, &plain)) return false;
  const TagKind where = open_.empty() ? TagKind::kHtml : tags_[open_tags_.back()].kind;
  if (open_.empty() || where == TagKind::kHtml || where == TagKind::kHead) {
    if (!plain || static_cast<size_t>(p_ - start) >= kMaxBlankRun) return false;
    for (const char* q = start; q < p_; ++q)
      if (!IsBlank(*q)) return false;
  }
  if (!open_.empty() && text.size > 0) return AddText(text);
  return true;
}

bool Reader::Read() {
  // Blanks and comments before the first element.
  for (;;) {
    SkipBlanks();
    if (!StartsWith("<!--")) break;
    if (!ReadComment()) return false;
  }
  while (!AtEnd()) {
    if (*p_ != '<') {
      if (!ReadText()) return false;
      continue;
    }
    const char next = Peek(1);
    bool ok;
    if (IsAlpha(next)) {
      ok = ReadStartTag();
    } else if (next == '/') {
      ok = ReadEndTag();
    } else if (StartsWith("<!--")) {
      ok = ReadComment();
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

void Reader::Replay(HtmlHandler* handler) {
  std::vector<HtmlAttribute> attributes;
  std::u16string text;
  std::string boolean;
  for (const Event& event : events_) {
    if (event.tag == Event::kText) {
      text.clear();
      plat::utf8::Decode(View(event.span), text);
      handler->OnText(static_cast<size_t>(event.target), text);
      continue;
    }
    attributes.resize(event.span.size);
    for (uint32_t i = 0; i < event.span.size; ++i) {
      const Attribute& a = attributes_[event.span.at + i];
      const std::string_view name = View(a.name);
      std::string_view value;
      if (a.has_value) {
        value = View(a.value);
      } else {
        // A bare boolean attribute ("checked") has its name as its value.
        boolean.assign(name);
        if (htmlIsBooleanAttr(reinterpret_cast<const xmlChar*>(boolean.c_str()))) value = name;
      }
      attributes[i] = {name, value};
    }
    handler->OnElement(tags_[event.tag].upper, attributes, event.target);
  }
}

}  // namespace

bool ParseHtmlFast(std::string_view bytes, std::string_view encoding, HtmlHandler* handler) {
  if (bytes.size() > kHtmlMaxBytes || bytes.empty()) return false;
  // Only a page libxml2 reads in place: named UTF-8, well-formed, and not opening like a page
  // in another encoding (its charset decisions are its own).
  if (!support::EqualNoCaseAscii(encoding, std::string_view("utf-8"))) return false;
  if (bytes.size() >= 4) {
    // libxml2 passes a UTF-8 byte order mark and reads on as without it.
    switch (xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(bytes.data()), 4)) {
      case XML_CHAR_ENCODING_NONE:
        break;
      case XML_CHAR_ENCODING_UTF8:
        if (bytes.substr(0, 3) != "\xEF\xBB\xBF") return false;
        bytes.remove_prefix(3);
        break;
      default:
        return false;
    }
  }
  static std::once_flag init;
  std::call_once(init, [] {
    xmlInitParser();
    htmlDefaultSAXHandlerInit();
  });
  Reader reader(bytes);
  // Well-formed UTF-8 is checked once the page has been read: a page given up on early (most
  // hand-written pages open with a DOCTYPE) costs no pass over all its bytes.
  if (!reader.Read() || !IsWellFormedUtf8(bytes)) return false;
  reader.Replay(handler);
  return true;
}

}  // namespace plat::xml
