// The HTML tokenizer's view of quotes: a state per character of tag text, and runs of text,
// attribute values, comments and raw text crossed with a search for the one character that
// ends them.
#include "runtime/convert/markup_scan.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "support/ascii.h"

namespace {

// Elements whose text is read without tags until their own end tag.
constexpr std::u16string_view kRawTextNames[] = {u"script", u"style", u"textarea", u"title",
                                                 u"xmp"};

constexpr std::u16string_view kQuoteReference = u"&quot;";

bool IsTagSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

void CMarkupScan::EndTag() {
  raw_ = -1;
  if (!end_tag_ && name_length_ <= kNameKept) {
    const std::u16string_view name(name_, name_length_);
    for (size_t k = 0; k < std::size(kRawTextNames); ++k) {
      if (name == kRawTextNames[k]) raw_ = static_cast<int>(k);
    }
  }
  state_ = raw_ >= 0 ? State::kRawText : State::kData;
  raw_matched_ = 0;
}

void CMarkupScan::ScanRawText(std::u16string_view text, size_t& i) {
  const std::u16string_view name = kRawTextNames[raw_];
  while (i < text.size()) {
    if (raw_matched_ == 0) {
      const size_t lt = text.find(u'<', i);
      if (lt == std::u16string_view::npos) {
        i = text.size();
        return;
      }
      raw_matched_ = 1;
      i = lt + 1;
      continue;
    }
    const char16_t c = text[i];
    if (raw_matched_ == 1) {
      raw_matched_ = c == u'/' ? 2 : 0;
      if (c == u'/') ++i;
      continue;  // anything else is read again as text
    }
    const size_t at = raw_matched_ - 2;
    if (at < name.size()) {
      if (Lower(c) == name[at]) {
        ++raw_matched_;
        ++i;
      } else {
        raw_matched_ = 0;
      }
      continue;
    }
    // "</name" read: its end tag when a blank, "/" or ">" follows.
    raw_matched_ = 0;
    if (IsTagSpace(c) || c == u'/' || c == u'>') {
      end_tag_ = true;
      raw_ = -1;
      state_ = State::kBeforeAttrName;  // reads the character again
      return;
    }
  }
}

void CMarkupScan::Feed(std::u16string_view text) {
  constexpr size_t npos = std::u16string_view::npos;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    switch (state_) {
      case State::kData: {
        const size_t lt = text.find(u'<', i);
        if (lt == npos) return;
        state_ = State::kTagOpen;
        i = lt + 1;
        break;
      }
      case State::kTagOpen:
        if (support::IsAlpha(c)) {
          end_tag_ = false;
          name_length_ = 0;
          state_ = State::kTagName;
        } else if (c == u'/') {
          state_ = State::kEndTagOpen;
          ++i;
        } else if (c == u'!') {
          state_ = State::kDeclarationOpen;
          ++i;
        } else if (c == u'?') {
          state_ = State::kBogusComment;
          ++i;
        } else {
          state_ = State::kData;  // the "<" was text
        }
        break;
      case State::kEndTagOpen:
        if (support::IsAlpha(c)) {
          end_tag_ = true;
          name_length_ = 0;
          state_ = State::kTagName;
        } else if (c == u'>') {
          state_ = State::kData;
          ++i;
        } else {
          state_ = State::kBogusComment;
        }
        break;
      case State::kTagName:
        if (IsTagSpace(c)) {
          state_ = State::kBeforeAttrName;
        } else if (c == u'/') {
          state_ = State::kSelfClosing;
        } else if (c == u'>') {
          EndTag();
        } else if (name_length_ < kNameKept) {
          name_[name_length_++] = Lower(c);
        } else {
          name_length_ = kNameKept + 1;
        }
        ++i;
        break;
      case State::kBeforeAttrName:
        if (IsTagSpace(c)) {
          ++i;
        } else if (c == u'/' || c == u'>') {
          state_ = State::kAfterAttrName;
        } else {
          // "=" here starts a name, as any other character does.
          state_ = State::kAttrName;
          ++i;
        }
        break;
      case State::kAttrName: {
        const size_t end = text.find_first_of(u" \t\n\r\f/>=", i);
        if (end == npos) return;
        i = end;
        if (text[i] == u'=') {
          state_ = State::kBeforeAttrValue;
          ++i;
        } else {
          state_ = State::kAfterAttrName;
        }
        break;
      }
      case State::kAfterAttrName:
        if (IsTagSpace(c)) {
          ++i;
        } else if (c == u'/') {
          state_ = State::kSelfClosing;
          ++i;
        } else if (c == u'=') {
          state_ = State::kBeforeAttrValue;
          ++i;
        } else if (c == u'>') {
          EndTag();
          ++i;
        } else {
          state_ = State::kAttrName;
        }
        break;
      case State::kBeforeAttrValue:
        if (IsTagSpace(c)) {
          ++i;
        } else if (c == u'"') {
          state_ = State::kDoubleValue;
          ++i;
        } else if (c == u'\'') {
          state_ = State::kSingleValue;
          ++i;
        } else if (c == u'>') {
          EndTag();
          ++i;
        } else {
          state_ = State::kUnquotedValue;
        }
        break;
      case State::kDoubleValue:
      case State::kSingleValue: {
        const size_t end = text.find(state_ == State::kDoubleValue ? u'"' : u'\'', i);
        if (end == npos) return;
        state_ = State::kAfterQuotedValue;
        i = end + 1;
        break;
      }
      case State::kUnquotedValue: {
        const size_t end = text.find_first_of(u" \t\n\r\f>", i);
        if (end == npos) return;
        i = end;
        if (text[i] == u'>') {
          EndTag();
          ++i;
        } else {
          state_ = State::kBeforeAttrName;
        }
        break;
      }
      case State::kAfterQuotedValue:
        if (c == u'/') {
          state_ = State::kSelfClosing;
          ++i;
        } else if (c == u'>') {
          EndTag();
          ++i;
        } else {
          state_ = State::kBeforeAttrName;  // a blank is skipped there; a name starts at once
        }
        break;
      case State::kSelfClosing:
        if (c == u'>') {
          EndTag();
          ++i;
        } else {
          state_ = State::kBeforeAttrName;
        }
        break;
      case State::kDeclarationOpen:
        if (c == u'-') {
          state_ = State::kDeclarationDash;
          ++i;
        } else {
          state_ = State::kBogusComment;  // a DOCTYPE or a bogus comment: both end at ">"
        }
        break;
      case State::kDeclarationDash:
        if (c == u'-') {
          state_ = State::kCommentStart;
          ++i;
        } else {
          state_ = State::kBogusComment;
        }
        break;
      case State::kCommentStart:
      case State::kCommentStartDash:
        if (c == u'>') {
          state_ = State::kData;  // "<!-->" and "<!--->" end at once
          ++i;
        } else if (c == u'-' && state_ == State::kCommentStart) {
          state_ = State::kCommentStartDash;
          ++i;
        } else {
          dashes_ = state_ == State::kCommentStartDash ? 1 : 0;
          state_ = State::kComment;
        }
        break;
      case State::kComment: {
        // Ends at a ">" with two dashes before it.
        const size_t gt = text.find(u'>', i);
        const size_t stop = gt == npos ? text.size() : gt;
        size_t run = 0;
        while (run < stop - i && text[stop - 1 - run] == u'-') ++run;
        const int before =
            run == stop - i ? dashes_ + static_cast<int>(run) : static_cast<int>(run);
        if (gt == npos) {
          dashes_ = std::min(before, 2);
          return;
        }
        i = gt + 1;
        if (before >= 2) {
          state_ = State::kData;
        }
        dashes_ = 0;
        break;
      }
      case State::kBogusComment: {
        const size_t gt = text.find(u'>', i);
        if (gt == npos) return;
        state_ = State::kData;
        i = gt + 1;
        break;
      }
      case State::kRawText:
        ScanRawText(text, i);
        break;
    }
  }
}

size_t FindLastUnit(std::u16string_view text, char16_t unit) {
  size_t end = text.size();
#ifdef __SSE2__
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
  for (; end >= 8; end -= 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + end - 8));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted)));
    if (mask != 0) return end - 8 + static_cast<size_t>(31 - __builtin_clz(mask)) / 2;
  }
#endif
  while (end > 0) {
    if (text[--end] == unit) return end;
  }
  return std::u16string_view::npos;
}

// Eight units at a time, from aligned blocks: a block never crosses a page, so reading the
// whole block the terminator stands in is safe even where the allocation ends inside it (which
// the address sanitizer is told to allow here).
#if defined(__SSE2__) && defined(__GNUC__)
__attribute__((no_sanitize("address"))) size_t TextLength(const char16_t* text) {
  const auto address = reinterpret_cast<uintptr_t>(text);
  if (address % 2 != 0) return std::char_traits<char16_t>::length(text);
  const auto* block = reinterpret_cast<const __m128i*>(address & ~uintptr_t{15});
  const __m128i zero = _mm_setzero_si128();
  // Units before the text in the first block are masked out.
  unsigned mask =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero)));
  mask &= ~0u << (address & 15);
  while (mask == 0) {
    ++block;
    mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero)));
  }
  const auto end = reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(__builtin_ctz(mask));
  return (end - address) / 2;
}
#else
size_t TextLength(const char16_t* text) { return std::char_traits<char16_t>::length(text); }
#endif

void AppendQuoteEscaped(std::u16string& out, std::u16string_view text) {
  size_t from = 0;
  for (size_t at = FindUnit(text, u'"'); at != std::u16string_view::npos;
       at = FindUnit(text, u'"', from)) {
    out.append(text.substr(from, at - from));
    out += kQuoteReference;
    from = at + 1;
  }
  out.append(text.substr(from));
}

void EscapeQuotesInPlace(std::u16string& text, size_t from, std::vector<size_t>& places) {
  places.clear();
  for (size_t at = FindUnit(text, u'"', from); at != std::u16string::npos;
       at = FindUnit(text, u'"', at + 1)) {
    places.push_back(at);
  }
  if (places.empty()) return;
  const size_t reference = kQuoteReference.size();
  size_t end = text.size();  // the end of the part not yet moved
  text.resize(end + places.size() * (reference - 1));
  char16_t* units = text.data();
  size_t to = text.size();
  for (size_t i = places.size(); i-- > 0;) {
    const size_t quote = places[i];
    const size_t piece = end - (quote + 1);
    to -= piece;
    std::memmove(units + to, units + quote + 1, piece * sizeof(char16_t));
    to -= reference;
    std::memcpy(units + to, kQuoteReference.data(), reference * sizeof(char16_t));
    end = quote;
  }
}
