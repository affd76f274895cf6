// The transaction control's small list readers: the tokenizer of its list texts (the KeyValue
// mapping and name = value lists), a fixed-capacity list of narrow strings filled by the two
// list readers, and one row of a server error table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Splits narrow text at the punctuation of the control's lists. The delimiters are the
// characters "()=,;:" and line feed; blanks and tabs are ordinary characters. Each tokenizer
// keeps its own position and quote flag, so parses never disturb one another and every parse
// starts outside a quote. Tokens are views of the text.
class CListTokenizer {
 public:
  explicit CListTokenizer(std::string_view text) : text_(text) {}
  // The next token, or nullopt at the end of the text.
  // Outside a quote: a delimiter alone, or the run of word characters before the next
  // delimiter (blanks kept), or the rest of the text; a token that ends the text with a
  // double quote switches the quote flag on. Inside a quote: a double quote alone (which
  // switches it off), else everything up to the next double quote (the rest of the text when
  // none follows).
  std::optional<std::string_view> NextListToken();
  bool InQuote() const { return quote_; }

  static bool IsDelimiter(char c);

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool quote_ = false;
};

// A list of narrow strings that holds at most its capacity; a full list refuses further
// entries.
class CQuarnStrArray {
 public:
  // Capacity of the control's own (legacy name) list and of the KeyValue call split.
  static constexpr int kNameListCapacity = 100;
  static constexpr int kGroupListCapacity = 30;

  explicit CQuarnStrArray(int capacity) : capacity_(capacity) {}

  void RemoveAll() { entries_.clear(); }
  int GetCount() const { return static_cast<int>(entries_.size()); }
  int GetCapacity() const { return capacity_; }
  // Entry i; the caller keeps i below the count.
  const std::string& GetAt(int i) const { return entries_[static_cast<size_t>(i)]; }
  // Appends a copy; false when the list is full.
  bool Add(std::string_view text);

  // Reads "name=value<sep>name=value..." into name, value, name, value (tokens as they are,
  // untrimmed). 1 when the text ended after a complete pair; 0 when a name is not followed by
  // "=", the text ends after a name, or the list is full.
  int AddKeyValueList(std::string_view text);
  // Reads parenthesised groups separated by commas: the trimmed tokens of each group are
  // joined up to and including its ")" and stored as one entry. 1 when the text was read to
  // its end, or a token empty after trimming ended it (a group in progress is dropped); 0
  // when something other than a comma followed a group, or the list is full.
  int AddGroupList(std::string_view text);

 private:
  int capacity_;
  std::vector<std::string> entries_;
};

// One row of a server error table: type, code and message, each unset until stored.
class CServerError {
 public:
  static constexpr int kStored = 0;
  static constexpr int kOutOfMemory = -1;
  static constexpr int kEmpty = -3;

  // Store a copy of text cut to length characters (never beyond the text); a length of 0 or
  // less keeps the previous value and returns kEmpty.
  int SetType(int length, std::u16string_view text) { return SetCut(&type_, length, text); }
  int SetCode(int length, std::u16string_view text) { return SetCut(&code_, length, text); }
  // Store a copy of the whole text; an empty text keeps the previous value (kEmpty).
  int SetMessage(std::u16string_view text);
  void Free();

  const std::optional<std::u16string>& Type() const { return type_; }
  const std::optional<std::u16string>& Code() const { return code_; }
  const std::optional<std::u16string>& Message() const { return message_; }

 private:
  static int SetCut(std::optional<std::u16string>* field, int length, std::u16string_view text);
  std::optional<std::u16string> type_, code_, message_;
};
