// Registration of the standard window classes, once per process, on first use.
#include <mutex>

#include "platform/win/window_store.h"

namespace plat::win::detail {

void RegisterStandardClasses() {
  static std::once_flag once;
  std::call_once(once, [] {});
}

}  // namespace plat::win::detail
