// UTF-8 decoding follows the "maximal subpart" practice: a truncated or broken sequence
// yields one U+FFFD and decoding resumes at the first byte that could not continue it.
#include "platform/sys/utf8.h"

#include <cstdint>

namespace plat::utf8 {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendCodePoint(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// Allowed range of the second byte of a sequence, by lead byte (the rest are 80..BF).
bool SecondByteOk(uint8_t lead, uint8_t b) {
  if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
  if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
  if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  return b >= 0x80 && b <= 0xBF;
}

}  // namespace

bool Decode(std::string_view in, std::u16string& out) {
  bool ok = true;
  out.reserve(out.size() + in.size());
  size_t i = 0;
  while (i < in.size()) {
    const auto lead = static_cast<uint8_t>(in[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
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
      out.push_back(kReplacement);
      ok = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < in.size()) {
      const auto b = static_cast<uint8_t>(in[j]);
      if (got == 0 ? !SecondByteOk(lead, b) : (b < 0x80 || b > 0xBF)) break;
      c = (c << 6) | (b & 0x3F);
      ++got;
      ++j;
    }
    if (got < need) {
      out.push_back(kReplacement);
      ok = false;
    } else {
      AppendCodePoint(c, out);
    }
    i = j;
  }
  return ok;
}

bool Encode(std::u16string_view in, std::string& out) {
  bool ok = true;
  out.reserve(out.size() + in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // A run of ASCII goes over in one step.
    if (in[i] < 0x80) {
      size_t end = i + 1;
      while (end < in.size() && in[end] < 0x80) ++end;
      const size_t at = out.size();
      out.resize(at + (end - i));
      char* to = out.data() + at;
      for (size_t k = i; k < end; ++k) *to++ = static_cast<char>(in[k]);
      i = end - 1;
      continue;
    }
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
      ok = false;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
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

}  // namespace plat::utf8
