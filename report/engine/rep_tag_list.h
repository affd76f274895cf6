// The first stage of reading a report definition: the tokenizer (seven one-character
// delimiters, brace groups, quoted stretches, backslash escapes) and the state machine that
// turns tokens into a flat list of records: opening tags, attributes and closing tags.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

// The most characters a word may hold outside quotes; the definition ends at the next one.
constexpr size_t kMaxWordLength = 6144;

struct CRepTagItem {
  enum Kind : LONG { kNone = 0, kOpen = 1, kAttribute = 2, kClose = 3 };
  LONG kind = kNone;
  std::u16string name;
  std::optional<std::u16string> value;  // empty: the attribute had no value
};

class CRepTagList {
 public:
  struct Token {
    std::u16string text;
    bool delimiter = false;  // one of < > = , ; : /
    bool quoted = false;     // the word had a quoted stretch
  };

  explicit CRepTagList(std::u16string_view text);

  // 1 with the next token at *pos (advanced); 0 at the end of the text or where the text
  // cannot be read further.
  int NextToken(size_t* pos, Token* token);

  const std::vector<CRepTagItem>& Records() const { return records_; }
  // True when a word reached kMaxWordLength + 1 unquoted characters and the rest of the
  // text was left unread.
  bool Cut() const { return cut_; }

 private:
  void Parse();
  void ReadWord(size_t* pos, Token* token, bool* stop);

  std::u16string text_;
  std::vector<CRepTagItem> records_;
  bool cut_ = false;
};
