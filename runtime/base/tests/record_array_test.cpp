// The fixed-size record array: a growth step of 0 keeps the first block, whose last slot
// stays unused; a positive step grows the block as records are added.
#include "runtime/base/record_array.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordArray, GrowthStepZeroTakesThreeRecordsOfFour) {
  CRecordArray array;
  ASSERT_EQ(array.Init(sizeof(int), 4, 0), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(array.Add(&i), 1);
  const int fourth = 3;
  EXPECT_EQ(array.Add(&fourth), 0);
  EXPECT_EQ(array.GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*static_cast<int*>(array.GetAt(i)), i);
  EXPECT_EQ(array.GetAt(3), nullptr);
  EXPECT_EQ(array.GetAt(-1), nullptr);

  CRecordArray growing;
  ASSERT_EQ(growing.Init(sizeof(int), 2, 3), 1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(growing.Add(&i), 1);
  EXPECT_EQ(*static_cast<int*>(growing.GetAt(19)), 19);
}

}  // namespace
