// Where a run of HTML leaves the browser's tokenizer: in text, inside a tag, or inside a
// quoted attribute value. The converter asks it whether what an element writes before its
// children leaves a double-quoted attribute value open (a grid's Format PARAM does), so that
// everything written inside that value can keep its double quotes from ending it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The place of the first of the units `a`, `b` or `c` in `text` at or after `from`, or npos:
// what find_first_of does, several units at a time (large values and texts are searched this
// way for their quotes and the units they escape). Inline: it is called for many short texts.
inline size_t FindAnyUnit(std::u16string_view text, char16_t a, char16_t b, char16_t c,
                          size_t from = 0) {
  if (from >= text.size()) return std::u16string_view::npos;
#ifdef __SSE2__
  const __m128i wanted_a = _mm_set1_epi16(static_cast<short>(a));
  const __m128i wanted_b = _mm_set1_epi16(static_cast<short>(b));
  const __m128i wanted_c = _mm_set1_epi16(static_cast<short>(c));
  for (; text.size() - from >= 8; from += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(block, wanted_a), _mm_cmpeq_epi16(block, wanted_b)),
        _mm_cmpeq_epi16(block, wanted_c));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0)
      return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
  }
#endif
  for (; from < text.size(); ++from) {
    const char16_t unit = text[from];
    if (unit == a || unit == b || unit == c) return from;
  }
  return std::u16string_view::npos;
}

// The place of the first `unit` in `text` at or after `from`, or npos: what find does.
inline size_t FindUnit(std::u16string_view text, char16_t unit, size_t from = 0) {
  return FindAnyUnit(text, unit, unit, unit, from);
}
// The place of the last `unit` in `text`, or npos: what rfind does, several units at a time.
size_t FindLastUnit(std::u16string_view text, char16_t unit);

// Whether two texts hold the same units: short ones unit by unit, inline, longer ones as
// bytes (std::char_traits<char16_t> orders each pair of units with two comparisons).
[[gnu::always_inline]] inline bool SameUnits(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 8) return std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The length of NUL-terminated UTF-16 text, eight units at a time (the writers of a page
// measure each piece the converter hands them this way).
size_t TextLength(const char16_t* text);

// Appends the text with each double quote written as "&quot;", for a value written between
// double quotes; nothing else is escaped (pages rely on the entities a value already holds).
void AppendQuoteEscaped(std::u16string& out, std::u16string_view text);

// The same in place, for the text from `from` to the end: the quotes are found in one pass
// (their places kept in `places`), the text grows once, and the pieces between them move to
// their places from the end backwards.
void EscapeQuotesInPlace(std::u16string& text, size_t from, std::vector<size_t>& places);

class CMarkupScan {
 public:
  // Reads the next piece of markup; pieces join as if written one after the other.
  void Feed(std::u16string_view text);
  // True when the markup read so far ends inside a double-quoted attribute value.
  bool InDoubleQuotedValue() const { return state_ == State::kDoubleValue; }

 private:
  // The states of the HTML tokenizer that decide what a quote means; character references
  // and the finer states of script text do not, and are not told apart.
  enum class State : uint8_t {
    kData,
    kTagOpen,     // after "<"
    kEndTagOpen,  // after "</"
    kTagName,
    kBeforeAttrName,
    kAttrName,
    kAfterAttrName,
    kBeforeAttrValue,
    kDoubleValue,
    kSingleValue,
    kUnquotedValue,
    kAfterQuotedValue,
    kSelfClosing,       // after "/" inside a tag
    kDeclarationOpen,   // after "<!"
    kDeclarationDash,   // after "<!-"
    kCommentStart,      // after "<!--"
    kCommentStartDash,  // after "<!---"
    kComment,
    kBogusComment,
    kRawText,  // inside script, style, textarea, title or xmp
  };
  // Size of the tag name kept: long enough for every element whose text holds no tags.
  static constexpr size_t kNameKept = 8;

  // A tag has ended with ">": text follows, or the text of an element that holds no tags.
  void EndTag();
  // Whether the character at `text[i]` ends the raw text's end tag; advances `i`.
  void ScanRawText(std::u16string_view text, size_t& i);

  State state_ = State::kData;
  char16_t name_[kNameKept] = {};
  size_t name_length_ = 0;  // kNameKept + 1: longer than any name kept
  bool end_tag_ = false;
  int raw_ = -1;            // the element whose text is raw (index into its names)
  size_t raw_matched_ = 0;  // characters of "</name" matched so far
  int dashes_ = 0;          // "-" in a row just before, inside a comment (at most 2)
};
