// Test helper: the plain forms of the page capture and of its JPEG file, written from the
// formats alone, pixel by pixel: a DIB's header, colour table and bottom-up rows (the nearest
// palette entry searched afresh for every pixel), and a JPEG of RGB rows copied top row first.
// The quick capture (rows in place, runs of one colour, a reused buffer) and the encoder that
// reads the DIB's rows in place must give the same bytes.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/objects.h"
#include "report/output/dib_writer.h"

// After the platform's headers: it defines TRUE and FALSE where they are not defined.
#include <jpeglib.h>

namespace pagetest {

inline std::vector<uint8_t> PlainCapture(std::span<const uint32_t> pixels, int width, int height,
                                         int bits) {
  const size_t entries = bits <= 8 ? size_t{1} << bits : 0;
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  std::vector<uint8_t> dib(40 + 4 * entries + stride * height);
  BITMAPINFOHEADER header;
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = static_cast<WORD>(bits);
  header.biSizeImage = static_cast<DWORD>(stride * height);
  std::memcpy(dib.data(), &header, 40);
  std::vector<RGBQUAD> table;
  if (bits == 1) table = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  if (bits == 8) table.assign(SavePalette().begin(), SavePalette().end());
  if (!table.empty()) std::memcpy(dib.data() + 40, table.data(), 4 * table.size());
  auto nearest = [&](uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    int best = 0;
    long best_distance = LONG_MAX;
    for (size_t i = 0; i < table.size(); ++i) {
      const long dr = r - table[i].rgbRed, dg = g - table[i].rgbGreen, db = b - table[i].rgbBlue;
      if (dr * dr + dg * dg + db * db < best_distance) {
        best_distance = dr * dr + dg * dg + db * db;
        best = static_cast<int>(i);
      }
    }
    return static_cast<uint8_t>(best);
  };
  uint8_t* rows = dib.data() + 40 + 4 * entries;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rows + stride * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      switch (bits) {
        case 1:
          if (nearest(p)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          break;
        case 8:
          row[x] = nearest(p);
          break;
        case 16: {
          const unsigned v = ((p >> 19) & 0x1F) << 10 | ((p >> 11) & 0x1F) << 5 | ((p >> 3) & 0x1F);
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        default:
          row[3 * x] = static_cast<uint8_t>(p);
          row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
      }
    }
  }
  return dib;
}

// The JPEG of a 24-bit DIB from RGB rows, top row first, at the encoder's defaults.
inline std::vector<uint8_t> PlainJpeg(std::span<const uint8_t> dib, int quality) {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  std::string error;
  if (!CDibWriter::DibToRgbRows(dib, &rgb, &width, &height, &error)) return {};
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < height; ++y) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(y) * width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Where the quick forms first differ from the plain ones for a picture of these pixels (top
// row first, 0xRRGGBB): "" when they agree. The capture goes into a new buffer and into
// `reused`, as the last capture left it; at 24 bits the JPEG file follows at `quality`.
inline std::string QuickDiffersFromPlain(std::span<const uint32_t> pixels, int width, int height,
                                         int bits, int quality, std::vector<uint8_t>* reused) {
  HBITMAP bitmap = CreateBitmap(width, height, 1, 32, pixels.data());
  if (!bitmap) return "no bitmap";
  const std::vector<uint8_t> fresh = CDibWriter::CaptureDib(bitmap, bits);
  const bool captured = CDibWriter::CaptureDib(bitmap, bits, reused);
  DeleteObject(bitmap);
  const std::vector<uint8_t> plain = PlainCapture(pixels, width, height, bits);
  if (fresh != plain) return "capture";
  if (!captured || *reused != plain) return "capture into a used buffer";
  if (bits != 24) return "";
  std::vector<uint8_t> jpeg;
  std::string error;
  if (!CDibWriter::JpegBytes(plain, quality, &jpeg, &error)) return "JPEG: " + error;
  if (jpeg != PlainJpeg(plain, quality)) return "JPEG";
  return "";
}

}  // namespace pagetest
