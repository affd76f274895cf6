// The writer of the report's page image files: a file bitmap captured as a packed DIB (its
// BITMAPINFOHEADER, colour table and rows) and written as a BMP file, or compressed as a JPEG
// file through libjpeg, which reads the DIB's rows in place. Files go through the output
// helper, so a file is never left half-written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/types.h"

// The fixed 256-colour palette of 8-bit page files.
const std::array<RGBQUAD, 256>& SavePalette();

// JPEG's own bound on a picture's rows and columns.
constexpr int kJpegMaxRows = 65500;

class CDibWriter {
 public:
  enum FileType { kJpeg = 0, kBmp = 1 };

  // The bitmap's rows at bits per pixel (1, 8, 16 or 24), bottom-up with rows padded to
  // 4 bytes, after the header and the colour table (black and white at 1 bit, the fixed
  // palette at 8, none above). Empty when the bitmap cannot be read.
  static std::vector<uint8_t> CaptureDib(HBITMAP bitmap, int bits);
  // The same into dib, whose storage is reused (a buffer of an earlier capture is written
  // over, not cleared and not reallocated when it is large enough); false when the bitmap
  // cannot be read.
  static bool CaptureDib(HBITMAP bitmap, int bits, std::vector<uint8_t>* dib);
  // The BMP file of a packed DIB: the 14-byte file header, then the DIB.
  static std::vector<uint8_t> BmpBytes(std::span<const uint8_t> dib);
  // The DIB's 24-bit rows as RGB rows, top row first; false with the error text for
  // another bit count or a damaged DIB.
  static bool DibToRgbRows(std::span<const uint8_t> dib, std::vector<uint8_t>* rgb, int* width,
                           int* height, std::string* error);
  // The JPEG file of a 24-bit DIB at quality (1..100, baseline tables); false with the
  // encoder's error text, which ends only this file.
  static bool JpegBytes(std::span<const uint8_t> dib, int quality, std::vector<uint8_t>* out,
                        std::string* error);
  // Writes the file at path (UTF-8): BMP or JPEG by type, over nothing that exists when
  // no_overwrite; false with the error text ("Cannot open <name>", the encoder's text).
  static bool WriteBitmapFile(std::span<const uint8_t> dib, int type, const std::string& path,
                              int quality, bool no_overwrite, std::string* error);
};
