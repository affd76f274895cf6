#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "support/fixed_text.h"

namespace support {
namespace {

std::string Fixed(double value, int decimals) {
  char text[512];
  char* end = WriteFixed(text, text + sizeof text, value, decimals);
  return end ? std::string(text, end) : "<none>";
}

std::string Reference(double value, int decimals) {
  char text[512];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(text, r.ptr) : "<none>";
}

// The values whose rounding is decided at a half or that carry into the integer part, signs
// and zeros, values on both sides of the quick road's limit, and the ones it never takes.
TEST(WriteFixed, GivesToCharsBytes) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0,        -0.0,       0.5,         1.5,          2.5,
                           -2.5,       0.0000005,  0.0000015,   1.0000005,    0.125,
                           0.375,      -1e-9,      1e-9,        0.9999995,    9.9999999,
                           123.456789, -98765.4321, 4294967296.5, 1099511.6277760,
                           1099511627775.75, 1099511627776.25, 1e15 + 0.5, 1e300, -1e-300,
                           inf,        -inf,       std::nan("")};
  for (const double v : values) {
    for (int d = 0; d <= 12; ++d) EXPECT_EQ(Fixed(v, d), Reference(v, d)) << v << " " << d;
  }
}

TEST(WriteFixed, AgreesWithToCharsOnRandomValues) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> exponent(-30, 45), decimals(0, 9);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    double v = std::ldexp(mantissa(random), exponent(random));
    // Every fourth value a decimal with few digits, as stored amounts are.
    if (i % 4 == 0) v = std::round(v * 1000) / 1000;
    const int d = decimals(random);
    ASSERT_EQ(Fixed(v, d), Reference(v, d)) << v << " " << d;
  }
}

TEST(WriteFixed, RefusesTooSmallABuffer) {
  char text[4];
  EXPECT_EQ(WriteFixed(text, text + sizeof text, 12.5, 2), nullptr);  // "12.50"
  EXPECT_EQ(WriteFixed(text, text + sizeof text, 1e20, 0), nullptr);  // the slow road too
  char* end = WriteFixed(text, text + sizeof text, 2.5, 2);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(std::string(text, end), "2.50");
}

}  // namespace
}  // namespace support
