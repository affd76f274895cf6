// Code-page conversions of the data table with a bound on the result: a text that does not
// fit is cut after the last whole character that does.
#pragma once

#include <string>

#include "platform/com/types.h"

namespace cptext {

// Narrow text in the code page to UTF-16, at most max_units units (null gives "").
std::u16string ToWide(UINT code_page, LPCSTR text, int max_units);
// UTF-16 to narrow text in the code page, at most max_bytes bytes (null gives "").
std::string ToNarrow(UINT code_page, LPCWSTR text, int max_bytes);
// True for the code pages in which every byte below 0x80 is that ASCII character, whatever
// stands around it, so that all-ASCII text converts unit for byte without the converter.
bool AsciiIsItself(UINT code_page);

}  // namespace cptext
