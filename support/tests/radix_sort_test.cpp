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

// A run inside a larger buffer, sorted where it lies: keys of every shape a run takes (random,
// all equal, two values, one byte telling them apart, in order, reversed, long runs of ties),
// counts across a short run's and a byte's 256 values, and an even and an odd number of
// passes (the answer in the items or in the scratch). The answer is the stable sort's order,
// and no item outside the run moves.
TEST(RadixSort, RunSortedWhereItLiesIsTheStableOrder) {
  std::mt19937_64 rng(29);
  enum class Shape { kRandom, kEqual, kTwoValues, kOneByte, kRising, kFalling, kLongTies };
  constexpr Shape kShapes[] = {Shape::kRandom, Shape::kEqual,   Shape::kTwoValues, Shape::kOneByte,
                               Shape::kRising, Shape::kFalling, Shape::kLongTies};
  auto key = [&](Shape shape, size_t i, size_t n) -> uint64_t {
    switch (shape) {
      case Shape::kRandom:
        return rng();
      case Shape::kEqual:
        return 0x1122334455667788ull;
      case Shape::kTwoValues:
        return rng() % 2 ? 0xFF00FF00FF00FF00ull : 0x00FF00FF00FF00FFull;
      case Shape::kOneByte:
        return 0x0101010101010101ull | (rng() & 0x0300);
      case Shape::kRising:
        return i * 0x0000010000000101ull;
      case Shape::kFalling:
        return (n - i) * 0x0101000000000001ull;
      case Shape::kLongTies:
        return (i / 40) % 3 * 0x0001000100010001ull;
    }
    return 0;
  };
  for (Shape shape : kShapes) {
    for (size_t n : {2u, 15u, 16u, 17u, 255u, 256u, 257u, 1000u}) {
      for (unsigned bytes : {0xFFu, 0x0Fu, 0x07u, 0x82u}) {
        SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(shape) << ", " << n
                                        << " items, bytes " << bytes);
        constexpr size_t kBefore = 5, kAfter = 3;
        std::vector<Item> items(kBefore + n + kAfter), scratch(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
          items[i] = {key(shape, i, items.size()), static_cast<uint32_t>(i)};
          scratch[i] = {~uint64_t{0}, ~uint32_t{0}};
        }
        uint64_t mask = 0;
        for (int b = 0; b < 8; ++b) {
          if (bytes >> b & 1) mask |= 0xFFull << (8 * b);
        }
        std::vector<Item> expected = items;
        std::stable_sort(
            expected.begin() + kBefore, expected.end() - kAfter,
            [&](const Item& a, const Item& b) { return (a.key & mask) < (b.key & mask); });
        const std::vector<Item> scratch_before = scratch;
        Item* const run = items.data() + kBefore;
        Item* const run_scratch = scratch.data() + kBefore;
        const Item* sorted = support::StableRadixSortRun(run, run_scratch, n, bytes,
                                                         [](const Item& i) { return i.key; });
        ASSERT_TRUE(sorted == run || sorted == run_scratch);
        for (size_t i = 0; i < n; ++i) {
          ASSERT_EQ(sorted[i].order, expected[kBefore + i].order) << i;
        }
        for (size_t i : {size_t{0}, kBefore - 1, kBefore + n, items.size() - 1}) {
          EXPECT_EQ(items[i].order, i);
          EXPECT_EQ(scratch[i].order, scratch_before[i].order);
        }
      }
    }
  }
}

}  // namespace
