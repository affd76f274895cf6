// The block counter of CMGridList.
#include "mgrid/layout/mgrid_list.h"

namespace {
std::atomic<long> g_blocks{0};
}

long MGridListBlocksAllocated() { return g_blocks.load(std::memory_order_relaxed); }
void CountMGridListBlock() { g_blocks.fetch_add(1, std::memory_order_relaxed); }
