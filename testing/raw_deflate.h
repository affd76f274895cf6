// Test helper: a raw deflate stream (no header, 32 KB window) of the text, written by zlib in
// one run at the level and memory level given, as another program would write it.
#pragma once

#include <string>
#include <string_view>

namespace testkit {

std::string RawDeflate(std::string_view text, int level = 6, int mem_level = 8);

}  // namespace testkit
