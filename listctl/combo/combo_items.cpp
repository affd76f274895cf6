// The combo box's item model: the builds from a list text and from a dataset, the pattern
// formatting and the sort of the shown items.
#include "listctl/combo/combo_items.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "common/split.h"
#include "common/str_array.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "support/radix_sort.h"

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

ComboText FieldAt(ComboValues fields, int index) {
  return index >= 0 && static_cast<size_t>(index) < fields.size() ? fields[index] : ComboText();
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

// Dataset column types whose cells are their own texts.
bool IsTextColumnType(LONG type) { return type == 1 || type == 4 || type == 5 || type == 8; }

// The texts of one row's cells as get_ColumnString gives them: the cells of text columns read
// in place through IDataSetUCells where the dataset offers it (no text made per cell), any
// other cell by get_ColumnString.
class RowTexts {
 public:
  RowTexts(IDataSetU* data, const std::vector<LONG>& columns)
      : data_(data),
        direct_(plat::ComQuery<IDataSetUCells>(data)),
        columns_(columns),
        in_place_(columns.size()),
        cells_(columns.size()),
        copies_(columns.size()),
        texts_(columns.size()),
        read_(columns.size()) {
    for (size_t i = 0; i < columns_.size(); ++i) {
      LONG type = 0;
      in_place_[i] = SUCCEEDED(data->get_ColumnType(columns_[i], &type)) && IsTextColumnType(type);
    }
  }

  void Read(LONG row) {
    bool direct = false;
    if (direct_) {
      direct = SUCCEEDED(direct_->ReadRowCells(row, static_cast<LONG>(columns_.size()),
                                               columns_.data(), cells_.data()));
      if (!direct) direct_.Release();  // rows not held in memory: cell by cell from here on
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (direct && in_place_[i] && cells_[i].vt == VT_BSTR) {
        texts_[i] = cells_[i].text ? std::u16string_view(cells_[i].text) : std::u16string_view();
        read_[i] = true;
      } else {
        read_[i] = ColumnString(data_, row, columns_[i], &copies_[i]);
        texts_[i] = copies_[i];
      }
    }
  }
  // Whether cell i of the row read could be read, and its text (valid until the next Read or
  // a change of the dataset's rows).
  bool Has(size_t i) const { return read_[i]; }
  std::u16string_view Text(size_t i) const { return texts_[i]; }

 private:
  IDataSetU* data_;
  plat::CComPtr<IDataSetUCells> direct_;
  const std::vector<LONG>& columns_;
  std::vector<bool> in_place_;
  std::vector<DataSetCellRef> cells_;
  std::vector<std::u16string> copies_;
  std::vector<std::u16string_view> texts_;
  std::vector<bool> read_;
};

}  // namespace

namespace {

// FormatPattern into out (emptied first).
template <typename Values>
void FormatPatternInto(std::u16string_view pattern, const Values& values,
                       std::u16string* out_text) {
  std::u16string& out = *out_text;
  out.clear();
  if (pattern.empty()) return;
  if (values.empty()) {
    out.assign(pattern.substr(0, kComboMaxFormattedText));
    return;
  }
  size_t next = 0;
  for (size_t i = 0; i < pattern.size() && out.size() < kComboMaxFormattedText; ++i) {
    char16_t c = pattern[i];
    if (c == u'\\') {
      if (++i < pattern.size()) out.push_back(pattern[i]);
    } else if (c == u'%' && next < values.size()) {
      out += std::u16string_view(values[next++]);
    } else {
      out.push_back(c);
    }
  }
  if (out.size() > kComboMaxFormattedText) out.resize(kComboMaxFormattedText);
}

}  // namespace

std::u16string FormatPattern(std::u16string_view pattern,
                             const std::vector<std::u16string>& values) {
  std::u16string out;
  FormatPatternInto(pattern, values, &out);
  return out;
}

std::u16string FormatPattern(std::u16string_view pattern, ComboValues values) {
  std::u16string out;
  FormatPatternInto(pattern, values, &out);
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
    if (load_[i] == item) return static_cast<LONG>(i);
  return -1;
}

LONG CComboItems::PositionOfItem(LONG load_position) const {
  if (load_position < 0 || static_cast<size_t>(load_position) >= load_.size()) return -1;
  const CComboItem* item = load_[static_cast<size_t>(load_position)];
  for (size_t i = 0; i < display_.size(); ++i)
    if (display_[i] == item) return static_cast<LONG>(i);
  return -1;
}

// ---- Builds ----------------------------------------------------------------------------

void CComboItems::ClearItems(bool keep_storage) {
  columns_.clear();
  display_.clear();
  load_.clear();
  if (keep_storage && store_.Made()) {
    Store& store = store_.Write();
    store.entry_texts.clear();
    store.items.Rewind();
    store.values.Rewind();
    store.chars.Rewind();
  } else {
    store_ = support::RareBlock<Store>();
  }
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

ComboText CComboItems::SearchText(ComboValues fields) {
  if (!several_search_) return FieldAt(fields, search_index_);
  std::u16string& text = store_.Write().scratch;
  text.clear();
  for (size_t k = 0; k < search_list_.size(); ++k) {
    if (k) text += u',';
    text += FieldAt(fields, search_list_[k]).view();
  }
  return CopyText(text);
}

template <typename T>
void CComboItems::Pool<T>::Next(size_t count) {
  // Kept blocks too small for the run are freed (a reload of another shape).
  size_t fit = next_;
  while (fit < blocks_.size() && blocks_[fit].size < count) ++fit;
  blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(next_),
                blocks_.begin() + static_cast<ptrdiff_t>(fit));
  if (next_ == blocks_.size()) {
    // Each block as large as all before it: few blocks for many runs.
    size_t size = 256 / sizeof(T) + 1;
    for (const Block& block : blocks_) size += block.size;
    size = std::max(size, count);
    blocks_.push_back(
        {std::unique_ptr<T, Free>(static_cast<T*>(::operator new(size * sizeof(T)))), size});
  }
  at_ = blocks_[next_].data.get();
  room_ = blocks_[next_].size;
  ++next_;
}

CComboItem* CComboItems::NewItem() { return new (store_.Write().items.Take(1)) CComboItem(); }

ComboText CComboItems::CopyText(std::u16string_view text) {
  if (text.empty()) return ComboText();
  char16_t* at = store_.Write().chars.Take(text.size() + 1);
  std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
  at[text.size()] = 0;
  return ComboText(at, text.size());
}

template <typename Texts>
ComboValues CComboItems::CopyValues(const Texts& texts) {
  ComboText* values = store_.Write().values.Take(texts.size());
  size_t i = 0;
  for (const auto& text : texts) new (values + i++) ComboText(CopyText(text));
  return ComboValues(values, texts.size());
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
  std::vector<ComboText> values;
  std::u16string text;
  for (CComboItem* item : load_) {
    values.clear();
    for (size_t k = 0; k < refs; ++k) {
      int index = EditFormat().indices[k];
      if (index < 0 || static_cast<size_t>(index) >= names_.size()) continue;
      values.push_back(FieldAt(item->values, index));
    }
    FormatPatternInto(EditFormat().pattern, values, &text);
    item->edit_text = CopyText(text);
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
  std::vector<ComboText> list_values;
  std::u16string list_text;
  for (const std::u16string& entry : items) {
    std::vector<std::u16string> split = SplitComboText(entry, kFieldDelim, false);
    if (split.size() != names_.size()) continue;  // dropped: it never stays in the model
    CComboItem* item = NewItem();
    const ComboValues fields = CopyValues(split);
    bool shown = true;
    if (multi) {
      shown = fields.size() > 1;
    } else {
      list_values.clear();
      for (int k = 0; k < ListFormat().references; ++k) {
        int index = ListFormat().indices[static_cast<size_t>(k)];
        if (index < 0 || static_cast<size_t>(index) >= fields.size()) continue;
        list_values.push_back(fields[static_cast<size_t>(index)]);
      }
      FormatPatternInto(ListFormat().pattern, list_values, &list_text);
      item->list_text = CopyText(list_text);
    }
    if (shown) {
      item->search_text = SearchText(fields);
      item->sort_text = FieldAt(fields, sort_index_);
    }
    item->values = fields;
    if (shown) display_.push_back(item);
    load_.push_back(item);
  }
  ApplyEditFormat(s);
  if (s.sort) SortDisplay();
}

void CComboItems::LoadItemsFromDataSet(const ComboItemSettings& s, IDataSetU* dataset) {
  // Memory kept by ClearItems and not used again by this load is freed at its end.
  struct TrimKept {
    CComboItems* items;
    ~TrimKept() {
      if (!items->store_.Made()) return;
      Store& store = items->store_.Write();
      store.items.Trim();
      store.values.Trim();
      store.chars.Trim();
    }
  } trim_kept{this};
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
  // Without an edit format each item's sort key is known once the item is: the keys are made
  // here, while the item's texts are at hand, rather than in a second visit to every item.
  const bool keys_now = s.sort && s.edit_expr_format.empty() && EditFormat().pattern.empty();
  if (keys_now) ClearSortKeys(static_cast<size_t>(n));
  std::u16string text, made;
  RowTexts row(hold, value_columns);
  // The items lie side by side in load order, each row's values and texts after the last's.
  Store& store = store_.Write();
  store.items.Reserve(static_cast<size_t>(n));
  for (LONG r = 1; r <= n; ++r) {
    CComboItem* item = NewItem();
    ComboText* values = store.values.Take(value_columns.size());
    row.Read(r);
    bool all_values = true;
    size_t kept = 0;
    for (size_t k = 0; k < value_columns.size(); ++k) {
      if (!row.Has(k)) {
        all_values = false;
        continue;
      }
      new (values + kept++) ComboText(CopyText(row.Text(k)));
    }
    item->values = ComboValues(values, kept);
    if (several_search_) {
      made.clear();
      for (size_t k = 0; k < search_list_.size(); ++k) {
        if (ColumnString(hold, r, search_list_[k], &text)) made += text;
        if (k + 1 < search_list_.size()) made += u',';
      }
      item->search_text = CopyText(made);
    } else if (all_values && search_slot >= 0) {
      item->search_text = item->values[static_cast<size_t>(search_slot)];
    } else {
      ColumnString(hold, r, search_index_, &text);
      item->search_text = CopyText(text);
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
      ColumnString(hold, r, sort_index_, &text);
      item->sort_text = CopyText(text);
    }
    if (!multi) {
      FormatPatternInto(ListFormat().pattern, item->values, &made);
      item->list_text = CopyText(made);
    }
    if (keys_now) AddSortKey(item);
    display_.push_back(item);
    load_.push_back(item);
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
          FormatPatternInto(EditFormat().pattern, values, &made);
          load_[static_cast<size_t>(r - 1)]->edit_text = CopyText(made);
        }
      }
    }
  }
  if (keys_now) {
    SortByKeys();
  } else if (s.sort) {
    SortDisplay();
  }
}

void CComboItems::SortDisplay() {
  // The keys are small and sit side by side, so that the sort compares in cache: a number,
  // or the first six folded characters of the text packed so that comparing them as integers
  // orders them as texts, the texts read again only where six characters do not tell them
  // apart. Each item sorted is kept with where its entry text lies (in the model's text
  // block, where a load left the texts side by side in load order), read while the item is
  // at hand, so that the list is filled in the new order without a visit to the items.
  // The key vectors are the model's own, kept from sort to sort: a list reloaded takes no new
  // memory for them.
  ClearSortKeys(display_.size());
  // The items are reached through pointers: each item, and then its sort text, is fetched
  // ahead of its turn so that a long list does not wait on memory for every one.
  constexpr size_t kItemAhead = 16, kTextAhead = 8;
  const size_t n = display_.size();
  for (size_t p = 0; p < n; ++p) {
    if (p + kItemAhead < n) __builtin_prefetch(display_[p + kItemAhead]);
    if (p + kTextAhead < n) __builtin_prefetch(display_[p + kTextAhead]->sort_text.data());
    AddSortKey(display_[p]);
  }
  SortByKeys();
}

void CComboItems::ClearSortKeys(size_t count) {
  Store& store = store_.Write();
  store.sort_keys.clear();
  store.sort_keys.reserve(count);
  store.sort_items.clear();
  store.sort_items.reserve(count);
}

namespace {

// The folded characters of text from `from` on, `count` of them in the lowest bits, the first
// highest, past the end as zeros: comparing such words as integers orders the texts as
// CompareNoCase orders their characters there.
uint64_t PackedCharacters(ComboText text, size_t from, size_t count) {
  uint64_t word = 0;
  for (size_t i = from; i < from + count; ++i) {
    word <<= 16;
    if (i < text.size()) word |= Fold(text[i]);
  }
  return word;
}

}  // namespace

void CComboItems::AddSortKey(CComboItem* item) {
  Store& store = store_.Write();
  SortKey key;
  if (numeric_sort_) {
    key.number = item->numeric_key;
    key.next = 0;
  } else {
    key.prefix = PackedCharacters(item->sort_text, 0, 4);
    key.next = static_cast<uint32_t>(PackedCharacters(item->sort_text, 4, 2));
  }
  key.index = static_cast<uint32_t>(store.sort_items.size());
  store.sort_keys.push_back(key);
  store.sort_items.push_back({item, EntryText(*item).c_str()});
}

// A radix sort of the keys by their first words, a byte at a time from the lowest (stable,
// and linear in the count: the passes do not grow with it), bytes that all keys share
// skipped. Then each short run of keys with the same four characters is ordered by the two
// next ones, kept in the keys, and only where those are the same too by the texts; a long
// run is sorted by the two next ones in the same way, and a long run that shares those too
// again by the six characters that follow, taken from the texts. Runs wait on a list rather
// than on the stack, so that texts sharing long beginnings do not nest the work deeply.
void CComboItems::SortTextKeys(std::vector<SortKey>& all, std::vector<SortKey>& all_scratch,
                               const std::vector<SortItem>& items,
                               std::vector<SortRange>& ranges) {
  // Runs this short are sorted by insertion.
  constexpr size_t kShortRun = 16;
  auto text_of = [&items](const SortKey& key) { return items[key.index].item->sort_text; };
  auto less = [&](const SortKey& a, const SortKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (a.next != b.next) return a.next < b.next;
    return CompareNoCase(text_of(a), text_of(b)) < 0;
  };
  auto insertion_sort = [&](SortKey* keys, size_t n) {
    for (size_t i = 1; i < n; ++i) {
      const SortKey key = keys[i];
      size_t j = i;
      for (; j > 0 && less(key, keys[j - 1]); --j) keys[j] = keys[j - 1];
      keys[j] = key;
    }
  };
  // The keys of a range sorted by one of their words (its bytes, from the lowest), stably.
  auto radix_sort = [](SortKey* keys, SortKey* scratch, size_t n, auto word_of) {
    constexpr unsigned kBytes = (1u << sizeof(word_of(*keys))) - 1;
    const SortKey* sorted = support::StableRadixSortRun(keys, scratch, n, kBytes, word_of);
    if (sorted != keys) std::memcpy(static_cast<void*>(keys), sorted, n * sizeof(SortKey));
  };
  auto prefix_of = [](const SortKey& key) { return key.prefix; };
  auto next_of = [](const SortKey& key) { return key.next; };
  ranges.clear();
  ranges.push_back({0, all.size(), 0, false});
  while (!ranges.empty()) {
    const SortRange range = ranges.back();
    ranges.pop_back();
    SortKey* keys = all.data() + range.first;
    const size_t n = range.count;
    if (n <= kShortRun) {
      insertion_sort(keys, n);
      continue;
    }
    SortKey* scratch = all_scratch.data() + range.first;
    if (range.by_next) {
      radix_sort(keys, scratch, n, next_of);
    } else {
      radix_sort(keys, scratch, n, prefix_of);
    }
    // The runs of the same word: sorted by insertion when short; a long run of the same first
    // four characters by the two after them; of the same two after them too, by the six
    // characters that follow, from the texts.
    const size_t depth = range.depth + 6;
    for (size_t first = 0; first < n;) {
      size_t end = first + 1;
      if (range.by_next) {
        while (end < n && keys[end].next == keys[first].next) ++end;
      } else {
        while (end < n && keys[end].prefix == keys[first].prefix) ++end;
      }
      const size_t count = end - first;
      if (count <= kShortRun) {
        insertion_sort(keys + first, count);
      } else if (!range.by_next) {
        ranges.push_back({range.first + first, count, range.depth, true});
      } else {
        size_t longest = 0;
        bool same_size = true;
        const size_t size = text_of(keys[first]).size();
        for (size_t i = first; i < end; ++i) {
          const ComboText text = text_of(keys[i]);
          keys[i].prefix = PackedCharacters(text, depth, 4);
          keys[i].next = static_cast<uint32_t>(PackedCharacters(text, depth + 4, 2));
          longest = std::max(longest, text.size());
          same_size = same_size && text.size() == size;
        }
        if (longest > depth) {
          ranges.push_back({range.first + first, count, depth, false});
        } else if (!same_size) {
          // The same characters but for zeros at their ends: the shorter first.
          std::stable_sort(keys + first, keys + end, [&](const SortKey& a, const SortKey& b) {
            return text_of(a).size() < text_of(b).size();
          });
        }
      }
      first = end;
    }
  }
}

void CComboItems::SortByKeys() {
  using Key = SortKey;
  Store& store = store_.Write();
  std::vector<Key>& keys = store.sort_keys;
  if (numeric_sort_) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.number < b.number; });
  } else {
    store.sort_scratch.resize(keys.size());
    SortTextKeys(keys, store.sort_scratch, store.sort_items, store.sort_ranges);
  }
  store.entry_texts.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const SortItem& sorted = store.sort_items[keys[i].index];
    display_[i] = sorted.item;
    store.entry_texts[i] = sorted.entry;
  }
}

// ---- List editing ----------------------------------------------------------------------

CComboItem* CComboItems::MakeAddedItem(const ComboItemSettings& s, std::u16string_view text) {
  std::vector<std::u16string> split = SplitComboText(text, kFieldDelim, true);
  if (split.size() != names_.size()) return nullptr;
  const bool multi = IsMultiColumnStyle(s.style);
  if (!multi && ListFormat().references < 2) return nullptr;
  CComboItem* item = NewItem();
  const ComboValues fields = CopyValues(split);
  item->search_text = SearchText(fields);
  item->sort_text = FieldAt(fields, sort_index_);
  if (!multi) {
    item->list_text = CopyText(FormatPattern(ListFormat().pattern, fields));
    if (EditFormat().references >= 2)
      item->edit_text = CopyText(FormatPattern(EditFormat().pattern, fields));
  }
  item->values = fields;
  load_.push_back(item);
  return item;
}

bool CComboItems::ShowItem(CComboItem* item, int position) {
  if (position == -1) position = static_cast<int>(display_.size());
  if (position < 0 || static_cast<size_t>(position) > display_.size()) return false;
  display_.insert(display_.begin() + position, item);
  if (store_.Made()) store_.Write().entry_texts.clear();
  return true;
}

void CComboItems::DeleteItem(CComboItem* item) {
  display_.erase(std::remove(display_.begin(), display_.end(), item), display_.end());
  if (store_.Made()) store_.Write().entry_texts.clear();
  // Its memory stays the model's until the items are cleared.
  for (auto it = load_.begin(); it != load_.end(); ++it) {
    if (*it == item) {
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
