#include "runtime/base/item_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/com/bstr.h"

namespace {

struct Record {
  int id;
  int filler[5];
};
static_assert(sizeof(Record) == 24);

Record Make(int id) { return Record{id, {0, 0, 0, 0, 0}}; }

std::vector<int> Ids(const CItemList& list) {
  std::vector<int> ids;
  for (CItemNode* n = list.First(); n; n = n->next)
    ids.push_back(static_cast<Record*>(n->payload)->id);
  // The backward links agree with the forward ones.
  std::vector<int> back;
  for (CItemNode* n = list.Last(); n; n = n->prev)
    back.insert(back.begin(), static_cast<Record*>(n->payload)->id);
  EXPECT_EQ(ids, back);
  EXPECT_EQ(static_cast<int>(ids.size()), list.Count());
  return ids;
}

TEST(ItemList, InsertPositions) {
  CItemList list;
  Record r = Make(1);
  CItemNode* one = list.Insert(&r);  // no position: at the end
  r = Make(2);
  list.Insert(&r);
  r = Make(0);
  CItemNode* zero = list.Insert(&r, one, CItemList::kInsertBefore);
  EXPECT_EQ(list.First(), zero);
  r = Make(5);
  list.Insert(&r, one, 0);  // any other mode: after
  r = Make(9);
  list.Insert(&r, list.Last(), 7);
  r = Make(-1);
  list.Insert(&r, list.Last(), CItemList::kInsertBefore);
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 5, 2, -1, 9}));
}

TEST(ItemList, Removal) {
  CItemList list;
  for (int i = 0; i < 5; ++i) {
    Record r = Make(i);
    list.Insert(&r);
  }
  EXPECT_EQ(list.RemoveAt(5), 0);  // position equal to the count: nothing removed
  EXPECT_EQ(list.RemoveAt(-1), 0);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.RemoveAt(2), 1);
  EXPECT_EQ(list.RemoveAt(0), 1);
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(list.Remove(), 1);  // the last node
  EXPECT_EQ(list.Remove(list.First()), 1);
  EXPECT_EQ(Ids(list), (std::vector<int>{3}));
  list.RemoveAll();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Remove(), 1);  // empty: nothing happens
}

TEST(ItemList, PayloadsAreCopiesOfTheListsSize) {
  long before = plat::LiveTaskMemBlocks();
  {
    CItemList keys(20);
    unsigned char entry[20];
    std::memset(entry, 0xAB, sizeof entry);
    CItemNode* node = keys.Insert(entry);
    entry[0] = 0;
    EXPECT_NE(node->payload, static_cast<void*>(entry));
    EXPECT_EQ(static_cast<unsigned char*>(node->payload)[0], 0xAB);
    EXPECT_EQ(static_cast<unsigned char*>(node->payload)[19], 0xAB);
    CItemNode* blank = keys.Insert(nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(blank->payload)[19], 0);
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 4);  // node and payload each
  }
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
}

}  // namespace
