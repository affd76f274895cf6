// The page capture and its JPEG file against their plain forms (see page_capture_reference.h)
// on random pictures: widths across a byte of 1-bit pixels, the rows' 4-byte padding and
// JPEG's 8- and 16-pixel blocks, runs of one colour and colours that change at every pixel,
// each captured at every depth into a new buffer and into one left by the captures before
// (larger, smaller, never cleared).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "report/output/tests/page_capture_reference.h"

namespace {

TEST(PageCapture, QuickFormsGiveThePlainFormsBytes) {
  std::mt19937 rng(3);
  std::vector<uint8_t> reused;
  const uint32_t palette[] = {0xFFFFFF, 0x000000, 0xFF0000, 0x808080, 0x123456};
  for (int width : {1, 2, 7, 8, 9, 15, 16, 17, 31, 33}) {
    for (int height : {1, 2, 8, 9, 17}) {
      for (bool runs : {false, true}) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        for (uint32_t& p : pixels) {
          // Runs: mostly the colour before; otherwise any colour at all, alpha bits too.
          p = runs
                  ? (rng() % 4 ? (&p == pixels.data() ? palette[0] : (&p)[-1]) : palette[rng() % 5])
                  : static_cast<uint32_t>(rng());
        }
        for (int bits : {1, 8, 16, 24}) {
          SCOPED_TRACE(testing::Message() << width << " x " << height << ", " << bits << " bits"
                                          << (runs ? ", runs" : ""));
          EXPECT_EQ(pagetest::QuickDiffersFromPlain(pixels, width, height, bits,
                                                    static_cast<int>(1 + rng() % 100), &reused),
                    "");
        }
      }
    }
  }
}

}  // namespace
