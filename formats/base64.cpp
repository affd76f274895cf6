// Base64 by groups of three bytes and four characters.
#include "formats/base64.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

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
  BYTE* out = bytes.get();
  uint32_t group = 0;
  int have = 0;
  for (int i = 0; text && i < limit && text[i] != '='; ++i) {
    char c = text[i];
    if (c == '\0' && nul == Nul::kEnds) break;
    int v = Value(c);
    if (v < 0) {
      if (c != '\r' && c != '\n' && c != '\0') m_illegal = true;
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
  if (length) *length = static_cast<int>(out - bytes.get());
  return bytes;
}
