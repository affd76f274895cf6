// A small expression context over a table of rows, standing in for the grid engine, and a
// fixed clock; shared by the expression tests, the fuzz target and the benchmark.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mgrid/expr/expr_compiler.h"
#include "mgrid/expr/expr_context.h"
#include "platform/com/variant.h"
#include "support/ascii.h"

namespace mgrid_test {

class TableContext : public CMGridExprContext {
 public:
  std::vector<std::u16string> columns;
  std::vector<std::vector<plat::CComVariant>> rows;  // rows[r - 1][column - 1]
  std::vector<long> status;                          // RowStatus per row (default 0)
  std::vector<long> level;                           // RowLevel per row (default 0)
  long row = 1;                                      // the evaluation row, 1-based
  bool bound = true;                                 // false: no dataset
  bool read_numbers = true;                          // false: no whole-row number read
  std::vector<std::pair<long, std::u16string>> group_calls;

  long GetColumnIndex(std::u16string_view id) override {
    if (!bound) return -1;
    for (size_t i = 0; i < columns.size(); ++i)
      if (support::EqualNoCaseAscii(columns[i], id)) return static_cast<long>(i + 1);
    return -1;
  }

  HRESULT GetValue(long r, long column, VARIANT* out) override {
    if (!bound) return E_NOTIMPL;
    if (r == -1) r = row;
    if (r < 1 || r > static_cast<long>(rows.size()) || column < 1 ||
        column > static_cast<long>(rows[r - 1].size()))
      return E_INVALIDARG;
    VariantCopy(out, &rows[r - 1][column - 1]);
    if (out->vt == VT_I4 || out->vt == VT_R4) VariantChangeType(out, out, 0, VT_R8);
    return S_OK;
  }

  // The engine's whole-row read of numbers; off, every cell goes through GetValue.
  bool ReadNumbers(const long* cols, size_t count, double* numbers, bool* is_number) override {
    if (!bound || !read_numbers) return false;
    for (size_t i = 0; i < count; ++i) {
      is_number[i] = false;
      if (row < 1 || row > static_cast<long>(rows.size()) || cols[i] < 1 ||
          cols[i] > static_cast<long>(rows[row - 1].size()))
        continue;
      const VARIANT& v = rows[row - 1][cols[i] - 1];
      is_number[i] = v.vt == VT_R8 || v.vt == VT_I4 || v.vt == VT_R4 || v.vt == VT_I8;
      if (v.vt == VT_R8) numbers[i] = v.dblVal;
      if (v.vt == VT_I4) numbers[i] = v.lVal;
      if (v.vt == VT_R4) numbers[i] = v.fltVal;
      if (v.vt == VT_I8) numbers[i] = static_cast<double>(v.llVal);
    }
    return true;
  }

  HRESULT GetVariable(long index, VARIANT* out) override {
    if (!bound) return E_NOTIMPL;
    const long count = static_cast<long>(rows.size());
    auto number = [&](double d) {
      VariantClear(out);
      out->vt = VT_R8;
      out->dblVal = d;
      return S_OK;
    };
    switch (index) {
      case 0:
        return number(row <= static_cast<long>(level.size()) ? level[row - 1] : 0);
      case 1:
        return number(row);
      case 2:
        return number(count > 0 ? 1 : 0);
      case 3:
      case 7:
        return number(count);
      case 4:
        return number(row < count ? row + 1 : 0);
      case 5:
        return number(row > 1 ? row - 1 : 0);
      case 6:
        return number(count);
      case 8:
      case 9: {
        long s = row <= static_cast<long>(status.size()) ? status[row - 1] : 0;
        const char16_t* letter = s == 1   ? u"I"
                                 : s == 3 ? u"U"
                                 : s == 2 ? u"D"
                                 : s == 4 ? u"L"
                                          : u"N";
        VariantClear(out);
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocString(letter);
        return S_OK;
      }
      default:
        return E_NOTIMPL;
    }
  }

  // Sums and counts over every row (codes 1-3, 10) or, for the group codes, every row too:
  // the tests only check the routing of codes, ids and levels.
  HRESULT GetGroupValue(long code, std::u16string_view id, long lvl, VARIANT* out) override {
    if (!bound) return E_NOTIMPL;
    group_calls.emplace_back(code, std::u16string(id) + u"/" + Digits(lvl));
    long column = GetColumnIndex(id);
    double sum = 0, mx = -1e300, mn = 1e300;
    for (auto& r : rows) {
      double d = 0;
      if (column >= 1) {
        plat::CComVariant v;
        VariantChangeType(&v, &r[column - 1], 0, VT_R8);
        d = v.dblVal;
      }
      sum += d;
      mx = std::max(mx, d);
      mn = std::min(mn, d);
    }
    double n = static_cast<double>(rows.size());
    double value = 0;
    switch (code) {
      case 1:
      case 4:
        value = n ? sum / n : 0;
        break;
      case 2:
      case 6:
        value = mx;
        break;
      case 3:
      case 7:
        value = mn;
        break;
      case 9:
      case 10:
        value = sum;
        break;
      case 5:
      case 8:
        value = n;
        break;
      default:
        return E_NOTIMPL;
    }
    VariantClear(out);
    out->vt = VT_R8;
    out->dblVal = value;
    return S_OK;
  }

  // Registers the column names with a compiler as the engine does.
  void Register(CMGridExprCompiler* compiler) {
    compiler->SetContext(this);
    compiler->ClearColumnNames();
    for (const auto& c : columns)
      if (!compiler->IsColumnName(c, c.size())) compiler->AddColumnName(c);
  }

 private:
  static std::u16string Digits(long v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  }
};

class FixedClock : public CMGridExprClock {
 public:
  explicit FixedClock(DATE now) : now_(now) {}
  DATE LocalNow() const override { return now_; }

 private:
  DATE now_;
};

}  // namespace mgrid_test
