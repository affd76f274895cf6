// The transaction page's KeyValue and Parameters readers and writers.
#include "transaction/proppage/key_value_text.h"

#include "transaction/key_value.h"

namespace {

std::u16string WithoutBlanks(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c != u' ' && c != u'\t') out += c;
  }
  return out;
}

std::vector<std::u16string_view> Cut(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::u16string_view::npos ? at : at - start));
    if (at == std::u16string_view::npos) return pieces;
    start = at + 1;
  }
}

std::pair<std::u16string, std::u16string> CutAtFirst(std::u16string_view text, char16_t c) {
  size_t at = text.find(c);
  if (at == std::u16string_view::npos) return {std::u16string(text), {}};
  return {std::u16string(text.substr(0, at)), std::u16string(text.substr(at + 1))};
}

// One pair of the parenthesised form: direction ":" record set "=" dataset. The direction is
// input only when its text begins with a capital I.
KeyValuePair SeparateTableInfo(std::u16string_view text) {
  KeyValuePair pair;
  size_t colon = text.find(u':');
  std::u16string_view direction = colon == std::u16string_view::npos ? u"" : text.substr(0, colon);
  std::u16string_view rest = colon == std::u16string_view::npos ? text : text.substr(colon + 1);
  pair.direction = !direction.empty() && direction[0] == u'I' ? u"I" : u"O";
  auto [recordset, dataset] = CutAtFirst(rest, u'=');
  pair.recordset = recordset;
  pair.dataset = dataset;
  return pair;
}

}  // namespace

std::vector<KeyValueEntry> SeparateKeyValue(std::u16string_view original) {
  std::vector<KeyValueEntry> entries;
  const std::u16string text = WithoutBlanks(original);
  size_t open = 0, close = 0;
  for (char16_t c : text) {
    open += c == u'(';
    close += c == u')';
  }
  if (open != close || text.empty()) return entries;
  if (open == 0) {
    for (std::u16string_view piece : Cut(text, u',')) {
      if (piece.empty()) continue;
      auto [service, dataset] = CutAtFirst(piece, u'=');
      entries.push_back({service, {{u"I", u"input1", dataset}}});
    }
    return entries;
  }
  std::u16string_view rest = text;
  for (;;) {
    size_t paren = rest.find(u'(');
    if (paren == std::u16string_view::npos) break;
    // Parentheses out of place (a ")" before the name, a "(" among the pairs) are dropped,
    // so that what the page writes reads back the same.
    KeyValueEntry entry;
    for (char16_t c : rest.substr(0, paren)) {
      if (c != u',' && c != u')') entry.service += c;
    }
    size_t end = rest.find(u')', paren);
    if (end == std::u16string_view::npos) break;
    std::u16string pairs;
    for (char16_t c : rest.substr(paren + 1, end - paren - 1)) {
      if (c != u'(') pairs += c;
    }
    for (std::u16string_view pair : Cut(pairs, u','))
      entry.pairs.push_back(SeparateTableInfo(pair));
    entries.push_back(std::move(entry));
    rest = rest.substr(end + 1);
  }
  return entries;
}

std::u16string WriteKeyValueText(const std::vector<KeyValueEntry>& entries) {
  std::u16string text;
  for (size_t e = 0; e < entries.size(); ++e) {
    if (e) text += u", ";
    text += entries[e].service + u"(";
    for (size_t p = 0; p < entries[e].pairs.size(); ++p) {
      const KeyValuePair& pair = entries[e].pairs[p];
      if (p) text += u", ";
      text += pair.direction + u":" + pair.recordset + u"=" + pair.dataset;
    }
    text += u")";
  }
  return text;
}

void SortKeyValueList(std::vector<KeyValueEntry>* entries) {
  for (KeyValueEntry& entry : *entries) {
    std::vector<KeyValuePair> sorted;
    for (const KeyValuePair& pair : entry.pairs) {
      if (pair.direction == u"I") sorted.push_back(pair);
    }
    for (const KeyValuePair& pair : entry.pairs) {
      if (pair.direction != u"I") sorted.push_back(pair);
    }
    entry.pairs = std::move(sorted);
  }
}

std::vector<KeyValueEntry> JoinKeyValueList(const std::vector<KeyValueRow>& rows,
                                            const std::optional<KeyValueRow>& added) {
  std::vector<KeyValueEntry> entries;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i == 0 || rows[i].service != rows[i - 1].service) entries.push_back({rows[i].service, {}});
    entries.back().pairs.push_back(rows[i].pair);
  }
  if (added) {
    bool found = false;
    for (KeyValueEntry& entry : entries) {
      if (entry.service != added->service) continue;
      entry.pairs.push_back(added->pair);
      found = true;
    }
    if (!found) entries.push_back({added->service, {added->pair}});
  }
  SortKeyValueList(&entries);
  return entries;
}

std::vector<KeyValueRow> KeyValueRows(const std::vector<KeyValueEntry>& entries) {
  std::vector<KeyValueRow> rows;
  for (const KeyValueEntry& entry : entries) {
    for (const KeyValuePair& pair : entry.pairs) rows.push_back({entry.service, pair});
  }
  return rows;
}

bool PageReadsKeyValueLikeControl(std::u16string_view text, std::u16string_view key_name) {
  std::vector<KeyValueEntry> page = SeparateKeyValue(text);
  if (page.empty()) return false;
  // UTF-8 on both sides: every name converts without loss.
  TrKeyValueParse original = ParseKeyValueText(text, key_name, 65001, 65001);
  TrKeyValueParse rewritten = ParseKeyValueText(WriteKeyValueText(page), key_name, 65001, 65001);
  if (!original.valid || !rewritten.valid || original.entries.size() != rewritten.entries.size() ||
      original.infos.size() != rewritten.infos.size()) {
    return false;
  }
  for (size_t i = 0; i < original.entries.size(); ++i) {
    const CTrDataSetEntry& a = original.entries[i];
    const CTrDataSetEntry& b = rewritten.entries[i];
    if (a.service_data_id != b.service_data_id || a.client_data_id != b.client_data_id ||
        a.io_flag != b.io_flag) {
      return false;
    }
  }
  for (size_t i = 0; i < original.infos.size(); ++i) {
    const TrKeyValueInfo& a = original.infos[i];
    const TrKeyValueInfo& b = rewritten.infos[i];
    if (a.function_id != b.function_id || a.start_index != b.start_index ||
        a.end_index != b.end_index) {
      return false;
    }
  }
  return true;
}

std::vector<std::pair<std::u16string, std::u16string>> SeparateParameters(
    std::u16string_view original) {
  std::vector<std::pair<std::u16string, std::u16string>> rows;
  const std::u16string text = WithoutBlanks(original);
  if (text.empty()) return rows;
  for (std::u16string_view piece : Cut(text, u',')) rows.push_back(CutAtFirst(piece, u'='));
  return rows;
}

std::u16string WriteParametersText(
    const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
  std::u16string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) text += u",";
    text += rows[i].first + u"=" + rows[i].second;
  }
  return text;
}
