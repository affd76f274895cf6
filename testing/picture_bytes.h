// Test helper: small picture files written byte by byte, for tests that download or decode
// pictures.
#pragma once

#include <string>

namespace testkit {

// A 1 x 1 24-bit bitmap file of one red pixel (58 bytes).
inline std::string OneRedPixelBmp() {
  return std::string(
      "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\1\0\0\0\1\0\0\0\1\0\x18\0"
      "\0\0\0\0\4\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\0",
      58);
}

}  // namespace testkit
