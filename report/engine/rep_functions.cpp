// The vocabulary of field expressions: row variables, column names in the detail and master
// datasets, and the built-in functions (row, aggregate, crosstab, conversion, text, choice,
// arithmetic and conditional), with the aggregates over all rows, over the current group
// and over crosstab columns.
#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <limits>
#include <optional>
#include <string>

#include "common/variant_type.h"
#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "report/engine/rep_expr.h"
#include "support/ascii.h"

namespace {

using plat::CComBSTR;

// Function codes; the second hexadecimal digit is the family.
struct FunctionName {
  std::u16string_view name;
  int code;
};
constexpr FunctionName kFunctions[] = {
    {u"currow", 0x101},        {u"m_currow", 0x161},    {u"curlevel", 0x102},
    {u"curstatus", 0x103},     {u"count", 0x111},       {u"rowcount", 0x111},
    {u"m_count", 0x162},       {u"m_rowcount", 0x162},  {u"realcount", 0x112},
    {u"m_realcount", 0x163},   {u"subcount", 0x121},    {u"subrealcount", 0x122},
    {u"realsubcount", 0x122},  {u"prevrow", 0x131},     {u"nextrow", 0x132},
    {u"firstrow", 0x141},      {u"lastrow", 0x142},     {u"level", 0x151},
    {u"status", 0x152},        {u"sysstatus", 0x153},   {u"rowpos", 0x171},
    {u"rowposition", 0x171},   {u"sum", 0x201},         {u"min", 0x202},
    {u"max", 0x203},           {u"avg", 0x204},         {u"subsum", 0x211},
    {u"submin", 0x212},        {u"submax", 0x213},      {u"subavg", 0x214},
    {u"crosstabcount", 0x301}, {u"crosstabsum", 0x311}, {u"crosstabmin", 0x312},
    {u"crosstabmax", 0x313},   {u"crosstabavg", 0x314}, {u"string", 0x401},
    {u"tostring", 0x401},      {u"integer", 0x402},     {u"tointeger", 0x402},
    {u"number", 0x403},        {u"tonumber", 0x403},    {u"upper", 0x411},
    {u"toupper", 0x411},       {u"lower", 0x412},       {u"tolower", 0x412},
    {u"left", 0x501},          {u"right", 0x502},       {u"mid", 0x503},
    {u"space", 0x511},         {u"fill", 0x512},        {u"ltrim", 0x521},
    {u"lefttrim", 0x521},      {u"rtrim", 0x522},       {u"righttrim", 0x522},
    {u"trim", 0x523},          {u"len", 0x531},         {u"displayformat", 0x532},
    {u"greatest", 0x601},      {u"least", 0x602},       {u"abs", 0x701},
    {u"ceil", 0x711},          {u"ceiling", 0x711},     {u"floor", 0x712},
    {u"round", 0x713},         {u"truncate", 0x714},    {u"if", kRepFunctionIf},
    {u"decode", 0x902},        {u"case", 0x902},
};

int Family(int code) { return (code >> 8) & 0xF; }

// The length of a text that space() or fill() build from a count: a text a field can show, at
// most kRepMaxBuiltText characters, however large the count.
constexpr size_t kRepMaxBuiltText = 6143;
size_t RepeatCount(LONG n) {
  return n > 0 ? std::min<size_t>(static_cast<size_t>(n), kRepMaxBuiltText) : 0;
}

std::u16string Decimal(LONG n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

LONG Get(HRESULT (IDataSetU::*getter)(LONG*), IDataSetU* ds) {
  LONG v = 0;
  if (ds) (ds->*getter)(&v);
  return v;
}
LONG RowLevel(IDataSetU* ds, LONG row) {
  LONG v = 0;
  if (FAILED(ds->get_RowLevel(row, &v))) return 0;
  return v;
}
LONG LevelStart(IDataSetU* ds, LONG row, LONG level) {
  LONG v = 0;
  ds->get_LevelStartRow(row, level, &v);
  return v;
}
LONG LevelEnd(IDataSetU* ds, LONG row, LONG level) {
  LONG v = 0;
  ds->get_LevelEndRow(row, level, &v);
  return v;
}
LONG RealCount(IDataSetU* ds, LONG start, LONG end) {
  LONG v = 0;
  if (ds) ds->get_RealCount(start, end, &v);
  return v;
}
LONG NextRow(IDataSetU* ds, LONG row, LONG offset) {
  LONG v = 0;
  ds->get_NextRow(row, offset, &v);
  return v;
}
LONG ColumnIndex(IDataSetU* ds, std::u16string_view name) {
  LONG v = 0;
  ds->get_ColumnIndex(CComBSTR(name), &v);
  return v;
}

CRepVariant StatusLetter(LONG status) {
  const char16_t* letter = status == 1   ? u"I"
                           : status == 2 ? u"D"
                           : status == 3 ? u"U"
                           : status == 4 ? u"L"
                                         : u"N";
  return CRepVariant(std::u16string_view(letter));
}

// An integer from an argument: integers as they are (64-bit by their low 32 bits), the
// leading integer of a text, reals truncated; another type gives the default.
LONG ArgInt(const VARIANT* v, LONG fallback) {
  if (!v) return fallback;
  switch (v->vt) {
    case VT_I4:
      return v->lVal;
    case VT_I2:
      return v->iVal;
    case VT_I8:
      return static_cast<LONG>(static_cast<uint32_t>(v->llVal));
    case VT_BSTR:
      return LeadingNumberW(v->bstrVal);
    case VT_R8:
      return std::isfinite(v->dblVal) && std::fabs(v->dblVal) < 2.1e9 ? static_cast<LONG>(v->dblVal)
                                                                      : fallback;
    case VT_R4:
      return std::isfinite(v->fltVal) && std::fabs(v->fltVal) < 2.1e9f
                 ? static_cast<LONG>(v->fltVal)
                 : fallback;
    default:
      return fallback;
  }
}

bool ArgText(const VARIANT* v, std::u16string* out) {
  if (!v) return false;
  return RepToText(*v, out);
}

bool ArgReal(const VARIANT* v, double* out) {
  if (!v) return false;
  CRepVariant c(*v);
  if (c.vt == VT_I8) return c.ChangeType(VT_R8) == S_OK && (*out = c.dblVal, true);
  if (FAILED(ChangeVariantType(&c, VT_R8))) return false;
  *out = c.dblVal;
  return true;
}

void SetText(CRepVariant* out, std::u16string_view text) { *out = CRepVariant(text); }

// Case mapping per character by the C library's wide functions, under a fixed Unicode
// locale so that nothing depends on the machine's settings.
char16_t MapCase(char16_t c, bool upper) {
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const wint_t w = c;
  const wint_t r = utf8 ? (upper ? towupper_l(w, utf8) : towlower_l(w, utf8))
                        : (upper ? std::towupper(w) : std::towlower(w));
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

// The value's shortest exact decimal text cut after n decimals: truncation that a binary
// fraction does not disturb (1.13 keeps 1.13).
double TruncateDecimals(double x, int n) {
  if (!std::isfinite(x)) return x;
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  if (r.ec != std::errc()) return x;
  std::string text(buffer, r.ptr);
  const size_t point = text.find('.');
  if (point == std::string::npos) return x;
  text.resize(n > 0 ? std::min(text.size(), point + 1 + static_cast<size_t>(n)) : point);
  return std::strtod(text.c_str(), nullptr);
}

// The running total of a level aggregate: an integer that turns real when a real comes.
struct Total {
  LONGLONG i = 0;
  double r = 0;
  bool real = false;
  bool overflow = false;
  void Add(const VARIANT& v) {
    if (v.vt == VT_R8 || v.vt == VT_R4) {
      if (!real) r = static_cast<double>(i);
      real = true;
      r += v.vt == VT_R8 ? v.dblVal : v.fltVal;
      return;
    }
    const LONGLONG n = v.vt == VT_I8 ? v.llVal : v.vt == VT_I2 ? v.iVal : v.lVal;
    if (real) {
      r += static_cast<double>(n);
    } else if (__builtin_add_overflow(i, n, &i)) {
      real = true;
      r = static_cast<double>(i) + static_cast<double>(n);
    }
  }
  CRepVariant Value() const {
    if (real) return CRepVariant(r);
    if (i >= INT32_MIN && i <= INT32_MAX) return CRepVariant(static_cast<LONG>(i));
    return CRepVariant(static_cast<LONGLONG>(i));
  }
};

bool IsIntType(VARTYPE vt) { return vt == VT_I4 || vt == VT_I2 || vt == VT_I8; }

}  // namespace

int CRepExpr::LookupFunction(std::u16string_view name) {
  for (const auto& f : kFunctions)
    if (support::EqualNoCaseAscii(name, f.name)) return f.code;
  return -1;
}

namespace {

// The bare names that are row variables, in the order they are tried.
enum RowVar {
  kCurRow,
  kMCurRow,
  kCount,
  kMCount,
  kRealCount,
  kMRealCount,
  kPrevRow,
  kNextRow,
  kFirstRow,
  kLastRow,
  kLevel,
  kStatus,
  kSysStatus,
  kRowPos,
  kRowVarCount
};
struct RowVarName {
  std::u16string_view name;
  RowVar var;
};
constexpr RowVarName kRowVars[] = {
    {u"currow", kCurRow},       {u"m_currow", kMCurRow},       {u"count", kCount},
    {u"rowcount", kCount},      {u"m_count", kMCount},         {u"m_rowcount", kMCount},
    {u"realcount", kRealCount}, {u"m_realcount", kMRealCount}, {u"prevrow", kPrevRow},
    {u"nextrow", kNextRow},     {u"firstrow", kFirstRow},      {u"lastrow", kLastRow},
    {u"level", kLevel},         {u"curlevel", kLevel},         {u"status", kStatus},
    {u"curstatus", kStatus},    {u"sysstatus", kSysStatus},    {u"rowpos", kRowPos},
    {u"rowposition", kRowPos},
};

int FindRowVar(std::u16string_view name) {
  for (const auto& v : kRowVars)
    if (support::EqualNoCaseAscii(name, v.name)) return v.var;
  return -1;
}

void RowVarValue(const RepEvalContext& c, int var, CRepVariant* out) {
  IDataSetU* d = c.detail;
  const LONG r = c.row + 1, m = c.master_row + 1;
  auto set = [&](LONG v) { *out = CRepVariant(v); };
  LONG s = 0;
  switch (var) {
    case kCurRow:
      return set(r);
    case kMCurRow:
      return set(m);
    case kCount:
      return set(Get(&IDataSetU::get_CountRow, d));
    case kMCount:
      return set(Get(&IDataSetU::get_CountRow, c.master));
    case kRealCount:
      return set(RealCount(d, 0, 0));
    case kMRealCount:
      return set(RealCount(c.master, 0, 0));
    case kPrevRow:
      return set(NextRow(d, r, -1));
    case kNextRow:
      return set(NextRow(d, r, 1));
    case kFirstRow:
      return set(Get(&IDataSetU::get_CountRow, d) > 0 ? 1 : 0);
    case kLastRow:
      return set(Get(&IDataSetU::get_CountRow, d));
    case kLevel:
      return set(RowLevel(d, r));
    case kStatus:
      d->get_RowStatus(r, &s);
      *out = StatusLetter(s);
      return;
    case kSysStatus:
      d->get_SysStatus(r, &s);
      *out = StatusLetter(s);
      return;
    case kRowPos:
      return set(Get(&IDataSetU::get_RowPosition, d));
  }
}

LONG CachedIndex(IDataSetU* ds, std::u16string_view name, RepOperand::ColumnCache* cache) {
  LONG columns = 0;
  ds->get_CountColumn(&columns);
  return CRepExpr::CachedColumnIndex(ds, columns, name, cache);
}

// A column's value from the datasets by the lookup rules of names: the detail first at a
// current row, the master first without one.
template <class IndexOf>
void ColumnValueOf(const RepEvalContext& c, IndexOf index_of, CRepVariant* out) {
  IDataSetU* d = c.detail;
  const LONG r = c.row + 1, m = c.master_row + 1;
  IDataSetU* first = c.master && c.row < 0 ? c.master : d;
  IDataSetU* second = !c.master ? nullptr : first == d ? c.master : d;
  LONG index = index_of(first);
  if (index > 0) {
    first->get_ColumnValue(first == d ? r : m, index, out);
    return;
  }
  if (!second) return;
  index = index_of(second);
  if (index > 0) second->get_ColumnValue(second == d ? r : m, index, out);
}

}  // namespace

bool CRepExpr::IsRowVariable(std::u16string_view name) { return FindRowVar(name) >= 0; }

LONG CRepExpr::CachedColumnIndex(IDataSetU* ds, LONG columns, std::u16string_view name,
                                 RepOperand::ColumnCache* cache) {
  if (cache->dataset != ds || cache->columns != columns) {
    cache->dataset = ds;
    cache->columns = columns;
    cache->index = ColumnIndex(ds, name);
  }
  return cache->index;
}

void CRepExpr::GetNameValue(const RepEvalContext& c, std::u16string_view name, CRepVariant* out) {
  out->Clear();
  if (!c.detail || name.empty()) return;
  const int var = FindRowVar(name);
  if (var >= 0) return RowVarValue(c, var, out);
  ColumnValueOf(
      c, [&](IDataSetU* ds) { return ColumnIndex(ds, name); }, out);
}

void CRepExpr::GetNameValue(const RepEvalContext& c, const RepOperand& o, CRepVariant* out) {
  out->Clear();
  if (!c.detail || o.text.empty()) return;
  if (o.row_var == -2) o.row_var = FindRowVar(o.text);
  if (o.row_var >= 0) return RowVarValue(c, o.row_var, out);
  ColumnValueOf(
      c,
      [&](IDataSetU* ds) {
        return CachedIndex(ds, o.text, ds == c.detail ? &o.detail_cache : &o.master_cache);
      },
      out);
}

size_t RepIfBranch(const VARIANT& cond) {
  const bool truth = (cond.vt == VT_I4 && cond.lVal != 0) ||
                     RepLogical(cond, CRepVariant(LONG{1}), RepOp::kAnd) == 1;
  return truth ? 1 : 2;
}

namespace {

// The evaluated arguments of one call: the first few in place, so that a call at every row
// allocates nothing for them.
class CallArgs {
 public:
  void resize(size_t n) {
    size_ = n;
    if (n > kInPlace) more_.resize(n - kInPlace);
  }
  size_t size() const { return size_; }
  CRepVariant& operator[](size_t i) { return i < kInPlace ? in_place_[i] : more_[i - kInPlace]; }
  const CRepVariant& operator[](size_t i) const {
    return i < kInPlace ? in_place_[i] : more_[i - kInPlace];
  }

 private:
  static constexpr size_t kInPlace = 4;
  std::array<CRepVariant, kInPlace> in_place_;
  std::vector<CRepVariant> more_;
  size_t size_ = 0;
};

// The evaluation of one call: its datasets, rows and evaluated arguments.
struct Call {
  const CRepExpr& expr;
  const RepOperand& op;
  const RepEvalContext& c;
  CallArgs args;
  const VARIANT* Arg(size_t i) const { return i < args.size() ? &args[i] : nullptr; }
  // Moves an argument out as the call's value: a call's arguments are not read after it.
  void TakeArg(size_t i, CRepVariant* out) {
    if (i < args.size()) *out = std::move(args[i]);
  }
  size_t Count() const { return args.size(); }
  IDataSetU* d() const { return c.detail; }
  LONG r() const { return c.row + 1; }
};

void RowFunction(const Call& k, int code, CRepVariant* out) {
  IDataSetU* d = k.d();
  const LONG r = k.r();
  auto set = [&](LONG v) { *out = CRepVariant(v); };
  const LONG a0 = ArgInt(k.Arg(0), 0);
  switch (code) {
    case 0x101:
      return set(r);
    case 0x161:
      return set(k.c.master_row + 1);
    case 0x102:
      return set(RowLevel(d, r));
    case 0x103: {
      LONG s = 0;
      d->get_RowStatus(r, &s);
      *out = StatusLetter(s);
      return;
    }
    case 0x111:
      return set(Get(&IDataSetU::get_CountRow, d));
    case 0x162:
      return set(Get(&IDataSetU::get_CountRow, k.c.master));
    case 0x112:
      return set(RealCount(d, -1, -1));
    case 0x163:
      return set(RealCount(k.c.master, -1, -1));
    case 0x121: {
      const LONG level = RowLevel(d, r);
      const LONG s = LevelStart(d, r, level), e = LevelEnd(d, r, level);
      if (k.Count() == 2) {
        const LONG q = std::max<LONG>(ArgInt(k.Arg(1), 0), 0);
        LONG n = 0;
        if (q < level) {
          for (LONG row = s + 1; row < e; ++row)
            if (RowLevel(d, row) == q) ++n;
        }
        return set(n);
      }
      return set((e < s || (s == 0 && e == 0)) ? 0 : e - s + 1);
    }
    case 0x122: {
      const LONG level = a0 > 0 ? a0 : RowLevel(d, r);
      return set(RealCount(d, LevelStart(d, r, level), LevelEnd(d, r, level)));
    }
    case 0x131: {
      // Back by the count; the most negative count steps forward as far as a step can.
      const LONG back = ArgInt(k.Arg(0), 1);
      return set(NextRow(
          d, r,
          back == std::numeric_limits<LONG>::min() ? std::numeric_limits<LONG>::max() : -back));
    }
    case 0x132:
      return set(NextRow(d, r, ArgInt(k.Arg(0), 1)));
    case 0x141:
    case 0x142: {
      if (k.Count() == 0) {
        const LONG count = Get(&IDataSetU::get_CountRow, d);
        return set(code == 0x141 ? (count > 0 ? 1 : 0) : count);
      }
      const LONG level = a0 > 0 ? a0 : RowLevel(d, r);
      return set(code == 0x141 ? LevelStart(d, r, level) : LevelEnd(d, r, level));
    }
    case 0x151:
      return set(RowLevel(d, a0 > 0 ? a0 : r));
    case 0x152:
    case 0x153: {
      LONG s = 0;
      if (code == 0x152) {
        d->get_RowStatus(a0 > 0 ? a0 : r, &s);
      } else {
        d->get_SysStatus(a0 > 0 ? a0 : r, &s);
      }
      *out = StatusLetter(s);
      return;
    }
    case 0x171:
      return set(Get(&IDataSetU::get_RowPosition, d));
  }
}

// The level aggregates: the whole expression again, in collection mode, at every row of
// level q strictly inside the current group, from its end back to its start.
void LevelAggregate(const Call& k, int code, LONG column_unused, CRepVariant* out) {
  (void)column_unused;
  IDataSetU* d = k.d();
  const LONG r = k.r();
  const LONG level = RowLevel(d, r);
  const LONG q = std::max<LONG>(ArgInt(k.Arg(1), 0), 0);
  if (q >= level) return;
  const LONG s = LevelStart(d, r, level), e = LevelEnd(d, r, level);
  Total total;
  double real_sum = 0;
  LONG rows = 0;
  std::optional<LONGLONG> int_extreme;
  std::optional<double> real_extreme;
  std::optional<std::u16string> text_extreme;
  const bool is_min = code == 0x212;
  for (LONG row = e - 1; row > s; --row) {
    if (RowLevel(d, row) != q) continue;
    CRepVariant v;
    k.expr.Evaluate(d, nullptr, row - 1, 0, &v, 1);
    if (v.vt == VT_EMPTY) return;
    ++rows;
    switch (code) {
      case 0x211:
        if (!IsIntType(v.vt) && v.vt != VT_R8 && v.vt != VT_R4) return;
        total.Add(v);
        break;
      case 0x214: {
        double x = 0;
        if (!IsIntType(v.vt) && v.vt != VT_R8 && v.vt != VT_R4) return;
        ArgReal(&v, &x);
        real_sum += x;
        break;
      }
      default:
        if (IsIntType(v.vt)) {
          const LONGLONG x = v.vt == VT_I8 ? v.llVal : v.vt == VT_I2 ? v.iVal : v.lVal;
          if (!int_extreme || (is_min ? x < *int_extreme : x > *int_extreme)) int_extreme = x;
        } else if (v.vt == VT_R8 || v.vt == VT_R4) {
          const double x = v.vt == VT_R8 ? v.dblVal : v.fltVal;
          if (!real_extreme || (is_min ? x < *real_extreme : x > *real_extreme)) real_extreme = x;
        } else if (v.vt == VT_BSTR) {
          std::u16string x(plat::BstrView(v.bstrVal));
          const int cmp = text_extreme ? StrCmpW(x.c_str(), text_extreme->c_str()) : 0;
          if (!text_extreme || (is_min ? cmp < 0 : cmp > 0)) text_extreme = std::move(x);
        } else {
          return;
        }
    }
  }
  switch (code) {
    case 0x211:
      // One total, 0 included: a total of 0 is the value 0.
      *out = total.Value();
      return;
    case 0x214:
      if (rows > 0) *out = CRepVariant(real_sum / rows);
      return;
    default:
      if (int_extreme) {
        *out = *int_extreme >= INT32_MIN && *int_extreme <= INT32_MAX
                   ? CRepVariant(static_cast<LONG>(*int_extreme))
                   : CRepVariant(static_cast<LONGLONG>(*int_extreme));
      } else if (real_extreme) {
        *out = CRepVariant(*real_extreme);
      } else if (text_extreme) {
        *out = CRepVariant(std::u16string_view(*text_extreme));
      }
  }
}

void ColumnAggregate(const Call& k, int code, const VARIANT& ref, CRepVariant* out) {
  IDataSetU* d = k.d();
  LONG column = 0;
  if (ref.vt == VT_BSTR) {
    column = ColumnIndex(d, plat::BstrView(ref.bstrVal));
  } else {
    column = ArgInt(&ref, 0);
  }
  if (column < 1) return;
  LONG s = 0, e = 0;
  if (code >= 0x211) {
    if (k.Count() == 2) return LevelAggregate(k, code, column, out);
    const LONG level = RowLevel(d, k.r());
    s = LevelStart(d, k.r(), level);
    e = LevelEnd(d, k.r(), level);
  }
  switch (code & 0xF) {
    case 1:
      d->get_Sum(column, s, e, out);
      break;
    case 2:
      d->get_Min(column, s, e, out);
      break;
    case 3:
      d->get_Max(column, s, e, out);
      break;
    case 4: {
      double avg = 0;
      d->get_Avg(column, s, e, &avg);
      *out = CRepVariant(avg);
      break;
    }
  }
}

void ExpressionAggregate(const Call& k, int code, CRepVariant* out) {
  IDataSetU* d = k.d();
  const RepOperand& first = *k.op.args[0];
  LONG s = 1, e = Get(&IDataSetU::get_CountRow, d);
  RepEvalContext at{d, nullptr, 0, k.c.master_row};
  if (code >= 0x211) {
    const LONG a1 = ArgInt(k.Arg(1), 0);
    const LONG level = a1 > 0 ? a1 : RowLevel(d, k.r());
    s = LevelStart(d, k.r(), level);
    e = LevelEnd(d, k.r(), level);
    at.master = k.c.master;
  }
  CRepVariant result;
  const bool is_min = (code & 0xF) == 2, is_max = (code & 0xF) == 3;
  for (LONG row = s; row <= e; ++row) {
    if (RowLevel(d, row) != 0) continue;
    at.row = row - 1;
    CRepVariant v;
    k.expr.EvalOperand(first, at, &v, 0);
    if (is_min || is_max) {
      if (v.vt == VT_EMPTY) continue;
      if (result.vt == VT_EMPTY || !RepCompare(result, v, is_min ? RepOp::kLe : RepOp::kGe)) {
        result = std::move(v);
      }
      continue;
    }
    CRepVariant sum;
    RepAdd(result, v, &sum);
    result = std::move(sum);
  }
  if ((code & 0xF) == 4) {
    // An average is always a real.
    const LONG count = code >= 0x211 ? RealCount(d, s, e) : RealCount(d, 0, 0);
    double total = 0;
    if (count < 1 || result.vt == VT_EMPTY || !ArgReal(&result, &total)) return;
    *out = CRepVariant(total / count);
    return;
  }
  *out = std::move(result);
}

void Crosstab(const Call& k, int code, std::u16string_view prefix, CRepVariant* out) {
  IDataSetU* d = k.d();
  if (code == 0x301) {
    LONG n = 0;
    while (ColumnIndex(d, u"xkeyname_" + Decimal(n + 1)) > 0) ++n;
    *out = CRepVariant(n);
    return;
  }
  CRepVariant result;
  LONG columns = 0;
  for (LONG n = 1;; ++n) {
    const std::u16string name = std::u16string(prefix) + u"_" + Decimal(n);
    const LONG index = ColumnIndex(d, name);
    if (index <= 0) break;
    ++columns;
    CRepVariant v;
    if (code == 0x311 || code == 0x314) {
      d->get_NameValue(k.r(), CComBSTR(name), &v);
      if (v.vt == VT_EMPTY) continue;
      CRepVariant sum;
      RepAdd(result, v, &sum);
      result = std::move(sum);
    } else {
      d->get_ColumnValue(k.r(), index, &v);
      if (v.vt == VT_EMPTY) continue;
      if (result.vt == VT_EMPTY || !RepCompare(result, v, code == 0x312 ? RepOp::kLe : RepOp::kGe))
        result = std::move(v);
    }
  }
  if (code == 0x314) {
    double total = 0;
    if (columns == 0 || !ArgReal(&result, &total)) return;
    *out = CRepVariant(total / columns);
    return;
  }
  *out = std::move(result);
}

void TextFunction(const Call& k, int code, CRepVariant* out) {
  std::u16string s;
  const size_t argc = k.Count();
  switch (code) {
    case 0x501:
    case 0x502:
    case 0x503: {
      if (!ArgText(k.Arg(0), &s)) return;
      const LONG len = static_cast<LONG>(s.size());
      if (argc < 2) return SetText(out, s);
      if (code == 0x501) {
        const LONG n = ArgInt(k.Arg(1), len);
        return SetText(out, n <= 0 ? u"" : std::u16string_view(s).substr(0, std::min(n, len)));
      }
      if (code == 0x502) {
        const LONG n = std::clamp<LONG>(ArgInt(k.Arg(1), 0), 0, len);
        return SetText(out, std::u16string_view(s).substr(static_cast<size_t>(len - n)));
      }
      const LONG start = std::max<LONG>(ArgInt(k.Arg(1), 1) - 1, 0);
      if (start >= len) return SetText(out, u"");
      const LONG count = std::max<LONG>(ArgInt(k.Arg(2), len), 0);
      return SetText(out, std::u16string_view(s).substr(static_cast<size_t>(start),
                                                        static_cast<size_t>(count)));
    }
    case 0x511: {
      const LONG n = ArgInt(k.Arg(0), 0);
      return SetText(out, std::u16string(RepeatCount(n), u' '));
    }
    case 0x512: {
      if (argc < 2) return;
      if (!ArgText(k.Arg(0), &s)) return SetText(out, u"");
      if (s.empty()) return;
      const LONG n = ArgInt(k.Arg(1), 0);
      return SetText(out, std::u16string(RepeatCount(n), s[0]));
    }
    case 0x521:
    case 0x522:
    case 0x523: {
      if (!ArgText(k.Arg(0), &s)) return SetText(out, u"");
      size_t b = 0, e = s.size();
      if (code != 0x522)
        while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
      if (code != 0x521)
        while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
      return SetText(out, std::u16string_view(s).substr(b, e - b));
    }
    case 0x531:
      if (argc == 0) return;
      *out = CRepVariant(ArgText(k.Arg(0), &s) ? static_cast<LONG>(s.size()) : LONG{-1});
      return;
    case 0x532: {
      std::u16string mask;
      if (argc < 2 || !ArgText(k.Arg(0), &s) || !ArgText(k.Arg(1), &mask)) return;
      return SetText(out, CRepExpr::FormatMask(s, mask));
    }
  }
}

void OtherFunction(Call& k, int code, CRepVariant* out) {
  const size_t argc = k.Count();
  switch (code) {
    case 0x401:
    case 0x402:
    case 0x403: {
      if (argc == 0) return;
      CRepVariant v(*k.Arg(0));
      const VARTYPE target = code == 0x401 ? VT_BSTR : code == 0x402 ? VT_I4 : VT_R8;
      if (v.vt == VT_I8 ? v.ChangeType(target) != S_OK : FAILED(ChangeVariantType(&v, target)))
        return;
      *out = std::move(v);
      return;
    }
    case 0x411:
    case 0x412: {
      std::u16string s;
      if (argc == 0 || !ArgText(k.Arg(0), &s)) return;
      for (char16_t& c : s) c = MapCase(c, code == 0x411);
      return SetText(out, s);
    }
    case 0x601:
    case 0x602:
      if (argc == 0) return;
      if (argc == 1 || RepCompare(*k.Arg(0), *k.Arg(1), code == 0x601 ? RepOp::kGe : RepOp::kLe)) {
        out->Copy(k.Arg(0));
      } else {
        out->Copy(k.Arg(1));
      }
      return;
    case 0x701: {
      const VARIANT* a = k.Arg(0);
      if (a && (a->vt == VT_I4 || a->vt == VT_I2)) {
        const LONGLONG v = a->vt == VT_I4 ? a->lVal : a->iVal;
        *out = v < 0 && -v > INT32_MAX ? CRepVariant(static_cast<LONGLONG>(-v))
                                       : CRepVariant(static_cast<LONG>(v < 0 ? -v : v));
        return;
      }
      if (a && a->vt == VT_I8) {
        *out = a->llVal == INT64_MIN ? CRepVariant(-static_cast<double>(a->llVal))
                                     : CRepVariant(static_cast<LONGLONG>(std::llabs(a->llVal)));
        return;
      }
      double x = 0;
      ArgReal(a, &x);
      *out = CRepVariant(std::fabs(x));
      return;
    }
    case 0x711:
    case 0x712:
    case 0x713:
    case 0x714: {
      double x = 0;
      ArgReal(k.Arg(0), &x);
      LONG n = 0;
      if (argc >= 2) {
        CRepVariant v(*k.Arg(1));
        n = (v.vt == VT_I8 ? v.ChangeType(VT_I4) == S_OK : SUCCEEDED(ChangeVariantType(&v, VT_I4)))
                ? std::max<LONG>(v.lVal, 0)
                : 0;
      }
      // Whole numbers and decimals come from the value itself, not from a six-decimal print.
      double r = x;
      if (code == 0x711) r = std::ceil(x);
      if (code == 0x712) r = std::floor(x);
      if (code == 0x714) r = TruncateDecimals(x, std::min<LONG>(n, 17));
      if (code == 0x713) {
        const double scale = std::pow(10.0, std::min<LONG>(n, 300));
        double v = x * scale;
        v = v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
        r = v / scale;
      }
      *out = CRepVariant(r);
      return;
    }
    case 0x902: {
      if (argc < 2) return;
      std::u16string x;
      if (!ArgText(k.Arg(0), &x)) x.clear();
      for (size_t i = 1; i + 1 < argc; i += 2) {
        std::u16string value;
        if (ArgText(k.Arg(i), &value) && StrCmpW(value.c_str(), x.c_str()) == 0) {
          k.TakeArg(i + 1, out);
          return;
        }
      }
      if (argc % 2 == 0) k.TakeArg(argc - 1, out);
      return;
    }
  }
}

}  // namespace

void CRepExpr::CallFunction(const RepOperand& o, const RepEvalContext& c, CRepVariant* out) const {
  out->Clear();
  if (o.code == 0) o.code = LookupFunction(o.text);
  const int code = o.code;
  if (code < 1 || !c.detail) return;
  Call k{*this, o, c, {}};
  const int family = Family(code);
  if (family == 2) {
    if (o.args.empty()) return;
    const RepOperand& first = *o.args[0];
    const bool reference = first.IsLiteral() || (first.kind == RepOperand::kName && !first.index);
    k.args.resize(o.args.size());
    for (size_t i = 1; i < o.args.size(); ++i) EvalOperand(*o.args[i], c, &k.args[i], 0);
    if (!reference) return ExpressionAggregate(k, code, out);
    CRepVariant ref;
    if (first.kind == RepOperand::kInt) {
      ref = first.literal;
    } else if (first.kind == RepOperand::kReal) {
      ref = CRepVariant(static_cast<LONG>(first.literal.dblVal));
    } else {
      ref = CRepVariant(
          std::u16string_view(first.kind == RepOperand::kName ? first.text : first.text));
    }
    k.args[0] = ref;
    return ColumnAggregate(k, code, ref, out);
  }
  if (family == 3) {
    if (o.args.empty()) {
      if (code == 0x301) Crosstab(k, code, u"", out);
      return;
    }
    const RepOperand& first = *o.args[0];
    if (first.kind != RepOperand::kText && first.kind != RepOperand::kName) return;
    return Crosstab(k, code, first.text, out);
  }
  k.args.resize(o.args.size());
  const bool branch = code == kRepFunctionIf;  // if(): its value is one of its branches
  for (size_t i = 0; i < o.args.size(); ++i) {
    // A literal branch is evaluated only when taken: a literal has no effect beyond its value.
    if (branch && i > 0 && o.args[i]->IsLiteral()) continue;
    EvalOperand(*o.args[i], c, &k.args[i], 0);
  }
  if (branch) {
    if (o.args.size() < 2) return;
    const size_t taken = RepIfBranch(k.args[0]);
    if (taken >= o.args.size()) return;
    if (o.args[taken]->IsLiteral()) return EvalOperand(*o.args[taken], c, out, 0);
    return k.TakeArg(taken, out);
  }
  switch (family) {
    case 1:
      return RowFunction(k, code, out);
    case 4:
    case 6:
    case 7:
    case 9:
      return OtherFunction(k, code, out);
    case 5:
      return TextFunction(k, code, out);
  }
}
