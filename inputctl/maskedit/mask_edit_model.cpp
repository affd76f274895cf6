// The masked edit's content model: mask letters, value and display, typing and deletion,
// the date and time checks, Text and Format in mask mode.
#include "inputctl/maskedit/mask_edit_model.h"

#include <algorithm>
#include <cstdlib>

#include "common/max_length.h"
#include "support/calendar.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsEmptyMark(char16_t c, char16_t prompt) { return c == prompt || c == u' ' || c == 0; }
bool IsDateLetter(char16_t m) { return m == u'Y' || m == u'M' || m == u'D'; }
// The letters that make an input position of an input format (item 6.3 of the Text put).
bool IsFormatInputLetter(char16_t m) {
  return std::u16string_view(u"AZ#09YMDHhNS").find(m) != std::u16string_view::npos;
}
// A day and month without a year: the months of a leap year are the longest each gets.
constexpr int kAnyLeapYear = 2000;

}  // namespace

std::u16string MaskUpper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z' && c != u'h') c = static_cast<char16_t>(c - 32);
  return out;
}

bool IsValidMonthDay(int month, int day) {
  return support::IsValidDate(kAnyLeapYear, month, day);
}

bool IsValidDate(int year, int month, int day) {
  return year >= support::kMinYear && year <= 9999 && support::IsValidDate(year, month, day);
}

int DateFieldIndex(std::u16string_view format, char16_t letter) {
  int count = 0;
  for (char16_t c : format) {
    if (c == letter) return count;
    if (IsDateLetter(c)) ++count;
  }
  return count;
}

std::u16string ReorderDateDigits(std::u16string_view src_format, std::u16string_view dst_format,
                                 std::u16string_view text, char16_t) {
  std::u16string year, month, day;
  for (size_t i = 0; i < src_format.size() && i < text.size(); ++i) {
    if (src_format[i] == u'Y') year.push_back(text[i]);
    if (src_format[i] == u'M') month.push_back(text[i]);
    if (src_format[i] == u'D') day.push_back(text[i]);
  }
  std::u16string out;
  bool y = false, m = false, d = false;
  for (char16_t c : dst_format) {
    if (c == u'Y' && !y) out += year, y = true;
    if (c == u'M' && !m) out += month, m = true;
    if (c == u'D' && !d) out += day, d = true;
  }
  return out;
}

std::u16string ConvertDate(std::u16string_view src_format, std::u16string_view dst_format,
                           std::u16string_view src, char16_t prompt) {
  std::u16string out(dst_format);
  for (char16_t& c : out)
    if (IsDateLetter(c)) c = prompt;
  auto source = [&](size_t i) -> char16_t {
    return i < src.size() && IsDigit(src[i]) ? src[i] : u' ';
  };
  // Year: right-aligned when the target has more year letters than the source.
  const size_t js = static_cast<size_t>(std::count(src_format.begin(), src_format.end(), u'Y'));
  const size_t jd = static_cast<size_t>(std::count(dst_format.begin(), dst_format.end(), u'Y'));
  if (jd > 0) {
    const size_t yd = dst_format.find(u'Y');
    const size_t ys = src_format.find(u'Y');
    for (size_t k = 0; k < jd; ++k) {
      const size_t at = yd + k;
      if (at >= out.size() || dst_format[at] != u'Y') continue;
      if (js == 0) {
        out[at] = u' ';
      } else if (js < jd) {
        if (k >= jd - js) out[at] = source(ys + k - (jd - js));
      } else {
        out[at] = source(ys + (js - jd) + k);
      }
    }
  }
  for (char16_t kind : {u'M', u'D', u'H', u'h', u'N', u'S'}) {
    const size_t first_dst = dst_format.find(kind);
    if (first_dst == std::u16string_view::npos) continue;
    const size_t first_src = src_format.find(kind);
    for (size_t at = first_dst; at < dst_format.size(); ++at) {
      if (dst_format[at] != kind) continue;
      out[at] = first_src == std::u16string_view::npos ? u' ' : source(first_src + at - first_dst);
    }
  }
  for (char16_t& c : out)
    if (c == prompt) c = u' ';
  // Cut after the last date or time position that is not blank.
  for (size_t at = dst_format.size(); at > 0; --at) {
    const char16_t m = dst_format[at - 1];
    if (!IsDateLetter(m) && std::u16string_view(u"HhNS").find(m) == std::u16string_view::npos)
      continue;
    if (out[at - 1] != u' ') {
      out.resize(at);
      break;
    }
  }
  return out;
}

// ---- Positions ---------------------------------------------------------------------------

char16_t CMaskEditModel::MaskAt(LONG p) const {
  return p >= 0 && static_cast<size_t>(p) < mask_.size() ? mask_[static_cast<size_t>(p)] : 0;
}

bool CMaskEditModel::IsInput(char16_t m) const {
  switch (m) {
    case u'#':
    case u'0':
    case u'9':
    case u'A':
    case u'Z':
    case u'Y':
    case u'M':
    case u'D':
    case u'h':
    case u'H':
    case u'N':
    case u'S':
      return true;
    case u'*':
      return use_part_mask;
    default:
      return false;
  }
}

bool CMaskEditModel::IsInputPosition(LONG p) const { return IsInput(MaskAt(p)); }

bool CMaskEditModel::IsDateTimeLetter(char16_t m) const {
  return std::u16string_view(u"YMDhHNS").find(m) != std::u16string_view::npos && m != 0;
}

bool CMaskEditModel::IsDateMask() const { return !mask_.empty() && IsDateLetter(mask_[0]); }

bool CMaskEditModel::IsDateTimeMask() const { return !mask_.empty() && IsDateTimeLetter(mask_[0]); }

LONG CMaskEditModel::DisplayToValue(LONG p) const {
  if (mask_.empty()) return p;
  // The input positions at or before p, less one.
  const std::vector<LONG>& inputs = InputPositions();
  const LONG at_or_before =
      static_cast<LONG>(std::upper_bound(inputs.begin(), inputs.end(), p) - inputs.begin());
  return std::max<LONG>(at_or_before - 1, 0);
}

const std::vector<LONG>& CMaskEditModel::InputPositions() const {
  if (!positions_valid_ || positions_part_mask_ != use_part_mask || positions_mask_ != mask_) {
    input_positions_.clear();
    for (size_t i = 0; i < mask_.size(); ++i)
      if (IsInput(mask_[i])) input_positions_.push_back(static_cast<LONG>(i));
    positions_mask_ = mask_;
    positions_part_mask_ = use_part_mask;
    positions_valid_ = true;
  }
  return input_positions_;
}

// The display position of the v-th input position; the end of the mask past the last one.
LONG CMaskEditModel::ValueToDisplay(LONG v) const {
  if (mask_.empty()) return v;
  const std::vector<LONG>& inputs = InputPositions();
  if (v < 0) return 0;
  if (static_cast<size_t>(v) >= inputs.size()) return static_cast<LONG>(mask_.size());
  return inputs[static_cast<size_t>(v)];
}

// ---- Typing ------------------------------------------------------------------------------

char16_t CMaskEditModel::CaseRule(char16_t c) const {
  if (upper_flag == 1 && c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (upper_flag == 2 && c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  return c;
}

char16_t CMaskEditModel::AcceptChar(LONG p, char16_t c) {
  char16_t m = MaskAt(p);
  while (m && !IsInput(m)) m = MaskAt(++p);  // a literal: the next input position decides
  switch (m) {
    case 0:
      return 0;
    case u'#':
      return IsAsciiLetter(c) ? CaseRule(c) : IsDigit(c) ? c : 0;
    case u'0':
    case u'*':
      return IsDigit(c) ? c : 0;
    case u'9':
      return IsDigit(c) || c == u' ' ? c : 0;
    case u'A':
      return IsAsciiLetter(c) ? CaseRule(c) : 0;
    case u'Z':
      return IsAsciiLetter(c) ? CaseRule(c) : c == u' ' ? c : 0;
    case u'Y':
    case u'M':
    case u'D':
      return IsDigit(c) && CheckDateDigit(p, c) ? c : 0;
    case u'h':
    case u'H':
      return IsDigit(c) ? CheckHourDigit(p, c) : 0;
    default:  // N, S
      return IsDigit(c) ? CheckMinSecDigit(p, c) : 0;
  }
}

void CMaskEditModel::StripTrailingPrompts() {
  while (!value_.empty() && value_.back() == prompt) value_.pop_back();
}

void CMaskEditModel::InsertChar(char16_t c) {
  const size_t at = static_cast<size_t>(std::max<LONG>(value_index_, 0));
  if (mask_.empty()) {
    if (at >= kMaskTextLimit) return;  // the value holds at most 1023 characters
    if (at < value_.size()) {
      value_[at] = c;
    } else {
      value_.push_back(c);
    }
    value_index_ = static_cast<LONG>(std::min(at, value_.size() - 1)) + 1;
    return;
  }
  const char16_t r = AcceptChar(caret_, c);
  if (!r) {
    if (overwrite && static_cast<size_t>(caret_) >= display_.size()) ++value_index_;
    return;
  }
  if (std::abs(sel_end - sel_start) > 1) {
    DeleteRange(sel_start, sel_end);
    sel_end = sel_start;
  }
  const size_t pos = static_cast<size_t>(std::max<LONG>(value_index_, 0));
  if (pos >= kMaskTextLimit) return;
  if (pos < value_.size()) {
    value_[pos] = r;
  } else {
    value_.resize(pos, prompt);
    value_.push_back(r);
  }
  value_index_ = static_cast<LONG>(pos) + 1;
  StripTrailingPrompts();
  if (pending_) {
    caret_ = pending_pos_;
    value_index_ = DisplayToValue(caret_);
    pending_ = false;
  } else {
    caret_ = ValueToDisplay(value_index_);
  }
}

void CMaskEditModel::ResetContent(bool clear_mask) {
  if (clear_mask) mask_.clear();
  value_.clear();
  display_.clear();
  value_index_ = caret_ = 0;
  decimal_count_ = 0;
  pending_ = false;
  sel_start = sel_end = 0;
}

// ---- Display -----------------------------------------------------------------------------

void CMaskEditModel::BuildDisplay() {
  if (mask_.empty()) {
    display_ = value_;
  } else {
    display_.clear();
    size_t i = 0;
    for (char16_t m : mask_) {
      if (m == u'9' || m == u'Z') {
        display_.push_back(i < value_.size() ? value_[i] : prompt);
        ++i;
      } else if (IsInput(m)) {
        char16_t shown = prompt;
        if (i < value_.size()) {
          const char16_t v = value_[i];
          shown = v == u' ' || v == 0 ? prompt : m == u'*' ? u'*' : v;
        }
        display_.push_back(shown);
        ++i;
      } else {
        display_.push_back(m);
      }
    }
  }
  caret_ = ValueToDisplay(value_index_);
  TrimDisplay();
}

void CMaskEditModel::TrimDisplay() {
  if (show_literal || mask_.empty()) return;
  LONG literals = 0;
  LONG found = -1;
  for (LONG p = static_cast<LONG>(mask_.size()) - 1; p >= 0; --p) {
    const char16_t m = mask_[static_cast<size_t>(p)];
    if (!IsInput(m)) {
      ++literals;
      continue;
    }
    if (display_[static_cast<size_t>(p)] == prompt) {
      literals = 0;
      continue;
    }
    found = p;
    break;
  }
  if (found < 0) {
    display_.resize(value_index_ == 0 ? 0 : std::min<size_t>(1, display_.size()));
    return;
  }
  size_t cut = static_cast<size_t>(found + 1 + literals);
  if (has_focus && sel_start == sel_end && sel_start != 0) {
    if (cut < display_.size()) display_[cut] = prompt;
    ++cut;
  }
  if (use_part_mask) {
    while (cut > 0 && !IsInput(MaskAt(static_cast<LONG>(cut) - 1))) --cut;
  }
  display_.resize(std::min(cut, display_.size()));
  for (size_t p = 0; p < display_.size(); ++p) {
    if (!IsInput(mask_[p])) continue;
    if (has_focus && display_[p] == u' ') display_[p] = prompt;
    if (!has_focus && display_[p] == prompt) display_[p] = u' ';
  }
}

void CMaskEditModel::RestoreDisplay() {
  if (show_literal || mask_.empty()) return;
  const size_t shown = display_.size();
  display_.resize(mask_.size(), u' ');
  for (size_t p = 0; p < mask_.size(); ++p) {
    const char16_t m = mask_[p];
    if (!IsInput(m)) {
      display_[p] = m;
    } else if (IsEmptyMark(display_[p], prompt)) {
      display_[p] = prompt;
      if (p >= shown) break;
    }
  }
}

// ---- Deletion and completion --------------------------------------------------------------

void CMaskEditModel::DeleteAt(LONG i) {
  if (i < 0 || static_cast<size_t>(i) >= value_.size()) return;
  if (!mask_.empty() && static_cast<size_t>(i) + 1 != value_.size()) {
    value_[static_cast<size_t>(i)] = prompt;
  } else {
    value_.erase(static_cast<size_t>(i), 1);
  }
  StripTrailingPrompts();
}

void CMaskEditModel::DeleteRange(LONG s, LONG e) {
  if (e - s < 2) {
    value_index_ = DisplayToValue(s);
    DeleteAt(value_index_);
    return;
  }
  LONG lo = std::min(s, e), hi = std::max(s, e);
  if (!IsInput(MaskAt(lo))) ++lo;
  const LONG a = DisplayToValue(lo), b = DisplayToValue(hi - 1);
  for (LONG k = b; k >= a; --k) {
    if (k < 0 || static_cast<size_t>(k) >= value_.size()) continue;
    if (mask_.empty()) {
      value_.erase(static_cast<size_t>(k), 1);
    } else {
      value_[static_cast<size_t>(k)] = prompt;
    }
  }
  value_index_ = std::max<LONG>(a, 0);
  StripTrailingPrompts();
}

int CMaskEditModel::CheckCompletion(char16_t ch) {
  LONG inputs = InputCount();
  if (use_part_mask) inputs -= static_cast<LONG>(std::count(mask_.begin(), mask_.end(), u'*'));
  LONG filled = 0;
  for (char16_t v : value_)
    if (v != prompt) ++filled;
  if (inputs != filled || filled != value_index_) return 0;
  if (on_last_char) on_last_char(ch);
  return 1;
}

// ---- Date and time -----------------------------------------------------------------------

int CMaskEditModel::CheckDateDigit(LONG p, char16_t c) {
  if (!IsDigit(c)) return 0;
  const size_t at = static_cast<size_t>(p);
  const bool replacing = at < display_.size() && !IsEmptyMark(display_[at], prompt);
  std::u16string copy = display_;
  copy.resize(mask_.size(), prompt);
  copy[at] = c;
  char16_t year[] = u"0000", month[] = u"00", day[] = u"00";
  int yi = 3, mi = 1, di = 1;
  bool month_complete = true, day_complete = true;
  for (size_t q = mask_.size(); q > 0; --q) {
    const char16_t m = mask_[q - 1], ch = copy[q - 1];
    const bool digit = IsDigit(ch);
    if (m == u'Y' && yi >= 0) {
      if (digit) year[yi] = ch;
      --yi;
    } else if (m == u'M' && mi >= 0) {
      if (digit)
        month[mi] = ch;
      else
        month_complete = false;
      --mi;
    } else if (m == u'D' && di >= 0) {
      if (digit)
        day[di] = ch;
      else
        day_complete = false;
      --di;
    }
  }
  const int y =
      (year[0] - u'0') * 1000 + (year[1] - u'0') * 100 + (year[2] - u'0') * 10 + (year[3] - u'0');
  const int m = (month[0] - u'0') * 10 + (month[1] - u'0');
  const int d = (day[0] - u'0') * 10 + (day[1] - u'0');
  const bool invalid = m > 0 && d > 0 && (y > 0 ? !IsValidDate(y, m, d) : !IsValidMonthDay(m, d));
  const char16_t letter = MaskAt(p), prev = MaskAt(p - 1), next = MaskAt(p + 1);
  const bool tens = next == letter && prev != letter;
  const bool units = prev == letter && next != letter;
  bool ok = false;
  if (letter == u'Y') {
    ok = true;
  } else if (letter == u'M') {
    if (tens) ok = c == u'0' || c == u'1';
    if (units) ok = month_complete ? m >= 1 && m <= 12 : m <= 12;
  } else if (letter == u'D') {
    if (tens) ok = c <= (m == 2 ? u'2' : u'3');
    if (units) {
      ok = m > 0 && d > 0 ? !invalid : day_complete ? d >= 1 && d <= 31 : d <= 31;
    }
  }
  if (!(date_modify && replacing)) return ok && !invalid ? 1 : 0;
  if (!ok) return 0;
  if (!invalid) return 1;
  // Repair: the later fields of the date are cleared and the caret goes to the first one.
  LONG first_cleared = -1;
  auto clear = [&](size_t q) {
    copy[q] = prompt;
    if (first_cleared < 0) first_cleared = static_cast<LONG>(q);
  };
  for (size_t q = at + 1; q < mask_.size() && mask_[q] == letter; ++q) clear(q);
  for (size_t q = 0; q < mask_.size(); ++q) {
    if ((letter == u'Y' && (mask_[q] == u'M' || mask_[q] == u'D')) ||
        (letter == u'M' && mask_[q] == u'D')) {
      clear(q);
    }
  }
  display_ = copy;
  value_.clear();
  for (size_t q = 0; q < mask_.size(); ++q)
    if (IsDateTimeLetter(mask_[q])) value_.push_back(copy[q]);
  StripTrailingPrompts();
  if (first_cleared >= 0) {
    pending_ = true;
    pending_pos_ = first_cleared;
  }
  return 1;
}

char16_t CMaskEditModel::CheckHourDigit(LONG p, char16_t c) const {
  const char16_t letter = MaskAt(p), prev = MaskAt(p - 1), next = MaskAt(p + 1);
  auto shown = [&](LONG q) -> char16_t {
    return q >= 0 && static_cast<size_t>(q) < display_.size() ? display_[static_cast<size_t>(q)]
                                                              : 0;
  };
  const bool tens = next == letter && prev != letter;
  const bool units = prev == letter && next != letter;
  if (letter == u'h') {
    if (units) return shown(p - 1) == u'1' ? (c <= u'2' ? c : 0) : c;
    if (tens) {
      const char16_t u = shown(p + 1);
      if (IsDigit(u)) return c == u'0' ? c : (c == u'1' && u <= u'2') ? c : 0;
      return c == u'0' || c == u'1' ? c : 0;
    }
    return 0;
  }
  if (letter != u'H') return 0;
  if (units) {
    if (shown(p - 1) != u'2') return c;
    if (c >= u'5') return 0;
    if (c == u'4') {
      // 24 only with zero minutes and seconds, as the display holds them now.
      for (size_t q = 0; q < mask_.size() && q < display_.size(); ++q) {
        if ((mask_[q] == u'N' || mask_[q] == u'S') && IsDigit(display_[q]) && display_[q] != u'0')
          return 0;
      }
    }
    return c;
  }
  if (tens) {
    const char16_t u = shown(p + 1);
    if (IsDigit(u)) return c == u'0' || c == u'1' || (c == u'2' && u <= u'4') ? c : 0;
    return c <= u'2' ? c : 0;
  }
  return 0;
}

char16_t CMaskEditModel::CheckMinSecDigit(LONG p, char16_t c) const {
  // At 24 o'clock (as the display shows the hour now) minutes and seconds are 0.
  std::u16string hour;
  for (size_t q = 0; q < mask_.size() && q < display_.size(); ++q)
    if (mask_[q] == u'H') hour.push_back(display_[q]);
  if (hour == u"24" && c != u'0') return 0;
  const char16_t letter = MaskAt(p), prev = MaskAt(p - 1), next = MaskAt(p + 1);
  if (letter != u'N' && letter != u'S') return 0;
  if (next == letter && prev != letter) return c >= u'6' ? 0 : c;
  if (prev == letter && next != letter) return c;
  return 0;
}

void CMaskEditModel::FocusLossCheck(bool changed) {
  if (!IsDateTimeMask()) return;
  LONG k = 0;
  bool dates_cleared = false;
  const bool repair = date_modify;
  for (size_t q = 0; q < mask_.size(); ++q) {
    const char16_t m = mask_[q];
    if (!IsDateTimeLetter(m)) continue;
    const char16_t ch = q < display_.size() ? display_[q] : 0;
    if (IsDigit(ch)) {
      const LONG p = static_cast<LONG>(q);
      if (m == u'h' || m == u'H') {
        if (!CheckHourDigit(p, ch)) DeleteAt(k);
      } else if (m == u'N' || m == u'S') {
        if (!CheckMinSecDigit(p, ch)) DeleteAt(k);
      } else if (changed && !dates_cleared) {
        date_modify = false;
        const bool accepted = CheckDateDigit(p, ch) != 0;
        date_modify = repair;
        if (!accepted) {
          dates_cleared = true;
          for (size_t r = 0; r < mask_.size(); ++r)
            if (IsDateLetter(mask_[r])) DeleteAt(DisplayToValue(static_cast<LONG>(r)));
        }
      }
    }
    ++k;
  }
  BuildDisplay();
}

// ---- Text and Format -----------------------------------------------------------------------

void CMaskEditModel::TypeText(std::u16string_view text) {
  value_.clear();
  display_.clear();
  sel_start = sel_end = 0;
  caret_ = value_index_ = 0;
  BuildDisplay();
  // Typing reads the display only through the date and time checks and, without literals,
  // through its trimmed length; other masks build it once at the end.
  bool reads_display = !show_literal;
  for (char16_t m : mask_) reads_display = reads_display || IsDateTimeLetter(m);
  for (char16_t c : text) {
    InsertChar(c);
    if (reads_display) BuildDisplay();
    if (last_char_by_script) CheckCompletion(c);
  }
  BuildDisplay();
  RestoreDisplay();
}

bool CMaskEditModel::PutText(std::u16string_view text) {
  text = UpToNul(text);
  std::u16string copy(text);
  if (CheckMaxLength(copy.c_str(), static_cast<int>(kMaskTextLimit), u"Text")) return false;
  if (!IsDateMask()) {
    TypeText(text);
    return true;
  }
  if (input_format == u"YYYYMMDD") {
    std::erase_if(copy, [](char16_t c) { return !IsDigit(c) && c != u' '; });
  }
  const std::u16string shown = ConvertDate(input_format, mask_, copy, prompt);
  value_.clear();
  for (size_t q = 0; q < mask_.size(); ++q)
    if (IsDateTimeLetter(mask_[q])) value_.push_back(q < shown.size() ? shown[q] : u' ');
  for (size_t at = std::min(input_format.size(), value_.size()); at > 0; --at) {
    if (!IsFormatInputLetter(input_format[at - 1]) || value_[at - 1] != u' ') break;
    value_.resize(at - 1);
  }
  sel_start = sel_end = 0;
  value_index_ = static_cast<LONG>(value_.size());
  BuildDisplay();
  if (last_char_by_script) {
    const std::u16string typed = value_;
    value_index_ = 0;
    caret_ = ValueToDisplay(0);
    for (size_t k = 0; k < typed.size(); ++k) {
      InsertChar(typed[k]);
      if (CheckCompletion(k < copy.size() ? copy[k] : typed[k])) break;
    }
    BuildDisplay();
  }
  RestoreDisplay();
  return true;
}

std::u16string CMaskEditModel::GetText() const {
  if (IsDateMask() && input_format_text) {
    std::u16string out = ConvertDate(mask_, input_format, display_, prompt);
    for (size_t at = std::min(input_format.size(), out.size()); at > 0; --at) {
      if (!IsFormatInputLetter(input_format[at - 1]) || out[at - 1] != u' ') break;
      out.resize(at - 1);
    }
    return out;
  }
  if (!clip_mode) return display_;
  std::u16string out = value_;
  for (char16_t& c : out)
    if (c == prompt) c = u' ';
  return out;
}

bool CMaskEditModel::PutFormat(std::u16string_view format) {
  format = UpToNul(format);
  std::u16string copy(format);
  if (CheckMaxLength(copy.c_str(), static_cast<int>(kMaskFormatLimit), u"Format")) return false;
  const std::u16string upper = MaskUpper(format);
  // A date mask names its fields year-month-day, month-day-year or day-month-year.
  if (!upper.empty() && IsDateLetter(upper[0])) {
    const int y = DateFieldIndex(upper, u'Y'), m = DateFieldIndex(upper, u'M'),
              d = DateFieldIndex(upper, u'D');
    const bool refused =
        (upper[0] == u'Y' && m > d) || (upper[0] == u'M' && y < d) || (upper[0] == u'D' && y < m);
    if (refused) return false;
  }
  const std::u16string old_mask = mask_, old_value = value_, old_display = display_;
  mask_ = upper;
  display_.clear();
  if (!old_value.empty()) {
    if (IsDateMask()) {
      const size_t years = static_cast<size_t>(std::count(mask_.begin(), mask_.end(), u'Y'));
      while (static_cast<size_t>(std::count(input_format.begin(), input_format.end(), u'Y')) >
             years) {
        input_format.erase(input_format.rfind(u'Y'), 1);
      }
      PutText(ReorderDateDigits(old_mask, input_format, old_display, prompt));
    } else {
      PutText(old_value);
    }
  } else {
    BuildDisplay();
    RestoreDisplay();
  }
  if (input_format.empty()) {
    for (char16_t c : mask_)
      if (IsDateTimeLetter(c)) input_format.push_back(c);
  }
  return true;
}
