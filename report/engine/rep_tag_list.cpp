// The definition tokenizer and the record state machine.
#include "report/engine/rep_tag_list.h"

#include <cwctype>

#include "common/wide_string.h"

namespace {

bool IsDelimiter(char16_t c) {
  return c == u'<' || c == u'>' || c == u'=' || c == u',' || c == u';' || c == u':' || c == u'/';
}

bool IsSpace(char16_t c) {
  return c == u'\n' || c == u'\r' || std::iswspace(static_cast<wint_t>(c));
}

// States of the record machine: outside a tag, after "<", after "</", after a tag name, in
// a tag's content, after an attribute name, after "=".
enum class State { kOutside, kOpened, kClosing, kTagName, kContent, kAttrName, kValue };

}  // namespace

CRepTagList::CRepTagList(std::u16string_view text) : text_(text) { Parse(); }

int CRepTagList::NextToken(size_t* pos, Token* token) {
  size_t& i = *pos;
  for (;;) {
    while (i < text_.size() && IsSpace(text_[i])) ++i;
    if (i >= text_.size()) return 0;
    const char16_t c = text_[i];
    token->text.clear();
    token->delimiter = false;
    token->quoted = false;
    if (IsDelimiter(c)) {
      token->text = c;
      token->delimiter = true;
      ++i;
      return 1;
    }
    if (c == u'{') {
      const int close = FindMatchingBracketW(text_.c_str(), static_cast<int>(i));
      // An unmatched "{" is read as the start of an ordinary word.
      if (close > 0) {
        token->text = text_.substr(i, static_cast<size_t>(close) - i + 1);
        i = static_cast<size_t>(close) + 1;
        return 1;
      }
    }
    bool stop = false;
    ReadWord(pos, token, &stop);
    if (stop) return 0;
    // An empty word without quotes (a backslash before a blank or at the end of the text) is
    // no token; the text goes on after it, so no record is lost. The backslash was read.
    if (!token->text.empty() || token->quoted) return 1;
  }
}

void CRepTagList::ReadWord(size_t* pos, Token* token, bool* stop) {
  size_t& i = *pos;
  size_t unquoted = 0;
  bool quoted = false;   // the word had a quoted stretch
  bool literal = false;  // the character after a backslash skips the delimiter test
  while (i < text_.size()) {
    const char16_t c = text_[i];
    if (c == u'"' || c == u'\'') {
      quoted = true;
      literal = false;
      ++i;
      while (i < text_.size() && text_[i] != c) {
        if (text_[i] == u'\\' && i + 1 < text_.size()) ++i;
        token->text.push_back(text_[i++]);
      }
      if (i < text_.size()) ++i;  // the closing quote
      continue;
    }
    if (IsSpace(c)) break;
    if (!literal && IsDelimiter(c)) {
      if (c == u',') ++i;  // a comma that ends a word goes with it
      break;
    }
    if (!literal && c == u'\\') {
      literal = true;
      ++i;
      continue;
    }
    literal = false;
    if (++unquoted > kMaxWordLength) {
      cut_ = true;
      *stop = true;
      return;
    }
    token->text.push_back(c);
    ++i;
  }
  while (i < text_.size() && (IsSpace(text_[i]) || text_[i] == u',')) ++i;
  token->quoted = quoted;
}

void CRepTagList::Parse() {
  State state = State::kOutside;
  CRepTagItem pending;
  auto emit = [&] {
    if (pending.kind != CRepTagItem::kNone) records_.push_back(std::move(pending));
    pending = CRepTagItem{};
  };
  auto open = [&] {
    emit();
    pending.kind = CRepTagItem::kOpen;
    state = State::kOpened;
  };
  size_t pos = 0;
  Token token;
  while (NextToken(&pos, &token)) {
    const std::u16string& t = token.text;
    const char16_t d = token.delimiter ? t[0] : u'\0';
    // ">" while an opening tag is pending: emitted only after its name, else dropped.
    if (d == u'>' && pending.kind == CRepTagItem::kOpen) {
      if (state == State::kTagName) {
        emit();
      } else {
        pending = CRepTagItem{};
      }
      state = State::kContent;
      continue;
    }
    if (d == u'=' && state != State::kValue) {
      state = State::kValue;
      continue;
    }
    const bool separator = d == u',' || d == u';' || d == u':';
    switch (state) {
      case State::kOutside:
      case State::kOpened:
      case State::kClosing:
        if (!token.delimiter) {
          pending.name = t;
          state = State::kTagName;
        } else if (d == u'<' && state == State::kOutside) {
          pending.kind = CRepTagItem::kOpen;
          state = State::kOpened;
        } else if (d == u'/' && state == State::kOpened) {
          pending.kind = CRepTagItem::kClose;
          state = State::kClosing;
        }
        break;
      case State::kTagName:
        if (d == u'>' && pending.kind == CRepTagItem::kClose) {
          emit();
          state = State::kOutside;
        }
        break;
      case State::kContent:
        if (d == u'<') {
          open();
        } else if (!token.delimiter) {
          pending.kind = CRepTagItem::kAttribute;
          pending.name = t;
          state = State::kAttrName;
        }
        break;
      case State::kAttrName:
        if (d == u'<') {
          open();
        } else if (separator) {
          emit();
          state = State::kContent;
        } else if (!token.delimiter) {
          emit();
          pending.kind = CRepTagItem::kAttribute;
          pending.name = t;
        }
        break;
      case State::kValue:
        if (d == u'<') {
          open();
        } else {
          if (!separator) pending.value = t;  // "/", ">", "=" or a word
          emit();
          state = State::kContent;
        }
        break;
    }
  }
  emit();
}
