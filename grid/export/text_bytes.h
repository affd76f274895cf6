// The text export's byte writer: one block that grows as the lines are written into it in
// place, the copy of a zero-ended ASCII text as its bytes, and the digits of a number written
// straight into it: the steps every unquoted cell of the tab and comma files takes.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gridexport {

// The export's bytes in one block that grows as needed; the rows are written into it in place
// and it goes to the file in large pieces.
class ByteBlock {
 public:
  // Room for `n` more bytes at the end; Keep(end) keeps what was written up to `end`. Bytes
  // written past the kept end stay where they are when a later Extend grows the block.
  char* Extend(size_t n) {
    if (room_ - size_ < n) Grow(n);
    return bytes_.get() + size_;
  }
  void Keep(const char* end) { size_ = static_cast<size_t>(end - bytes_.get()); }
  void Append(std::string_view bytes) {
    char* at = Extend(bytes.size());
    if (bytes.size() <= 4) {
      // Delimiters and line ends: too short for a call.
      for (char b : bytes) *at++ = b;
      Keep(at);
      return;
    }
    std::memcpy(at, bytes.data(), bytes.size());
    Keep(at + bytes.size());
  }
  std::string_view View() const { return {bytes_.get(), size_}; }
  size_t size() const { return size_; }
  size_t room() const { return room_; }
  void Clear() { size_ = 0; }

 private:
  // Out of line: it runs a few times an export, and keeps Extend small enough to inline into
  // every cell's writer.
  [[gnu::noinline]] void Grow(size_t n) {
    const size_t room = std::max(room_ * 2, size_ + n);
    std::unique_ptr<char[]> bytes(new char[room]);
    // The whole old room moves, not only the kept bytes: a writer may have stored a cell's
    // first bytes past the kept end before it asked for more room.
    if (room_) std::memcpy(bytes.get(), bytes_.get(), room_);
    bytes_ = std::move(bytes);
    room_ = room;
  }
  std::unique_ptr<char[]> bytes_;
  size_t room_ = 0;
  size_t size_ = 0;
};

#if defined(__SSE2__)
namespace text_bytes_detail {

// Sixteen, eight or four characters at `text` as bytes at `p`; the characters' bits are or-ed
// into `bits` for the check beyond ASCII. Bytes of characters beyond ASCII are never kept.
inline void Pack16(const char16_t* text, char* p, __m128i* bits) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 8));
  *bits = _mm_or_si128(*bits, _mm_or_si128(a, b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a, b));
}
inline void Pack8(const char16_t* text, char* p, __m128i* bits) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  *bits = _mm_or_si128(*bits, a);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a, a));
}
inline void Pack4(const char16_t* text, char* p, __m128i* bits) {
  const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
  *bits = _mm_or_si128(*bits, a);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(a, a));
  std::memcpy(p, &bytes, 4);
}

}  // namespace text_bytes_detail
#endif

// Copies a zero-ended text of ASCII characters as its bytes; false with nothing kept when a
// character is beyond ASCII. The text is measured first, so that no read goes past its zero:
// the wide reads cover its characters, the last of them overlapping the one before when the
// length is not a multiple of their width.
inline bool AppendAscii(ByteBlock* out, const char16_t* text) {
  // Measured four characters a step, each read only once the one before is not the zero.
  size_t length = 0;
  for (;; length += 4) {
    if (text[length] == 0) break;
    if (text[length + 1] == 0) {
      length += 1;
      break;
    }
    if (text[length + 2] == 0) {
      length += 2;
      break;
    }
    if (text[length + 3] == 0) {
      length += 3;
      break;
    }
  }
  char* const p = out->Extend(length);
#if defined(__SSE2__)
  if (length >= 4) {
    using namespace text_bytes_detail;
    __m128i bits = _mm_setzero_si128();
    if (length >= 16) {
      size_t n = 0;
      for (; length - n >= 16; n += 16) Pack16(text + n, p + n, &bits);
      if (n < length) Pack16(text + length - 16, p + length - 16, &bits);
    } else if (length >= 8) {
      Pack8(text, p, &bits);
      Pack8(text + length - 8, p + length - 8, &bits);
    } else {
      Pack4(text, p, &bits);
      Pack4(text + length - 4, p + length - 4, &bits);
    }
    const __m128i beyond = _mm_and_si128(bits, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xFFFF) return false;
    out->Keep(p + length);
    return true;
  }
#endif
  for (size_t n = 0; n < length; ++n) {
    if (text[n] >= 0x80) return false;
    p[n] = static_cast<char>(text[n]);
  }
  out->Keep(p + length);
  return true;
}

// The decimal digits of `value` at `p`; the end is answered.
template <class Char>
Char* WriteDigits(uint64_t value, Char* p) {
  if constexpr (sizeof(Char) == 1) {
    return std::to_chars(p, p + 20, value).ptr;
  } else {
    char digits[20];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (const char* d = digits; d < end; ++d) *p++ = static_cast<Char>(*d);
    return p;
  }
}

// The text of a double as a variant's conversion to text gives it (plat::NumberToText, C's
// "%.15G"). A number that is the double nearest to n / 10^4 for some n below 10^15 in size
// has at most 15 significant digits, so "%.15G" shows n / 10^4 without its trailing zeros and
// without exponent; such numbers (every amount of up to four decimals below 10^11) and whole
// numbers below 10^15 are written here into `p` (room for 32 characters), and the end of the
// text is answered; for the others the answer is null and NumberToText gives the text.
template <class Char>
Char* ShortDoubleText(double value, Char* p) {
  if (value == 0) {
    *p++ = Char('0');
    return p;
  }
  const double size = std::fabs(value);
  uint64_t whole = 0, fraction = 0;  // the fraction in units of 10^-4
  if (size < 1e11) {
    const double scaled = std::nearbyint(size * 1e4);
    if (scaled / 1e4 != size) return nullptr;
    const auto n = static_cast<uint64_t>(scaled);
    whole = n / 10000;
    fraction = n % 10000;
  } else if (size < 1e15 && std::nearbyint(size) == size) {
    whole = static_cast<uint64_t>(size);
  } else {
    return nullptr;
  }
  if (value < 0) *p++ = Char('-');
  p = WriteDigits(whole, p);
  if (fraction != 0) {
    int decimals = 4;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --decimals;
    }
    *p++ = Char('.');
    for (int i = decimals - 1; i >= 0; --i) {
      p[i] = static_cast<Char>('0' + fraction % 10);
      fraction /= 10;
    }
    p += decimals;
  }
  return p;
}

}  // namespace gridexport
