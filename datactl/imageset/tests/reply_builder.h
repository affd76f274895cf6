// Test helper: image-set replies written byte by byte from the layout tables (status
// records, multi-part records, frames) around buffer-image bodies of picture rows.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formats/data_frame.h"
#include "testing/image_bytes.h"

namespace imgtest {

using imagetest::Bytes;

struct Picture {
  std::string name;
  int32_t size;
  std::vector<BYTE> bytes;
};

// A 24-bit BMP of w x 1 pixels, all of one colour.
inline std::vector<BYTE> Bmp(int w, BYTE r, BYTE g, BYTE b) {
  const int row = (w * 3 + 3) & ~3;
  const int size = 54 + row;
  Bytes f;
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.b.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  auto le16 = [&](uint16_t v) {
    f.b.push_back(static_cast<BYTE>(v));
    f.b.push_back(static_cast<BYTE>(v >> 8));
  };
  f.Raw("BM");
  le32(size), le32(0), le32(54);
  le32(40), le32(w), le32(1), le16(1), le16(24), le32(0), le32(row), le32(2835), le32(2835);
  le32(0), le32(0);
  for (int x = 0; x < w; ++x) f.b.insert(f.b.end(), {b, g, r});
  f.b.resize(size, 0);
  return f.b;
}

// A body of picture rows: NAME (text), LEN (integer), IMG (bytes); `status` for every row.
inline Bytes PictureBody(const std::vector<Picture>& pictures, uint32_t status = 0) {
  const std::vector<imagetest::Column> columns = {
      {"NAME", 0, 1, 0, 64, 0}, {"LEN", 0, 2, 0, 4, 0}, {"IMG", 0, 9, 0, 0, 0}};
  std::vector<Bytes> rows;
  for (const Picture& p : pictures) {
    Bytes image;
    image.b = p.bytes;
    rows.push_back(imagetest::Row(
        status, {Bytes().Text(p.name), Bytes().BE32(static_cast<uint32_t>(p.size)), image}));
  }
  return imagetest::Body("PICS", columns, rows);
}

inline std::string Digits(long long v, int width = 10) {
  char text[32];
  std::snprintf(text, sizeof text, "%*lld", width, v);
  return text;
}

// One status record around a body: `part` is 'G' in a single reply, 'S', 'F' or 'X' in a
// multi-part one. The total field counts the bytes after offset 10.
inline Bytes Record(long code, std::string_view message, const Bytes& body, char part = 'G') {
  const std::string status = Digits(code) + std::string(message);
  Bytes rest;
  rest.b.push_back(0xFF);
  rest.Raw("E").Raw(Digits(static_cast<long long>(status.size()))).b.push_back(0xFF);
  rest.Raw(status).b.push_back(0xFF);
  rest.Raw(Digits(0)).b.push_back(0xFF);
  rest.b.push_back(static_cast<BYTE>(part));
  rest.Raw(Digits(static_cast<long long>(body.size()))).b.push_back(0xFF);
  rest.Append(body);
  Bytes r;
  r.b.push_back(0xFF);
  r.Raw(Digits(static_cast<long long>(rest.size()))).Append(rest);
  return r;
}

// One data frame; `compressed` deflates the payload, `unpacked` overrides its stated length.
inline Bytes Frame(int type, const std::vector<BYTE>& payload, bool compressed = false,
                   long long unpacked = -1) {
  formats::FrameHeader h;
  h.type = type;
  h.name = "PICS";
  std::vector<BYTE> stored = payload;
  if (compressed) {
    uLongf size = compressBound(payload.size());
    stored.resize(size);
    compress(stored.data(), &size, payload.data(), payload.size());
    stored.resize(size);
    h.compression = 'L';
    h.unpacked_length = unpacked >= 0 ? unpacked : static_cast<long long>(payload.size());
  }
  std::vector<BYTE> out;
  formats::AppendFrame(&out, h, stored);
  Bytes b;
  b.b = out;
  return b;
}

inline std::vector<BYTE> Text(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace imgtest
