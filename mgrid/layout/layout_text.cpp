// Layout text preparation and list splitting.
#include "mgrid/layout/layout_text.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsSpaceClass(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}
constexpr std::u16string_view kCdataOpen = u"<![CDATA[";

// The word before an "=": blanks skipped backwards, then back to the previous blank.
std::u16string_view WordBefore(std::u16string_view piece, size_t eq, size_t* start_out) {
  size_t end = eq;
  while (end > 0 && IsBlank(piece[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !IsBlank(piece[start - 1])) --start;
  if (start < 1) start = 1;
  if (start_out) *start_out = start;
  if (start > end) return {};
  return piece.substr(start, end - start);
}

}  // namespace

namespace {

// The word before each "=" of a tag from start on, with the "=".
using Words = std::vector<std::pair<std::u16string_view, size_t>>;

// Appends piece to out without the attributes that are written again later in it (the blank
// before a removed attribute stays). words is working room, kept by the caller from tag to tag.
void AppendWithoutDuplicates(std::u16string_view piece, size_t start, std::u16string* out,
                             Words* words) {
  words->clear();
  for (size_t eq = piece.find(u'=', start); eq != std::u16string_view::npos;
       eq = piece.find(u'=', eq + 1)) {
    words->emplace_back(WordBefore(piece, eq, nullptr), eq);
  }
  // An attribute goes only when its word stands at a later "=": a tag needs two for that.
  if (words->size() < 2) {
    out->append(piece);
    return;
  }
  // Whether a word stands at an "=" after eq: a look along the few words of a usual tag, or
  // the last "=" of each word when there are many.
  constexpr size_t kFewWords = 16;
  // A usual tag repeats no word at all: nothing goes, and it is written out as it is.
  if (words->size() <= kFewWords) {
    bool repeated = false;
    for (size_t i = 0; i < words->size() && !repeated; ++i) {
      const std::u16string_view word = (*words)[i].first;
      for (size_t j = i + 1; j < words->size() && !repeated; ++j)
        repeated = !word.empty() && (*words)[j].first == word;
    }
    if (!repeated) {
      out->append(piece);
      return;
    }
  }
  std::unordered_map<std::u16string_view, size_t> last_word;
  if (words->size() > kFewWords) {
    for (const auto& [word, eq] : *words) last_word[word] = eq;
  }
  const auto written_later = [&](std::u16string_view name, size_t eq) {
    if (words->size() > kFewWords) {
      auto it = last_word.find(name);
      return it != last_word.end() && it->second > eq;
    }
    for (const auto& [word, at] : *words) {
      if (at > eq && word == name) return true;
    }
    return false;
  };
  const char16_t quote = piece.find(u'\'') != std::u16string_view::npos ? u'\'' : u'"';
  size_t at = 0;  // the piece is written out up to here
  size_t pos = start;
  for (;;) {
    size_t eq = piece.find(u'=', pos);
    if (eq == std::u16string_view::npos) break;
    size_t end = eq;
    while (end > 0 && IsBlank(piece[end - 1])) --end;
    if (end == 0) break;
    size_t open = piece.find(quote, eq + 1);
    if (open == std::u16string_view::npos) break;
    size_t close = piece.find(quote, open + 1);
    if (close == std::u16string_view::npos) break;
    size_t name_start;
    std::u16string_view name = WordBefore(piece, eq, &name_start);
    // Written again later in the tag: this occurrence goes, the blank before it stays.
    if (!name.empty() && written_later(name, eq)) {
      out->append(piece.substr(at, name_start - at));
      at = close + 1;
    }
    pos = close + 1;
  }
  out->append(piece.substr(at));
}

}  // namespace

std::u16string RemoveDuplicateAttributes(std::u16string_view piece, size_t start) {
  std::u16string out;
  Words words;
  AppendWithoutDuplicates(piece, start, &out, &words);
  return out;
}

std::u16string PrepareXmlText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  Words words;
  size_t pos = 0;
  for (;;) {
    size_t lt = text.find(u'<', pos);
    if (lt == std::u16string_view::npos) return out;
    if (text.substr(lt, kCdataOpen.size()) == kCdataOpen) {
      size_t end = text.find(u"]]>", lt);
      if (end == std::u16string_view::npos) return std::u16string(text);
      out.append(text.substr(lt, end + 3 - lt));
      pos = end + 2;
      continue;
    }
    size_t gt = text.find(u'>', lt);
    if (gt == std::u16string_view::npos) return std::u16string(text);
    for (;;) {
      size_t i = gt + 1;
      while (i < text.size() && IsSpaceClass(text[i])) ++i;
      if (i >= text.size() || text[i] == 0 || text[i] == u'<') break;
      size_t next = text.find(u'>', i);
      if (next == std::u16string_view::npos) return std::u16string(text);
      gt = next;
    }
    AppendWithoutDuplicates(text.substr(lt, gt + 1 - lt), 0, &out, &words);
    pos = gt;
  }
}

size_t SplitByDelimiter(std::vector<std::u16string>* list, std::u16string_view text,
                        std::u16string_view delimiter, std::u16string_view trim, char16_t escape) {
  list->clear();
  std::u16string rest(text);
  size_t begin = 0;  // the remaining text starts here
  for (;;) {
    size_t found = delimiter.empty() ? std::u16string::npos : rest.find(delimiter, begin);
    // A delimiter at the very start of the remaining text is never escaped.
    while (found != std::u16string::npos && found > begin && escape != 0 &&
           rest[found - 1] == escape) {
      rest.erase(found - 1, 1);
      found = rest.find(delimiter, found - 1 + delimiter.size());
    }
    size_t end = found == std::u16string::npos ? rest.size() : found;
    std::u16string_view piece = std::u16string_view(rest).substr(begin, end - begin);
    while (!piece.empty() && trim.find(piece.front()) != std::u16string_view::npos)
      piece.remove_prefix(1);
    while (!piece.empty() && trim.find(piece.back()) != std::u16string_view::npos)
      piece.remove_suffix(1);
    list->emplace_back(piece);
    if (found == std::u16string::npos) return list->size();
    begin = found + delimiter.size();
  }
}

bool LoadXmlText(plat::xml::Document* document, std::u16string_view text,
                 plat::xml::Document::Use use) {
  plat::xml::ParseError error;
  return document->ParseText(text, u"", &error, use) && document->Root();
}

std::vector<MGridValueItem> ParseInsertValues(std::u16string_view text) {
  std::vector<std::u16string> items;
  SplitByDelimiter(&items, text, u",", u" \t\r\n", 0);
  std::vector<MGridValueItem> out;
  for (const std::u16string& item : items) {
    const size_t at = item.find(u"::");
    // Only an item of exactly two parts counts.
    if (at == std::u16string::npos || item.find(u"::", at + 2) != std::u16string::npos) continue;
    out.push_back({item.substr(0, at), item.substr(at + 2)});
  }
  return out;
}
