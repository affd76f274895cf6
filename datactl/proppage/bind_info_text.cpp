// The binder page's BindInfo reader and writer, checked record by record against the
// control's own reader (ParseBindInfo).
#include "datactl/proppage/bind_info_text.h"

#include "datactl/binder/bind_info.h"
#include "support/ascii.h"

namespace {

using support::IsSpace;

size_t FindNoCase(std::u16string_view text, std::u16string_view pattern, size_t from = 0) {
  if (pattern.size() > text.size()) return std::u16string_view::npos;
  for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
    if (support::EqualNoCaseAscii(text.substr(i, pattern.size()), pattern)) return i;
  }
  return std::u16string_view::npos;
}

size_t CountNoCase(std::u16string_view text, std::u16string_view pattern) {
  size_t n = 0;
  for (size_t at = FindNoCase(text, pattern); at != std::u16string_view::npos;
       at = FindNoCase(text, pattern, at + pattern.size())) {
    ++n;
  }
  return n;
}

bool IsBlankText(std::u16string_view text) {
  for (char16_t c : text) {
    if (!IsSpace(c)) return false;
  }
  return true;
}

std::u16string WithoutSpace(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (!IsSpace(c)) out += c;
  }
  return out;
}

// Takes the word "ReadOnly" out of a record when it stands as a word of its own (between
// blanks or at either end); true when it did.
bool TakeReadOnly(std::u16string* record) {
  constexpr std::u16string_view kWord = u"ReadOnly";
  for (size_t at = FindNoCase(*record, kWord); at != std::u16string::npos;
       at = FindNoCase(*record, kWord, at + 1)) {
    size_t end = at + kWord.size();
    bool starts = at == 0 || IsSpace((*record)[at - 1]);
    bool ends = end == record->size() || IsSpace((*record)[end]);
    if (starts && ends) {
      record->erase(at, kWord.size());
      return true;
    }
  }
  return false;
}

// The page's reading of one record's content; false when it cannot read it.
bool ReadRecord(std::u16string_view content, BindRow* row) {
  std::u16string record(content);
  row->read_only = TakeReadOnly(&record);
  size_t pairs = 0;
  for (char16_t c : record) pairs += c == u'=';
  size_t pos = 0;
  for (size_t i = 0; i < pairs; ++i) {
    size_t eq = record.find(u'=', pos);
    if (eq == std::u16string::npos) return false;
    std::u16string key = WithoutSpace(std::u16string_view(record).substr(pos, eq - pos));
    size_t start = eq + 1;
    while (start < record.size() && IsSpace(record[start])) ++start;
    std::u16string value;
    if (i + 1 == pairs) {
      value = WithoutSpace(std::u16string_view(record).substr(start));
      pos = record.size();
    } else {
      size_t end = start;
      while (end < record.size() && !IsSpace(record[end])) ++end;
      if (end == record.size()) return false;
      value = record.substr(start, end - start);
      pos = end;
    }
    std::u16string* field = nullptr;
    struct Key {
      std::u16string_view name;
      std::u16string BindRow::*member;
    };
    static constexpr Key kKeys[] = {{u"Col", &BindRow::Col},      {u"Ctrl", &BindRow::Ctrl},
                                    {u"Param", &BindRow::Param},  {u"Action", &BindRow::Action},
                                    {u"Limit", &BindRow::Limit},  {u"Disable", &BindRow::Disable},
                                    {u"Enable", &BindRow::Enable}};
    for (const Key& k : kKeys) {
      if (support::EqualNoCaseAscii(key, k.name)) field = &(row->*k.member);
    }
    if (!field) return false;
    *field = value;
  }
  // Anything but blanks before the first pair is no part of the page's records.
  return pairs > 0 || IsBlankText(record);
}

// True when the control reads the record as the one two-way binding the row holds.
bool ControlAgrees(std::u16string_view content, const BindRow& row) {
  BindEntries entries;
  ParseBindInfo(u"<C>" + std::u16string(content) + u"</C>", &entries);
  if (entries.size() != 1) return false;
  const CBindInfoEntry& e = *entries[0];
  return e.kind == CBindInfoEntry::kTwoWay && e.Col == row.Col && e.Ctrl == row.Ctrl &&
         e.Param == row.Param && e.Action == row.Action && e.Limit == row.Limit &&
         e.Disable == row.Disable && e.Enable == row.Enable && e.read_only == row.read_only;
}

// A row kept as written (without the line breaks around it, which the writer puts back);
// its cells show what the control reads in it.
BindRow Verbatim(std::u16string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  BindRow row;
  row.verbatim = std::u16string(text);
  BindEntries entries;
  ParseBindInfo(text, &entries);
  if (!entries.empty()) {
    const CBindInfoEntry& e = *entries[0];
    row.Col = e.Col;
    row.Ctrl = e.Ctrl;
    row.Param = e.Param;
    row.Action = e.Action;
    row.Limit = e.Limit;
    row.Disable = e.Disable;
    row.Enable = e.Enable;
    row.read_only = e.read_only;
  }
  return row;
}

}  // namespace

std::vector<BindRow> ParseBindInfoText(std::u16string_view text) {
  std::vector<BindRow> rows;
  if (IsBlankText(text)) return rows;
  if (CountNoCase(text, u"<C>") != CountNoCase(text, u"</C>")) {
    rows.push_back(Verbatim(text));
    return rows;
  }
  std::u16string_view rest = text;
  while (!IsBlankText(rest)) {
    size_t close = FindNoCase(rest, u"</C>");
    size_t open = close == std::u16string_view::npos ? std::u16string_view::npos
                                                     : FindNoCase(rest.substr(0, close), u"<C>");
    if (open == std::u16string_view::npos) {
      rows.push_back(Verbatim(rest));
      break;
    }
    if (!IsBlankText(rest.substr(0, open))) rows.push_back(Verbatim(rest.substr(0, open)));
    std::u16string_view content = rest.substr(open + 3, close - open - 3);
    BindRow row;
    if (ReadRecord(content, &row) && ControlAgrees(content, row)) {
      rows.push_back(std::move(row));
    } else {
      rows.push_back(Verbatim(rest.substr(open, close + 4 - open)));
    }
    rest = rest.substr(close + 4);
  }
  return rows;
}

std::u16string BuildBindInfoText(const std::vector<BindRow>& rows) {
  std::u16string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    const BindRow& row = rows[i];
    if (i) text += u"\r\n";
    if (!row.verbatim.empty()) {
      text += row.verbatim;
      continue;
    }
    text += u"<C>";
    const std::pair<std::u16string_view, const std::u16string*> cells[] = {
        {u"Col=", &row.Col},        {u" Ctrl=", &row.Ctrl},   {u" Param=", &row.Param},
        {u" Action=", &row.Action}, {u" Limit=", &row.Limit}, {u" Disable=", &row.Disable},
        {u" Enable=", &row.Enable}};
    for (auto [key, value] : cells) {
      if (value->empty()) continue;
      text += key;
      text += *value;
    }
    if (row.read_only) text += u" ReadOnly";
    text += u"</C>";
  }
  return text;
}
