// Drives the in-cell editor's text rules as the editor applies them, with a stream of typed
// characters, Backspace and Delete, caret moves, pastes, input-method strings, leaving keys
// and commits, for every kind and filter; a commit must store only text its kind accepts
// and within its digit limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/view/grid_view.h"

namespace {

constexpr size_t kMaxInput = 4096;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool More() const { return pos < size; }
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  char16_t Char() {
    const uint8_t lo = Byte();
    return static_cast<char16_t>(lo | (Byte() << 8));
  }
};

// The editor's buffer: its text and caret, with the kind's rules applied as the editor
// applies them to each message.
struct Buffer {
  GridEditRules rules;
  bool date_check = false;
  std::u16string text;
  DWORD caret = 0;

  bool Grouped() const {
    return rules.auto_comma && (rules.kind == 1 || rules.kind == 2 || rules.kind == 4);
  }
  void Regroup(int mode) {
    DWORD start = caret, end = caret;
    text = GridGroupThousands(text, rules.separator, mode, &start, &end);
    caret = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
  }
  void Type(char16_t ch) {
    const std::u16string before = text;
    const char16_t taken = GridEditAcceptChar(rules, text, caret, caret, ch);
    if (!taken) return;
    text.insert(text.begin() + caret, taken);
    ++caret;
    if (Grouped()) {
      Regroup(kGroupTyping);
    } else if (date_check) {
      bool changed = false;
      text = GridCheckDateInput(before, text, &changed);
      if (changed) caret = std::min<DWORD>(caret - 1, static_cast<DWORD>(text.size()));
    }
  }
  void Erase(bool backspace) {
    if (backspace ? caret == 0 : caret >= text.size()) return;
    if (backspace) --caret;
    text.erase(caret, 1);
    if (Grouped()) Regroup(backspace ? kGroupBackspace : kGroupDelete);
  }
  void Paste(std::u16string_view pasted) {  // Ctrl+V: unfiltered
    text.insert(caret, pasted);
    caret += static_cast<DWORD>(pasted.size());
  }
  void Leave() {
    if (Grouped()) text = GridRemoveCommas(text);
    if (rules.kind == 1 || rules.kind == 3) text = GridTrimOnLeave(rules, text);
    caret = std::min<DWORD>(caret, static_cast<DWORD>(text.size()));
  }
  // What a commit writes: the text without commas, kept to what the rules take.
  std::u16string Commit() const {
    std::u16string out = text;
    if (Grouped()) out = GridRemoveCommas(out);
    return GridAcceptText(rules, out);
  }
};

void Check(const GridEditRules& r, const std::u16string& stored) {
  if (GridAcceptText(r, stored) != stored) __builtin_trap();
  int integer = 0, decimals = 0;
  bool after = false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const char16_t c = stored[i];
    if (r.kind == 1 || r.kind == 2 || r.kind == 4) {
      if (c == u'-' && i == 0) continue;
      if (r.kind == 1 && c == r.separator && !after) {
        after = true;
        continue;
      }
      if (!IsDigit(c)) __builtin_trap();
      ++(after ? decimals : integer);
    }
    if (r.kind == 3 && !IsDigit(c)) __builtin_trap();
  }
  if ((r.kind == 2 || r.kind == 4) && integer > r.limit) __builtin_trap();
  if (r.kind == 1 && (integer > r.limit - r.decimals || decimals > r.decimals)) __builtin_trap();
  if ((r.kind == 0 || r.kind == 3) && r.limit > 0 && static_cast<int>(stored.size()) > r.limit) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > kMaxInput) return 0;
  Reader in{data, size};
  Buffer b;
  b.rules.kind = in.Byte() % 5;
  b.rules.filter = in.Byte() % 10;
  const uint8_t flags = in.Byte();
  b.rules.limit = in.Byte() % 40;
  b.rules.decimals =
      b.rules.kind == 1 ? std::min<int>(in.Byte() % 8, b.rules.limit) : (in.Byte(), 0);
  if (b.rules.kind == 2) b.rules.limit = std::min(b.rules.limit, 10);
  if (b.rules.kind == 4) b.rules.limit = std::min(b.rules.limit, 19);
  b.rules.separator = (flags & 4) ? u',' : u'.';
  b.rules.auto_comma = (flags & 1) && b.rules.separator != u',';
  b.date_check = (flags & 2) != 0;
  while (in.More()) {
    switch (in.Byte() % 8) {
      case 0:
        b.Type(in.Char());
        break;
      case 1:
        b.Erase(true);
        break;
      case 2:
        b.Erase(false);
        break;
      case 3:
        b.caret = std::min<DWORD>(in.Byte(), static_cast<DWORD>(b.text.size()));
        break;
      case 4: {
        std::u16string pasted;
        for (int n = in.Byte() % 16; n > 0; --n) pasted += in.Char();
        b.Paste(pasted);
        break;
      }
      case 5: {  // an input-method string: dropped in filtered and numeric cells
        std::u16string composed;
        for (int n = in.Byte() % 4; n > 0; --n) composed += in.Char();
        const bool numeric = b.rules.kind == 1 || b.rules.kind == 2 || b.rules.kind == 4;
        if (b.rules.filter == 0 && !numeric) {
          for (char16_t c : composed) b.Type(c);
        }
        break;
      }
      case 6:
        b.Leave();
        break;
      default:
        Check(b.rules, b.Commit());
        break;
    }
    if (b.text.size() > 4 * kMaxInput) return 0;
  }
  Check(b.rules, b.Commit());
  return 0;
}
