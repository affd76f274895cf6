// The transaction page's texts: the KeyValue mapping as the page lists it (services, each
// with its pairs of direction, record set and dataset) and the Parameters list, each with its
// reader and writer:
//   KeyValue    ServiceA(I:inRs=dsIn, O:outRs=dsOut), ServiceB(I:rs=ds)
//               legacy A=ds1,B=ds2 reads as A(I:input1=ds1), B(I:input1=ds2)
//   Parameters  a=1,b=2
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct KeyValuePair {
  std::u16string direction;  // "I" or "O"
  std::u16string recordset;
  std::u16string dataset;
  friend bool operator==(const KeyValuePair&, const KeyValuePair&) = default;
};

struct KeyValueEntry {
  std::u16string service;
  std::vector<KeyValuePair> pairs;
  friend bool operator==(const KeyValueEntry&, const KeyValueEntry&) = default;
};

// One row of the page's key-value list: the service it belongs to and its pair.
struct KeyValueRow {
  std::u16string service;
  KeyValuePair pair;
};

// Reads KeyValue as the page does: blanks and tabs removed; unequal counts of "(" and ")"
// read nothing; without "(" the legacy form.
std::vector<KeyValueEntry> SeparateKeyValue(std::u16string_view text);
std::u16string WriteKeyValueText(const std::vector<KeyValueEntry>& entries);

// Rows to entries: consecutive rows of one service form an entry; the new pair, when given,
// is appended to every entry of its service (or as a new entry at the end); then the input
// pairs of each entry come first (SortKeyValueList).
std::vector<KeyValueEntry> JoinKeyValueList(const std::vector<KeyValueRow>& rows,
                                            const std::optional<KeyValueRow>& added = {});
void SortKeyValueList(std::vector<KeyValueEntry>* entries);
std::vector<KeyValueRow> KeyValueRows(const std::vector<KeyValueEntry>& entries);

// True when the control reads the page's rewriting of text (WriteKeyValueText of
// SeparateKeyValue) as it reads text itself, under the key name: then the page may show the
// text as a list and rewrite it; otherwise it keeps the text as written.
bool PageReadsKeyValueLikeControl(std::u16string_view text, std::u16string_view key_name);

std::vector<std::pair<std::u16string, std::u16string>> SeparateParameters(std::u16string_view text);
std::u16string WriteParametersText(
    const std::vector<std::pair<std::u16string, std::u16string>>& rows);
