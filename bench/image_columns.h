// What the benchmarks that make buffer images share: a column list and the builder calls that
// describe the columns and set a row's text and number values.
#pragma once

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "formats/buffer_image.h"

namespace plexo_bench {

struct ImageColumn {
  const char* id;
  int32_t type;
  int32_t size;
};

// The column records of the image (decimals 2 for type 4, else 0).
inline void DescribeColumns(CDataBuffer& b, std::span<const ImageColumn> columns) {
  std::vector<BufferColumn> cols;
  for (const ImageColumn& c : columns) {
    BufferColumn r;
    std::memcpy(r.id, c.id, strnlen(c.id, sizeof r.id));
    r.type = c.type;
    r.size = c.size;
    r.decimals = c.type == 4 ? 2 : 0;
    cols.push_back(r);
  }
  b.SetColumns(cols.data(), static_cast<int>(cols.size()));
}

inline void SetText(CDataBuffer& b, const char* id, const std::string& s) {
  b.SetValue({id, reinterpret_cast<const BYTE*>(s.c_str()), static_cast<int32_t>(s.size() + 1)});
}
template <typename T>
void SetNumber(CDataBuffer& b, const char* id, T v) {
  b.SetValue({id, reinterpret_cast<const BYTE*>(&v), sizeof v});
}

}  // namespace plexo_bench
