// The list tokenizer, the fixed-capacity string list and its two readers, and the server error
// row.
#include "transaction/list_token.h"

namespace {

std::string_view TrimBlanksTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool CListTokenizer::IsDelimiter(char c) {
  switch (c) {
    case '(':
    case ')':
    case '=':
    case ',':
    case ';':
    case ':':
    case '\n':
      return true;
    default:
      return false;
  }
}

std::optional<std::string_view> CListTokenizer::NextListToken() {
  if (pos_ >= text_.size()) return std::nullopt;
  const size_t start = pos_;
  if (quote_) {
    if (text_[pos_] == '"') {
      quote_ = false;
      ++pos_;
      return text_.substr(start, 1);
    }
    const size_t quote = text_.find('"', pos_);
    // No closing quote: the rest of the text is the quoted token.
    pos_ = quote == std::string_view::npos ? text_.size() : quote;
    return text_.substr(start, pos_ - start);
  }
  if (IsDelimiter(text_[pos_])) {
    ++pos_;
    return text_.substr(start, 1);
  }
  while (pos_ < text_.size() && !IsDelimiter(text_[pos_])) ++pos_;
  const std::string_view token = text_.substr(start, pos_ - start);
  if (pos_ == text_.size() && token.back() == '"') quote_ = true;
  return token;
}

bool CQuarnStrArray::Add(std::string_view text) {
  if (GetCount() >= capacity_) return false;
  entries_.emplace_back(text);
  return true;
}

int CQuarnStrArray::AddKeyValueList(std::string_view text) {
  CListTokenizer tokens(text);
  auto token = tokens.NextListToken();
  if (!token || !Add(*token)) return 0;
  for (;;) {
    token = tokens.NextListToken();
    if (!token || *token != "=") return 0;
    token = tokens.NextListToken();
    if (!token || !Add(*token)) return 0;
    tokens.NextListToken();  // the separator
    token = tokens.NextListToken();
    if (!token) return 1;
    if (!Add(*token)) return 0;
  }
}

int CQuarnStrArray::AddGroupList(std::string_view text) {
  CListTokenizer tokens(text);
  std::string group;
  while (auto token = tokens.NextListToken()) {
    const std::string_view word = TrimBlanksTabs(*token);
    if (word.empty()) return 1;  // a run of blanks between delimiters ends the list
    group += word;
    if (word != ")") continue;
    if (!Add(group)) return 0;
    group.clear();
    token = tokens.NextListToken();
    if (!token) return 1;
    const std::string_view next = TrimBlanksTabs(*token);
    if (!next.empty() && next != ",") return 0;
    if (next.empty()) return 1;
  }
  return 1;
}

int CServerError::SetCut(std::optional<std::u16string>* field, int length,
                         std::u16string_view text) {
  if (length <= 0) return kEmpty;
  *field = std::u16string(text.substr(0, static_cast<size_t>(length)));
  return kStored;
}

int CServerError::SetMessage(std::u16string_view text) {
  if (text.empty()) return kEmpty;
  message_ = std::u16string(text);
  return kStored;
}

void CServerError::Free() {
  type_.reset();
  code_.reset();
  message_.reset();
}
