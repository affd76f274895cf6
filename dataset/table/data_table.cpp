// The data table's columns: the record layout computed from their types and sizes, the index
// and key lists resolved against them, and the values of constant columns.
#include "dataset/table/data_table.h"

#include <climits>
#include <unordered_map>

#include "common/wide_string.h"
#include "dataset/table/code_page_text.h"
#include "formats/crt_numbers.h"
#include "support/ascii.h"

namespace {

constexpr int32_t kRowHeaderSize = sizeof(RowHeader);
constexpr int32_t kMaxTextSize = 6144;  // a larger declared size is cut...
constexpr int32_t kCutTextSize = 6143;  // ...to this one
constexpr int32_t kDefaultTextSize = 255;
constexpr int32_t kDefaultNumberSize = 20;
constexpr int32_t kDateSize = 8;
constexpr int32_t kUrlSize = 2047;

// Bytes a text cell of a declared size (already cut by the layout) takes.
int32_t TextWidth(int32_t size) { return (size / 2) * 4 + 4; }

void ReplaceBstr(BSTR* out, LPCWSTR text) {
  if (!out) return;
  SysFreeString(*out);
  *out = SysAllocString(text);
}

}  // namespace

CDataTable::CDataTable(IDataTableOwner* owner) : owner_(owner) {}

CDataTable::~CDataTable() {
  // Direct calls: the derived part is gone by now.
  CDataTable::ClearAll();
  index_.clear();
}

void CDataTable::OnRowSizeChanged(int32_t) {}

const CColumnInfo* CDataTable::Column(int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
  return &columns_[column];
}

// Offsets, sizes and widths of every column, and the row-record size:
//   a constant column takes the next constant-list index and no room in the record;
//   any other column takes the running offset and the width its type gives:
//     STRING, CHAR  size <= 0 -> 255, size > 6144 -> 6143   width (size / 2) * 4 + 4
//     INT, BIGINT   size <= 0 -> 20                          width 4, 8
//     DECIMAL       size <= 0 -> 20                          width 8
//     DATE          size 8                                   width 20
//     URL           size 2047                                width 4096
// Records start with the 12-byte row header.
void CDataTable::Layout() {
  int64_t offset = kRowHeaderSize;
  int32_t constant = 0;
  for (CColumnInfo& c : columns_) LayoutColumn(c, offset, constant);
  row_size_ = offset > INT32_MAX ? INT32_MAX : static_cast<int32_t>(offset);
}

// One column of the layout above, placed at `offset` (or at constant index `constant`); both
// move past it.
void CDataTable::LayoutColumn(CColumnInfo& c, int64_t& offset, int32_t& constant) {
  if (c.kind == kKindConstant) {
    c.offset = constant++;
    return;
  }
  c.offset = static_cast<int32_t>(offset);
  switch (c.type) {
    case kTypeString:
    case kTypeChar:
      if (c.size <= 0) {
        c.size = kDefaultTextSize;
      } else if (c.size > kMaxTextSize) {
        c.size = kCutTextSize;
      }
      c.width = TextWidth(c.size);
      break;
    case kTypeInt:
      if (c.size <= 0) c.size = kDefaultNumberSize;
      c.width = 4;
      break;
    case kTypeDecimal:
      if (c.size <= 0) c.size = kDefaultNumberSize;
      c.width = 8;
      break;
    case kTypeBigInt:
      if (c.size <= 0) c.size = kDefaultNumberSize;
      c.width = 8;
      break;
    case kTypeDate:
      c.size = kDateSize;
      c.width = 20;
      break;
    case kTypeUrl:
      c.size = kUrlSize;
      c.width = 4096;
      break;
    default:
      c.offset = -1;
      c.width = 0;
      break;
  }
  if (c.type != kTypeDecimal || c.decimals < 0) c.decimals = 0;
  offset += c.width;
}

void CDataTable::ResolveKeys(std::vector<CTableKey>& keys, bool keep_direction) const {
  for (CTableKey& key : keys) {
    key.column = -1;
    key.type = 0;
    key.offset = -1;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (StrICmpW(columns_[i].id, key.id) == 0) {
        key.column = static_cast<int32_t>(i);
        key.type = columns_[i].type;
        key.offset = columns_[i].offset;
        break;
      }
    }
    if (!keep_direction && key.direction == 0) key.direction = 1;
  }
}

void CDataTable::ResolveKeysToLast(std::vector<CTableKey>& keys) const {
  // The columns before the last one are unchanged: a key they resolved stays, and only a key
  // still unresolved can name the new column.
  const int32_t last = static_cast<int32_t>(columns_.size()) - 1;
  const CColumnInfo& c = columns_[last];
  for (CTableKey& key : keys) {
    if (key.column < 0 && StrICmpW(c.id, key.id) == 0) {
      key.column = last;
      key.type = c.type;
      key.offset = c.offset;
    }
    if (key.direction == 0) key.direction = 1;
  }
}

int CDataTable::AddColumn(BSTR id, int32_t type, int32_t kind, int32_t size, int32_t decimals) {
  CColumnInfo c;
  c.type = type;
  c.kind = kind;
  c.size = size;
  c.decimals = decimals;
  // Sizes, widths and offsets are the layout's to set; here only the type is checked.
  switch (type) {
    case kTypeString:
    case kTypeChar:
    case kTypeInt:
    case kTypeDecimal:
    case kTypeDate:
    case kTypeUrl:
    case kTypeBigInt:
      break;
    default:
      return -1;
  }
  c.id = plat::CComBSTR(id);
  const int32_t old_size = row_size_;
  if (kind == kKindConstant) {
    columns_.push_back(std::move(c));
    Layout();
  } else {
    // A column added last leaves the others where they are: only it is laid out, so that
    // adding many columns costs each the same.
    int64_t offset = std::max<int64_t>(row_size_, kRowHeaderSize);
    int32_t constant = 0;
    LayoutColumn(c, offset, constant);
    columns_.push_back(std::move(c));
    row_size_ = offset > INT32_MAX ? INT32_MAX : static_cast<int32_t>(offset);
  }
  // A record larger than 2 GB cannot be addressed with 32-bit offsets: refuse the column.
  if (row_size_ == INT32_MAX) {
    columns_.pop_back();
    Layout();
    return -1;
  }
  ResolveKeysToLast(keys_);
  ResolveKeysToLast(index_);
  // Rows made before this column get room for its cell, so no cell is read outside a record.
  if (row_size_ != old_size) GrowRecords(old_size);
  OnRowSizeChanged(row_size_);
  return static_cast<int>(columns_.size()) - 1;
}

int CDataTable::AddConstColumn(BSTR id, LPCWSTR value) {
  constants_.emplace_back(value ? value : u"");
  CColumnInfo c;
  c.id = plat::CComBSTR(id);
  c.type = kTypeString;
  c.kind = kKindConstant;
  c.size = StrLenW(value);
  c.width = 2 * c.size + 2;
  columns_.push_back(std::move(c));
  Layout();
  OnRowSizeChanged(row_size_);
  return static_cast<int>(columns_.size()) - 1;
}

int CDataTable::GetColumnInfo(int column, BSTR* id, int32_t* type, int32_t* kind, int32_t* size,
                              int32_t* decimals) {
  const CColumnInfo* c = Column(column);
  if (!c) return 0;
  ReplaceBstr(id, c->id);
  if (type) *type = c->type;
  if (kind) *kind = c->kind;
  if (size) *size = c->size;
  if (decimals) *decimals = c->decimals;
  return 1;
}

int CDataTable::ColumnIndex(LPCWSTR id) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (StrICmpW(columns_[i].id, id) == 0) return static_cast<int>(i);
  }
  return -1;
}

int CDataTable::ClearIndex() {
  index_.clear();
  index_.shrink_to_fit();
  return 0;
}

int CDataTable::ClearKeys() {
  keys_.clear();
  keys_.shrink_to_fit();
  return 0;
}

int CDataTable::AddIndex(BSTR id, int32_t direction) {
  std::vector<CTableKey> entry(1);
  entry[0].id = plat::CComBSTR(id);
  entry[0].direction = direction;
  ResolveKeys(entry, true);
  index_.push_back(std::move(entry[0]));
  return static_cast<int>(index_.size()) - 1;
}

int CDataTable::AddKey(BSTR id, int32_t direction) {
  std::vector<CTableKey> entry(1);
  entry[0].id = plat::CComBSTR(id);
  entry[0].direction = direction;
  ResolveKeys(entry, true);
  keys_.push_back(std::move(entry[0]));
  return static_cast<int>(keys_.size()) - 1;
}

void CDataTable::AddKeys(std::span<const std::u16string> ids, int32_t direction) {
  // A name as StrICmpW compares it: up to its first NUL, with A-Z folded.
  auto fold = [](std::u16string_view name) {
    std::u16string out(name.substr(0, name.find(u'\0')));
    for (char16_t& c : out) c = support::Fold(c);
    return out;
  };
  std::unordered_map<std::u16string, int32_t> first;
  first.reserve(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) {
    const BSTR id = columns_[i].id;
    first.emplace(fold(id ? std::u16string_view(id) : std::u16string_view()),
                  static_cast<int32_t>(i));
  }
  keys_.reserve(keys_.size() + ids.size());
  for (const std::u16string& id : ids) {
    CTableKey key;
    key.id = plat::CComBSTR(id);
    key.direction = direction;
    if (auto found = first.find(fold(id)); found != first.end()) {
      key.column = found->second;
      key.type = columns_[found->second].type;
      key.offset = columns_[found->second].offset;
    }
    keys_.push_back(std::move(key));
  }
}

int CDataTable::CountIndex() const { return static_cast<int>(index_.size()); }
int CDataTable::CountKey() const { return static_cast<int>(keys_.size()); }

int CDataTable::GetIndex(int position, BSTR* id, int32_t* direction) const {
  if (position < 0 || position >= static_cast<int>(index_.size())) return 0;
  ReplaceBstr(id, index_[position].id);
  if (direction) *direction = index_[position].direction;
  return 1;
}

int CDataTable::GetKey(int position, BSTR* id, int32_t* direction) const {
  if (position < 0 || position >= static_cast<int>(keys_.size())) return 0;
  ReplaceBstr(id, keys_[position].id);
  if (direction) *direction = keys_[position].direction;
  return 1;
}

int CDataTable::ClearAll() {
  CDataTable::ClearRows();
  constants_.clear();
  keys_.clear();
  columns_.clear();
  row_size_ = 0;
  // The index list outlives its columns; until they come back no entry points at a cell.
  ResolveKeys(index_, true);
  return 1;
}

LPCWSTR CDataTable::ConstText(int column) const {
  const CColumnInfo& c = columns_[column];
  if (c.offset < 0 || c.offset >= static_cast<int32_t>(constants_.size())) return u"";
  return constants_[c.offset].c_str();
}

int CDataTable::GetConstValue(int column, VARIANT* value) {
  const CColumnInfo* c = Column(column);
  if (!c || !value) return 0;
  if (c->kind != kKindConstant) {
    return GetValue(0, column, value) ? 1 : GetValueFiltered(0, column, value);
  }
  LPCWSTR text = ConstText(column);
  VariantClear(value);
  switch (c->type) {
    case kTypeInt:
      value->vt = VT_I4;
      value->lVal = crt::ToInt32(text);
      break;
    case kTypeDecimal:
      value->vt = VT_R8;
      value->dblVal = crt::ToDouble(text);
      break;
    case kTypeBigInt:
      value->vt = VT_I8;
      value->llVal = crt::ToInt64(text);
      break;
    default:
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocString(text);
      break;
  }
  return 1;
}

int CDataTable::GetConstString(int column, BSTR* text) {
  const CColumnInfo* c = Column(column);
  if (!c || !text) return 0;
  if (c->kind != kKindConstant) {
    return GetString(0, column, text) ? 1 : GetStringFiltered(0, column, text);
  }
  ReplaceBstr(text, ConstText(column));
  return 1;
}

// Replaces a constant's text: 0 when it is already stored (case-sensitive), else 1.
int CDataTable::StoreConstText(int column, LPCWSTR text) {
  const CColumnInfo& c = columns_[column];
  if (c.offset < 0 || c.offset >= static_cast<int32_t>(constants_.size())) return kWriteNoCell;
  std::u16string& stored = constants_[c.offset];
  if (StrCmpW(stored.c_str(), text) == 0) return kWriteUnchanged;
  stored.assign(text ? text : u"");
  return kWriteChanged;
}

namespace {

// With checks on, constants change only while every row is an inserted or a group row.
bool OnlyNewRows(const std::vector<BYTE*>& rows, const std::vector<BYTE*>& filtered) {
  for (const auto* list : {&rows, &filtered}) {
    for (const BYTE* r : *list) {
      int16_t s = reinterpret_cast<const RowHeader*>(r)->sys_status;
      if (s != CDataTable::kRowInserted && s != CDataTable::kRowGroup) return false;
    }
  }
  return true;
}

}  // namespace

int CDataTable::SetConstValue(int column, const VARIANT* value, int check) {
  const CColumnInfo* c = Column(column);
  if (!c) return kWriteBadColumn;
  if (c->kind != kKindConstant) return kWriteNotConstant;
  if (check && !OnlyNewRows(rows_, filtered_)) return kWriteKeyRefused;
  if (!value) return kWriteChanged;
  std::u16string text;
  switch (value->vt) {
    case VT_I2:
      text = crt::IntText(value->iVal);
      break;
    case VT_I4:
      text = crt::IntText(value->lVal);
      break;
    case VT_I8:
      text = crt::IntText(value->llVal);
      break;
    case VT_R4:
    case VT_R8: {
      double d = value->vt == VT_R4 ? static_cast<double>(value->fltVal) : value->dblVal;
      // A number always counts as a change.
      StoreConstText(column, NumberText(d).c_str());
      return kWriteChanged;
    }
    case VT_BSTR:
      return StoreConstText(column, value->bstrVal);
    default:
      return kWriteChanged;
  }
  return StoreConstText(column, text.c_str());
}

int CDataTable::SetConstString(int column, LPCWSTR text, int check) {
  const CColumnInfo* c = Column(column);
  if (!c) return kWriteBadColumn;
  if (c->kind != kKindConstant) return kWriteNotConstant;
  if (check && !OnlyNewRows(rows_, filtered_)) return kWriteKeyRefused;
  return StoreConstText(column, text);
}

int CDataTable::SetConstStringA(int column, UINT code_page, LPCSTR text, int check) {
  const CColumnInfo* c = Column(column);
  if (!c) return kWriteBadColumn;
  if (c->kind != kKindConstant) return kWriteConstant;
  if (check && !OnlyNewRows(rows_, filtered_)) return kWriteKeyRefused;
  if (!text) return StoreConstText(column, nullptr);
  std::u16string wide = cptext::ToWide(code_page, text, kScratchUnits - 1);
  return StoreConstText(column, wide.c_str());
}
