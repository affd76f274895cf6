// The combo box's items: built from its own list text (CBData with the column names of
// CBDataColumns) or from the rows of a dataset on the page, with the small text languages
// of the column, format, search and sort properties, the pattern formatting of list and
// edit texts, and the sorting of the shown items. The load list owns every item built, in
// source order; the display list refers to the items shown, in list order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/dataset.h"
#include "support/rare_block.h"

// A format names at most this many columns; further names are ignored.
constexpr int kComboMaxFormatColumns = 16;
// Several search columns: at most this many; further matching names are ignored.
constexpr int kComboMaxSearchColumns = 31;
// A formatted text holds at most this many characters; the rest is cut.
constexpr size_t kComboMaxFormattedText = 1023;

// ComboStyle values.
constexpr LONG kComboMultiEdit = 2;   // "Multi Column Dropdown"
constexpr LONG kComboMultiList = 3;   // "Multi Column Dropdown List"
constexpr LONG kComboSingleEdit = 4;  // "Single Column Dropdown"
constexpr LONG kComboSingleList = 5;  // "Single Column DropdownList"
inline bool IsMultiColumnStyle(LONG style) {
  return style == kComboMultiEdit || style == kComboMultiList;
}
inline bool IsEditableStyle(LONG style) {
  return style == kComboMultiEdit || style == kComboSingleEdit;
}

// Dataset column types that sort by number.
constexpr LONG kComboColumnInteger = 2;
constexpr LONG kComboColumnDecimal = 3;

// A text of the item model: a view of characters the model holds (in its text block), with a
// zero after the last, so that c_str() hands it on as it is. Valid while its item is in the
// model; a reload or clear of the model ends it.
// Packed to 12 bytes (4-byte aligned): an item holds four, and a load writes every item.
class [[gnu::packed, gnu::aligned(4)]] ComboText {
 public:
  ComboText() = default;
  ComboText(const char16_t* data, size_t size) : data_(data), size_(static_cast<uint32_t>(size)) {}
  const char16_t* data() const { return data_; }
  const char16_t* c_str() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char16_t operator[](size_t i) const { return data_[i]; }
  std::u16string_view view() const { return {data_, size_}; }
  operator std::u16string_view() const { return view(); }
  friend bool operator==(const ComboText& a, std::u16string_view b) { return a.view() == b; }

 private:
  const char16_t* data_ = u"";
  uint32_t size_ = 0;
};

// An item's values, one per value column (fewer where a cell could not be read).
class [[gnu::packed, gnu::aligned(4)]] ComboValues {
 public:
  ComboValues() = default;
  ComboValues(const ComboText* data, size_t size)
      : data_(data), size_(static_cast<uint32_t>(size)) {}
  const ComboText* begin() const { return data_; }
  const ComboText* end() const { return data_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ComboText& operator[](size_t i) const { return data_[i]; }

 private:
  const ComboText* data_ = nullptr;
  uint32_t size_ = 0;
};

// An item: views of texts the model holds. A text that is one of the values (the search and
// sort texts usually are) is a view of that value, not a copy.
struct CComboItem {
  double numeric_key = 0;
  ComboText sort_text;
  ComboText search_text;
  ComboText edit_text;
  ComboText list_text;  // single-column styles: the text drawn in the list
  ComboValues values;
};

// One display column (multi-column styles).
struct CComboColumn {
  LONG data_index = -1;  // CBDataColumns position, or the dataset's 1-based column index
  LONG width = 0;        // pixels; 0 hides the column
  LONG format = 0;       // text-drawing flags of its cells
  std::u16string name;
};

// A parsed ListExprFormat (single-column styles) or EditExprFormat.
struct CComboFormat {
  int references = -1;
  std::array<int, kComboMaxFormatColumns> indices;
  std::u16string pattern;
  CComboFormat() { Reset(); }
  void Reset() {
    references = -1;
    indices.fill(-1);
    pattern.clear();
  }
};

// The property texts the builds read.
struct ComboItemSettings {
  LONG style = kComboMultiList;
  std::u16string cb_data_columns;
  std::u16string list_expr_format;
  std::u16string edit_expr_format;
  std::u16string search_column;
  std::u16string sort_column;
  std::u16string header_column_name;
  bool sort = false;
  LONG control_width = 200;
};

// Pattern formatting: each "%" takes the next value while values remain, a backslash makes
// the next character literal; no values copy the pattern; the text is cut at 1023.
std::u16string FormatPattern(std::u16string_view pattern,
                             const std::vector<std::u16string>& values);
std::u16string FormatPattern(std::u16string_view pattern, ComboValues values);

// Splitting with the family's splitter, quotes honoured and stripped, delimiters dropped;
// with remove_blanks every blank outside quotes is dropped.
std::vector<std::u16string> SplitComboText(std::u16string_view text, const char16_t* delims,
                                           bool remove_blanks);

// A-Z folded equality of names.
bool SameComboName(std::u16string_view a, std::u16string_view b);

class CComboItems {
 public:
  CComboItems() = default;
  CComboItems(const CComboItems&) = delete;
  CComboItems& operator=(const CComboItems&) = delete;

  // Stores the search names of SearchColumn (split at "," and blank); two or more make
  // several search columns.
  void SetSearchColumn(std::u16string_view text);
  // Rebuilds the header captions from HeaderColumnName (split at "," and ";", blanks
  // removed).
  void SetHeaderCaptions(std::u16string_view text);

  // Frees every item and column, resets both formats, empties names, display list and
  // captions, and the search and sort indices. With keep_storage the memory of the items and
  // their texts is kept for the dataset load that follows (a reload of as many rows then
  // allocates nothing per item); that load frees whatever it does not use again. The sort's
  // key vectors are kept too, except by a clear without keep_storage.
  void ClearItems(bool keep_storage = false);
  // Builds the items of a list text.
  void ParseItemText(const ComboItemSettings& s, std::u16string_view text);
  // Builds the items of the dataset's rows.
  void LoadItemsFromDataSet(const ComboItemSettings& s, IDataSetU* dataset);

  // The fields of an AddData/InsertData text made into an item at the end of the load list
  // (not shown). Null when the field count differs from the names, or in a single-column
  // style whose list format names fewer than two columns; nothing then stays in the model.
  CComboItem* MakeAddedItem(const ComboItemSettings& s, std::u16string_view text);
  // Shows a load-list item at a display position (the end for -1 or the count); false when
  // the position is outside 0..count.
  bool ShowItem(CComboItem* item, int position);
  // Removes an item from the model altogether.
  void DeleteItem(CComboItem* item);
  // Sorts the display list by the sort keys (numeric when the last build said so).
  void SortDisplay();

  // Read-only views.
  const std::vector<CComboItem*>& LoadList() const { return load_; }
  const std::vector<CComboItem*>& DisplayList() const { return display_; }
  const std::vector<CComboColumn>& Columns() const { return columns_; }
  const std::vector<std::u16string>& Names() const { return names_; }
  const std::vector<std::u16string>& HeaderCaptions() const { return captions_; }
  const std::vector<int>& SearchColumnList() const { return search_list_; }
  const std::vector<std::u16string>& SearchNames() const { return search_names_; }
  bool SeveralSearchColumns() const { return several_search_; }
  int SearchColumnIndex() const { return search_index_; }
  int SortColumnIndex() const { return sort_index_; }
  const CComboFormat& ListFormat() const { return formats_.Read().list; }
  const CComboFormat& EditFormat() const { return formats_.Read().edit; }

  // The text of an item's main-list entry: its edit text when the edit pattern is set, else
  // its search text.
  ComboText EntryText(const CComboItem& item) const {
    return EditFormat().pattern.empty() ? item.search_text : item.edit_text;
  }
  // The entry texts of the display list in its order, as the last sort left them (the items'
  // own, each followed by a zero); empty when the display list has changed since (or was never
  // sorted).
  const std::vector<const char16_t*>& SortedEntryTexts() const { return store_.Read().entry_texts; }
  // The display positions of the items whose search text begins with text (A-Z folded); with
  // several search columns, whose search text has a part (split at ",") that does.
  std::vector<LONG> Search(std::u16string_view text) const;
  // The item at a display position; null outside the list.
  CComboItem* DisplayItem(LONG position) const;
  // The load position of an item; -1 when it is not in the model.
  LONG LoadPosition(const CComboItem* item) const;
  // The display position of the item at a load position; -1 when it is not shown.
  LONG PositionOfItem(LONG load_position) const;

 private:
  void AddColumns(std::u16string_view list_format, const char16_t* delims, LONG width);
  void ResolveName(const std::u16string& name, int i);
  ComboText SearchText(ComboValues values);
  void ApplyEditFormat(const ComboItemSettings& s);
  // A new item, its texts empty; its memory is the model's (a kept item's after ClearItems(true)).
  CComboItem* NewItem();
  // A copy of the text in the model's text block; the empty text takes none of it.
  ComboText CopyText(std::u16string_view text);
  // Copies of the texts, in the block of values.
  template <typename Texts>
  ComboValues CopyValues(const Texts& texts);
  // SortDisplay in steps: no keys (room for count); the key of an item, added after the
  // others; the display list and its entry texts in the order of the keys.
  void ClearSortKeys(size_t count);
  void AddSortKey(CComboItem* item);
  void SortByKeys();

  // Memory handed out in runs from blocks that each grow on the ones before, all freed at once
  // (what it holds is trivially destroyed). Rewind hands the same blocks out again from the
  // first, so that a reload of the same shape allocates nothing; Trim then frees the blocks
  // the reload did not reach.
  template <typename T>
  class Pool {
   public:
    // Room for count T (not constructed), contiguous.
    T* Take(size_t count) {
      if (count > room_) Next(count);
      T* at = at_;
      at_ += count;
      room_ -= count;
      return at;
    }
    // The next count takes lie in one run.
    void Reserve(size_t count) {
      if (count > room_) Next(count);
    }
    void Rewind() {
      next_ = 0;
      at_ = nullptr;
      room_ = 0;
    }
    void Trim() { blocks_.resize(next_); }
    void Release() {
      blocks_.clear();
      Rewind();
    }

   private:
    struct Free {
      void operator()(T* p) const { ::operator delete(p); }
    };
    struct Block {
      std::unique_ptr<T, Free> data;
      size_t size;
    };
    void Next(size_t count);
    std::vector<Block> blocks_;
    size_t next_ = 0;  // the block after the one taken from
    T* at_ = nullptr;
    size_t room_ = 0;
  };

  std::vector<CComboItem*> load_;
  std::vector<CComboItem*> display_;
  // SortDisplay's keys: a number, or the first four folded characters of the sort text packed
  // in a word and the two after them in another, and the place of the key's item among the
  // items sorted. Sixteen bytes, so that each pass of the sort moves little.
  struct SortKey {
    union {
      double number;
      uint64_t prefix;
    };
    uint32_t next;
    uint32_t index;
  };
  // An item sorted and its entry text, at the place its key names.
  struct SortItem {
    CComboItem* item;
    const char16_t* entry;
  };
  // A run of keys whose sort texts share their folded characters before `depth` (their words
  // hold the characters from there on), and the first four of those too when it is to be
  // sorted by the next word.
  struct SortRange {
    size_t first;
    size_t count;
    size_t depth;
    bool by_next;
  };
  // The text keys into the order of their items' sort texts, equal texts in their order.
  static void SortTextKeys(std::vector<SortKey>& keys, std::vector<SortKey>& scratch,
                           const std::vector<SortItem>& items, std::vector<SortRange>& ranges);
  // The items and their texts, and the sort's keys and entry texts: made by the first build
  // that has items (a page holds thousands of combos, many never loaded).
  struct Store {
    Pool<CComboItem> items;
    Pool<ComboText> values;
    Pool<char16_t> chars;
    std::vector<const char16_t*> entry_texts;  // see SortedEntryTexts
    std::vector<SortKey> sort_keys, sort_scratch;
    std::vector<SortItem> sort_items;
    std::vector<SortRange> sort_ranges;  // the runs of keys still to sort
    std::u16string scratch;  // a text being made before it is copied
  };
  support::RareBlock<Store> store_;
  std::vector<CComboColumn> columns_;
  std::vector<std::u16string> names_;
  std::vector<std::u16string> captions_;
  std::vector<std::u16string> search_names_;
  bool several_search_ = false;
  std::vector<int> search_list_;
  int search_index_ = -1;
  int sort_index_ = -1;
  bool numeric_sort_ = false;
  // The list and edit formats: few combos set either, so they live in a block made on the
  // first write (a page holds thousands of combos).
  struct Formats {
    CComboFormat list;
    CComboFormat edit;
  };
  CComboFormat& MutableListFormat() { return formats_.Write().list; }
  CComboFormat& MutableEditFormat() { return formats_.Write().edit; }
  support::RareBlock<Formats> formats_;
  // The names being resolved by ResolveName: the search and sort names of the build.
  std::u16string_view search_name_;
  std::u16string_view sort_name_;
};
