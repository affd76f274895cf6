// The stable radix sort against std::stable_sort of the same keys, over the bytes asked for.
#include "support/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Item {
  uint64_t key;
  uint32_t order;  // place before the sort: equal keys must keep it
};

TEST(RadixSort, OrdersAsAStableSortOfTheMarkedBytes) {
  std::mt19937_64 rng(11);
  // All bytes; the upper four (a byte every key shares among them); the lowest alone.
  for (unsigned bytes : {0xFFu, 0xF0u, 0x01u, 0x00u}) {
    for (size_t n : {0u, 1u, 2u, 100u, 5000u}) {
      SCOPED_TRACE(testing::Message() << "bytes " << bytes << ", " << n << " items");
      std::vector<Item> items(n + 3), scratch(n + 3);
      for (size_t i = 0; i < items.size(); ++i) {
        // Few distinct values per byte so that ties are common, byte 5 the same in all.
        uint64_t k = rng() & 0x0303030303030303ull;
        k = (k & ~(0xFFull << 40)) | (0x42ull << 40);
        items[i] = {k, static_cast<uint32_t>(i)};
      }
      uint64_t mask = 0;
      for (int b = 0; b < 8; ++b) {
        if (bytes >> b & 1) mask |= 0xFFull << (8 * b);
      }
      std::vector<Item> expected(items.begin(), items.begin() + static_cast<ptrdiff_t>(n));
      std::stable_sort(expected.begin(), expected.end(), [&](const Item& a, const Item& b) {
        return (a.key & mask) < (b.key & mask);
      });
      support::StableRadixSort(items, scratch, n, bytes, [](const Item& i) { return i.key; });
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(items[i].order, expected[i].order) << i;
      }
    }
  }
}

}  // namespace
