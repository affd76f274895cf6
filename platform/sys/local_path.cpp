// Paths given with either separator (local_path.h).
#include "platform/sys/local_path.h"

#include <algorithm>

#include "platform/sys/utf8.h"

namespace plat {

std::string LocalPath(std::u16string_view path) {
  std::string out = utf8::FromUtf16(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace plat
