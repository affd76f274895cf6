// The tree's node pool against records made new one by one: the same makes, frees and clears,
// across the pool's blocks of 1024 records, must give records that read as new ones when made
// and keep what was written into them while they are in use.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "listctl/tree/tests/node_pool_script.h"

namespace {

constexpr uint8_t kMake = 0, kFree = 4, kFreeAll = 7;

TEST(TreeNodePool, RecordsMatchRecordsMadeNew) {
  // Exactly up to each block edge and one past it, then all freed and made again in order,
  // with frees in between so that freed records serve the next makes.
  for (size_t n : {1023u, 1024u, 1025u, 2049u}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> script(n, kMake);
    script.push_back(kFreeAll);
    script.insert(script.end(), n + 1, kMake);
    for (size_t i = 0; i < 300; ++i) script.push_back(static_cast<uint8_t>(kFree | (i % 32) << 3));
    script.insert(script.end(), 400, kMake);
    script.push_back(kFreeAll | 1 << 3);  // a run freed, the rest kept
    script.insert(script.end(), 1030, kMake);
    EXPECT_TRUE(treetest::PoolMatchesPlainRecords(script));
  }
  // Random scripts.
  std::mt19937 rng(5);
  for (int trial = 0; trial < 4; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<uint8_t> script(200);
    for (uint8_t& op : script) op = static_cast<uint8_t>(rng());
    EXPECT_TRUE(treetest::PoolMatchesPlainRecords(script));
  }
}

}  // namespace
