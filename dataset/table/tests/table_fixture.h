// Small helpers for the data table tests: columns by id, cells read back as text.
#pragma once

#include <string>
#include <string_view>

#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace tabletest {

inline int Add(CDataTable& t, std::u16string_view id, int type, int kind = 0, int size = 0,
               int decimals = 0) {
  plat::CComBSTR name(id);
  return t.AddColumn(name, type, kind, size, decimals);
}

inline int AddConst(CDataTable& t, std::u16string_view id, const char16_t* value) {
  plat::CComBSTR name(id);
  return t.AddConstColumn(name, value);
}

inline std::u16string Cell(CDataTable& t, int row, int col) {
  plat::CComBSTR s;
  if (!t.GetString(row, col, &s)) return u"<none>";
  return std::u16string(s.view());
}

inline std::u16string OrgCell(CDataTable& t, int row, int col) {
  plat::CComBSTR s;
  if (!t.GetOrgString(row, col, &s)) return u"<none>";
  return std::u16string(s.view());
}

inline std::u16string FilteredCell(CDataTable& t, int row, int col) {
  plat::CComBSTR s;
  if (!t.GetStringFiltered(row, col, &s)) return u"<none>";
  return std::u16string(s.view());
}

// The address of a temporary VARIANT, valid for the full expression.
inline const VARIANT* Ptr(const VARIANT& v) { return &v; }

inline std::string Utf8(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace tabletest
