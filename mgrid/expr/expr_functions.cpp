// The function table and the routines of the string, number, conversion, choice and
// context-routed functions (dates and DISPLAYFORMAT are in expr_dates.cpp).
#include "mgrid/expr/expr_functions.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "mgrid/expr/expr_values.h"
#include "platform/com/variant.h"
#include "support/ascii.h"

namespace mgrid_expr {
namespace {

bool Mismatch(const ExprCall& c) { return c.Fail(kExprTypeMismatch); }

// Argument readers that fail the call with a type mismatch.
struct Args {
  const ExprCall& c;
  bool Num(size_t i, double* out) const { return ReadNumber(c.arg(i), out); }
  bool Int(size_t i, int64_t* out) const { return ReadInt(c.arg(i), out); }
  bool Text(size_t i, plat::CComVariant* holder, std::u16string_view* out) const {
    return ReadText(c.arg(i), holder, out);
  }
};

// ---- Context-routed values ----

// Without a dataset the context leaves the slot untouched: it is cleared first, so an
// earlier row's value never shows.
bool FnColumn(const ExprCall& c) {
  int64_t column;
  if (!ReadInt(c.arg(0), &column)) return Mismatch(c);
  ClearValue(c.result);
  if (c.host && c.host->context) {
    c.host->context->GetValue(-1, static_cast<long>(column), c.result);
    if (c.result->vt == VT_I8) SetNumber(c.result, static_cast<double>(c.result->llVal));
  }
  return true;
}

bool FnColumnAt(const ExprCall& c) {
  ClearValue(c.result);
  if (c.host && c.host->context) {
    c.host->context->GetValue(-1, c.tag, c.result);
    if (c.result->vt == VT_I8) SetNumber(c.result, static_cast<double>(c.result->llVal));
  }
  return true;
}

bool FnKeyword(const ExprCall& c) {
  int64_t index;
  if (!ReadInt(c.arg(0), &index)) return Mismatch(c);
  ClearValue(c.result);
  if (c.host && c.host->context) c.host->context->GetVariable(static_cast<long>(index), c.result);
  return true;
}

bool FnColVal(const ExprCall& c) {
  int64_t column, row;
  if (!ReadInt(c.arg(0), &column) || !ReadInt(c.arg(1), &row)) return Mismatch(c);
  ClearValue(c.result);
  if (c.host && c.host->context)
    c.host->context->GetValue(static_cast<long>(row), static_cast<long>(column), c.result);
  return true;
}

bool GroupValue(const ExprCall& c, long code, bool with_id, bool with_level) {
  plat::CComVariant holder;
  std::u16string_view id;
  if (with_id && !ReadText(c.arg(0), &holder, &id)) return Mismatch(c);
  int64_t level = -1;
  if (with_level && !ReadInt(c.arg(1), &level)) return Mismatch(c);
  ClearValue(c.result);
  if (c.host && c.host->context)
    c.host->context->GetGroupValue(code, id, static_cast<long>(level), c.result);
  return true;
}

bool FnGfAvg(const ExprCall& c) { return GroupValue(c, 1, true, false); }
bool FnGfMax(const ExprCall& c) { return GroupValue(c, 2, true, false); }
bool FnGfMin(const ExprCall& c) { return GroupValue(c, 3, true, false); }
bool FnGfSubAvg(const ExprCall& c) { return GroupValue(c, 4, true, true); }
bool FnGfSubCount(const ExprCall& c) { return GroupValue(c, 5, false, false); }
bool FnGfSubMax(const ExprCall& c) { return GroupValue(c, 6, true, true); }
bool FnGfSubMin(const ExprCall& c) { return GroupValue(c, 7, true, true); }
bool FnGfSubRealCount(const ExprCall& c) { return GroupValue(c, 8, false, false); }
bool FnGfSubSum(const ExprCall& c) { return GroupValue(c, 9, true, true); }
bool FnGfSum(const ExprCall& c) { return GroupValue(c, 10, true, false); }

// ---- Trimming and case ----

std::u16string_view TrimLeft(std::u16string_view s) {
  while (!s.empty() && support::IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

template <std::u16string_view (*Trim)(std::u16string_view)>
bool FnTrim(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view s;
  if (!ReadText(c.arg(0), &h, &s)) return Mismatch(c);
  SetText(c.result, Trim(s));
  return true;
}
std::u16string_view TrimBoth(std::u16string_view s) { return TrimLeft(TrimRight(s)); }

template <bool kUpper>
bool FnCase(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view s;
  if (!ReadText(c.arg(0), &h, &s)) return Mismatch(c);
  std::u16string out(s);
  for (char16_t& ch : out) ch = kUpper ? support::FoldUpper(ch) : support::Fold(ch);
  SetText(c.result, out);
  return true;
}

// ---- Parts of strings ----

size_t ClampCount(int64_t n, size_t size) {
  if (n <= 0) return 0;
  return std::min<size_t>(static_cast<size_t>(n), size);
}

bool FnLeft(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view s;
  int64_t n;
  if (!ReadText(c.arg(0), &h, &s) || !ReadInt(c.arg(1), &n)) return Mismatch(c);
  SetText(c.result, s.substr(0, ClampCount(n, s.size())));
  return true;
}

bool FnRight(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view s;
  int64_t n;
  if (!ReadText(c.arg(0), &h, &s) || !ReadInt(c.arg(1), &n)) return Mismatch(c);
  size_t k = ClampCount(n, s.size());
  SetText(c.result, s.substr(s.size() - k));
  return true;
}

bool FnSubstr(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view s;
  double start, count;
  if (!ReadText(c.arg(0), &h, &s) || !ReadNumber(c.arg(1), &start) || !ReadNumber(c.arg(2), &count))
    return Mismatch(c);
  double offset = std::trunc(start - 1);
  if (!(offset > 0)) offset = 0;
  if (offset >= static_cast<double>(s.size())) {
    SetText(c.result, {});
    return true;
  }
  std::u16string_view rest = s.substr(static_cast<size_t>(offset));
  if (count > 0) {
    double n = std::trunc(count);
    if (n < static_cast<double>(rest.size())) rest = rest.substr(0, static_cast<size_t>(n));
  }
  SetText(c.result, rest);
  return true;
}

bool FnStuff(const ExprCall& c) {
  plat::CComVariant h, hi;
  std::u16string_view s, insert;
  int64_t start, count;
  if (!ReadText(c.arg(0), &h, &s) || !ReadInt(c.arg(1), &start) || !ReadInt(c.arg(2), &count) ||
      !ReadText(c.arg(3), &hi, &insert))
    return Mismatch(c);
  const int64_t len = static_cast<int64_t>(s.size());
  size_t head = ClampCount(start - 1, s.size());
  size_t tail = ClampCount(len - count - (start - 1), s.size());
  std::u16string out(s.substr(0, head));
  out.append(insert);
  out.append(s.substr(s.size() - tail));
  SetLongText(c.result, out);
  return true;
}

bool FnStrtran(const ExprCall& c) {
  plat::CComVariant hs, hf, hr;
  std::u16string_view s, search, replacement;
  int64_t start, count;
  if (!ReadText(c.arg(0), &hs, &s) || !ReadText(c.arg(1), &hf, &search) ||
      !ReadText(c.arg(2), &hr, &replacement) || !ReadInt(c.arg(3), &start) ||
      !ReadInt(c.arg(4), &count))
    return Mismatch(c);
  if (start < 1) start = 1;
  if (count < 0) count = static_cast<int64_t>(s.size());
  size_t from = static_cast<size_t>(std::min<int64_t>(start - 1, static_cast<int64_t>(s.size())));
  // An empty search text occurs nowhere (it would never move the search forward).
  if (search.empty()) {
    SetLongText(c.result, s);
    return true;
  }
  std::u16string out(s.substr(0, from));
  size_t pos = from;
  for (int64_t done = 0; done < count && out.size() <= kMaxStringResult; ++done) {
    size_t found = s.find(search, pos);
    if (found == std::u16string_view::npos) break;
    out.append(s.substr(pos, found - pos));
    out.append(replacement);
    pos = found + search.size();
  }
  if (out.size() <= kMaxStringResult) out.append(s.substr(pos));
  SetLongText(c.result, out);
  return true;
}

bool FnChrtran(const ExprCall& c) {
  plat::CComVariant hs, hf, ht;
  std::u16string_view s, from, to;
  if (!ReadText(c.arg(0), &hs, &s) || !ReadText(c.arg(1), &hf, &from) ||
      !ReadText(c.arg(2), &ht, &to))
    return Mismatch(c);
  std::u16string out;
  out.reserve(s.size());
  for (char16_t ch : s) {
    size_t at = from.find(ch);
    if (at == std::u16string_view::npos) {
      out += ch;
    } else if (at < to.size()) {
      out += to[at];
    }
  }
  SetText(c.result, out);
  return true;
}

bool FnReplicate(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view s;
  int64_t n;
  if (!ReadText(c.arg(0), &h, &s) || !ReadInt(c.arg(1), &n)) return Mismatch(c);
  std::u16string out;
  for (int64_t i = 0; i < n && out.size() < kMaxStringResult; ++i) {
    if (i > 0) out += u' ';
    out.append(s.substr(0, kMaxStringResult - std::min(out.size(), kMaxStringResult)));
  }
  SetLongText(c.result, out);
  return true;
}

bool FnSpace(const ExprCall& c) {
  int64_t n;
  if (!ReadInt(c.arg(0), &n)) return Mismatch(c);
  SetLongText(c.result, std::u16string(ClampCount(n, kMaxStringResult), u' '));
  return true;
}

// The text PADL, PADR and PADC lay out.
std::u16string PadText(const VARIANT* v) {
  if (IsNumberType(v->vt)) {
    double d = 0;
    ReadNumber(v, &d);
    return FormatFixed(d, 0);
  }
  switch (v->vt) {
    case VT_DATE:
      return plat::DateToText(v->date);
    case VT_BSTR:
      return std::u16string(plat::BstrView(v->bstrVal));
    case VT_BOOL:
      return v->boolVal ? u".T." : u".F.";
    default:
      return {};
  }
}

enum class Pad { kLeft, kRight, kCentre };

template <Pad kSide>
bool FnPad(const ExprCall& c) {
  constexpr std::u16string_view kName =
      kSide == Pad::kLeft ? u"PADL" : (kSide == Pad::kRight ? u"PADR" : u"PADC");
  plat::CComVariant hf;
  std::u16string_view fill;
  int64_t width;
  if (!ReadInt(c.arg(1), &width) || !ReadText(c.arg(2), &hf, &fill)) return Mismatch(c);
  if (fill.empty()) return c.Fail(kExprInvalidArguments, kName);
  if (width <= 0) {
    SetLongText(c.result, {});
    return true;
  }
  const size_t w = std::min<size_t>(static_cast<size_t>(width), kMaxStringResult);
  std::u16string text = PadText(c.arg(0));
  const bool longer = text.size() > w;
  switch (kSide) {
    case Pad::kRight:
      while (text.size() < w) text.append(fill);
      break;
    case Pad::kLeft: {
      std::u16string front;
      while (front.size() + text.size() < w) front.append(fill);
      text = front + text;
      break;
    }
    case Pad::kCentre: {
      // Append, then (when still short) put in front. The front is kept apart: it only
      // ever holds copies of the fill, so putting one more in front is appending one.
      std::u16string front;
      while (front.size() + text.size() < w) {
        text.append(fill);
        if (front.size() + text.size() < w) front.append(fill);
      }
      text = front + text;
      break;
    }
  }
  if (kSide == Pad::kLeft && !longer) {
    text = text.substr(text.size() - std::min(w, text.size()));
  } else {
    text.resize(std::min(w, text.size()));
  }
  SetLongText(c.result, text);
  return true;
}

// ---- Searching and testing ----

bool FnLen(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view s;
  if (!ReadText(c.arg(0), &h, &s)) return Mismatch(c);
  SetNumber(c.result, static_cast<double>(s.size()));
  return true;
}

bool FnAsc(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view s;
  if (!ReadText(c.arg(0), &h, &s)) return Mismatch(c);
  SetNumber(c.result, s.empty() ? 0 : s[0]);
  return true;
}

bool FnChr(const ExprCall& c) {
  // The low 16 bits of the whole number: no clamping to 32 bits first.
  uint16_t low;
  if (!ReadLow16(c.arg(0), &low)) return Mismatch(c);
  char16_t ch = static_cast<char16_t>(low);
  SetText(c.result, std::u16string_view(&ch, 1));
  return true;
}

template <bool kFold>
bool FnAt(const ExprCall& c) {
  plat::CComVariant hf, hs;
  std::u16string_view search, s;
  int64_t n;
  if (!ReadText(c.arg(0), &hf, &search) || !ReadText(c.arg(1), &hs, &s) || !ReadInt(c.arg(2), &n))
    return Mismatch(c);
  std::u16string fs, ft;
  if (kFold) {
    fs.assign(search);
    ft.assign(s);
    for (char16_t& ch : fs) ch = support::FoldUpper(ch);
    for (char16_t& ch : ft) ch = support::FoldUpper(ch);
    search = fs;
    s = ft;
  }
  double position = 0;
  if (n > 0) {
    size_t from = 0;
    for (int64_t found = 0; from <= s.size();) {
      size_t at = s.find(search, from);
      if (at == std::u16string_view::npos) break;
      if (++found == n) {
        position = static_cast<double>(at + 1);
        break;
      }
      from = at + 1;  // occurrences may overlap
    }
  }
  SetNumber(c.result, position);
  return true;
}

bool FnOccurs(const ExprCall& c) {
  plat::CComVariant hf, hs;
  std::u16string_view search, s;
  if (!ReadText(c.arg(0), &hf, &search) || !ReadText(c.arg(1), &hs, &s)) return Mismatch(c);
  double count = 0;
  // An empty search text counts 0: it would never move the search forward.
  if (!search.empty()) {
    for (size_t from = 0;;) {
      size_t at = s.find(search, from);
      if (at == std::u16string_view::npos) break;
      ++count;
      from = at + search.size();
    }
  }
  SetNumber(c.result, count);
  return true;
}

// '*' any run, '?' one character, everything else itself; linear backtracking to the last
// star, so no pattern takes more than pattern x text steps.
bool Like(std::u16string_view p, std::u16string_view s) {
  size_t pi = 0, si = 0, star = std::u16string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == u'?' || (p[pi] != u'*' && p[pi] == s[si]))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == u'*') {
      star = pi++;
      mark = si;
    } else if (star != std::u16string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  return pi == p.size();
}

bool FnLike(const ExprCall& c) {
  plat::CComVariant hp, hs;
  std::u16string_view p, s;
  if (!ReadText(c.arg(0), &hp, &p) || !ReadText(c.arg(1), &hs, &s)) return Mismatch(c);
  SetBool(c.result, Like(p, s));
  return true;
}

template <bool (*Test)(char16_t)>
bool FnIs(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view s;
  if (!ReadText(c.arg(0), &h, &s)) return Mismatch(c);
  SetBool(c.result, !s.empty() && Test(s[0]));
  return true;
}
bool IsAlphaChar(char16_t ch) { return support::IsAlpha(ch); }
bool IsDigitChar(char16_t ch) { return support::IsDigit(ch); }
bool NotUpper(char16_t ch) { return !support::IsUpper(ch); }
bool NotLower(char16_t ch) { return !support::IsLower(ch); }

// ---- Numbers ----

template <double (*F)(double)>
bool FnMath(const ExprCall& c) {
  double x;
  if (!ReadNumber(c.arg(0), &x)) return Mismatch(c);
  SetNumber(c.result, F(x));
  return true;
}
double Exp(double x) { return std::exp(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Atan(double x) { return std::atan(x); }
double Sign(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
double Int32(double x) {
  if (std::isnan(x)) return 0;
  return std::fmax(-2147483648.0, std::fmin(2147483647.0, std::trunc(x)));
}

// The number functions that answer the double's text (15 significant digits).
template <double (*F)(double)>
bool FnNumberText(const ExprCall& c) {
  double x;
  if (!ReadNumber(c.arg(0), &x)) return Mismatch(c);
  SetText(c.result, plat::NumberToText(F(x)));
  return true;
}
double Abs(double x) { return std::fabs(x); }
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }

template <bool kRound>
bool FnRound(const ExprCall& c) {
  double x, d;
  if (!ReadNumber(c.arg(0), &x) || !ReadNumber(c.arg(1), &d)) return Mismatch(c);
  double scale = std::pow(10.0, std::trunc(d));
  double value = std::floor(x * scale + (kRound ? 0.5 : 0.0)) / scale;
  SetText(c.result, plat::NumberToText(value));
  return true;
}

bool FnMod(const ExprCall& c) {
  double a, b;
  if (!ReadNumber(c.arg(0), &a) || !ReadNumber(c.arg(1), &b)) return Mismatch(c);
  SetNumber(c.result, std::fmod(a, b == 0 ? 1 : b));
  return true;
}

bool FnSqrt(const ExprCall& c) {
  double x;
  if (!ReadNumber(c.arg(0), &x)) return Mismatch(c);
  if (!(x >= 0)) return c.Fail(kExprSqrtNegative);
  SetNumber(c.result, std::sqrt(x));
  return true;
}

bool FnLog(const ExprCall& c) {
  double x;
  if (!ReadNumber(c.arg(0), &x)) return Mismatch(c);
  if (!(x > 0)) return c.Fail(kExprLogDomain);
  SetNumber(c.result, std::log(x));
  return true;
}

bool FnLog10(const ExprCall& c) {
  double x;
  if (!ReadNumber(c.arg(0), &x)) return Mismatch(c);
  if (!(x > 0)) return c.Fail(kExprLog10Domain);
  SetNumber(c.result, std::log10(x));
  return true;
}

bool FnPi(const ExprCall& c) {
  SetNumber(c.result, 3.1415926535);
  return true;
}

bool FnStr(const ExprCall& c) {
  double x;
  int64_t width, decimals;
  if (!ReadNumber(c.arg(0), &x) || !ReadInt(c.arg(1), &width) || !ReadInt(c.arg(2), &decimals))
    return Mismatch(c);
  width = std::min<int64_t>(width, kMaxStringResult);
  std::u16string text = FormatFixed(x, static_cast<int>(std::max<int64_t>(decimals, 0)));
  const int64_t len = static_cast<int64_t>(text.size());
  if (len < width) {
    text.insert(0, static_cast<size_t>(width - len), u' ');
  } else if (len > width) {
    size_t point = decimals > 0 ? text.find(u'.') : std::u16string::npos;
    size_t integer = point == std::u16string::npos ? text.size() : point;
    if (static_cast<int64_t>(integer) > width) {
      text = u"*";
    } else if (static_cast<int64_t>(integer) + 1 == width) {
      text.resize(integer);
    } else {
      text.resize(static_cast<size_t>(std::max<int64_t>(width, 0)));
    }
  }
  SetLongText(c.result, text);
  return true;
}

bool FnVal(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view s;
  if (!ReadText(c.arg(0), &h, &s)) return Mismatch(c);
  SetNumber(c.result, LeadingNumber(s));
  return true;
}

// ---- Conversions ----

bool FnToInt(const ExprCall& c) {
  const VARIANT* v = c.arg(0);
  if (v->vt == VT_BSTR) {
    std::u16string_view s = plat::BstrView(v->bstrVal).substr(0, 19);
    size_t i = 0;
    while (i < s.size() && support::IsCSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    uint64_t value = 0;
    for (; i < s.size() && support::IsDigit(s[i]); ++i) value = value * 10 + (s[i] - u'0');
    // At most 19 characters: 18 digits and a sign, or 19 digits below 10^19, fit.
    int64_t signed_value =
        value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
    SetInt64(c.result, negative ? -signed_value : signed_value);
    return true;
  }
  if (v->vt == VT_I8) {
    SetInt64(c.result, v->llVal);
    return true;
  }
  if (IsNumberType(v->vt)) {
    double d = 0;
    ReadNumber(v, &d);
    SetInt64(c.result, static_cast<int64_t>(Int32(d)));
    return true;
  }
  return c.Fail(kExprInvalidArguments, u"TOINT");
}

bool FnToString(const ExprCall& c) {
  const VARIANT* v = c.arg(0);
  char buffer[64];
  switch (v->vt) {
    case VT_BSTR:
      if (c.result != v) VariantCopy(c.result, v);
      return true;
    case VT_I8:
      std::snprintf(buffer, sizeof buffer, "%" PRId64, static_cast<int64_t>(v->llVal));
      break;
    case VT_I4:
      std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(v->lVal));
      break;
    default: {
      if (!IsNumberType(v->vt)) return c.Fail(kExprInvalidArguments, u"TOSTRING");
      double d = 0;
      ReadNumber(v, &d);
      std::u16string text = FormatFixed(d, 6);
      if (text.find(u'.') != std::u16string::npos) {
        while (!text.empty() && text.back() == u'0') text.pop_back();
        if (!text.empty() && text.back() == u'.') text.pop_back();
      }
      SetText(c.result, text);
      return true;
    }
  }
  std::string narrow(buffer);
  SetText(c.result, std::u16string(narrow.begin(), narrow.end()));
  return true;
}

bool FnToNumber(const ExprCall& c) {
  const VARIANT* v = c.arg(0);
  if (v->vt == VT_BSTR) {
    SetNumber(c.result, LeadingNumber(plat::BstrView(v->bstrVal)));
    return true;
  }
  if (!IsNumberType(v->vt)) return c.Fail(kExprInvalidArguments, u"TONUMBER");
  double d = 0;
  ReadNumber(v, &d);
  SetNumber(c.result, d);
  return true;
}

bool FnVarType(const ExprCall& c) {
  const VARIANT* v = c.arg(0);
  std::u16string_view letter = u"U";
  if (IsNumberType(v->vt)) {
    letter = u"N";
  } else if (v->vt == VT_DATE) {
    letter = u"D";
  } else if (v->vt == VT_BSTR) {
    letter = u"C";
  } else if (v->vt == VT_BOOL) {
    letter = u"L";
  } else if (v->vt == VT_NULL) {
    letter = u"X";
  }
  SetText(c.result, letter);
  return true;
}

// ---- Choices ----

bool FnIif(const ExprCall& c) {
  bool condition;
  if (!ReadBool(c.arg(0), &condition)) return Mismatch(c);
  const VARIANT* chosen = condition ? c.arg(1) : c.arg(2);
  if (chosen != c.result) VariantCopy(c.result, chosen);
  return true;
}

// Orders two values in the kind of the first (numbers, dates, strings, logicals by their
// stored numbers); false when the second does not convert.
bool CompareInKindOf(const VARIANT* x, const VARIANT* y, int* out) {
  if (IsNumberType(x->vt) || x->vt == VT_DATE) {
    double a, b;
    if (!ReadNumber(x, &a) || !(x->vt == VT_DATE ? ReadDate(y, &b) : ReadNumber(y, &b)))
      return false;
    *out = a < b ? -1 : (a > b ? 1 : 0);
    return true;
  }
  if (x->vt == VT_BSTR) {
    plat::CComVariant h;
    std::u16string_view b;
    if (!ReadText(y, &h, &b)) return false;
    *out = CompareText(plat::BstrView(x->bstrVal), b);
    return true;
  }
  if (x->vt == VT_BOOL) {
    bool b;
    if (!ReadBool(y, &b)) return false;
    int a = x->boolVal ? -1 : 0, bn = b ? -1 : 0;
    *out = a < bn ? -1 : (a > bn ? 1 : 0);
    return true;
  }
  return false;
}

bool IsComparableKind(VARTYPE vt) {
  return IsNumberType(vt) || vt == VT_DATE || vt == VT_BSTR || vt == VT_BOOL;
}

bool FnBetween(const ExprCall& c) {
  const VARIANT* x = c.arg(0);
  if (!IsComparableKind(x->vt)) {
    SetBool(c.result, false);
    return true;
  }
  int low, high;
  if (!CompareInKindOf(x, c.arg(1), &low) || !CompareInKindOf(x, c.arg(2), &high))
    return Mismatch(c);
  SetBool(c.result, low > 0 && high < 0);
  return true;
}

bool FnEmpty(const ExprCall& c) {
  const VARIANT* x = c.arg(0);
  bool empty = false;
  if (IsNumberType(x->vt)) {
    double d = 0;
    ReadNumber(x, &d);
    empty = d == 0;
  } else if (x->vt == VT_DATE) {
    empty = x->date == 0 || x->date > 2958465 || x->date < -657434;
  } else if (x->vt == VT_BSTR) {
    empty = SysStringLen(x->bstrVal) == 0;
  } else if (x->vt == VT_BOOL) {
    empty = x->boolVal == 0;
  }
  SetBool(c.result, empty);
  return true;
}

template <bool kMax>
bool FnExtreme(const ExprCall& c) {
  const VARIANT* best = c.arg(0);
  if (!IsComparableKind(best->vt)) return c.Fail(kExprArgumentMismatch, kMax ? u"MAX" : u"MIN", 1);
  for (size_t i = 1; i < c.count; ++i) {
    int cmp;
    if (!CompareInKindOf(best, c.arg(i), &cmp)) return Mismatch(c);
    // Ties keep the earlier argument; the result keeps the first argument's kind.
    if (kMax ? cmp < 0 : cmp > 0) {
      plat::CComVariant converted;
      if (FAILED(VariantChangeType(&converted, c.arg(i), 0, c.arg(0)->vt))) return Mismatch(c);
      VariantCopy(c.result, &converted);
      best = c.result;
    }
  }
  if (best != c.result) VariantCopy(c.result, best);
  return true;
}

// DECODE's equality: the same kind and value; numbers of any width by value, dates never.
bool DecodeEqual(const VARIANT* a, const VARIANT* b) {
  if (IsNumberType(a->vt) && IsNumberType(b->vt)) {
    double x = 0, y = 0;
    ReadNumber(a, &x);
    ReadNumber(b, &y);
    return x == y;
  }
  if (a->vt != b->vt) return false;
  if (a->vt == VT_BSTR) return plat::BstrView(a->bstrVal) == plat::BstrView(b->bstrVal);
  if (a->vt == VT_BOOL) return (a->boolVal != 0) == (b->boolVal != 0);
  return false;
}

bool FnDecode(const ExprCall& c) {
  const VARIANT* x = c.arg(0);
  size_t i = 1;
  for (; i + 1 < c.count; i += 2) {
    if (DecodeEqual(x, c.arg(i))) {
      if (c.arg(i + 1) != c.result) VariantCopy(c.result, c.arg(i + 1));
      return true;
    }
  }
  if (i < c.count) {
    if (c.arg(i) != c.result) VariantCopy(c.result, c.arg(i));
  } else {
    SetText(c.result, {});
  }
  return true;
}

constexpr int N = kKindNumber, S = kKindString, D = kKindDate, L = kKindLogical, A = kKindAny;

// Name, routine, result kind, maximum and minimum arguments, argument kinds, defaults.
const FunctionEntry kFunctions[kFunctionCount] = {
    {u"COLUMN", FnColumn, A, 1, 1, {N}, {}},
    {u"KEYWORD", FnKeyword, N, 1, 1, {N}, {}},
    {u"ABS", FnNumberText<Abs>, S, 1, 1, {N}, {}},
    {u"ALLTRIM", FnTrim<TrimBoth>, S, 1, 1, {S}, {}},
    {u"ASC", FnAsc, N, 1, 1, {S}, {}},
    {u"AT", FnAt<false>, N, 3, 2, {S, S, N}, {u"", u"", u"1"}},
    {u"ATAN", FnMath<Atan>, N, 1, 1, {N}, {}},
    {u"ATC", FnAt<true>, N, 3, 2, {S, S, N}, {u"", u"", u"1"}},
    {u"BETWEEN", FnBetween, L, 3, 3, {A, A, A}, {}},
    {u"CDOW", FnCdow, S, 1, 1, {D}, {}},
    {u"CEIL", FnNumberText<Ceil>, S, 1, 1, {N}, {}},
    {u"CHR", FnChr, S, 1, 1, {N}, {}},
    {u"CHRTRAN", FnChrtran, S, 3, 3, {S, S, S}, {}},
    {u"CMONTH", FnCmonth, S, 1, 1, {D}, {}},
    {u"COLVAL", FnColVal, A, 2, 2, {N, N}, {}},
    {u"COS", FnMath<Cos>, N, 1, 1, {N}, {}},
    {u"CTOD", FnCtod, D, 1, 1, {S}, {}},
    {u"CTOT", FnCtod, D, 1, 1, {S}, {}},
    {u"DATE", FnDate, D, 3, 0, {N, N, N}, {u"0", u"0", u"0"}},
    {u"DATETIME", FnDateTime, D, 6, 0, {N, N, N, N, N, N}, {u"0", u"0", u"0", u"0", u"0", u"0"}},
    {u"DAY", FnDay, N, 1, 1, {D}, {}},
    {u"DMY", FnDmy, S, 1, 1, {D}, {}},
    {u"DTOC", FnDtoc, S, 2, 1, {D, N}, {u"", u"0"}},
    {u"DTOS", FnDtos, S, 1, 1, {D}, {}},
    {u"EMPTY", FnEmpty, L, 1, 1, {A}, {}},
    {u"EXP", FnMath<Exp>, N, 1, 1, {N}, {}},
    {u"FLOOR", FnNumberText<Floor>, S, 1, 1, {N}, {}},
    {u"HOUR", FnHour, N, 1, 1, {D}, {}},
    {u"IIF", FnIif, A, 3, 3, {L, A, A}, {}},
    {u"INT", FnMath<Int32>, N, 1, 1, {N}, {}},
    {u"ISALPHA", FnIs<IsAlphaChar>, L, 1, 1, {S}, {}},
    {u"ISDIGIT", FnIs<IsDigitChar>, L, 1, 1, {S}, {}},
    {u"ISLOWER", FnIs<NotUpper>, L, 1, 1, {S}, {}},
    {u"ISUPPER", FnIs<NotLower>, L, 1, 1, {S}, {}},
    {u"LEFT", FnLeft, S, 2, 2, {S, N}, {}},
    {u"LEN", FnLen, N, 1, 1, {S}, {}},
    {u"LIKE", FnLike, L, 2, 2, {S, S}, {}},
    {u"LOG", FnLog, N, 1, 1, {N}, {}},
    {u"LOG10", FnLog10, N, 1, 1, {N}, {}},
    {u"LOWER", FnCase<false>, S, 1, 1, {S}, {}},
    {u"LTRIM", FnTrim<TrimLeft>, S, 1, 1, {S}, {}},
    {u"MAX", FnExtreme<true>, A, -1, 2, {}, {}},
    {u"MDY", FnMdy, S, 1, 1, {D}, {}},
    {u"MIN", FnExtreme<false>, A, -1, 2, {}, {}},
    {u"MINUTE", FnMinute, N, 1, 1, {D}, {}},
    {u"MOD", FnMod, N, 2, 2, {N, N}, {}},
    {u"MONTH", FnMonth, N, 1, 1, {D}, {}},
    {u"OCCURS", FnOccurs, N, 2, 2, {S, S}, {}},
    {u"PADC", FnPad<Pad::kCentre>, S, 3, 2, {A, N, S}, {u"", u"", u" "}},
    {u"PADL", FnPad<Pad::kLeft>, S, 3, 2, {A, N, S}, {u"", u"", u" "}},
    {u"PADR", FnPad<Pad::kRight>, S, 3, 2, {A, N, S}, {u"", u"", u" "}},
    {u"PI", FnPi, N, 0, 0, {}, {}},
    {u"REPLICATE", FnReplicate, S, 2, 2, {S, N}, {}},
    {u"RIGHT", FnRight, S, 2, 2, {S, N}, {}},
    {u"ROUND", FnRound<true>, S, 2, 2, {N, N}, {}},
    {u"RTRIM", FnTrim<TrimRight>, S, 1, 1, {S}, {}},
    {u"SEC", FnSec, N, 1, 1, {D}, {}},
    {u"SECONDS", FnSeconds, N, 0, 0, {}, {}},
    {u"SIGN", FnMath<Sign>, N, 1, 1, {N}, {}},
    {u"SIN", FnMath<Sin>, N, 1, 1, {N}, {}},
    {u"SPACE", FnSpace, S, 1, 1, {N}, {}},
    {u"SQRT", FnSqrt, N, 1, 1, {N}, {}},
    {u"STR", FnStr, S, 3, 1, {N, N, N}, {u"", u"10", u"0"}},
    {u"STRTRAN", FnStrtran, S, 5, 2, {S, S, S, N, N}, {u"", u"", u"", u"1", u"-1"}},
    {u"STUFF", FnStuff, S, 4, 4, {S, N, N, S}, {}},
    {u"SUBSTR", FnSubstr, S, 3, 2, {S, N, N}, {u"", u"", u"-1"}},
    {u"TAN", FnMath<Tan>, N, 1, 1, {N}, {}},
    {u"TIME", FnTime, S, 1, 0, {N}, {u""}},
    {u"TRIM", FnTrim<TrimBoth>, S, 1, 1, {S}, {}},
    {u"UPPER", FnCase<true>, S, 1, 1, {S}, {}},
    {u"VAL", FnVal, N, 1, 1, {S}, {}},
    {u"VARTYPE", FnVarType, S, 2, 1, {A, L}, {u"", u".F."}},
    {u"YEAR", FnYear, N, 1, 1, {D}, {}},
    {u"MID", FnSubstr, S, 3, 2, {S, N, N}, {u"", u"", u"-1"}},
    {u"TOSTRING", FnToString, S, 1, 1, {N}, {}},
    {u"TOINT", FnToInt, N, 1, 1, {S}, {}},
    {u"TONUMBER", FnToNumber, N, 1, 1, {S}, {}},
    {u"GREATEST", FnExtreme<true>, A, -1, 2, {}, {}},
    {u"LEAST", FnExtreme<false>, A, -1, 2, {}, {}},
    {u"DECODE", FnDecode, A, -1, 3, {}, {}},
    {u"IF", FnIif, A, 3, 3, {L, A, A}, {}},
    {u"TRUNCATE", FnRound<false>, S, 2, 2, {N, N}, {}},
    {u"DISPLAYFORMAT", FnDisplayFormat, A, 2, 2, {A, S}, {}},
    {u"GFAVG", FnGfAvg, N, 1, 1, {S}, {}},
    {u"GFMAX", FnGfMax, N, 1, 1, {S}, {}},
    {u"GFMIN", FnGfMin, N, 1, 1, {S}, {}},
    {u"GFSUBAVG", FnGfSubAvg, N, 2, 1, {S, N}, {u"", u"-1"}},
    {u"GFSUBCOUNT", FnGfSubCount, N, 0, 0, {}, {}},
    {u"GFSUBMAX", FnGfSubMax, N, 2, 1, {S, N}, {u"", u"-1"}},
    {u"GFSUBMIN", FnGfSubMin, N, 2, 1, {S, N}, {u"", u"-1"}},
    {u"GFSUBREALCOUNT", FnGfSubRealCount, N, 0, 0, {}, {}},
    {u"GFSUBSUM", FnGfSubSum, N, 2, 1, {S, N}, {u"", u"-1"}},
    {u"GFSUM", FnGfSum, N, 1, 1, {S}, {}},
};

constexpr std::u16string_view kRowVariables[kRowVariableCount] = {
    u"CURLEVEL", u"CURREC",    u"FIRSTREC", u"LASTREC", u"NEXTREC",
    u"PREVREC",  u"REALCOUNT", u"RECCOUNT", u"STATUS",  u"SYSSTATUS"};

}  // namespace

ExprRoutine ColumnAtRoutine() { return FnColumnAt; }

const FunctionEntry& Function(int entry) { return kFunctions[entry]; }

int FindFunction(std::u16string_view name) {
  for (int i = 1; i < kFunctionCount; ++i) {
    std::u16string_view table = kFunctions[i].name;
    // Compared over max(length, 4) characters: shorter names must be whole, longer ones
    // may be any prefix of four or more letters.
    bool match = name.size() >= 4 ? support::StartsWithNoCaseAscii(table, name)
                                  : support::EqualNoCaseAscii(table, name);
    if (match) return i;
  }
  return -1;
}

std::u16string_view RowVariableName(int index) { return kRowVariables[index]; }

int RowVariableKind(int index) { return index == 8 || index == 9 ? kKindString : kKindNumber; }

int FindRowVariable(std::u16string_view name) {
  for (int i = 0; i < kRowVariableCount; ++i)
    if (support::EqualNoCaseAscii(kRowVariables[i], name)) return i;
  return -1;
}

}  // namespace mgrid_expr
