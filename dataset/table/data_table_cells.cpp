// Cells of the data table: the text form of every type, the typed readers, the writers from
// text, narrow text, integers and doubles with their result codes, and the edit tracking that
// keeps a pre-edit copy of every row the page changes.
#include <cmath>
#include <cstring>
#include <limits>

#include "common/variant_type.h"
#include "common/wide_string.h"
#include "dataset/table/cell_bytes.h"
#include "dataset/table/code_page_text.h"
#include "dataset/table/data_table.h"
#include "formats/crt_numbers.h"
#include "interfaces/dataset.h"

namespace {

constexpr WCHAR kEmptyDate[] = u"00000101";
constexpr int kMaxNarrowToWide = 6143;  // units of a narrow text written into a cell

bool IsTextType(int32_t type) {
  return type == CDataTable::kTypeString || type == CDataTable::kTypeDate ||
         type == CDataTable::kTypeUrl || type == CDataTable::kTypeChar;
}

using cellbytes::Load;

// Stores a number, 0 when the cell already holds it.
template <typename T>
int StoreNumber(BYTE* cell, T v) {
  return cellbytes::StoreNumber(cell, v) ? CDataTable::kWriteChanged : CDataTable::kWriteUnchanged;
}

// A double truncated toward zero into an integer type; out of range saturates, NaN gives 0.
template <typename Int>
Int Truncate(double d) {
  if (std::isnan(d)) return 0;
  if (d <= static_cast<double>(std::numeric_limits<Int>::min())) {
    return std::numeric_limits<Int>::min();
  }
  if (d >= static_cast<double>(std::numeric_limits<Int>::max())) {
    return std::numeric_limits<Int>::max();
  }
  return static_cast<Int>(d);
}

// The platform's text of a double (no rewrite of the exponent form); false when it fails.
bool PlatformNumberText(double value, std::u16string* text) {
  plat::CComVariant v(value);
  if (FAILED(ChangeVariantType(&v, VT_BSTR))) return false;
  text->assign(plat::BstrView(v.bstrVal));
  return true;
}

}  // namespace

std::u16string CDataTable::NumberText(double value) {
  std::u16string text;
  if (!PlatformNumberText(value, &text)) return {};
  size_t e = text.find(u'E');
  if (e == std::u16string::npos) return text;
  // Plain positional notation: "1.5E-05" -> "0.000015", "1.5E+17" -> "150000000000000000".
  bool negative = !text.empty() && text[0] == u'-';
  std::u16string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i) {
    if (text[i] >= u'0' && text[i] <= u'9') digits.push_back(text[i]);
  }
  int exponent = crt::ToInt32(text.c_str() + e + 1);
  std::u16string out = negative ? u"-" : u"";
  if (exponent < 0) {
    out += u"0.";
    out.append(static_cast<size_t>(-exponent - 1), u'0');
    out += digits;
  } else {
    out += digits;
    if (digits.size() < static_cast<size_t>(exponent) + 1) {
      out.append(static_cast<size_t>(exponent) + 1 - digits.size(), u'0');
    }
  }
  return out;
}

int VariantChangeTypeI8(VARIANT* dest, VARTYPE type, const VARIANT* src) {
  if (!dest || !src) return 1;
  if (src->vt == VT_I8) {
    const int64_t v = src->llVal;
    switch (type) {
      case VT_I4:
        VariantClear(dest);
        dest->vt = VT_I4;
        dest->lVal = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
        return 0;
      case VT_R8:
        VariantClear(dest);
        dest->vt = VT_R8;
        dest->dblVal = static_cast<double>(v);
        return 0;
      case VT_BSTR: {
        BSTR text = plat::AllocBstr(crt::IntText(v));
        VariantClear(dest);
        dest->vt = VT_BSTR;
        dest->bstrVal = text;
        return 0;
      }
      default:
        return 1;
    }
  }
  if (type == VT_I8) {
    int64_t v;
    switch (src->vt) {
      case VT_I4:
        v = src->lVal;
        break;
      case VT_R8:
        v = Truncate<int64_t>(src->dblVal);
        break;
      case VT_BSTR:
        v = crt::ToInt64(src->bstrVal);
        break;
      default:
        return 1;
    }
    VariantClear(dest);
    dest->vt = VT_I8;
    dest->llVal = v;
    return 0;
  }
  return SUCCEEDED(VariantChangeType(dest, src, 0, type)) ? 0 : 1;
}

// ---- Reading ----

const WCHAR* CDataTable::FormatCell(const BYTE* record, int column) {
  const CColumnInfo* c = Column(column);
  if (!c || !record) return nullptr;
  if (c->kind == kKindConstant) return ConstText(column);
  if (c->offset < 0) return u"";
  return FormatCellBytes(*c, record + c->offset);
}

const WCHAR* CDataTable::FormatCellBytes(const CColumnInfo& column, const BYTE* cell) {
  const CColumnInfo* c = &column;
  if (IsTextType(c->type)) return reinterpret_cast<const WCHAR*>(cell);
  std::u16string text;
  switch (c->type) {
    case kTypeInt:
      text = crt::IntText(Load<int32_t>(cell));
      break;
    case kTypeDecimal:
      text = NumberText(Load<double>(cell));
      break;
    case kTypeBigInt:
      text = crt::IntText(Load<int64_t>(cell));
      break;
    default:
      break;
  }
  size_t n = std::min(text.size(), static_cast<size_t>(kScratchUnits - 1));
  std::memcpy(scratch_.data(), text.data(), n * sizeof(WCHAR));
  scratch_[n] = 0;
  return scratch_.data();
}

int32_t CDataTable::ReadInt32(const BYTE* record, int column) const {
  const CColumnInfo* c = Column(column);
  if (!c || !record) return 0;
  if (c->kind == kKindConstant) return crt::ToInt32(ConstText(column));
  if (c->offset < 0) return 0;
  const BYTE* cell = record + c->offset;
  switch (c->type) {
    case kTypeString:
    case kTypeDate:
    case kTypeChar:
      return crt::ToInt32(reinterpret_cast<const WCHAR*>(cell));
    case kTypeInt:
      return Load<int32_t>(cell);
    case kTypeDecimal:
      return Truncate<int32_t>(Load<double>(cell));
    default:
      return 0;
  }
}

int64_t CDataTable::ReadInt64(const BYTE* record, int column) const {
  const CColumnInfo* c = Column(column);
  if (!c || !record) return 0;
  if (c->kind == kKindConstant) return crt::ToInt64(ConstText(column));
  if (c->offset < 0 || c->type != kTypeBigInt) return 0;
  return Load<int64_t>(record + c->offset);
}

double CDataTable::ReadDouble(const BYTE* record, int column) const {
  const CColumnInfo* c = Column(column);
  if (!c || !record) return 0.0;
  if (c->kind == kKindConstant) return crt::ToDouble(ConstText(column));
  if (c->offset < 0) return 0.0;
  const BYTE* cell = record + c->offset;
  switch (c->type) {
    case kTypeString:
    case kTypeDate:
    case kTypeChar:
      return crt::ToDouble(reinterpret_cast<const WCHAR*>(cell));
    case kTypeInt:
      return Load<int32_t>(cell);
    case kTypeDecimal:
      return Load<double>(cell);
    case kTypeBigInt:
      return static_cast<double>(Load<int64_t>(cell));
    default:
      return 0.0;
  }
}

int CDataTable::GetValueIn(ListId id, int row, int column, bool original, VARIANT* value) {
  const CColumnInfo* c = Column(column);
  if (!c || !value) return 0;
  if (c->kind == kKindConstant) {
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(ConstText(column));
    return 1;
  }
  BYTE* r = At(id, row);
  if (!r) return 0;
  if (original && CopyOf(r)) r = CopyOf(r);
  VariantClear(value);
  if (c->offset < 0) return 1;
  CellValue(*c, r + c->offset, value);
  return 1;
}

void CDataTable::CellValue(const CColumnInfo& c, const BYTE* cell, VARIANT* value) const {
  VariantClear(value);
  switch (c.type) {
    case kTypeInt:
      value->vt = VT_I4;
      value->lVal = Load<int32_t>(cell);
      break;
    case kTypeDecimal:
      value->vt = VT_R8;
      value->dblVal = Load<double>(cell);
      break;
    case kTypeBigInt:
      value->vt = VT_I8;
      value->llVal = Load<int64_t>(cell);
      break;
    default:
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocString(reinterpret_cast<const WCHAR*>(cell));
      break;
  }
}

void CDataTable::PeekValues(const BYTE* record, std::span<const LONG> columns,
                            DataSetCellRef* cells) const {
  // The column list does not change during the read: its size is taken once (a cell written
  // through a pointer could otherwise be taken to have changed it).
  const CColumnInfo* info = columns_.data();
  const size_t count = columns_.size();
  for (const LONG column : columns) {
    DataSetCellRef& cell = *cells++;
    // Column 0 and below wrap to the top of the unsigned range.
    const size_t place = static_cast<size_t>(static_cast<ULONG>(column) - 1);
    if (place >= count) {
      cell = DataSetCellRef{};
      continue;
    }
    const CColumnInfo& c = info[place];
    if (c.kind == kKindConstant) {
      cell = DataSetCellRef{VT_BSTR, ConstText(static_cast<int>(place)), 0, 0};
      continue;
    }
    if (!record || c.offset < 0) {
      cell = DataSetCellRef{};
      continue;
    }
    const BYTE* at = record + c.offset;
    switch (c.type) {
      case kTypeInt:
        cell = DataSetCellRef{VT_I4, nullptr, Load<int32_t>(at), 0};
        break;
      case kTypeDecimal:
        cell = DataSetCellRef{VT_R8, nullptr, 0, Load<double>(at)};
        break;
      case kTypeBigInt:
        cell = DataSetCellRef{VT_I8, nullptr, Load<int64_t>(at), 0};
        break;
      default:
        cell = DataSetCellRef{VT_BSTR, reinterpret_cast<const WCHAR*>(at), 0, 0};
        break;
    }
  }
}

int CDataTable::GetStringIn(ListId id, int row, int column, bool original, BSTR* text) {
  const CColumnInfo* c = Column(column);
  if (!c || !text) return 0;
  BYTE* r = nullptr;
  if (c->kind != kKindConstant) {
    r = At(id, row);
    if (!r) return 0;
    if (original && CopyOf(r)) r = CopyOf(r);
  }
  const WCHAR* cell = c->kind == kKindConstant ? ConstText(column) : FormatCell(r, column);
  SysFreeString(*text);
  *text = SysAllocString(cell);
  return 1;
}

int CDataTable::GetValue(int row, int column, VARIANT* value) {
  return GetValueIn(ListId::kRows, row, column, false, value);
}
int CDataTable::GetString(int row, int column, BSTR* text) {
  return GetStringIn(ListId::kRows, row, column, false, text);
}
int CDataTable::GetValueFiltered(int row, int column, VARIANT* value) {
  return GetValueIn(ListId::kFiltered, row, column, false, value);
}
int CDataTable::GetStringFiltered(int row, int column, BSTR* text) {
  return GetStringIn(ListId::kFiltered, row, column, false, text);
}
int CDataTable::GetOrgValue(int row, int column, VARIANT* value) {
  return GetValueIn(ListId::kRows, row, column, true, value);
}
int CDataTable::GetOrgString(int row, int column, BSTR* text) {
  return GetStringIn(ListId::kRows, row, column, true, text);
}
int CDataTable::GetOrgValueFiltered(int row, int column, VARIANT* value) {
  return GetValueIn(ListId::kFiltered, row, column, true, value);
}
int CDataTable::GetOrgStringFiltered(int row, int column, BSTR* text) {
  return GetStringIn(ListId::kFiltered, row, column, true, text);
}

// ---- Untracked stores ----

namespace {

// Compares the text with the cell and copies at most `size` characters: 0 when equal.
int StoreText(BYTE* cell, const CColumnInfo& c, LPCWSTR text) {
  auto* stored = reinterpret_cast<WCHAR*>(cell);
  if (StrCmpW(stored, text) == 0) return CDataTable::kWriteUnchanged;
  StrNCopyW(stored, text, c.size);
  return CDataTable::kWriteChanged;
}

}  // namespace

int CDataTable::WriteCellText(BYTE* record, int column, LPCWSTR text) {
  const CColumnInfo* c = Column(column);
  if (!c) return kWriteBadColumn;
  if (c->kind == kKindConstant) return kWriteConstant;
  if (c->offset < 0 || c->width <= 0) return kWriteNoCell;
  BYTE* cell = record + c->offset;
  switch (c->type) {
    case kTypeInt:
      return StoreNumber(cell, crt::ToInt32(text));
    case kTypeDecimal:
      return StoreNumber(cell, crt::ToDouble(text));
    case kTypeBigInt:
      return StoreNumber(cell, crt::ToInt64(text));
    case kTypeDate:
      if (!text) {
        // "00000101" is the form of a cleared date.
        if (StrCmpW(reinterpret_cast<WCHAR*>(cell), kEmptyDate) == 0) return kWriteUnchanged;
        reinterpret_cast<WCHAR*>(cell)[0] = 0;
        return kWriteChanged;
      }
      return StoreText(cell, *c, text);
    default:
      return StoreText(cell, *c, text);
  }
}

int CDataTable::WriteCellA(BYTE* record, int column, UINT code_page, LPCSTR text) {
  const CColumnInfo* c = Column(column);
  if (!c) return kWriteBadColumn;
  if (c->kind == kKindConstant) return kWriteConstant;
  if (c->offset < 0 || c->width <= 0) return kWriteNoCell;
  BYTE* cell = record + c->offset;
  switch (c->type) {
    case kTypeInt:
      return StoreNumber(cell, crt::ToInt32(text));
    case kTypeDecimal:
      return StoreNumber(cell, crt::ToDouble(text));
    case kTypeBigInt:
      return StoreNumber(cell, crt::ToInt64(text));
    default:
      break;
  }
  if (!text) {
    auto* stored = reinterpret_cast<WCHAR*>(cell);
    if (StrCmpW(stored, c->type == kTypeDate ? kEmptyDate : u"") == 0) return kWriteUnchanged;
    stored[0] = 0;
    return kWriteChanged;
  }
  std::u16string wide = cptext::ToWide(code_page, text, kMaxNarrowToWide);
  return StoreText(cell, *c, wide.c_str());
}

// A 32-bit value behaves as the same value in 64 bits in every cell type.
int CDataTable::WriteCellInt(BYTE* record, int column, int32_t value) {
  return WriteCellInt64(record, column, value);
}

int CDataTable::WriteCellInt64(BYTE* record, int column, int64_t value) {
  const CColumnInfo* c = Column(column);
  if (!c) return kWriteBadColumn;
  if (c->kind == kKindConstant) return kWriteConstant;
  if (c->offset < 0 || c->width <= 0) return kWriteNoCell;
  BYTE* cell = record + c->offset;
  switch (c->type) {
    case kTypeUrl:
      return kWriteNoCell;
    case kTypeInt:
      // A 64-bit value keeps its low 32 bits.
      return StoreNumber(cell, static_cast<int32_t>(static_cast<uint32_t>(value)));
    case kTypeDecimal:
      return StoreNumber(cell, static_cast<double>(value));
    case kTypeBigInt:
      return StoreNumber(cell, value);
    default:
      return StoreText(cell, *c, crt::IntText(value).c_str());
  }
}

int CDataTable::WriteCellDouble(BYTE* record, int column, double value) {
  const CColumnInfo* c = Column(column);
  if (!c) return kWriteBadColumn;
  if (c->kind == kKindConstant) return kWriteConstant;
  if (c->offset < 0 || c->width <= 0) return kWriteNoCell;
  BYTE* cell = record + c->offset;
  switch (c->type) {
    case kTypeUrl:
      return kWriteNoCell;
    case kTypeInt:
      return StoreNumber(cell, Truncate<int32_t>(value));
    case kTypeDecimal:
      return StoreNumber(cell, value);
    case kTypeBigInt:
      return StoreNumber(cell, Truncate<int64_t>(value));
    default: {
      std::u16string text;
      if (!PlatformNumberText(value, &text)) {
        reinterpret_cast<WCHAR*>(cell)[0] = 0;
        return kWriteChanged;
      }
      return StoreText(cell, *c, text.c_str());
    }
  }
}

// ---- Comparing records ----

// Two cells of one column by type: texts with StrCmpW, numbers by value (0 when equal).
int CDataTable::CompareCellBytes(const BYTE* a, const BYTE* b, int32_t type) {
  switch (type) {
    case kTypeInt: {
      int32_t x = Load<int32_t>(a), y = Load<int32_t>(b);
      return x == y ? 0 : (x < y ? -1 : 1);
    }
    case kTypeDecimal: {
      double x = Load<double>(a), y = Load<double>(b);
      return x == y ? 0 : (x < y ? -1 : 1);
    }
    case kTypeBigInt: {
      int64_t x = Load<int64_t>(a), y = Load<int64_t>(b);
      return x == y ? 0 : (x < y ? -1 : 1);
    }
    case kTypeString:
    case kTypeDate:
    case kTypeUrl:
    case kTypeChar:
      return StrCmpW(reinterpret_cast<const WCHAR*>(a), reinterpret_cast<const WCHAR*>(b));
    default:
      return 0;
  }
}

// 0 when every cell of the two records is equal, else the first difference.
int CDataTable::CompareRows(const BYTE* a, const BYTE* b) const {
  for (const CColumnInfo& c : columns_) {
    if (c.kind == kKindConstant || c.offset < 0) continue;
    if (int d = CompareCellBytes(a + c.offset, b + c.offset, c.type)) return d;
  }
  return 0;
}

// ---- Checks and tracked writes ----

// The tests every page write makes: column, constant, row range, then (with checks) the
// group-row and key-column rules. A row outside the list reads as status 0.
int CDataTable::CheckWrite(ListId id, int row, int column, int check, bool test_range) {
  const CColumnInfo* c = Column(column);
  if (!c) return kWriteBadColumn;
  if (test_range) {
    if (c->kind == kKindConstant) return kWriteConstant;
    if (!At(id, row)) return kWriteBadRow;
  }
  if (check) {
    BYTE* r = At(id, row);
    int s = r ? Header(r)->sys_status : kRowNormal;
    if (s == kRowGroup) return kWriteGroupRow;
    if (s != kRowInserted && (c->kind == kKindKeyValue || c->kind == kKindSequence)) {
      return kWriteKeyRefused;
    }
  }
  return 0;
}

// Stores through `store` and keeps the row's pre-edit copy in step: a loaded row that the
// write changes gets a copy of how it was and becomes updated; an updated row that the
// write makes equal to its copy becomes a loaded row again. Deleted and group rows are
// refused. Without checks (loaders) the value is stored as it is.
template <typename Store>
int CDataTable::TrackedWrite(ListId id, int row, int column, int check, Store store) {
  BYTE* r = At(id, row);
  const int16_t s = Header(r)->sys_status;
  if (!check || s == kRowInserted) return store(r);
  if (s == kRowNormal) {
    // Whether the cell changed is told by the cell itself, before and after the store, so
    // that neither a cut text nor a converted number marks an unchanged row as updated.
    const CColumnInfo* c = Column(column);
    if (!c || c->kind == kKindConstant || c->offset < 0) return store(r);
    const size_t width = static_cast<size_t>(c->width);
    saved_cell_.assign(r + c->offset, r + c->offset + width);
    int result = store(r);
    if (result == kWriteChanged &&
        CompareCellBytes(saved_cell_.data(), r + c->offset, c->type) != 0) {
      BeginRowEdit(r);
      if (BYTE* copy = CopyOf(r)) {
        std::memcpy(copy + c->offset, saved_cell_.data(), width);
        Header(copy)->sys_status = kRowNormal;
      }
    }
    return result;
  }
  if (s == kRowUpdated) {
    int result = store(r);
    BYTE* copy = CopyOf(r);
    if (copy && CompareRows(r, copy) == 0) EndRowEdit(r);
    return result;
  }
  return kWriteNoCell;
}

int CDataTable::SetValueIn(ListId id, int row, int column, const VARIANT* value, int check) {
  if (int refused = CheckWrite(id, row, column, check, true)) return refused;
  if (!value) return kWriteChanged;
  switch (value->vt) {
    case VT_I2:
    case VT_I4: {
      int32_t v = value->vt == VT_I2 ? value->iVal : value->lVal;
      return TrackedWrite(id, row, column, check,
                          [&](BYTE* r) { return WriteCellInt(r, column, v); });
    }
    case VT_R4:
    case VT_R8: {
      double v = value->vt == VT_R4 ? static_cast<double>(value->fltVal) : value->dblVal;
      return TrackedWrite(id, row, column, check,
                          [&](BYTE* r) { return WriteCellDouble(r, column, v); });
    }
    case VT_BSTR:
      return TrackedWrite(id, row, column, check,
                          [&](BYTE* r) { return WriteCellText(r, column, value->bstrVal); });
    case VT_I8:
      return TrackedWrite(id, row, column, check,
                          [&](BYTE* r) { return WriteCellInt64(r, column, value->llVal); });
    default:
      return kWriteChanged;
  }
}

int CDataTable::SetStringIn(ListId id, int row, int column, LPCWSTR text, int check) {
  if (int refused = CheckWrite(id, row, column, check, true)) return refused;
  return TrackedWrite(id, row, column, check,
                      [&](BYTE* r) { return WriteCellText(r, column, text); });
}

// The text goes through the code page and is cut by bytes: at most the column's size, one
// more for a leading "-", one more for the point of a DECIMAL, never half a character.
int CDataTable::SetStringCPIn(ListId id, int row, int column, UINT code_page, LPCWSTR text,
                              int check) {
  if (int refused = CheckWrite(id, row, column, check, true)) return refused;
  const CColumnInfo* c = Column(column);
  int limit = c->size;
  if (text && text[0] == u'-') ++limit;
  if (c->type == kTypeDecimal && StrFindCharW(text, 0, u'.') >= 0) ++limit;
  std::string narrow = cptext::ToNarrow(code_page, text, limit);
  return TrackedWrite(id, row, column, check,
                      [&](BYTE* r) { return WriteCellA(r, column, code_page, narrow.c_str()); });
}

int CDataTable::SetValue(int row, int column, const VARIANT* value, int check) {
  return SetValueIn(ListId::kRows, row, column, value, check);
}
int CDataTable::SetString(int row, int column, LPCWSTR text, int check) {
  return SetStringIn(ListId::kRows, row, column, text, check);
}
int CDataTable::SetStringCP(int row, int column, UINT code_page, LPCWSTR text, int check) {
  return SetStringCPIn(ListId::kRows, row, column, code_page, text, check);
}
int CDataTable::SetValueFiltered(int row, int column, const VARIANT* value, int check) {
  return SetValueIn(ListId::kFiltered, row, column, value, check);
}
int CDataTable::SetStringFiltered(int row, int column, LPCWSTR text, int check) {
  return SetStringIn(ListId::kFiltered, row, column, text, check);
}
int CDataTable::SetStringCPFiltered(int row, int column, UINT code_page, LPCWSTR text, int check) {
  return SetStringCPIn(ListId::kFiltered, row, column, code_page, text, check);
}

int CDataTable::SetStringA(int row, int column, UINT code_page, LPCSTR text, int check) {
  if (int refused = CheckWrite(ListId::kRows, row, column, check, false)) return refused;
  if (Column(column)->kind == kKindConstant) return kWriteConstant;
  if (!At(ListId::kRows, row)) return kWriteBadRow;
  return TrackedWrite(ListId::kRows, row, column, check,
                      [&](BYTE* r) { return WriteCellA(r, column, code_page, text); });
}
