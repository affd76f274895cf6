// The masked edit's numeric mode: a signed decimal number typed digit by digit, grouped in
// threes on display, with the typing filters, the allowed range and the completion event.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/max_length.h"
#include "inputctl/maskedit/mask_edit_model.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// A decimal number of the text ("." as decimal point); 0 when there is none.
double ReadNumber(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) break;
    narrow.push_back(static_cast<char>(c));
  }
  return std::strtod(narrow.c_str(), nullptr);
}

}  // namespace

char16_t CMaskEditModel::NumAcceptChar(char16_t c) {
  const LONG n = static_cast<LONG>(value_.size());
  const LONG v = value_index_;
  if (c == dec_sep) {
    if (decimal_count_ > 0) return 0;
    if (v < n) {
      decimal_count_ = n - v + 1;
      if (decimal_count_ > max_decimal_place + 1) {
        decimal_count_ = 0;
        return 0;
      }
      return c;
    }
    if (max_decimal_place == 0) {
      decimal_count_ = 0;
      return 0;
    }
    ++decimal_count_;
    return c;
  }
  if (c == u'-') return c;
  if (!IsDigit(c)) return 0;
  if (decimal_count_ == 0 || v <= n - decimal_count_) return c;
  if (decimal_count_ > max_decimal_place && max_decimal_place != -1) return 0;
  ++decimal_count_;
  return c;
}

void CMaskEditModel::NumInsertAt(LONG p, char16_t c) {
  const size_t at = static_cast<size_t>(std::clamp<LONG>(p, 0, static_cast<LONG>(value_.size())));
  const bool zero = c == dec_sep && (at == 0 || (at == 1 && value_[0] == u'-'));
  value_.insert(at, 1, c);
  ++value_index_;
  if (zero) {
    value_.insert(at, 1, u'0');
    ++value_index_;
  }
}

void CMaskEditModel::NumInsertChar(char16_t c) {
  if (sel_start != sel_end) {
    NumDeleteRange(sel_start, sel_end);
    sel_end = sel_start;
  }
  const LONG count_before = decimal_count_;
  const char16_t r = NumAcceptChar(c);
  if (!r) {
    if (max_decimal_place != 0) NumCheckCompletion(c);
    return;
  }
  const LONG n = static_cast<LONG>(value_.size());
  const LONG v = std::clamp<LONG>(value_index_, 0, n);
  value_index_ = v;
  // The value and its grouped display hold at most 1023 characters (a character that would
  // pass that is refused, and a refused separator leaves the decimal count as it was).
  if (!HasRoomForOneMore()) {
    decimal_count_ = count_before;
    return;
  }
  const bool neg = !value_.empty() && value_[0] == u'-';
  const LONG lim = neg ? max_length + 1 : max_length;
  const size_t sv = static_cast<size_t>(v);
  bool stored = false;
  auto store_at = [&](char16_t ch) {
    value_[sv] = ch;
    ++value_index_;
    stored = true;
  };
  if (r == u'-') {
    // The sign goes only in front.
    if (v == 0) {
      if (v >= n) {
        value_ = u"-";
        ++value_index_;
        stored = true;
      } else if (num_overwrite) {
        store_at(r);
      } else {
        NumInsertAt(0, r);
        stored = true;
      }
    }
  } else if (max_decimal_place == 0) {
    if (v >= n) {
      if (n < lim) {
        value_.push_back(r);
        ++value_index_;
        stored = true;
      }
    } else if (num_overwrite) {
      store_at(r);
    } else if (n < lim) {
      NumInsertAt(v, r);
      stored = true;
    }
  } else {
    const LONG m = n - decimal_count_;
    if (v >= n) {
      if (m < lim) {
        if (r == dec_sep && (value_.empty() || value_ == u"-")) {
          value_.push_back(u'0');
          ++value_index_;
        }
        value_.push_back(r);
        ++value_index_;
        stored = true;
      }
    } else if (num_overwrite) {
      if (v > 0 && r != dec_sep && value_[sv] == dec_sep) {
        ++value_index_;  // steps over the separator; the character is dropped
      } else {
        store_at(r);
      }
    } else if (v > m) {
      NumInsertAt(v, r);
      stored = true;
    } else if (m < lim) {
      const bool before_separator =
          neg ? value_[sv] == dec_sep : (sv + 1 < value_.size() && value_[sv + 1] == dec_sep);
      if (v > 0 && r != dec_sep && before_separator) {
        ++value_index_;
      } else {
        NumInsertAt(v, r);
        stored = true;
      }
    }
  }
  // A character that was not stored leaves the decimal count as it was.
  if (!stored && r != u'-') decimal_count_ = count_before;
  NumCheckCompletion(c);
}

void CMaskEditModel::NumDeleteRange(LONG s, LONG e) {
  const LONG n = static_cast<LONG>(value_.size());
  const bool neg = n > 0 && value_[0] == u'-';
  const size_t sep = value_.find(dec_sep);
  if (s == e) {
    const LONG i = NumDisplayToValue(s);
    if (i < 0 || i >= n) return;
    const size_t at = static_cast<size_t>(i);
    if (decimal_count_ > 0 && value_[at] == dec_sep && n - 1 - (neg ? 1 : 0) > max_length) return;
    if (value_[at] == dec_sep) {
      decimal_count_ = 0;
    } else if (decimal_count_ > 0 && sep != std::u16string::npos && at > sep) {
      --decimal_count_;
    }
    value_.erase(at, 1);
    value_index_ = std::max<LONG>(i, 0);
    return;
  }
  const LONG a = std::clamp<LONG>(NumDisplayToValue(std::min(s, e)), 0, n);
  const LONG b = std::clamp<LONG>(NumDisplayToValue(std::max(s, e)), a, n);
  if (sep != std::u16string::npos && static_cast<LONG>(sep) >= a && static_cast<LONG>(sep) <= b) {
    // The merged integer part must fit.
    if (n + a - b - 1 - (neg ? 1 : 0) > max_length) return;
  }
  if (sep != std::u16string::npos && static_cast<LONG>(sep) >= a && static_cast<LONG>(sep) < b) {
    decimal_count_ = 0;
  } else if (sep != std::u16string::npos) {
    for (LONG k = a; k < b; ++k)
      if (static_cast<size_t>(k) > sep && decimal_count_ > 0) --decimal_count_;
  }
  value_.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
  value_index_ = a;
}

bool CMaskEditModel::HasRoomForOneMore() const {
  size_t digits = 0;
  for (char16_t c : value_) {
    if (c == dec_sep) break;
    if (IsDigit(c)) ++digits;
  }
  // One more character may add an integer digit, and with it a thousands separator.
  const size_t separators = is_comma ? digits / 3 : 0;
  return value_.size() + 2 + separators <= kMaskTextLimit;  // 2: a separator may bring a 0
}

std::u16string CMaskEditModel::GroupThousands() const {
  std::u16string out;
  size_t i = 0;
  if (!value_.empty() && value_[0] == u'-') out.push_back(value_[i++]);
  size_t end = i;
  while (end < value_.size() && value_[end] != dec_sep) ++end;
  const size_t digits = end - i;
  for (size_t k = 1; i < end; ++i, ++k) {
    out.push_back(value_[i]);
    if (digits > k && (digits - k) % 3 == 0) out.push_back(thou_sep);
  }
  out.append(value_, end, std::u16string::npos);
  return out;
}

void CMaskEditModel::NumBuildDisplay() {
  if (!is_comma) {
    display_ = value_;
  } else if (value_.empty()) {
    display_.clear();
    value_index_ = 0;
  } else {
    display_ = GroupThousands();
  }
  caret_ = value_index_;
  if (!is_comma) return;
  for (LONG i = 0; static_cast<size_t>(i) < display_.size() && i < caret_; ++i)
    if (display_[static_cast<size_t>(i)] == thou_sep) ++caret_;
}

LONG CMaskEditModel::NumDisplayToValue(LONG p) const {
  if (!is_comma) return p;
  LONG others = 0;
  for (LONG i = 0; i < p && static_cast<size_t>(i) < display_.size(); ++i) {
    const char16_t c = display_[static_cast<size_t>(i)];
    if (!IsDigit(c) && c != u'-' && c != dec_sep) ++others;
  }
  return p - others;
}

int CMaskEditModel::NumCheckCompletion(char16_t ch) {
  const size_t sep = value_.find(dec_sep);
  const LONG j = static_cast<LONG>(sep == std::u16string::npos ? value_.size() : sep);
  const bool neg = !value_.empty() && value_[0] == u'-';
  const LONG decimals = decimal_count_ > 0 ? decimal_count_ - 1 : 0;
  if (j == max_length + (neg ? 1 : 0) && decimals == max_decimal_place && on_last_char)
    on_last_char(ch);
  return 0;
}

bool CMaskEditModel::NumFiltered(char16_t c) const {
  const bool caret_at = sel_start == sel_end;
  auto at = [&](LONG p) { return caret_at && sel_start == p; };
  if (value_ == u"0" && at(1) && c != dec_sep) return true;
  if (value_ == u"0" && at(0) && c == u'0') return true;
  if (range.set && range.min >= 0 && sel_start == 0 && c == u'-') return true;
  if (range.set && range.min >= 1 && sel_start == 0 && (c == u'0' || c == dec_sep)) return true;
  if (!value_.empty() && value_[0] == u'-' && at(0)) return true;
  if (value_ == u"-0" && at(2) && c != dec_sep) return true;
  if (value_ == u"-0" && at(1) && c == u'0') return true;
  return false;
}

void CMaskEditModel::NumTypeChar(char16_t c) {
  if (NumFiltered(c)) return;
  NumInsertChar(c);
  NumBuildDisplay();
  sel_start = sel_end = caret_;
}

bool CMaskEditModel::NumPutText(std::u16string_view text) {
  text = UpToNul(text);
  std::u16string copy(text);
  if (CheckMaxLength(copy.c_str(), static_cast<int>(kMaskTextLimit), u"Text")) return false;
  decimal_count_ = 0;
  value_.clear();
  display_.clear();
  sel_start = sel_end = 0;
  value_index_ = caret_ = 0;
  // "," and "." of a script's text are the canonical separators.
  for (char16_t& c : copy) c = c == u',' ? thou_sep : c == u'.' ? dec_sep : c;
  if (!window_exists && !format_unactive) {
    value_ = copy;
    return true;
  }
  std::u16string prepared = copy;
  if (range.set) {
    std::u16string plain;
    for (char16_t c : prepared) {
      if (c == thou_sep) continue;
      plain.push_back(c == dec_sep ? u'.' : c);
    }
    const double number = ReadNumber(plain);
    if (number < range.min || number > range.max) {
      const long long whole = static_cast<long long>(range.def);
      const std::string digits = std::to_string(whole);
      prepared.assign(digits.begin(), digits.end());
    }
  }
  if (visible_max_decimal && max_decimal_place > 0) {
    size_t sep = prepared.find(dec_sep);
    if (sep == std::u16string::npos) {
      prepared.push_back(dec_sep);
      sep = prepared.size() - 1;
    }
    while (static_cast<LONG>(prepared.size() - sep - 1) < max_decimal_place)
      prepared.push_back(u'0');
  }
  NumBuildDisplay();
  // Typing without a selection does not read the display: it is built once at the end.
  for (char16_t c : prepared) {
    if (max_decimal_place == 0 && c == dec_sep) break;
    NumInsertChar(c);
  }
  NumBuildDisplay();
  if (window_exists) {
    sel_start = sel_end = caret_;
  } else {
    value_ = prepared;
  }
  return true;
}

std::u16string CMaskEditModel::NumGetText() const {
  std::u16string out = clip_mode ? value_ : display_;
  for (char16_t& c : out) c = c == thou_sep ? u',' : c == dec_sep ? u'.' : c;
  return out;
}

bool CMaskEditModel::PutNumericRange(std::u16string_view text) {
  text = UpToNul(text);
  std::u16string copy(text);
  if (CheckMaxLength(copy.c_str(), static_cast<int>(kNumericRangeLimit), u"NumericRange"))
    return false;
  if (text.empty()) return true;
  const size_t tilde = text.find(u'~');
  if (tilde == std::u16string_view::npos || tilde == 0) return true;
  const size_t colon = text.find(u':', tilde + 1);
  if (colon == std::u16string_view::npos) return true;
  const std::u16string_view low = Trim(text.substr(0, tilde));
  const std::u16string_view high = Trim(text.substr(tilde + 1, colon - tilde - 1));
  Range r;
  r.min = low == u"-" ? -1.7e308 : ReadNumber(low);
  r.max = high == u"+" ? 1.7e308 : ReadNumber(high);
  r.def = ReadNumber(Trim(text.substr(colon + 1)));
  if (!(r.min < r.max && r.min <= r.def && r.def <= r.max)) return true;
  r.set = true;
  range = r;
  if (window_exists) NumPutText(NumGetText());
  return true;
}

void CMaskEditModel::NumFocusLoss() {
  if (value_.empty() || value_.back() != dec_sep) return;
  std::u16string text = value_;
  if (max_decimal_place <= 0) {
    text.pop_back();
  } else {
    text.append(static_cast<size_t>(max_decimal_place), u'0');
  }
  for (char16_t& c : text) c = c == thou_sep ? u',' : c == dec_sep ? u'.' : c;
  NumPutText(text);
}
