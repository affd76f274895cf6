// UTF-8 decoding follows the "maximal subpart" practice: a truncated or broken sequence
// yields one U+FFFD and decoding resumes at the first byte that could not continue it.
#include "platform/sys/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace plat::utf8 {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Allowed range of the second byte of a sequence, by lead byte (the rest are 80..BF).
bool SecondByteOk(uint8_t lead, uint8_t b) {
  if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
  if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
  if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  return b >= 0x80 && b <= 0xBF;
}

}  // namespace

char16_t* DecodeTo(std::string_view in, char16_t* to, bool* ok) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(in.data());
  const size_t size = in.size();
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  // Names and attribute values are mostly short and ASCII: four to sixteen bytes are widened
  // in two steps that overlap in the middle (both write the same units there).
  if (size >= 4 && size <= 16) {
    if (size >= 8) {
      uint64_t head, tail;
      std::memcpy(&head, bytes, 8);
      std::memcpy(&tail, bytes + size - 8, 8);
      if (((head | tail) & 0x8080808080808080u) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(head)), zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size - 8),
                         _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(tail)), zero));
        return to + size;
      }
    } else {
      uint32_t head, tail;
      std::memcpy(&head, bytes, 4);
      std::memcpy(&tail, bytes + size - 4, 4);
      if (((head | tail) & 0x80808080u) == 0) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(head)), zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + size - 4),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(tail)), zero));
        return to + size;
      }
    }
  }
#endif
  for (size_t i = 0; i < size;) {
#ifdef __SSE2__
    // Sixteen bytes at a time while none has its high bit set, then eight, then four.
    for (; size - i >= 16; i += 16, to += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      if (_mm_movemask_epi8(block) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(block, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(block, zero));
    }
    if (size - i >= 8) {
      uint64_t eight;
      std::memcpy(&eight, bytes + i, 8);
      if ((eight & 0x8080808080808080u) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(eight)), zero));
        i += 8;
        to += 8;
      }
    }
    if (size - i >= 4) {
      uint32_t four;
      std::memcpy(&four, bytes + i, 4);
      if ((four & 0x80808080u) == 0) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero));
        i += 4;
        to += 4;
      }
    }
#endif
    while (i < size && bytes[i] < 0x80) *to++ = bytes[i++];
    if (i == size) break;
    const uint8_t lead = bytes[i];
    int need = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      c = lead & 0x07;
    } else {
      *to++ = kReplacement;
      if (ok) *ok = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < size) {
      const uint8_t b = bytes[j];
      if (got == 0 ? !SecondByteOk(lead, b) : (b < 0x80 || b > 0xBF)) break;
      c = (c << 6) | (b & 0x3F);
      ++got;
      ++j;
    }
    if (got < need) {
      *to++ = kReplacement;
      if (ok) *ok = false;
    } else if (c < 0x10000) {
      *to++ = static_cast<char16_t>(c);
    } else {
      c -= 0x10000;
      *to++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    i = j;
  }
  return to;
}

bool Decode(std::string_view in, std::u16string& out) {
  bool ok = true;
  // One unit a byte at most: a four-byte sequence makes two, a broken one one U+FFFD.
  const size_t at = out.size();
  out.resize(at + in.size());
  char16_t* end = DecodeTo(in, out.data() + at, &ok);
  out.resize(static_cast<size_t>(end - out.data()));
  return ok;
}

char* EncodeTo(std::u16string_view in, char* to, bool* ok) {
  const size_t size = in.size();
  const char16_t* text = in.data();
  for (size_t i = 0; i < size;) {
#ifdef __SSE2__
    // Sixteen units at a time while they are ASCII: no unit has a bit above 0x7F set.
    const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (size - i >= 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
      const __m128i high = _mm_and_si128(_mm_or_si128(a, b), high_bits);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(a, b));
      i += 16;
      to += 16;
    }
#endif
    while (i < size && text[i] < 0x80) *to++ = static_cast<char>(text[i++]);
    if (i == size) break;
    char32_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < size && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
      if (ok) *ok = false;
    }
    to = EncodeCodePoint(c, to);
  }
  return to;
}

size_t EncodedSize(std::u16string_view in) {
  size_t size = 0;
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen units at a time while they are ASCII, one byte each.
  const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
  while (in.size() - i >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i + 8));
    const __m128i high = _mm_and_si128(_mm_or_si128(a, b), high_bits);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) break;
    size += 16;
    i += 16;
  }
#endif
  for (; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c < 0x80) {
      size += 1;
    } else if (c < 0x800) {
      size += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
               in[i + 1] <= 0xDFFF) {
      size += 4;
      ++i;
    } else {
      size += 3;
    }
  }
  return size;
}

bool Encode(std::u16string_view in, std::string& out) {
  bool ok = true;
  // A short text (a name, a key) goes through a buffer on the stack, so that the room for the
  // longest form does not take the heap when the result fits in the string's own room.
  constexpr size_t kShort = 64;
  if (in.size() <= kShort) {
    char buffer[kMaxBytesPerUnit * kShort];
    const char* end = EncodeTo(in, buffer, &ok);
    out.append(buffer, static_cast<size_t>(end - buffer));
    return ok;
  }
  out.reserve(out.size() + in.size());
  // A piece at a time, so that the room made for the longest form (three bytes a unit) stays
  // small whatever the text's size; a piece does not end inside a surrogate pair.
  constexpr size_t kPiece = 4096;
  for (size_t i = 0; i < in.size();) {
    size_t n = std::min(kPiece, in.size() - i);
    if (i + n < in.size() && in[i + n - 1] >= 0xD800 && in[i + n - 1] <= 0xDBFF) --n;
    const size_t at = out.size();
    out.resize(at + kMaxBytesPerUnit * n);
    char* end = EncodeTo(in.substr(i, n), out.data() + at, &ok);
    out.resize(static_cast<size_t>(end - out.data()));
    i += n;
  }
  return ok;
}

std::u16string ToUtf16(std::string_view in) {
  std::u16string out;
  Decode(in, out);
  return out;
}

std::string FromUtf16(std::u16string_view in) {
  std::string out;
  Encode(in, out);
  return out;
}

std::string Printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  auto escape = [&](std::string_view run) {
    for (unsigned char b : run) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  };
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t lead = b[i];
    if (lead < 0x80) {
      // A quote would end a quoted field of a log line early, and a backslash of the text
      // would read like an escape: both are escaped too.
      if (lead < 0x20 || lead == 0x7F || lead == '"' || lead == '\\') {
        escape(bytes.substr(i, 1));
      } else {
        out += static_cast<char>(lead);
      }
      ++i;
      continue;
    }
    // The length of a well-formed sequence from this lead byte; 0 when it is none.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > n || !SecondByteOk(lead, b[i + 1])) {
      escape(bytes.substr(i, 1));
      ++i;
      continue;
    }
    bool whole = true;
    for (size_t k = 2; k < length; ++k) whole = whole && (b[i + k] & 0xC0) == 0x80;
    if (!whole) {
      escape(bytes.substr(i, 1));
      ++i;
      continue;
    }
    // U+0080..U+009F: C1 controls, which terminals take as escape sequences.
    if (lead == 0xC2 && b[i + 1] < 0xA0) {
      escape(bytes.substr(i, length));
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace plat::utf8
