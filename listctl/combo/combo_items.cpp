// The combo box's item model: the builds from a list text and from a dataset, the pattern
// formatting and the sort of the shown items.
#include "listctl/combo/combo_items.h"

#include <algorithm>
#include <cstdint>

#include "common/split.h"
#include "common/str_array.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace {

// Delimiters of the text languages.
constexpr char16_t kListDelims[] = u",;";
constexpr char16_t kComma[] = u",";
constexpr char16_t kSemicolon[] = u";";
constexpr char16_t kFieldDelim[] = u"^";
constexpr char16_t kSearchDelims[] = u", ";

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// A-Z folded ordering, as the family's case-insensitive comparison orders.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

const std::u16string& FieldAt(const std::vector<std::u16string>& fields, int index) {
  static const std::u16string kNone;
  return index >= 0 && static_cast<size_t>(index) < fields.size() ? fields[index] : kNone;
}

LONG ReadDecimal(std::u16string_view text) {
  LONG value = 0;
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    if (value < 100000000) value = value * 10 + (text[i] - u'0');
  }
  return negative ? -value : value;
}

LONG ColumnIndexOf(IDataSetU* dataset, const std::u16string& name) {
  LONG index = 0;
  plat::CComBSTR id(name);
  if (FAILED(dataset->get_ColumnIndex(id, &index))) return 0;
  return index;
}

bool ColumnString(IDataSetU* dataset, LONG row, LONG col, std::u16string* out) {
  BSTR text = nullptr;
  HRESULT hr = dataset->get_ColumnString(row, col, &text);
  if (SUCCEEDED(hr)) out->assign(plat::BstrView(text));
  SysFreeString(text);
  return SUCCEEDED(hr);
}

}  // namespace

std::u16string FormatPattern(std::u16string_view pattern,
                             const std::vector<std::u16string>& values) {
  std::u16string out;
  if (pattern.empty()) return out;
  if (values.empty()) return std::u16string(pattern.substr(0, kComboMaxFormattedText));
  size_t next = 0;
  for (size_t i = 0; i < pattern.size() && out.size() < kComboMaxFormattedText; ++i) {
    char16_t c = pattern[i];
    if (c == u'\\') {
      if (++i < pattern.size()) out.push_back(pattern[i]);
    } else if (c == u'%' && next < values.size()) {
      out += values[next++];
    } else {
      out.push_back(c);
    }
  }
  if (out.size() > kComboMaxFormattedText) out.resize(kComboMaxFormattedText);
  return out;
}

std::vector<std::u16string> SplitComboText(std::u16string_view text, const char16_t* delims,
                                           bool remove_blanks) {
  std::vector<std::u16string> parts;
  if (text.empty()) return parts;
  std::u16string copy(text);
  CStrArray array;
  const int count =
      SplitStringExW(copy.c_str(), array, delims, remove_blanks ? u' ' : 0, true, true, true);
  parts.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    LPCWSTR part = array.GetAt(i);
    parts.emplace_back(part ? part : u"");
  }
  return parts;
}

bool SameComboName(std::u16string_view a, std::u16string_view b) {
  return CompareNoCase(a, b) == 0;
}

// ---- Settings --------------------------------------------------------------------------

void CComboItems::SetSearchColumn(std::u16string_view text) {
  search_names_ = SplitComboText(text, kSearchDelims, false);
  several_search_ = search_names_.size() >= 2;
}

void CComboItems::SetHeaderCaptions(std::u16string_view text) {
  captions_ = SplitComboText(text, kListDelims, true);
}

// ---- Views -----------------------------------------------------------------------------

CComboItem* CComboItems::DisplayItem(LONG position) const {
  if (position < 0 || static_cast<size_t>(position) >= display_.size()) return nullptr;
  return display_[static_cast<size_t>(position)];
}

LONG CComboItems::LoadPosition(const CComboItem* item) const {
  for (size_t i = 0; i < load_.size(); ++i)
    if (load_[i].get() == item) return static_cast<LONG>(i);
  return -1;
}

LONG CComboItems::PositionOfItem(LONG load_position) const {
  if (load_position < 0 || static_cast<size_t>(load_position) >= load_.size()) return -1;
  const CComboItem* item = load_[static_cast<size_t>(load_position)].get();
  for (size_t i = 0; i < display_.size(); ++i)
    if (display_[i] == item) return static_cast<LONG>(i);
  return -1;
}

// ---- Builds ----------------------------------------------------------------------------

void CComboItems::ClearItems() {
  columns_.clear();
  display_.clear();
  load_.clear();
  formats_ = support::RareBlock<Formats>();
  names_.clear();
  captions_.clear();
  search_index_ = -1;
  sort_index_ = -1;
  numeric_sort_ = false;
}

void CComboItems::AddColumns(std::u16string_view list_format, const char16_t* delims, LONG width) {
  std::vector<std::u16string> definitions = SplitComboText(list_format, delims, true);
  const LONG n = static_cast<LONG>(definitions.size());
  for (const std::u16string& definition : definitions) {
    std::vector<std::u16string> fields = SplitComboText(definition, kFieldDelim, true);
    CComboColumn column;
    if (!fields.empty()) column.name = fields[0];
    if (fields.size() <= 3) {
      column.width = fields.size() == 3 ? ReadDecimal(fields[2]) : (n ? width / n : 0);
      column.format = fields.size() >= 2 ? ReadDecimal(fields[1]) : 0;
    }
    columns_.push_back(std::move(column));
  }
}

// The search and sort indices of a names-list entry.
void CComboItems::ResolveName(const std::u16string& name, int i) {
  if (several_search_) {
    for (const std::u16string& search : search_names_) {
      if (SameComboName(search, name) &&
          search_list_.size() < static_cast<size_t>(kComboMaxSearchColumns)) {
        search_list_.push_back(i);
      }
    }
  } else if (SameComboName(name, search_name_)) {
    search_index_ = i;
  }
  if (SameComboName(name, sort_name_)) sort_index_ = i;
}

std::u16string CComboItems::SearchText(const std::vector<std::u16string>& fields) const {
  if (!several_search_) return FieldAt(fields, search_index_);
  std::u16string text;
  for (size_t k = 0; k < search_list_.size(); ++k) {
    if (k) text += u',';
    text += FieldAt(fields, search_list_[k]);
  }
  return text;
}

void CComboItems::ApplyEditFormat(const ComboItemSettings& s) {
  if (s.edit_expr_format.empty()) return;
  std::vector<std::u16string> parts = SplitComboText(s.edit_expr_format, kSemicolon, false);
  if (parts.empty()) return;
  MutableEditFormat().pattern = parts[0];
  const size_t refs = std::min<size_t>(parts.size() - 1, kComboMaxFormatColumns);
  MutableEditFormat().references = static_cast<int>(refs);
  for (size_t i = 0; i < names_.size(); ++i) {
    for (size_t k = 0; k < refs; ++k) {
      if (SameComboName(parts[k + 1], names_[i])) {
        MutableEditFormat().indices[k] = static_cast<int>(i);
        break;
      }
    }
  }
  for (auto& item : load_) {
    std::vector<std::u16string> values;
    for (size_t k = 0; k < refs; ++k) {
      int index = EditFormat().indices[k];
      if (index < 0 || static_cast<size_t>(index) >= names_.size()) continue;
      values.push_back(FieldAt(item->values, index));
    }
    item->edit_text = FormatPattern(EditFormat().pattern, values);
  }
}

void CComboItems::ParseItemText(const ComboItemSettings& s, std::u16string_view text) {
  search_list_.clear();
  if (text.empty()) return;
  search_name_ = s.search_column;
  sort_name_ = s.sort_column;
  const bool multi = IsMultiColumnStyle(s.style);
  if (multi) {
    AddColumns(s.list_expr_format, kComma, s.control_width);
    std::vector<std::u16string> captions = SplitComboText(s.header_column_name, kListDelims, true);
    if (captions.size() >= 2) captions_ = std::move(captions);
    if (columns_.empty()) return;
  } else {
    if (s.list_expr_format.empty()) return;
    std::vector<std::u16string> parts = SplitComboText(s.list_expr_format, kListDelims, true);
    if (parts.empty()) return;
    MutableListFormat().pattern = parts[0];
    MutableListFormat().references =
        static_cast<int>(std::min<size_t>(parts.size() - 1, kComboMaxFormatColumns));
    names_ = SplitComboText(s.cb_data_columns, kListDelims, true);
    for (size_t i = 0; i < names_.size(); ++i) {
      for (int k = 0; k < ListFormat().references; ++k) {
        if (SameComboName(parts[static_cast<size_t>(k) + 1], names_[i])) {
          MutableListFormat().indices[static_cast<size_t>(k)] = static_cast<int>(i);
          break;
        }
      }
      ResolveName(names_[i], static_cast<int>(i));
    }
  }
  bool matched = false;
  if (multi) {
    names_ = SplitComboText(s.cb_data_columns, kListDelims, true);
    for (size_t i = 0; i < names_.size(); ++i) {
      for (CComboColumn& column : columns_) {
        if (SameComboName(column.name, names_[i])) {
          column.data_index = static_cast<LONG>(i);
          matched = true;
          break;
        }
      }
      ResolveName(names_[i], static_cast<int>(i));
    }
  }
  if (!search_list_.empty()) search_index_ = search_list_.front();
  if (multi && !matched) return;
  if (search_index_ == -1) {
    search_index_ = multi ? static_cast<int>(columns_.front().data_index) : ListFormat().indices[0];
  }
  if (sort_index_ == -1) sort_index_ = search_index_;

  std::vector<std::u16string> items = SplitComboText(text, kListDelims, false);
  for (const std::u16string& entry : items) {
    std::vector<std::u16string> fields = SplitComboText(entry, kFieldDelim, false);
    if (fields.size() != names_.size()) continue;  // dropped: it never stays in the model
    auto item = std::make_unique<CComboItem>();
    bool shown = true;
    if (multi) {
      shown = fields.size() > 1;
    } else {
      std::vector<std::u16string> list_values;
      for (int k = 0; k < ListFormat().references; ++k) {
        int index = ListFormat().indices[static_cast<size_t>(k)];
        if (index < 0 || static_cast<size_t>(index) >= fields.size()) continue;
        list_values.push_back(fields[static_cast<size_t>(index)]);
      }
      item->list_text = FormatPattern(ListFormat().pattern, list_values);
    }
    if (shown) {
      item->search_text = SearchText(fields);
      item->sort_text = FieldAt(fields, sort_index_);
    }
    item->values = std::move(fields);
    if (shown) display_.push_back(item.get());
    load_.push_back(std::move(item));
  }
  ApplyEditFormat(s);
  if (s.sort) SortDisplay();
}

void CComboItems::LoadItemsFromDataSet(const ComboItemSettings& s, IDataSetU* dataset) {
  search_list_.clear();
  if (!dataset) return;
  plat::CComPtr<IDataSetU> hold(dataset);  // the dataset may be let go during the build
  LONG n = 0;
  if (FAILED(hold->get_CountRow(&n)) || n <= 0) return;
  const bool multi = IsMultiColumnStyle(s.style);
  // The dataset columns whose texts make an item's values.
  std::vector<LONG> value_columns;
  LONG first_index = -1;
  if (multi) {
    AddColumns(s.list_expr_format, kListDelims, s.control_width);
    if (columns_.empty()) return;
    std::vector<std::u16string> captions = SplitComboText(s.header_column_name, kListDelims, true);
    for (size_t k = 0; k < columns_.size(); ++k) {
      LONG index = ColumnIndexOf(hold, columns_[k].name);
      if (index < 1) {
        // A column the dataset does not know: no items (its name is not reported).
        columns_.clear();
        captions_.clear();
        return;
      }
      columns_[k].data_index = index;
      value_columns.push_back(index);
      if (!s.header_column_name.empty())
        captions_.push_back(k < captions.size() ? captions[k] : std::u16string());
    }
    first_index = columns_.front().data_index;
  } else {
    std::vector<std::u16string> parts = SplitComboText(s.list_expr_format, kSemicolon, false);
    if (parts.empty()) return;
    MutableListFormat().pattern = parts[0];
    const size_t refs = std::min<size_t>(parts.size() - 1, kComboMaxFormatColumns);
    MutableListFormat().references = static_cast<int>(refs);
    for (size_t k = 0; k < refs; ++k) {
      LONG index = ColumnIndexOf(hold, parts[k + 1]);
      if (index < 1) {
        MutableListFormat().Reset();
        return;
      }
      MutableListFormat().indices[k] = static_cast<int>(index);
      value_columns.push_back(index);
    }
    first_index = ListFormat().indices[0];
  }
  // Search and sort columns.
  if (several_search_) {
    for (const std::u16string& name : search_names_) {
      LONG index = ColumnIndexOf(hold, name);
      if (index >= 1 && search_list_.size() < static_cast<size_t>(kComboMaxSearchColumns))
        search_list_.push_back(static_cast<int>(index));
    }
    search_index_ = !search_list_.empty() ? search_list_.front() : static_cast<int>(first_index);
  } else {
    LONG index = s.search_column.empty() ? 0 : ColumnIndexOf(hold, s.search_column);
    search_index_ = static_cast<int>(index >= 1 ? index : first_index);
  }
  LONG sort = s.sort_column.empty() ? 0 : ColumnIndexOf(hold, s.sort_column);
  sort_index_ = sort >= 1 ? static_cast<int>(sort) : search_index_;
  LONG sort_type = 0;
  hold->get_ColumnType(sort_index_, &sort_type);
  numeric_sort_ = sort_type == kComboColumnInteger || sort_type == kComboColumnDecimal;

  load_.reserve(static_cast<size_t>(n));
  display_.reserve(static_cast<size_t>(n));
  // A search or sort column that is also a value column is read once.
  auto value_slot = [&](int column) -> int {
    for (size_t k = 0; k < value_columns.size(); ++k)
      if (value_columns[k] == column) return static_cast<int>(k);
    return -1;
  };
  const int search_slot = several_search_ ? -1 : value_slot(search_index_);
  const int sort_slot = value_slot(sort_index_);
  std::u16string text;
  for (LONG r = 1; r <= n; ++r) {
    auto item = std::make_unique<CComboItem>();
    item->values.reserve(value_columns.size());
    bool all_values = true;
    for (LONG col : value_columns) {
      if (ColumnString(hold, r, col, &text)) {
        item->values.push_back(text);
      } else {
        all_values = false;
      }
    }
    if (several_search_) {
      for (size_t k = 0; k < search_list_.size(); ++k) {
        if (ColumnString(hold, r, search_list_[k], &text)) item->search_text += text;
        if (k + 1 < search_list_.size()) item->search_text += u',';
      }
    } else if (all_values && search_slot >= 0) {
      item->search_text = item->values[static_cast<size_t>(search_slot)];
    } else {
      ColumnString(hold, r, search_index_, &item->search_text);
    }
    if (numeric_sort_) {
      plat::CComVariant value;
      if (SUCCEEDED(hold->get_ColumnValue(r, sort_index_, &value))) {
        if (sort_type == kComboColumnInteger) {
          if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)))
            item->numeric_key = value.lVal;
        } else if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_R8))) {
          item->numeric_key = value.dblVal;
        }
      }
    } else if (all_values && sort_slot >= 0) {
      item->sort_text = item->values[static_cast<size_t>(sort_slot)];
    } else {
      ColumnString(hold, r, sort_index_, &item->sort_text);
    }
    if (!multi) item->list_text = FormatPattern(ListFormat().pattern, item->values);
    display_.push_back(item.get());
    load_.push_back(std::move(item));
  }
  // Edit texts.
  if (!s.edit_expr_format.empty()) {
    std::vector<std::u16string> parts = SplitComboText(s.edit_expr_format, kSemicolon, false);
    if (!parts.empty()) {
      MutableEditFormat().pattern = parts[0];
      const size_t refs = std::min<size_t>(parts.size() - 1, kComboMaxFormatColumns);
      MutableEditFormat().references = static_cast<int>(refs);
      bool known = true;
      for (size_t k = 0; k < refs && known; ++k) {
        LONG index = ColumnIndexOf(hold, parts[k + 1]);
        if (index < 1) known = false;
        MutableEditFormat().indices[k] = static_cast<int>(index);
      }
      if (!known) {
        MutableEditFormat().Reset();
      } else {
        std::vector<std::u16string> values(refs);
        for (LONG r = 1; r <= n; ++r) {
          for (size_t k = 0; k < refs; ++k)
            ColumnString(hold, r, EditFormat().indices[k], &values[k]);
          load_[static_cast<size_t>(r - 1)]->edit_text =
              FormatPattern(EditFormat().pattern, values);
        }
      }
    }
  }
  if (s.sort) SortDisplay();
}

void CComboItems::SortDisplay() {
  // The keys sit side by side with their items, so that the sort compares in cache: a
  // number, or the first four folded characters of the text packed so that comparing them
  // as integers orders them as texts, with the whole texts compared only on a tie.
  struct Key {
    double number;
    uint64_t prefix;
    CComboItem* item;
  };
  std::vector<Key> keys;
  keys.reserve(display_.size());
  for (CComboItem* item : display_) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 4; ++i) {
      prefix <<= 16;
      if (i < item->sort_text.size()) prefix |= Fold(item->sort_text[i]);
    }
    keys.push_back({item->numeric_key, prefix, item});
  }
  if (numeric_sort_) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.number < b.number; });
  } else {
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return CompareNoCase(a.item->sort_text, b.item->sort_text) < 0;
    });
  }
  for (size_t i = 0; i < keys.size(); ++i) display_[i] = keys[i].item;
}

// ---- List editing ----------------------------------------------------------------------

CComboItem* CComboItems::MakeAddedItem(const ComboItemSettings& s, std::u16string_view text) {
  std::vector<std::u16string> fields = SplitComboText(text, kFieldDelim, true);
  if (fields.size() != names_.size()) return nullptr;
  const bool multi = IsMultiColumnStyle(s.style);
  if (!multi && ListFormat().references < 2) return nullptr;
  auto item = std::make_unique<CComboItem>();
  item->search_text = SearchText(fields);
  item->sort_text = FieldAt(fields, sort_index_);
  if (!multi) {
    item->list_text = FormatPattern(ListFormat().pattern, fields);
    if (EditFormat().references >= 2) item->edit_text = FormatPattern(EditFormat().pattern, fields);
  }
  item->values = std::move(fields);
  load_.push_back(std::move(item));
  return load_.back().get();
}

bool CComboItems::ShowItem(CComboItem* item, int position) {
  if (position == -1) position = static_cast<int>(display_.size());
  if (position < 0 || static_cast<size_t>(position) > display_.size()) return false;
  display_.insert(display_.begin() + position, item);
  return true;
}

void CComboItems::DeleteItem(CComboItem* item) {
  display_.erase(std::remove(display_.begin(), display_.end(), item), display_.end());
  for (auto it = load_.begin(); it != load_.end(); ++it) {
    if (it->get() == item) {
      load_.erase(it);
      break;
    }
  }
}

namespace {

char16_t FoldAZ(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Whether text begins with prefix, A-Z folded (the first len(prefix) characters compared).
bool BeginsWith(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (FoldAZ(text[i]) != FoldAZ(prefix[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<LONG> CComboItems::Search(std::u16string_view text) const {
  std::vector<LONG> found;
  for (size_t p = 0; p < display_.size(); ++p) {
    std::u16string_view searched = display_[p]->search_text;
    bool match = false;
    if (several_search_) {
      for (size_t start = 0; !match;) {
        const size_t comma = searched.find(u',', start);
        match = BeginsWith(
            searched.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos
                                                                      : comma - start),
            text);
        if (comma == std::u16string_view::npos) break;
        start = comma + 1;
      }
    } else {
      match = BeginsWith(searched, text);
    }
    if (match) found.push_back(static_cast<LONG>(p));
  }
  return found;
}
