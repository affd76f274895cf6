// Fuzz target of the page capture and its JPEG file: a picture the input describes is captured
// at a depth into a new buffer and into the buffer of the captures before, and at 24 bits
// written as JPEG by the encoder that reads the DIB's rows in place; each must give the bytes
// of the plain forms (pagetest::QuickDiffersFromPlain).
//
// Input: a byte of the width (1 to 64), one of the height (1 to 32), one whose low two bits
// pick the depth (1, 8, 16, 24) and the rest the quality; then the pixels, top row first,
// three bytes each (red, green, blue), those past the input's end the colour before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "report/output/tests/page_capture_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = 1 + data[0] % 64, height = 1 + data[1] % 32;
  constexpr int kBits[] = {1, 8, 16, 24};
  const int bits = kBits[data[2] & 3];
  const int quality = 1 + (data[2] >> 2) % 100;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  uint32_t colour = 0xFFFFFF;
  for (size_t i = 0, at = 3; i < pixels.size(); ++i, at += 3) {
    if (at + 3 <= size)
      colour = uint32_t{data[at]} << 16 | uint32_t{data[at + 1]} << 8 | data[at + 2];
    pixels[i] = colour;
  }
  static std::vector<uint8_t> reused;
  if (!pagetest::QuickDiffersFromPlain(pixels, width, height, bits, quality, &reused).empty())
    std::abort();
  return 0;
}
