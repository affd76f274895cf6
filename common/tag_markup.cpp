// Tokenizer and item parser of the controls' tag markup. The parser is a state machine over
// the tokens; malformed text yields fewer or different items, never an error.
#include "common/tag_markup.h"

#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

namespace {

constexpr bool IsSeparator(WCHAR c) {
  return c == u',' || c == u'/' || c == u':' || c == u';' || c == u'<' || c == u'=' || c == u'>';
}

constexpr bool IsSpace(WCHAR c) { return support::IsCSpace(c); }

constexpr bool IsQuote(WCHAR c) { return c == u'"' || c == u'\''; }

// What a character is to the tokenizer; every character beyond ASCII is plain.
enum CharClass : uint8_t { kPlain, kSpace, kSeparator, kQuote, kBackslash, kEnd };

constexpr std::array<uint8_t, 128> MakeClasses() {
  std::array<uint8_t, 128> classes{};
  for (char16_t c = 0; c < 128; ++c) {
    classes[c] = c == 0           ? kEnd
                 : IsSpace(c)     ? kSpace
                 : IsSeparator(c) ? kSeparator
                 : IsQuote(c)     ? kQuote
                 : c == u'\\'     ? kBackslash
                                  : kPlain;
  }
  return classes;
}
constexpr std::array<uint8_t, 128> kClasses = MakeClasses();

CharClass ClassOf(WCHAR c) { return c < 128 ? static_cast<CharClass>(kClasses[c]) : kPlain; }

// ClassOf(c) == kPlain and == kSpace, in fewer steps for the common characters: every
// character past the backslash is plain, and white space lies at or below the space.
bool IsPlain(WCHAR c) { return c > u'\\' || kClasses[c] == kPlain; }
bool IsSpaceChar(WCHAR c) { return c <= u' ' && kClasses[c] == kSpace; }

const WCHAR* SkipSpace(const WCHAR* p) {
  while (IsSpaceChar(*p)) ++p;
  return p;
}

// A word's characters as they are read. While they are one unbroken run of the text (a plain
// word, or quoted text without escapes: nearly every word), the word is a view of the text;
// a second run that does not follow the first copies them into the buffer.
class WordBuilder {
 public:
  explicit WordBuilder(std::u16string& buffer) : buffer_(buffer) {}

  void Append(const WCHAR* run, size_t size) {
    if (size == 0) return;
    if (!copied_) {
      if (size_ == 0) {
        at_ = run;
        size_ = size;
        return;
      }
      if (at_ + size_ == run) {
        size_ += size;
        return;
      }
      buffer_.assign(at_, size_);
      copied_ = true;
    }
    buffer_.append(run, size);
  }
  bool Empty() const { return copied_ ? buffer_.empty() : size_ == 0; }
  // The word; a view of the text stays valid while the text does, one of the buffer until the
  // next word is read.
  std::u16string_view View() const {
    return copied_ ? std::u16string_view(buffer_) : std::u16string_view(at_, size_);
  }
  bool InText() const { return !copied_; }

 private:
  std::u16string& buffer_;
  const WCHAR* at_ = nullptr;
  size_t size_ = 0;
  bool copied_ = false;
};

// Reads quoted text that starts after the opening quote; p ends past the closing quote (or
// at the NUL when the quote is never closed).
const WCHAR* ReadQuoted(const WCHAR* p, WCHAR quote, WordBuilder& word) {
  for (;;) {
    // The characters up to the closing quote, a backslash or the end join the word at once.
    const WCHAR* run = p;
    while (*p && *p != quote && *p != u'\\') ++p;
    word.Append(run, static_cast<size_t>(p - run));
    if (*p != u'\\') return *p ? p + 1 : p;
    if (!p[1]) return p + 1;
    word.Append(p + 1, 1);
    p += 2;
  }
}

// A word (step 4 of the tokenizer). Returns false when the word is too long.
bool ReadWord(const WCHAR*& p, WordBuilder& word, bool& quoted) {
  int unquoted = 0;
  for (;;) {
    // A run of plain characters joins the word at once, up to the bound.
    const WCHAR* run = p;
    while (IsPlain(*p)) ++p;
    if (p != run) {
      const auto length = static_cast<size_t>(p - run);
      const auto room = static_cast<size_t>(kMaxMarkupWord - unquoted);
      if (length > room) {
        p = run + room + 1;  // past the character that goes over, as one at a time would be
        return false;
      }
      word.Append(run, length);
      unquoted += static_cast<int>(length);
    }
    const WCHAR c = *p;
    switch (ClassOf(c)) {
      case kPlain:  // not reached: the run took it
      case kEnd:
      case kSpace:
        return true;
      case kSeparator:
        if (c == u',') ++p;  // a comma goes with the word; the others are the next token
        return true;
      case kQuote:
        quoted = true;
        p = ReadQuoted(p + 1, c, word);
        break;
      case kBackslash:
        ++p;
        // The escaped character joins the word, unless it is a quote (which still opens
        // quoted text), white space (which still ends the word) or the end of the text.
        if (!*p || IsQuote(*p) || IsSpace(*p)) break;
        word.Append(p++, 1);
        if (++unquoted > kMaxMarkupWord) return false;
        break;
    }
  }
}

// One token: a view of the text or of the tokenizer's buffer (in_text false), which the next
// token may overwrite.
struct Token {
  std::u16string_view text;
  bool in_text = true;
  // A token among , / : ; < = >, told from a word that happens to be one of those
  // characters (written with a backslash).
  bool separator = false;
};

// The word of nearly every token, read at once: a run of plain characters, or quoted text
// without a backslash, that white space, a separator or the end follows. Its token is then a
// view of the text and p ends on what follows it; for any other word (escapes, quoted text
// joined to more, a word over the bound) false, with p unmoved.
bool ReadPlainWord(const WCHAR*& p, Token& token) {
  const WCHAR* q = p;
  const WCHAR* begin = q;
  const WCHAR* end = nullptr;
  if (IsQuote(*q)) {
    const WCHAR quote = *q++;
    begin = q;
    while (*q && *q != quote && *q != u'\\') ++q;
    if (*q == u'\\') return false;
    end = q;
    if (*q) ++q;  // the closing quote; an unclosed quote ends at the end of the text
  } else {
    while (IsPlain(*q)) ++q;
    end = q;
    if (end - begin > kMaxMarkupWord) return false;
  }
  switch (ClassOf(*q)) {
    case kSpace:
    case kSeparator:  // a comma goes with the word, as the spaces after it do
    case kEnd:
      break;
    default:
      return false;
  }
  token.text = std::u16string_view(begin, static_cast<size_t>(end - begin));
  p = q;
  return true;
}

// A word that ReadPlainWord does not read, into token: 1 when read, 0 when it is too long,
// -1 when it left no word. Out of line, so that the tokenizer's common path stays small.
[[gnu::noinline]] int ReadJoinedWord(const WCHAR*& p, std::u16string& buffer, Token& token) {
  bool quoted = false;
  WordBuilder word(buffer);
  if (!ReadWord(p, word, quoted)) return 0;
  token.text = word.View();
  token.in_text = word.InText();
  if (!word.Empty() || quoted) return 1;
  // A backslash before white space or at the end drops out and leaves no word: the scan
  // goes on with the next token (the backslash was read, so p has moved) rather than
  // ending and losing the rest of the text.
  return -1;
}

// The tokenizer behind NextMarkupToken; buffer holds a word that is not one run of the text.
// Inlined into the item parser's loop, where the token lives in registers.
[[gnu::always_inline]] inline int ReadToken(const WCHAR*& p, std::u16string& buffer, Token& token) {
  for (;;) {
    token = Token{};
    p = SkipSpace(p);
    if (!*p) return 0;
    if (ClassOf(*p) == kSeparator) {
      token.text = std::u16string_view(p++, 1);
      token.separator = true;
      return 1;
    }
    if (*p == u'{') {
      // An unmatched brace ends the scan: the rest of the text is not markup.
      int close = FindMatchingBracketW(p, 0);
      if (close < 0) return 0;
      token.text = std::u16string_view(p, static_cast<size_t>(close) + 1);
      p += close + 1;
      return 1;
    }
    int read = 1;
    if (!ReadPlainWord(p, token)) {
      read = ReadJoinedWord(p, buffer, token);
      if (read == 0) return 0;
    }
    while (IsSpaceChar(*p) || *p == u',') ++p;
    if (read > 0) return 1;
  }
}

BSTR CopyBstr(BSTR text) { return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr; }

// States of ParseTagMarkup.
enum State {
  kBetweenRecords = 0,
  kAfterOpen = 1,   // after "<"
  kAfterSlash = 2,  // after "</"
  kAfterTagName = 3,
  kContent = 11,
  kAfterName = 21,  // after an attribute name
  kAfterEquals = 31,
};

// The item being read. A name or value is absent until set, and again once the item has been
// handed on (a CTagItem holds an absent one as null). Each is a view of the text (in_text), or
// of the item's own copy for a word the tokenizer had to put together, or empty; the copies
// keep their room.
struct PendingItem {
  INT kind = CTagItem::kEmpty;
  bool has_name = false;
  bool has_value = false;
  bool name_in_text = false;
  bool value_in_text = false;
  std::u16string_view name;
  std::u16string_view value;
  std::u16string name_copy;
  std::u16string value_copy;

  void Clear() {
    kind = CTagItem::kEmpty;
    has_name = has_value = false;
  }
};

// The item parser over the tokens; sink(item) takes each finished item (a PendingItem whose
// has_name and has_value say which of name and value are present).
template <class Sink>
class MarkupParser {
 public:
  explicit MarkupParser(Sink sink) : sink_(sink) {}

  // A separator token: one character, a view of the text (which becomes the value when the
  // character stands where a value is due).
  void Separator(std::u16string_view token) {
    switch (token[0]) {
      case u'<':
        return Open();
      case u'/':
        return Slash(token);
      case u'>':
        return Close(token);
      case u'=':
        return Equals(token);
      default:
        return Delimiter();  // , ; :
    }
  }

  // A word; in_text: a view of the text (else it is copied when kept).
  void Word(std::u16string_view word, bool in_text) {
    switch (state_) {
      case kBetweenRecords:
      case kAfterOpen:
      case kAfterSlash:
        SetName(word, in_text);
        state_ = kAfterTagName;
        break;
      case kAfterTagName:
        break;  // words after the tag name are ignored
      case kContent:
        StartAttribute(word, in_text);
        break;
      case kAfterName:
        Emit();  // the previous attribute had no value
        StartAttribute(word, in_text);
        break;
      case kAfterEquals:
        FinishValue(word, in_text);
        break;
    }
  }

  // A pair of quotes. After "=" it is the empty value: skipping it would let the next
  // attribute's name become this attribute's value, since the comma went with the quotes.
  // Anywhere else it is skipped.
  void EmptyWord() {
    if (state_ == kAfterEquals) FinishValue(std::u16string_view(), false);
  }

  void Finish() { Emit(); }

  // The two record shapes nearly every text is made of, read at once where they stand at p
  // (past white space) instead of token by token; each gives the items and the state that the
  // tokens one at a time would. Null when the text at p is not of the shape, with nothing read.
  // The item goes to the sink's Whole(kind, name, value) with its name and value (null when
  // none) as views of the text, the pending item staying clear as the state wants it.
  // A tag "<NAME>" or "</NAME>" between records or among a record's attributes.
  const WCHAR* FastTag(const WCHAR* p) {
    if (state_ != kContent && state_ != kBetweenRecords) return nullptr;
    const WCHAR* q = SkipSpace(p + 1);
    const bool close = *q == u'/';
    if (close) q = SkipSpace(q + 1);
    std::u16string_view name;
    q = PlainWord(q, name);
    if (!q || *q != u'>') return nullptr;
    sink_.Whole(close ? CTagItem::kCloseTag : CTagItem::kOpenTag, name, nullptr);
    state_ = close ? kBetweenRecords : kContent;
    return q + 1;
  }

  // An attribute "name=value" among a record's attributes, its name a plain word and its
  // value a plain word, quoted text without a backslash or a brace block.
  const WCHAR* FastAttribute(const WCHAR* p) {
    if (state_ != kContent) return nullptr;
    std::u16string_view name;
    const WCHAR* q = PlainWord(p, name);
    if (!q || *q != u'=') return nullptr;
    q = SkipSpace(q + 1);
    std::u16string_view value;
    if (IsQuote(*q)) {
      const WCHAR quote = *q;
      const WCHAR* begin = q + 1;
      const WCHAR* end = begin;
      for (WCHAR c; (c = *end) != quote; ++end) {
        if (c <= u'\\' && (c == 0 || c == u'\\')) return nullptr;
      }
      q = end + 1;
      if (!EndsWord(*q)) return nullptr;
      value = std::u16string_view(begin, static_cast<size_t>(end - begin));
      q = SkipSpaceAndCommas(q);
    } else if (*q == u'{') {
      // The block with its braces; what follows it is the next token, commas included.
      const int close = FindMatchingBracketW(q, 0);
      if (close < 0) return nullptr;
      value = std::u16string_view(q, static_cast<size_t>(close) + 1);
      q += close + 1;
    } else {
      q = PlainWord(q, value);
      if (!q) return nullptr;
    }
    sink_.Whole(CTagItem::kAttribute, name, &value);
    return q;
  }

 private:
  static bool EndsWord(WCHAR c) {
    const CharClass k = ClassOf(c);
    return k == kSpace || k == kSeparator || k == kEnd;
  }
  static const WCHAR* SkipSpaceAndCommas(const WCHAR* p) {
    while (IsSpaceChar(*p) || *p == u',') ++p;
    return p;
  }
  // A word of plain characters at p, not a brace block, that white space, a separator or the
  // end follows: its view in word, and the place past the white space and commas after it.
  // Null for any other word.
  static const WCHAR* PlainWord(const WCHAR* p, std::u16string_view& word) {
    if (*p == u'{') return nullptr;
    const WCHAR* q = p;
    while (IsPlain(*q)) ++q;
    if (q == p || q - p > kMaxMarkupWord || !EndsWord(*q)) return nullptr;
    word = std::u16string_view(p, static_cast<size_t>(q - p));
    return SkipSpaceAndCommas(q);
  }

  void Open() {
    if (state_ == kBetweenRecords) {
      item_.kind = CTagItem::kOpenTag;
      state_ = kAfterOpen;
    } else if (state_ == kContent || state_ == kAfterName || state_ == kAfterEquals) {
      Emit();
      item_.Clear();
      item_.kind = CTagItem::kOpenTag;
      state_ = kAfterOpen;
    }
  }

  void Slash(std::u16string_view token) {
    if (state_ == kAfterOpen) {
      item_.kind = CTagItem::kCloseTag;
      state_ = kAfterSlash;
    } else if (state_ == kAfterEquals) {
      FinishValue(token, true);
    }
  }

  void Close(std::u16string_view token) {
    if (item_.kind == CTagItem::kOpenTag) {
      if (state_ == kAfterTagName) Emit();
      item_.Clear();
      state_ = kContent;
    } else if (state_ == kAfterTagName && item_.kind == CTagItem::kCloseTag) {
      Emit();
      item_.Clear();
      state_ = kBetweenRecords;
    } else if (state_ == kAfterEquals) {
      FinishValue(token, true);
    }
  }

  void Equals(std::u16string_view token) {
    if (state_ == kAfterEquals) {
      FinishValue(token, true);
    } else {
      state_ = kAfterEquals;
    }
  }

  void Delimiter() {
    if (state_ == kAfterName || state_ == kAfterEquals) {
      Emit();
      item_.Clear();
      state_ = kContent;
    }
  }

  static std::u16string_view Keep(std::u16string_view word, bool in_text, std::u16string& copy) {
    if (in_text || word.empty()) return word;
    copy.assign(word);
    return copy;
  }

  void SetName(std::u16string_view name, bool in_text) {
    item_.name = Keep(name, in_text, item_.name_copy);
    item_.name_in_text = in_text;
    item_.has_name = true;
  }

  void StartAttribute(std::u16string_view name, bool in_text) {
    item_.Clear();
    item_.kind = CTagItem::kAttribute;
    SetName(name, in_text);
    state_ = kAfterName;
  }

  void FinishValue(std::u16string_view value, bool in_text) {
    item_.value = Keep(value, in_text, item_.value_copy);
    item_.value_in_text = in_text;
    item_.has_value = true;
    Emit();
    item_.Clear();
    state_ = kContent;
  }

  // Hands the item on; its name and value are absent afterwards (the kind stays until the
  // item is cleared, which every caller but the last does next).
  void Emit() {
    if (item_.kind == CTagItem::kEmpty) return;
    sink_(static_cast<const PendingItem&>(item_));
    item_.has_name = item_.has_value = false;
  }

  Sink sink_;
  PendingItem item_;
  State state_ = kBetweenRecords;
};

// Runs the tokenizer and the item parser over text, handing each item to sink. With
// whole_records, tags and attributes of the common shapes are read at once (MarkupParser's
// FastTag and FastAttribute); without, every token is read by itself. The two give the same
// items: the item array reads token by token, the flat list whole records, and the tests and
// the fuzz target compare them.
template <bool whole_records, class Sink>
void ParseItems(LPCWSTR text, Sink sink) {
  MarkupParser<Sink> parser(sink);
  std::u16string buffer;
  Token token;
  const WCHAR* p = text;
  for (;;) {
    if constexpr (whole_records) {
      p = SkipSpace(p);
      const WCHAR* next = *p == u'<' ? parser.FastTag(p) : parser.FastAttribute(p);
      if (next) {
        p = next;
        continue;
      }
    }
    if (!ReadToken(p, buffer, token)) break;
    if (token.separator) {
      parser.Separator(token.text);
    } else if (!token.text.empty()) {
      parser.Word(token.text, token.in_text);
    } else {
      parser.EmptyWord();
    }
  }
  parser.Finish();
}

}  // namespace

CTagItem::CTagItem(const CTagItem& other)
    : kind(other.kind), name(CopyBstr(other.name)), value(CopyBstr(other.value)) {}

CTagItem& CTagItem::operator=(const CTagItem& other) {
  if (this != &other) {
    CTagItem copy(other);
    std::swap(kind, copy.kind);
    std::swap(name, copy.name);
    std::swap(value, copy.value);
  }
  return *this;
}

CTagItem::~CTagItem() { Clear(); }

void CTagItem::Clear() {
  kind = kEmpty;
  SysFreeString(name);
  SysFreeString(value);
  name = nullptr;
  value = nullptr;
}

int NextMarkupToken(LPCWSTR* position, BSTR* token) {
  if (!token) return 0;
  SysFreeString(*token);
  *token = nullptr;
  if (!position || !*position) return 0;
  std::u16string buffer;
  Token text;
  const WCHAR* p = *position;
  int result = ReadToken(p, buffer, text);
  *position = p;
  if (result) *token = plat::AllocBstr(text.text);
  return result;
}

void ParseTagMarkup(CTagItemArray& result, LPCWSTR text) {
  result.RemoveAll();
  if (!text) return;
  ParseItems<false>(text, [&result](const PendingItem& pending) {
    CTagItem* item = new (std::nothrow) CTagItem;
    if (!item) return;
    item->kind = pending.kind;
    item->name = pending.has_name ? plat::AllocBstr(pending.name) : nullptr;
    item->value = pending.has_value ? plat::AllocBstr(pending.value) : nullptr;
    if (result.AddPtr(item) < 0) delete item;
  });
}

uint32_t CTagMarkupList::Copy(std::u16string_view text) {
  const auto at = static_cast<uint32_t>(text_.size());
  text_ += text;
  return at;
}

void ParseTagMarkup(CTagMarkupList& result, LPCWSTR text) {
  result.Clear();
  if (!text) return;
  result.source_ = text;
  struct Sink {
    CTagMarkupList& result;
    void operator()(const PendingItem& pending) const {
      CTagMarkupList::Item item;
      item.kind = pending.kind;
      if (pending.has_name) {
        item.has_name = true;
        item.name_at = result.Keep(pending.name, pending.name_in_text, item.name_own);
        item.name_size = static_cast<uint32_t>(pending.name.size());
      }
      if (pending.has_value) {
        item.has_value = true;
        item.value_at = result.Keep(pending.value, pending.value_in_text, item.value_own);
        item.value_size = static_cast<uint32_t>(pending.value.size());
      }
      result.items_.push_back(item);
    }
    // A name and value that stand in the text; an empty value (a pair of quotes) is kept as
    // the list's own text, as the token by token road keeps it.
    void Whole(INT kind, std::u16string_view name, const std::u16string_view* value) const {
      CTagMarkupList::Item& item = result.items_.emplace_back();
      item.kind = kind;
      item.has_name = true;
      item.name_at = static_cast<uint32_t>(name.data() - result.source_);
      item.name_size = static_cast<uint32_t>(name.size());
      if (value) {
        item.has_value = true;
        item.value_at = result.Keep(*value, !value->empty(), item.value_own);
        item.value_size = static_cast<uint32_t>(value->size());
      }
    }
  };
  ParseItems<true>(text, Sink{result});
}
