// The BindInfo reader over the tag markup tokenizer, and the decimal text of shown cells.
#include "datactl/binder/bind_info.h"

#include <cstdio>

#include "common/tag_markup.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

namespace {

bool Is(std::u16string_view a, std::u16string_view b) { return support::EqualNoCaseAscii(a, b); }

bool IsAny(std::u16string_view key, std::initializer_list<std::u16string_view> names) {
  for (auto name : names)
    if (Is(key, name)) return true;
  return false;
}

// Applies one attribute to the entry by the keyword table; other keys are ignored. A key
// without value clears a text field.
void Apply(CBindInfoEntry& entry, std::u16string_view key, BSTR raw_value) {
  const std::u16string value(plat::BstrView(raw_value));
  if (IsAny(key, {u"col", u"data", u"fld", u"column"})) {
    entry.Col = value;
  } else if (IsAny(key, {u"ctrl", u"obj", u"control", u"object"})) {
    entry.Ctrl = value;
  } else if (IsAny(key, {u"param", u"value", u"val"})) {
    entry.Param = value;
  } else if (IsAny(key, {u"action", u"run", u"invoke"})) {
    entry.Action = value;
  } else if (IsAny(key, {u"enable", u"enabled"})) {
    entry.Enable = value;
  } else if (IsAny(key, {u"disable", u"disabled"})) {
    entry.Disable = value;
  } else if (IsAny(key, {u"limit", u"size", u"width"})) {
    entry.Limit = value;
  } else if (IsAny(key, {u"readonly", u"read"})) {
    entry.read_only = !raw_value || !Is(value, u"false");
  } else if (Is(key, u"numericforcheckbox")) {
    entry.numeric_check_box = raw_value && Is(value, u"true");
  }
}

}  // namespace

void ParseBindInfo(std::u16string_view text, BindEntries* entries) {
  entries->clear();
  if (text.empty()) return;
  const std::u16string copy(text);  // the tokenizer reads up to a NUL
  CTagItemArray items;
  ParseTagMarkup(items, copy.c_str());
  bool inside = false;
  for (int i = 0; i < items.GetCount(); ++i) {
    const CTagItem* item = items[i];
    const std::u16string_view name = plat::BstrView(item->name);
    switch (item->kind) {
      case CTagItem::kOpenTag:
        if (Is(name, u"S") || Is(name, u"C")) {
          auto entry = std::make_unique<CBindInfoEntry>();
          entry->kind = Is(name, u"C") ? CBindInfoEntry::kTwoWay : CBindInfoEntry::kShowOnly;
          entries->push_back(std::move(entry));
          inside = true;
        }
        break;
      case CTagItem::kAttribute:
        if (inside && !entries->empty()) Apply(*entries->back(), name, item->value);
        break;
      case CTagItem::kCloseTag:
        inside = false;
        break;
      default:
        break;
    }
  }
}

std::u16string FormatDecimal(double value, LONG decimals) {
  constexpr LONG kTrimBits = 0x7FFF0000;
  bool trim = false;
  if ((decimals & kTrimBits) == kTrimBits) {
    trim = true;
    decimals = static_cast<LONG>(static_cast<uint32_t>(decimals) & 0x8000FFFFu);
  }
  auto print = [](const char* format, auto... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
  };
  // The whole number is kept, however long: a shown value is never cut short.
  if (decimals < 0) {
    std::string t = print("%lf", value);
    return std::u16string(t.begin(), t.end());
  }
  std::string t = print("%.*lf", static_cast<int>(decimals) + 1, value);
  if (t.empty()) return {};
  size_t point = t.find('.');
  std::string whole = t.substr(0, point);
  if (whole.empty() || whole == "-") whole += "0";
  std::string result = whole;
  if (decimals > 0) {
    std::string digits = point == std::string::npos ? std::string() : t.substr(point + 1);
    digits.resize(static_cast<size_t>(decimals), '0');
    std::string fraction = "." + digits;
    if (trim) {
      while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
      if (fraction == ".") fraction.clear();
    }
    result += fraction;
  }
  return std::u16string(result.begin(), result.end());
}
