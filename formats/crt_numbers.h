// Number readings and writings of the C run time as the data table uses them: leading
// blanks skipped, a sign, digits up to the first other character ("12abc" reads 12),
// out-of-range integers clamped; decimals with "." whatever the process locale.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/types.h"

namespace crt {

int32_t ToInt32(LPCWSTR text);  // 0 for null
int64_t ToInt64(LPCWSTR text);
// The text as a C decimal number; only its first 127 characters are read.
double ToDouble(LPCWSTR text);
int32_t ToInt32(LPCSTR text);
int64_t ToInt64(LPCSTR text);
double ToDouble(LPCSTR text);

// Decimal digits, "-" in front when negative.
std::u16string IntText(int64_t value);

}  // namespace crt
