// Base64 by groups of three bytes and four characters.
#include "formats/base64.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::unique_ptr<char[]> CBase64::Encode(const BYTE* data, int count) {
  if (count < 0 || (count > 0 && !data)) count = 0;
  size_t size = static_cast<size_t>(count) * 4 / 3 + 10;
  auto text = std::make_unique<char[]>(size);
  char* out = text.get();
  int i = 0;
  for (; i + 2 < count; i += 3) {
    uint32_t group = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = kAlphabet[group & 63];
  }
  if (count - i == 1) {
    uint32_t group = uint32_t{data[i]} << 16;
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = '=';
    *out++ = '=';
  } else if (count - i == 2) {
    uint32_t group = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = '=';
  }
  return text;
}

std::unique_ptr<BYTE[]> CBase64::Decode(const char* text, int* length, Nul nul) {
  int limit = length && *length > 0 ? *length : 0;
  auto bytes = std::make_unique<BYTE[]>(static_cast<size_t>(limit) + 1);
  const size_t n = text ? DecodeTo(text, static_cast<size_t>(limit), bytes.get(), nul) : 0;
  if (length) *length = static_cast<int>(n);
  return bytes;
}

size_t CBase64::DecodeTo(const char* text, size_t n, BYTE* out, Nul nul) {
  static const std::array<int8_t, 256> kValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
      values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return values;
  }();
  BYTE* const first = out;
  uint32_t group = 0;
  int have = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const int v = kValues[static_cast<uint8_t>(c)];
    if (v < 0) {
      if (c == '=' || (c == '\0' && nul == Nul::kEnds)) break;
      if (c != '\r' && c != '\n' && c != '\0') illegal_ = true;
      continue;
    }
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++have == 4) {
      *out++ = static_cast<BYTE>(group >> 16);
      *out++ = static_cast<BYTE>(group >> 8);
      *out++ = static_cast<BYTE>(group);
      group = 0;
      have = 0;
    }
  }
  if (have == 2) {
    *out++ = static_cast<BYTE>(group >> 4);
  } else if (have == 3) {
    *out++ = static_cast<BYTE>(group >> 10);
    *out++ = static_cast<BYTE>(group >> 2);
  }
  return static_cast<size_t>(out - first);
}
