// The count of live reference-counted objects.

#include "platform/com/unknown.h"

namespace plat {

namespace {
std::atomic<long> g_live_objects{0};
}

long LiveComObjects() { return g_live_objects.load(std::memory_order_relaxed); }

namespace detail {
void CountComObject(int delta) { g_live_objects.fetch_add(delta, std::memory_order_relaxed); }
}  // namespace detail

}  // namespace plat
