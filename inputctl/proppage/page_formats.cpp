// The tab and radio Format writers, each quoting exactly what its control's reader would
// otherwise cut, so that a written text reads back as the list it was written from.
#include "inputctl/proppage/page_formats.h"

#include <algorithm>

#include "common/tag_markup.h"
#include "support/ascii.h"

namespace {

// ---- Tab Format ----

bool NeedsMarkupQuotes(std::u16string_view value) {
  if (value.size() > static_cast<size_t>(kMaxMarkupWord) || value.front() == u'{') return true;
  for (char16_t c : value) {
    if (support::IsCSpace(c) || c == u'"' || c == u'\'' || c == u'\\' || c == u',' || c == u'/' ||
        c == u':' || c == u';' || c == u'<' || c == u'=' || c == u'>') {
      return true;
    }
  }
  return false;
}

void AppendMarkupValue(std::u16string& out, std::u16string_view value) {
  if (!NeedsMarkupQuotes(value)) {
    out += value;
    return;
  }
  out += u'"';
  for (char16_t c : value) {
    if (c == u'"' || c == u'\\') out += u'\\';
    out += c;
  }
  out += u'"';
}

// The reader stops at a NUL: no value can carry one.
std::u16string WithoutNul(std::u16string_view text) {
  std::u16string out(text);
  std::erase(out, u'\0');
  return out;
}

// ---- Radio Format ----

// Text that one pass of the reader's split (quotes honoured and stripped) gives back whole:
// double-quoted runs, with each double quote in a single-quoted run of its own kind.
std::u16string Quoted(std::u16string_view text) {
  std::u16string out;
  char16_t open = 0;
  for (char16_t c : text) {
    const char16_t quote = c == u'"' ? u'\'' : u'"';
    if (quote != open) {
      if (open) out += open;
      out += quote;
      open = quote;
    }
    out += c;
  }
  if (!open) return u"\"\"";
  out += open;
  return out;
}

bool HasAny(std::u16string_view text, std::u16string_view set) {
  return text.find_first_of(set) != std::u16string_view::npos;
}

// Carriage returns (the reader's escape character) and NULs cannot be carried.
std::u16string Carried(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    if (c != u'\r' && c != u'\0') out += c;
  return out;
}

std::u16string Field(std::u16string_view text) {
  std::u16string field = Carried(text);
  return HasAny(field, u"^\"'") ? Quoted(field) : field;
}

}  // namespace

std::u16string BuildTabFormat(std::span<const TabInfo> tabs) {
  std::u16string out;
  for (const TabInfo& tab : tabs) {
    const std::u16string div_id = WithoutNul(tab.m_strDivID);
    const std::u16string title = WithoutNul(tab.m_strTitle);
    out += u"<T>";
    if (!div_id.empty()) {
      out += u"divid=";
      AppendMarkupValue(out, div_id);
      out += u' ';
    }
    if (!title.empty()) {
      out += u"title=";
      AppendMarkupValue(out, title);
    }
    out += u"</T>";
  }
  return out;
}

std::u16string BuildRadioFormat(std::span<const CRadioItem> items) {
  std::u16string out;
  for (size_t i = 0; i < items.size(); ++i) {
    const CRadioItem& item = items[i];
    std::u16string entry = Field(item.code) + u"^" + Field(item.text);
    if (item.disabled) {
      entry += u"^disabled";
    } else if (Carried(item.text).empty()) {
      // An empty last field is dropped by the reader; an empty third one reads as enabled.
      entry += u"^";
    }
    if (i) out += u',';
    out += HasAny(entry, u",\"'") ? Quoted(entry) : entry;
  }
  return out;
}

std::u16string NextRadioCode(std::span<const CRadioItem> items) {
  long long largest = 0;
  for (const CRadioItem& item : items) {
    const std::u16string& code = item.code;
    if (code.empty() || code.size() > 9) continue;
    if (!std::all_of(code.begin(), code.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
      continue;
    long long value = 0;
    for (char16_t c : code) value = value * 10 + (c - u'0');
    largest = std::max(largest, value);
  }
  const std::string digits = std::to_string(largest + 1);
  return std::u16string(digits.begin(), digits.end());
}
