// Test helper: assembles workbook stream bytes record by record, independently of the reader,
// for the cases that no writer produces on request (split strings, damaged records).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace biff {

using Bytes = std::vector<uint8_t>;

inline void U8(Bytes& b, uint8_t v) { b.push_back(v); }
inline void U16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void F64(Bytes& b, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void Narrow(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
inline void Wide(Bytes& b, std::u16string_view s) {
  for (char16_t c : s) U16(b, c);
}

// A record: id, size, data.
inline Bytes Rec(uint16_t id, const Bytes& data) {
  Bytes b;
  U16(b, id);
  U16(b, static_cast<uint16_t>(data.size()));
  Append(b, data);
  return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const auto& p : parts) Append(b, p);
  return b;
}

inline Bytes Bof(uint16_t type) {
  Bytes d;
  U16(d, 0x0600);
  U16(d, type);
  U16(d, 6560);
  U16(d, 1997);
  U32(d, 0xC0C9);
  U32(d, 774);
  return Rec(0x0809, d);
}
inline Bytes Eof() { return Rec(0x000A, {}); }
inline Bytes BoundSheet(std::u16string_view name, bool wide) {
  Bytes d;
  U32(d, 0);
  U8(d, 0);
  U8(d, 0);
  U8(d, static_cast<uint8_t>(name.size()));
  U8(d, wide ? 1 : 0);
  for (char16_t c : name) wide ? U16(d, c) : U8(d, static_cast<uint8_t>(c));
  return Rec(0x0085, d);
}
inline Bytes Dimensions(uint32_t first_row, uint32_t rows, uint16_t first_col, uint16_t cols) {
  Bytes d;
  U32(d, first_row);
  U32(d, rows);
  U16(d, first_col);
  U16(d, cols);
  U16(d, 0);
  return Rec(0x0200, d);
}
inline Bytes Row(uint16_t row) {
  Bytes d;
  U16(d, row);
  U16(d, 0);
  U16(d, 1);
  U16(d, 255);
  U16(d, 0);
  U16(d, 0);
  U32(d, 0x100);
  return Rec(0x0208, d);
}
inline Bytes DbCell() {
  Bytes d;
  U32(d, 0);
  return Rec(0x00D7, d);
}
inline Bytes CellHead(uint16_t r, uint16_t c) {
  Bytes d;
  U16(d, r);
  U16(d, c);
  U16(d, 15);
  return d;
}
inline Bytes Number(uint16_t r, uint16_t c, double v) {
  Bytes d = CellHead(r, c);
  F64(d, v);
  return Rec(0x0203, d);
}
inline Bytes Rk(uint16_t r, uint16_t c, uint32_t rk) {
  Bytes d = CellHead(r, c);
  U32(d, rk);
  return Rec(0x027E, d);
}
inline Bytes LabelSst(uint16_t r, uint16_t c, uint32_t index) {
  Bytes d = CellHead(r, c);
  U32(d, index);
  return Rec(0x00FD, d);
}
inline Bytes BoolErr(uint16_t r, uint16_t c, uint8_t value, bool error) {
  Bytes d = CellHead(r, c);
  U8(d, value);
  U8(d, error ? 1 : 0);
  return Rec(0x0205, d);
}
inline Bytes Formula(uint16_t r, uint16_t c, double cached) {
  Bytes d = CellHead(r, c);
  F64(d, cached);
  U16(d, 0);
  U32(d, 0);
  U16(d, 3);  // formula: 3 bytes, tInt 7
  U8(d, 0x1E);
  U16(d, 7);
  return Rec(0x0006, d);
}
// An SST record whose data is given in pieces: the first piece is the SST's own data after
// the two counts, each later one becomes a CONTINUE record.
inline Bytes Sst(uint32_t unique, std::initializer_list<Bytes> pieces) {
  Bytes b;
  bool first = true;
  for (const auto& p : pieces) {
    Bytes d;
    if (first) {
      U32(d, unique);
      U32(d, unique);
    }
    Append(d, p);
    Append(b, Rec(first ? 0x00FC : 0x003C, d));
    first = false;
  }
  return b;
}
// A whole narrow or wide long string (no runs).
inline Bytes LongNarrow(std::string_view s) {
  Bytes b;
  U16(b, static_cast<uint16_t>(s.size()));
  U8(b, 0);
  Narrow(b, s);
  return b;
}
inline Bytes LongWide(std::u16string_view s) {
  Bytes b;
  U16(b, static_cast<uint16_t>(s.size()));
  U8(b, 1);
  Wide(b, s);
  return b;
}

}  // namespace biff
