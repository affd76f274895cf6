// The in-cell editor's text rules that do not need a window: thousands grouping of number
// texts while they are typed, the date check of texts typed as YYYYMMDD, the cut of a number
// or digit text when the cell is left, and the check of a whole text against the kind and
// filter before it is written (pasted text included).
#include <algorithm>

#include "grid/view/grid_view.h"
#include "support/calendar.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int CountCommas(std::u16string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), u','));
}

int Number(std::u16string_view text) {
  int n = 0;
  for (char16_t c : text) {
    if (!IsDigit(c)) return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// Days before each month of a common year, and the year's length.

}  // namespace

std::u16string GridRemoveCommas(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c != u',') out += c;
  }
  return out;
}

std::u16string GridGroupThousands(std::u16string_view text, char16_t separator, int mode,
                                  DWORD* start, DWORD* end) {
  if (text.empty() || text == u"-") return std::u16string(text);
  const int before = CountCommas(text);
  const std::u16string plain = GridRemoveCommas(text);
  const size_t sign = !plain.empty() && plain[0] == u'-' ? 1 : 0;
  size_t stop = plain.find(separator, sign);
  if (stop == std::u16string::npos) stop = plain.size();
  std::u16string out(plain.substr(0, sign));
  for (size_t i = sign; i < stop; ++i) {
    const size_t left = stop - i;  // integer digits from this one to the end of the part
    if (i > sign && left % 3 == 0) out += u',';
    out += plain[i];
  }
  out += plain.substr(stop);
  const int after = CountCommas(out);
  const auto shift = [&](DWORD* pos, int by) {
    const auto moved = static_cast<long long>(*pos) + by;
    *pos = static_cast<DWORD>(std::clamp<long long>(moved, 0, static_cast<long long>(out.size())));
  };
  if (mode == kGroupDelete) {
    if (after < before) {
      shift(start, -1);
      shift(end, -1);
    }
  } else if (after > before) {
    shift(start, 1);
    shift(end, 1);
  }
  shift(start, 0);
  shift(end, 0);
  return out;
}

bool GridIsValidDate(int year, int month, int day) {
  return year >= 0 && year <= 9999 && support::IsValidDate(year, month, day);
}

std::u16string GridCheckDateInput(std::u16string_view before, std::u16string_view after,
                                  bool* changed) {
  *changed = false;
  std::u16string text(after);
  if (text.empty()) return text;
  const size_t n = text.size();
  auto drop_last = [&] {
    text.pop_back();
    *changed = true;
    return text;
  };
  if (!IsDigit(text.back()) || n > 8) return drop_last();
  if (n == 5) {
    if (text[4] > u'1') return drop_last();
  } else if (n == 6) {
    if ((text[4] == u'1' && text[5] > u'2') || (text[4] == u'0' && text[5] == u'0')) {
      return drop_last();
    }
  } else if (n == 7) {
    if (text[6] > u'3' || (text[6] == u'3' && text.substr(4, 2) == u"02")) return drop_last();
  } else {
    const int year = Number(std::u16string_view(text).substr(0, std::min<size_t>(n, 4)));
    const int month = n > 5 ? Number(std::u16string_view(text).substr(4, 2)) : 1;
    const int day = n > 7 ? Number(std::u16string_view(text).substr(6, 2)) : 1;
    if (!GridIsValidDate(year, month, day)) {
      *changed = true;
      return std::u16string(before);
    }
  }
  return text;
}

std::u16string GridTrimOnLeave(const GridEditRules& r, std::u16string_view text) {
  if (r.kind == 3) {
    size_t keep = 0;
    while (keep < text.size() && keep < static_cast<size_t>(std::max(r.limit, 0)) &&
           IsDigit(text[keep])) {
      ++keep;
    }
    return std::u16string(text.substr(0, keep));
  }
  if (r.kind != 1) return std::u16string(text);
  const int integer_limit = r.limit - r.decimals;
  size_t i = !text.empty() && text[0] == u'-' ? 1 : 0;
  int integer = 0, decimals = 0;
  bool after = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == r.separator) {
      if (after) break;
      after = true;
    } else if (after) {
      if (++decimals > r.decimals) break;
    } else if (c != u',') {
      if (++integer > integer_limit) break;
    }
  }
  return std::u16string(text.substr(0, i));
}

std::u16string GridAcceptText(const GridEditRules& rules, std::u16string_view text) {
  std::u16string out;
  for (char16_t ch : text) {
    const char16_t taken = GridEditAcceptChar(rules, out, out.size(), out.size(), ch);
    if (taken) out += taken;
  }
  return out;
}
