// Test helper: buffer images written byte by byte from the format's tables, independent of
// the code that builds them, so that tests can compare built images with them and feed
// hand-made (also malformed) images to the parser.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

namespace imagetest {

struct Bytes {
  std::vector<BYTE> b;

  Bytes& BE32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<BYTE>(v >> s));
    return *this;
  }
  Bytes& BE64(uint64_t v) {
    BE32(static_cast<uint32_t>(v >> 32));
    return BE32(static_cast<uint32_t>(v));
  }
  Bytes& Raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // Text and its NUL.
  Bytes& Text(std::string_view s) {
    Raw(s);
    b.push_back(0);
    return *this;
  }
  // A field of `width` bytes, padded with NULs.
  Bytes& Field(std::string_view s, size_t width) {
    size_t at = b.size();
    Raw(s.substr(0, width));
    b.resize(at + width, 0);
    return *this;
  }
  Bytes& Append(const Bytes& other) {
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
  }
  size_t size() const { return b.size(); }
};

struct Column {
  std::string id;
  int32_t value_length;  // constant columns
  int32_t type, kind, size, decimals;
};

// The 80-byte header.
inline Bytes Header(std::string_view name, uint32_t v, uint32_t r, uint32_t n, uint32_t c,
                    uint32_t k) {
  Bytes h;
  h.Field(name, 40).BE32(0).BE32(0).BE32(0).BE32(0);
  h.BE32(v).BE32(v).BE32(r).BE32(n).BE32(c).BE32(k);
  return h;
}

inline Bytes Record(const Column& c) {
  Bytes r;
  r.Field(c.id, 40).BE32(0).BE32(c.value_length).BE32(c.type).BE32(c.kind).BE32(c.size);
  r.BE32(c.decimals);
  return r;
}

// A row: status word, offset words of the values, then the values.
inline Bytes Row(uint32_t status, const std::vector<Bytes>& values) {
  Bytes row;
  row.BE32(status);
  uint32_t offset = 0;
  for (const Bytes& v : values) {
    row.BE32(offset);
    offset += static_cast<uint32_t>(v.size());
  }
  for (const Bytes& v : values) row.Append(v);
  return row;
}

// A whole body from its parts; the index entries are made from the rows.
inline Bytes Body(std::string_view name, const std::vector<Column>& columns,
                  const std::vector<Bytes>& rows, const Bytes& consts = {}) {
  Bytes values;
  Bytes index;
  for (const Bytes& r : rows) {
    index.BE32(static_cast<uint32_t>(values.size())).BE32(static_cast<uint32_t>(r.size()));
    values.Append(r);
  }
  Bytes body = Header(name, static_cast<uint32_t>(values.size()),
                      static_cast<uint32_t>(rows.size()), static_cast<uint32_t>(rows.size()),
                      static_cast<uint32_t>(columns.size()), static_cast<uint32_t>(consts.size()));
  for (const Column& c : columns) body.Append(Record(c));
  body.Append(index).Append(values).Append(consts);
  return body;
}

inline Bytes Prefixed(const Bytes& body, char kind = 'G') {
  Bytes image;
  image.b.push_back(0xFF);
  image.b.push_back(static_cast<BYTE>(kind));
  char digits[16];
  std::snprintf(digits, sizeof digits, "%10d", static_cast<int>(body.size()));
  image.Raw(digits);
  image.b.push_back(0xFF);
  return image.Append(body);
}

inline std::string Hex(const std::vector<BYTE>& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i && i % 16 == 0) s += '\n';
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
    s += ' ';
  }
  return s;
}

}  // namespace imagetest
