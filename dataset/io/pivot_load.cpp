// The pivot of a logical dataset, read from its source through IDataSetU.
#include "dataset/io/pivot_load.h"

#include <algorithm>

#include "common/split.h"
#include "common/str_array.h"

using plat::CComBSTR;

namespace {

std::vector<CPivotColumn> Columns(LPCWSTR text) {
  std::vector<CPivotColumn> out;
  CStrArray ids;
  SplitStringExW(text, ids, u":", u' ', false, true, false);
  for (int i = 0; i < ids.GetCount(); ++i) {
    LPCWSTR id = ids.GetAt(i);
    if (id && *id) out.push_back(CPivotColumn{id});
  }
  return out;
}

std::u16string Numbered(std::u16string_view id, size_t n) {
  std::u16string text(id);
  for (char c : std::to_string(n)) text += static_cast<char16_t>(c);
  return text;
}

}  // namespace

bool ParseGroupExpr(std::u16string_view text, CGroupExpr* out) {
  *out = CGroupExpr{};
  const std::u16string expr(text);
  CStrArray parts;
  SplitStringExW(expr.c_str(), parts, u",", u' ', false, true, false);
  if (parts.GetCount() != 3) return true;
  out->keys = Columns(parts.GetAt(0));
  if (out->keys.empty()) return true;
  out->group = parts.GetAt(1) ? parts.GetAt(1) : u"";
  out->values = Columns(parts.GetAt(2));
  return false;
}

std::u16string CPivotLoad::SourceText(LONG row, LONG column) {
  CComBSTR text;
  source_.get_ColumnString(row, column, &text);
  return std::u16string(text.view());
}

void CPivotLoad::Describe(CPivotColumn& column) {
  CComBSTR id(column.id);
  column.source = 0;
  source_.get_ColumnIndex(id, &column.source);
  if (column.source <= 0) return;
  source_.get_ColumnType(column.source, &column.type);
  source_.get_ColumnSize(column.source, &column.size);
  source_.get_ColumnDec(column.source, &column.decimals);
}

CPivotLoad::Layout CPivotLoad::BuildColumns() {
  LONG columns = 0;
  source_.get_CountColumn(&columns);
  for (LONG c = 1; c <= columns; ++c) {
    LONG kind = 0;
    source_.get_ColumnProp(c, &kind);
    if (kind != CDataTable::kKindConstant) continue;
    CComBSTR id, value;
    source_.get_ColumnID(c, &id);
    source_.get_ConstString(c, &value);
    table_.AddConstColumn(id, value ? value.m_str : u"");
  }
  group_source_ = 0;
  if (!expr_.group.empty()) {
    CComBSTR group(expr_.group);
    source_.get_ColumnIndex(group, &group_source_);
  }
  if (group_source_ <= 0) return Layout::kNoGroupColumn;
  for (CPivotColumn& value : expr_.values) Describe(value);

  LONG rows = 0;
  source_.get_CountRow(&rows);
  for (LONG r = 1; r <= rows; ++r) {
    std::u16string text = SourceText(r, group_source_);
    if (text.empty()) continue;
    auto at = std::lower_bound(group_values_.begin(), group_values_.end(), text);
    if (at == group_values_.end() || *at != text) group_values_.insert(at, std::move(text));
  }
  if (group_values_.empty()) return Layout::kNoGroupValues;

  for (size_t n = 1; n <= group_values_.size(); ++n) {
    CComBSTR id(Numbered(u"xkeyname_", n));
    table_.AddConstColumn(id, group_values_[n - 1].c_str());
  }
  key_column_.clear();
  for (CPivotColumn& key : expr_.keys) {
    key.type = CDataTable::kTypeString;
    key.size = 8;
    key.decimals = 0;
    Describe(key);
    key_column_.push_back(-1);
    if (key.source > 0) {
      LONG kind = 0;
      source_.get_ColumnProp(key.source, &kind);
      if (kind == CDataTable::kKindConstant) continue;
    }
    key_column_.back() = table_.CountColumn();
    CComBSTR id(key.id);
    table_.AddColumn(id, key.type, 0, key.size,
                     key.type == CDataTable::kTypeDecimal ? key.decimals : 0);
  }
  value_base_ = table_.CountColumn();
  for (size_t n = 1; n <= group_values_.size(); ++n) {
    for (const CPivotColumn& value : expr_.values) {
      if (value.source <= 0) continue;
      CComBSTR id(Numbered(value.id + u"_", n));
      table_.AddColumn(id, value.type, 0, value.size, value.decimals);
    }
  }
  return Layout::kColumns;
}

void CPivotLoad::FillRows() {
  LONG rows = 0;
  source_.get_CountRow(&rows);
  size_t value_count = 0;
  for (const CPivotColumn& value : expr_.values) value_count += value.source > 0 ? 1 : 0;
  // Keys start as empty texts, so leading rows with empty keys start no output row.
  std::vector<std::u16string> previous(expr_.keys.size());
  std::vector<std::u16string> keys(expr_.keys.size());
  int current = -1;
  for (LONG r = 1; r <= rows; ++r) {
    for (size_t j = 0; j < expr_.keys.size(); ++j) {
      const LONG source = expr_.keys[j].source;
      keys[j] = source > 0 ? SourceText(r, source) : std::u16string();
    }
    if (keys != previous) {
      current = table_.AppendRow(nullptr, CDataTable::kRowGroup, 0);
      if (current < 0) return;
      previous = keys;
      // A key that is a constant of the source has no column here and is not written.
      for (size_t j = 0; j < keys.size(); ++j) {
        if (key_column_[j] >= 0) table_.SetString(current, key_column_[j], keys[j].c_str(), 0);
      }
    }
    if (current < 0) continue;
    const std::u16string group = SourceText(r, group_source_);
    auto at = std::lower_bound(group_values_.begin(), group_values_.end(), group);
    if (at == group_values_.end() || *at != group) continue;
    const size_t n = static_cast<size_t>(at - group_values_.begin());
    int column = value_base_ + static_cast<int>(n * value_count);
    for (const CPivotColumn& value : expr_.values) {
      if (value.source <= 0) continue;
      table_.SetString(current, column++, SourceText(r, value.source).c_str(), 0);
    }
  }
}
