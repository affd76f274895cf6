// Reading operations over the rows of the data table: the sort by the index list, finding a
// row by a cell, the checks before a row is sent (required cells, duplicate keys) and the
// aggregates of the dataset surface.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "common/wide_string.h"
#include "dataset/table/cell_bytes.h"
#include "dataset/table/data_table.h"

namespace {

using cellbytes::Load;

template <typename T>
int Order(T x, T y) {
  return x < y ? -1 : (y < x ? 1 : 0);
}

// A comparison turned by an entry's direction: its sign, kept for a positive direction,
// reversed for a negative one, and 0 for direction 0 (the entry then orders nothing).
int Directed(int d, int32_t direction) {
  if (direction == 0 || d == 0) return 0;
  return (d < 0) == (direction < 0) ? 1 : -1;
}

// Whether a row counts in a sum, count or extreme: a data row (level 0) that is not deleted.
bool Counts(const RowHeader* h) {
  return h->level <= 0 && h->sys_status != CDataTable::kRowDeleted;
}

bool IsTextType(int32_t type) {
  return type == CDataTable::kTypeString || type == CDataTable::kTypeDate ||
         type == CDataTable::kTypeUrl || type == CDataTable::kTypeChar;
}

void SetEmptyText(VARIANT* v) {
  VariantClear(v);
  v->vt = VT_BSTR;
  v->bstrVal = SysAllocString(u"");
}

}  // namespace

// One sort or key comparison of two cells: texts ordinal, numbers by value (a DECIMAL by
// the sign of the difference).
int CDataTable::CompareCells(const BYTE* a, const BYTE* b, int32_t type, int32_t offset) const {
  a += offset;
  b += offset;
  switch (type) {
    case kTypeString:
    case kTypeDate:
    case kTypeUrl:
    case kTypeChar:
      return StrCmpW(reinterpret_cast<const WCHAR*>(a), reinterpret_cast<const WCHAR*>(b));
    case kTypeInt:
      return Order(Load<int32_t>(a), Load<int32_t>(b));
    case kTypeDecimal: {
      double d = Load<double>(a) - Load<double>(b);
      return d > 0 ? 1 : (d < 0 ? -1 : 0);
    }
    case kTypeBigInt:
      return Order(Load<int64_t>(a), Load<int64_t>(b));
    default:
      return 0;
  }
}

// Entries that take part in a comparison: resolved to a column that has a cell. A constant
// column has no cell (its offset is a constant-list index) and is equal in every row.
static bool Comparable(const CTableKey& k, const std::vector<CColumnInfo>& columns) {
  if (k.column < 0 || k.offset < 0 || k.column >= static_cast<int32_t>(columns.size())) {
    return false;
  }
  return columns[k.column].kind != CDataTable::kKindConstant;
}

int CDataTable::CompareKey(const BYTE* a, const BYTE* b) const {
  for (const CTableKey& k : keys_) {
    if (!Comparable(k, columns_)) continue;
    if (int d = CompareCells(a, b, k.type, k.offset)) return Directed(d, k.direction);
  }
  return 0;
}

int CDataTable::Sort() {
  if (index_.empty()) return 0;
  for (int i = CountRow() - 1; i >= 0; --i) {
    const RowHeader* h = Header(rows_[i]);
    if (h->sys_status == kRowGroup && h->level > 0) DeleteRow(i, 1);
  }
  struct SortKey {
    int32_t type, offset, direction;
  };
  std::vector<SortKey> keys;
  for (const CTableKey& k : index_) {
    if (Comparable(k, columns_)) keys.push_back({k.type, k.offset, k.direction});
  }
  if (keys.empty()) return 1;
  // The first key's value is read once per row into the array that is sorted, so that most
  // comparisons do not reach into the records. Numbers compare as numbers (a DECIMAL by
  // the sign of the difference, which orders the same way); texts by StrCmpW.
  struct Item {
    BYTE* record;
    union {
      int64_t whole;
      double real;
      const WCHAR* text;
    };
    uint64_t prefix;  // texts: the first four units, high first; 0 after the end
  };
  constexpr int kPrefixUnits = 4;
  const SortKey first = keys.front();
  std::vector<Item> items(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) {
    Item& item = items[i];
    item.record = rows_[i];
    const BYTE* cell = item.record + first.offset;
    switch (first.type) {
      case kTypeInt:
        item.whole = Load<int32_t>(cell);
        break;
      case kTypeBigInt:
        item.whole = Load<int64_t>(cell);
        break;
      case kTypeDecimal:
        item.real = Load<double>(cell);
        break;
      default: {
        item.text = reinterpret_cast<const WCHAR*>(cell);
        item.prefix = 0;
        for (int u = 0, more = 1; u < kPrefixUnits; ++u) {
          more = more && item.text[u];
          item.prefix = (item.prefix << 16) | (more ? item.text[u] : 0u);
        }
        break;
      }
    }
  }
  auto compare_first = [&first](const Item& a, const Item& b) {
    switch (first.type) {
      case kTypeInt:
      case kTypeBigInt:
        return Order(a.whole, b.whole);
      case kTypeDecimal: {
        double d = a.real - b.real;
        return d > 0 ? 1 : (d < 0 ? -1 : 0);
      }
      default:
        // The prefixes order texts as StrCmpW does (units compare unsigned, and a text that
        // ends sorts first); only texts that agree on four units are compared further.
        if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
        if ((a.prefix & 0xFFFF) == 0) return 0;
        return StrCmpW(a.text + kPrefixUnits, b.text + kPrefixUnits);
    }
  };
  // Rows equal on every index column keep their order: a stable sort gives the same order
  // as comparing old positions last.
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (int d = compare_first(a, b)) return Directed(d, first.direction) < 0;
    for (size_t k = 1; k < keys.size(); ++k) {
      if (int d = CompareCells(a.record, b.record, keys[k].type, keys[k].offset)) {
        return Directed(d, keys[k].direction) < 0;
      }
    }
    return false;
  });
  for (size_t i = 0; i < items.size(); ++i) rows_[i] = items[i].record;
  ForgetMarked();
  return 1;
}

int CDataTable::IsIndexColumnModified() {
  for (const CTableKey& k : index_) {
    for (BYTE* r : rows_) {
      if (Header(r)->sys_status != kRowUpdated) continue;
      const BYTE* copy = CopyOf(r);
      if (!copy) continue;
      for (const CColumnInfo& c : columns_) {
        if (c.kind == kKindConstant || c.offset < 0 || StrCmpW(c.id, k.id) != 0) continue;
        if (CompareCellBytes(r + c.offset, copy + c.offset, c.type) != 0) return 1;
      }
    }
  }
  return 0;
}

int CDataTable::ValueRowIn(ListId id, int column, LPCWSTR text) {
  if (!Column(column)) return -1;
  RowList& list = List(id);
  for (size_t i = 0; i < list.size(); ++i) {
    if (StrCmpW(FormatCell(list[i], column), text) == 0) return static_cast<int>(i);
  }
  return -1;
}

int CDataTable::ValueRow(int column, LPCWSTR text) {
  return ValueRowIn(ListId::kRows, column, text);
}
int CDataTable::ValueRowFiltered(int column, LPCWSTR text) {
  return ValueRowIn(ListId::kFiltered, column, text);
}

int CDataTable::FindEmptyRequired(int row) {
  BYTE* r = At(ListId::kRows, row);
  if (!r) return -1;
  int16_t s = Header(r)->sys_status;
  if (s == kRowDeleted || s == kRowGroup) return -1;
  for (int c = 0; c < CountColumn(); ++c) {
    int32_t kind = columns_[c].kind;
    if (kind == kKindNormal || kind == kKindConstant || kind == kKindReference) continue;
    const WCHAR* text = FormatCell(r, c);
    if (!text || !text[0]) return c;
  }
  return -1;
}

// A key list whose entries name no column with a cell cannot tell rows apart: it finds no
// duplicate rather than calling every row one.
static bool HasComparableKey(const std::vector<CTableKey>& keys,
                             const std::vector<CColumnInfo>& columns) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](const CTableKey& k) { return Comparable(k, columns); });
}

int CDataTable::FindDuplicateKey(int row) const {
  const BYTE* r = At(ListId::kRows, row);
  if (!r || !HasComparableKey(keys_, columns_)) return -1;
  int16_t s = Header(r)->sys_status;
  if (s == kRowDeleted || s == kRowGroup) return -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (static_cast<int>(i) != row && CompareKey(r, rows_[i]) == 0) return static_cast<int>(i);
  }
  return -1;
}

int CDataTable::FindDuplicateKeyFiltered(int row) const {
  const BYTE* r = At(ListId::kRows, row);
  if (!r || !HasComparableKey(keys_, columns_)) return -1;
  int16_t s = Header(r)->sys_status;
  if (s == kRowDeleted || s == kRowGroup) return -1;
  for (size_t i = 0; i < filtered_.size(); ++i) {
    if (CompareKey(r, filtered_[i]) == 0) return static_cast<int>(i);
  }
  return -1;
}

int CDataTable::RealCount(int first, int end) const {
  first = std::max(first, 0);
  end = std::min(end, CountRow());
  int n = 0;
  for (int i = first; i < end; ++i) {
    const RowHeader* h = Header(rows_[i]);
    n += h->level == 0 && h->sys_status != kRowDeleted;
  }
  return n;
}

int CDataTable::Sum(int column, int first, int end, VARIANT* value) {
  const CColumnInfo* c = Column(column);
  return SumCells(column, first, std::min(end, CountRow()), value, [&](int i) -> const BYTE* {
    const BYTE* r = rows_[i];
    return Counts(Header(r)) ? r + c->offset : nullptr;
  });
}

int CDataTable::SumCells(int column, int first, int end, VARIANT* value,
                         const CellAt& cell_at) const {
  const CColumnInfo* c = Column(column);
  if (!c || !value) return 0;
  if (c->kind == kKindConstant) {
    SetEmptyText(value);
    return 0;
  }
  if (IsTextType(c->type) || c->offset < 0) {
    SetEmptyText(value);
    return 1;
  }
  first = std::max(first, 0);
  int64_t whole = 0;
  uint64_t wide = 0;  // wraps like the machine's integers instead of overflowing
  double total = 0.0;
  for (int i = first; i < end; ++i) {
    const BYTE* cell = cell_at(i);
    if (!cell) continue;
    switch (c->type) {
      case kTypeInt:
        whole += Load<int32_t>(cell);
        break;
      case kTypeBigInt:
        wide += static_cast<uint64_t>(Load<int64_t>(cell));
        break;
      default:
        total += Load<double>(cell);
        break;
    }
  }
  VariantClear(value);
  switch (c->type) {
    case kTypeInt:
      // A sum beyond 32 bits is given as a 64-bit integer rather than wrapped.
      if (whole >= std::numeric_limits<int32_t>::min() &&
          whole <= std::numeric_limits<int32_t>::max()) {
        value->vt = VT_I4;
        value->lVal = static_cast<int32_t>(whole);
      } else {
        value->vt = VT_I8;
        value->llVal = whole;
      }
      break;
    case kTypeBigInt:
      value->vt = VT_I8;
      value->llVal = static_cast<int64_t>(wide);
      break;
    default: {
      // Rounded to the column's decimals by printing and reading back, as "%.*lf" does.
      std::string printed(400 + static_cast<size_t>(c->decimals), '\0');
      auto [end_ptr, ec] = std::to_chars(printed.data(), printed.data() + printed.size(), total,
                                         std::chars_format::fixed, c->decimals);
      double rounded = total;
      if (ec == std::errc()) std::from_chars(printed.data(), end_ptr, rounded);
      value->vt = VT_R8;
      value->dblVal = rounded;
      break;
    }
  }
  return 1;
}

// Max (sign 1) and Min (sign -1): the value of row `first` starts as it is, whatever its
// level or status (a range that begins with group rows gives Min the first group row's value
// to start from); every later row of the range that counts and is greater (smaller) replaces it.
int CDataTable::Extreme(int column, int first, int end, VARIANT* value, int sign) {
  const CColumnInfo* c = Column(column);
  if (!c) return 0;
  return ExtremeCells(
      column, first, std::min(end, CountRow()), value, sign,
      [&](int i) -> const BYTE* {
        const BYTE* r = rows_[i];
        return Counts(Header(r)) ? r + c->offset : nullptr;
      },
      [&](int i) -> const BYTE* { return rows_[i] + c->offset; });
}

// The best cell is copied: the cells that cell_at gives need only live until its next call.
int CDataTable::ExtremeCells(int column, int first, int end, VARIANT* value, int sign,
                             const CellAt& cell_at, const CellAt& first_cell) const {
  const CColumnInfo* c = Column(column);
  if (!c || !value) return 0;
  if (c->kind == kKindConstant) {
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(ConstText(column));
    return 1;
  }
  first = std::max(first, 0);
  std::vector<BYTE> best;
  if (first < end && c->offset >= 0) {
    // Row `first` starts as it is, whatever its level or status.
    if (const BYTE* cell = first_cell(first)) best.assign(cell, cell + c->width);
  }
  for (int i = first + 1; c->offset >= 0 && i < end; ++i) {
    const BYTE* cell = cell_at(i);
    if (!cell) continue;
    if (best.empty() || CompareCells(cell, best.data(), c->type, 0) * sign > 0) {
      best.assign(cell, cell + c->width);
    }
  }
  if (best.empty()) {
    // No row to take a value from: the empty value of the type.
    VariantClear(value);
    if (c->type == kTypeInt || c->type == kTypeBigInt) {
      value->vt = VT_I4;
      value->lVal = 0;
    } else if (c->type == kTypeDecimal) {
      value->vt = VT_R8;
      value->dblVal = 0.0;
    } else {
      SetEmptyText(value);
    }
    return 1;
  }
  CellValue(*c, best.data(), value);
  return 1;
}

int CDataTable::Max(int column, int first, int end, VARIANT* value) {
  return Extreme(column, first, end, value, 1);
}
int CDataTable::Min(int column, int first, int end, VARIANT* value) {
  return Extreme(column, first, end, value, -1);
}
