#include "runtime/host/tab_group.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/host/tests/key_state.h"

namespace {

HWND W(uintptr_t n) { return reinterpret_cast<HWND>(n); }

std::vector<uintptr_t> Ring(const CTabGroupStore& store, const WCHAR* group) {
  std::vector<uintptr_t> out;
  const CRingList* ring = store.Members(group);
  CRingList::Node* n = ring->First();
  for (int i = 0; i < ring->Count(); ++i, n = n->next) {
    out.push_back(reinterpret_cast<uintptr_t>(n->record.window));
  }
  return out;
}

TEST(TabGroups, RingOrderByTabIndex) {
  CTabGroupStore store;
  ASSERT_EQ(store.AddGroup(u"g", 0), 1);
  EXPECT_EQ(store.AddGroup(u"G", 0), 0);
  EXPECT_EQ(store.AddGroup(u"", 0), 0);
  store.InsertMember(u"g", W(3), 3);
  store.InsertMember(u"g", W(1), 1);
  store.InsertMember(u"g", W(2), 2);
  EXPECT_EQ(Ring(store, u"g"), (std::vector<uintptr_t>{1, 2, 3}));
  store.InsertMember(u"g", W(22), 2);  // before the member of the same index
  EXPECT_EQ(Ring(store, u"g"), (std::vector<uintptr_t>{1, 22, 2, 3}));
  store.InsertMember(u"g", W(1), 9);  // re-inserting moves it
  EXPECT_EQ(Ring(store, u"g"), (std::vector<uintptr_t>{22, 2, 3, 1}));
  EXPECT_EQ(store.InsertMember(u"none", W(5), 1), 0);
  EXPECT_EQ(store.RemoveMember(u"g", W(5)), 0);
  EXPECT_EQ(store.RemoveMember(u"g", W(2)), 1);
  EXPECT_EQ(Ring(store, u"g"), (std::vector<uintptr_t>{22, 3, 1}));
}

TEST(TabGroups, StepsStartAfterTheFirstMember) {
  CTabGroupStore store;
  EXPECT_EQ(store.Step(1), nullptr);  // no current group
  store.AddGroup(u"g", 0);
  store.AddGroup(u"h", 0);
  ASSERT_EQ(store.SelectGroupByName(u"g"), 1);
  EXPECT_EQ(store.Step(1), nullptr);  // empty ring
  for (uintptr_t i = 1; i <= 3; ++i) store.InsertMember(u"g", W(i), static_cast<int>(i));
  std::vector<uintptr_t> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(reinterpret_cast<uintptr_t>(store.Step(1)));
  EXPECT_EQ(seen, (std::vector<uintptr_t>{2, 3, 1, 2}));
  EXPECT_EQ(store.Step(0), W(1));

  store.SelectGroupByName(u"h");
  store.InsertMember(u"h", W(7), 0);
  store.InsertMember(u"h", W(8), 1);
  store.InsertMember(u"h", W(9), 2);
  EXPECT_EQ(store.Step(0), W(9));  // backward from no current member: the last
  EXPECT_EQ(std::u16string(store.GetCurrentGroupName()), u"h");
  EXPECT_EQ(store.SetCurrentMember(W(7)), 1);
  EXPECT_EQ(store.Step(1), W(8));
  EXPECT_EQ(store.RemoveGroup(u"h"), 1);
  EXPECT_EQ(store.GetCurrentGroupName(), nullptr);
}

TEST(TabGroups, OwnerBinding) {
  CTabGroupStore store;
  store.AddGroup(u"free", 0);
  store.AddGroup(u"bound", 0x40);
  EXPECT_EQ(store.BoundGroupCount(), 1);
  EXPECT_EQ(store.SelectGroup(0), 0);
  EXPECT_EQ(store.SelectGroup(0x41), 0);
  EXPECT_EQ(store.SelectGroup(0x40), 1);
  EXPECT_EQ(std::u16string(store.GetCurrentGroupName()), u"bound");
  store.RemoveGroup(u"bound");
  EXPECT_EQ(store.BoundGroupCount(), 0);
}

TEST(TabGroups, StepKeysNeedEveryKeyDown) {
  HeldKeys held;
  CTabGroupStore store;
  EXPECT_EQ(store.IsForwardKeyDown(), 0);  // nothing defined
  EXPECT_EQ(store.DefineTabKey(u"TAB", 1), 1);
  EXPECT_EQ(store.DefineTabKey(u"LCONTROL+TAB", 0), 1);
  EXPECT_EQ(store.DefineTabKey(u"CONTROL+TAB", 0), 0);
  held.Down({0x09});
  EXPECT_EQ(store.IsForwardKeyDown(), 1);
  EXPECT_EQ(store.IsBackwardKeyDown(), 0);
  held.Down({0xA2});
  EXPECT_EQ(store.IsBackwardKeyDown(), 1);
}

}  // namespace
