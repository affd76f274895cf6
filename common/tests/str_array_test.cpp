// The growable arrays: the shared growth rule, entry ownership and index checks of
// CStrArray, CPtrVector and CBstrPairArray.
#include "common/str_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/array_growth.h"
#include "common/bstr_pair_array.h"
#include "common/ptr_vector.h"
#include "platform/com/bstr.h"

namespace {

const std::vector<int> kCapacities = {4, 8, 12, 28, 44, 60, 76, 95, 118};

// Every capacity an array passes through while 118 entries are added one by one.
template <typename AddOne, typename Capacity>
std::vector<int> CapacitiesWhileAdding(AddOne add, Capacity capacity) {
  std::vector<int> seen;
  for (int i = 0; i < 118; ++i) {
    add(i);
    if (seen.empty() || seen.back() != capacity()) seen.push_back(capacity());
  }
  return seen;
}

std::u16string Show(const WCHAR* p) { return p ? p : u"<null>"; }

TEST(ArrayGrowth, RuleAndOverflow) {
  EXPECT_EQ(GrowArrayCapacity(0), 4);
  EXPECT_EQ(GrowArrayCapacity(8), 12);
  EXPECT_EQ(GrowArrayCapacity(9), 25);
  EXPECT_EQ(GrowArrayCapacity(64), 80);
  EXPECT_EQ(GrowArrayCapacity(65), 81);
  EXPECT_EQ(GrowArrayCapacity(INT_MAX - 10), -1);
  EXPECT_EQ(GrowArrayCapacity(-1), -1);
}

TEST(StrArray, GrowsByTheSharedRule) {
  CStrArray a;
  EXPECT_EQ(CapacitiesWhileAdding([&](int) { a.Add(u"x"); }, [&] { return a.GetCapacity(); }),
            kCapacities);
  CPtrVector<int> v;
  EXPECT_EQ(CapacitiesWhileAdding([&](int i) { v.Add(i); }, [&] { return v.GetCapacity(); }),
            kCapacities);
  CBstrPairArray p;
  EXPECT_EQ(CapacitiesWhileAdding([&](int) { p.Add({}); }, [&] { return p.GetCapacity(); }),
            kCapacities);
}

TEST(StrArray, EntriesAndIndexes) {
  CStrArray a;
  EXPECT_EQ(a.Add(u"one"), 0);
  EXPECT_EQ(a.Add(u""), 1);  // stored as null
  EXPECT_EQ(a.Add(nullptr), 2);
  EXPECT_EQ(a.Add(u"Two"), 3);
  EXPECT_EQ(a.GetAt(1), nullptr);
  EXPECT_EQ(a.GetAt(2), nullptr);
  EXPECT_EQ(a.GetAt(-1), nullptr);
  EXPECT_EQ(a.GetAt(4), nullptr);
  EXPECT_EQ(Show(a[3]), u"Two");

  EXPECT_EQ(a.SetAt(4, u"x"), 0);
  EXPECT_EQ(a.SetAt(-1, u"x"), 0);
  EXPECT_EQ(a.SetAt(1, u"mid"), 1);
  EXPECT_EQ(Show(a[1]), u"mid");

  EXPECT_EQ(a.Find(u"two"), -1);  // case-sensitive
  EXPECT_EQ(a.Find(u"Two"), 3);
  EXPECT_EQ(a.Find(nullptr), 2);  // null matches the null entry
  EXPECT_EQ(a.AddUnique(u"Two"), 3);
  EXPECT_EQ(a.AddUnique(u"two"), 4);
  EXPECT_EQ(a.GetCount(), 5);

  EXPECT_EQ(a.Remove(u"mid"), 1);
  EXPECT_EQ(a.Remove(u"mid"), -1);
  EXPECT_EQ(a.RemoveAt(7), 0);
  EXPECT_EQ(a.RemoveAt(0), 1);
  ASSERT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetAt(0), nullptr);
  EXPECT_EQ(Show(a[1]), u"Two");
  EXPECT_EQ(Show(a[2]), u"two");
  EXPECT_EQ(a.GetAt(3), nullptr);

  CStrArray empty;
  EXPECT_EQ(empty.Find(nullptr), -1);
}

TEST(StrArray, SetCapacityOwnsAndFreesEntries) {
  long before = plat::LiveTaskMemBlocks();
  {
    CStrArray a;
    EXPECT_EQ(a.SetCapacity(-1), -1);
    for (auto* s : {u"a", u"b", u"c", u"d", u"e"}) a.Add(s);
    EXPECT_EQ(a.GetCapacity(), 8);
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 6);
    EXPECT_EQ(a.SetCapacity(8), 8);
    EXPECT_EQ(a.SetCapacity(2), 2);  // frees c, d and e
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 3);
    EXPECT_EQ(a.SetCapacity(6), 6);  // new slots empty, count unchanged
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(Show(a[1]), u"b");
    EXPECT_EQ(a.Grow(), 10);
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
    a.Add(u"left for the destructor");
    CStrArray moved(std::move(a));
    EXPECT_EQ(moved.GetCount(), 1);
    EXPECT_EQ(a.GetCount(), 0);
  }
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
}

TEST(StrArray, NarrowEntries) {
  CStrArray a;
  EXPECT_EQ(a.AddA("abc"), 0);
  EXPECT_EQ(a.AddA(""), 1);
  EXPECT_STREQ(a.GetAtA(0), "abc");
  EXPECT_EQ(a.GetAtA(1), nullptr);
  EXPECT_EQ(a.SetAtA(1, "x"), 1);
  EXPECT_EQ(a.SetAtA(2, "x"), 0);
  EXPECT_STREQ(a.GetAtA(1), "x");
}

// Counts live instances, to see which operations destroy elements.
struct Item {
  static inline int live = 0;
  explicit Item(int v) : value(v) { ++live; }
  Item(const Item& o) : value(o.value) { ++live; }
  Item& operator=(const Item&) = default;
  ~Item() { --live; }
  int value;
};

std::vector<int> Values(const CPtrVector<Item>& v) {
  std::vector<int> out;
  for (int i = 0; i < v.GetCount(); ++i) out.push_back(v[i] ? v[i]->value : -1);
  return out;
}

TEST(PtrVector, OwnsCopiesAndChecksIndexes) {
  {
    CPtrVector<Item> v;
    Item one(1);
    EXPECT_EQ(v.Add(one), 0);
    EXPECT_NE(v.GetAt(0), &one);  // a copy
    EXPECT_EQ(v.Add(Item(3)), 1);
    EXPECT_EQ(v.InsertAt(1, Item(2)), 1);
    EXPECT_EQ(v.InsertAt(99, Item(4)), 3);
    EXPECT_EQ(v.InsertAt(-1, Item(0)), -1);
    EXPECT_EQ(Values(v), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Item::live, 5);
    EXPECT_EQ(v.GetAt(4), nullptr);
    EXPECT_EQ(v.GetAt(-1), nullptr);

    EXPECT_EQ(v.Swap(0, 3), 1);
    EXPECT_EQ(v.Swap(2, 2), 1);
    EXPECT_EQ(v.Swap(0, 4), 0);
    EXPECT_EQ(Values(v), (std::vector<int>{4, 2, 3, 1}));

    EXPECT_EQ(v.SetAt(1, Item(20)), 1);
    EXPECT_EQ(v.SetAt(4, Item(0)), 0);
    EXPECT_EQ(v.RemoveAt(0), 1);  // destroys
    EXPECT_EQ(v.RemoveAt(3), 0);
    EXPECT_EQ(Item::live, 4);

    Item* kept = v.DetachAt(0);  // the caller owns it now
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->value, 20);
    EXPECT_EQ(v.Find(kept), -1);
    EXPECT_EQ(v.AddPtr(kept), 2);
    EXPECT_EQ(v.Detach(kept), 2);
    EXPECT_EQ(v.Detach(kept), -1);
    delete kept;
    EXPECT_EQ(Values(v), (std::vector<int>{3, 1}));
  }
  EXPECT_EQ(Item::live, 0);
}

TEST(PtrVector, SetSize) {
  CPtrVector<Item> v;
  for (int i = 0; i < 5; ++i) v.Add(Item(i));
  EXPECT_EQ(v.SetSize(-1), -1);
  EXPECT_EQ(v.SetSize(8), 8);  // the capacity: nothing changes
  EXPECT_EQ(v.GetCount(), 5);
  EXPECT_EQ(v.SetSize(2), 2);  // destroys the elements from 2 on
  EXPECT_EQ(v.GetCount(), 2);
  EXPECT_EQ(Item::live, 2);
  EXPECT_EQ(v.SetSize(10), 10);  // empty places, count unchanged
  EXPECT_EQ(v.GetCount(), 2);
  EXPECT_EQ(v.GetAt(5), nullptr);
  EXPECT_EQ(v.Add(Item(7)), 2);
  EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 7}));
  EXPECT_EQ(v.SetSize(0), 0);
  EXPECT_EQ(v.GetCount(), 0);
  EXPECT_EQ(Item::live, 0);
}

TEST(BstrPairArray, CopiesPairs) {
  long before = plat::LiveBstrs();
  {
    CBstrPairArray a;
    plat::CComBSTR name(u"width"), value(u"120");
    EXPECT_EQ(a.Add({name, value}), 0);
    EXPECT_EQ(a.Add({name, nullptr}), 1);
    ASSERT_NE(a.GetAt(0), nullptr);
    EXPECT_NE(a.GetAt(0)->name, name.m_str);
    EXPECT_EQ(plat::BstrView(a.GetAt(0)->value), u"120");
    EXPECT_EQ(a.GetAt(1)->value, nullptr);
    EXPECT_EQ(a.GetAt(2), nullptr);
    EXPECT_EQ(a.SetAt(2, {name, value}), 0);
    EXPECT_EQ(a.SetAt(1, {value, name}), 1);
    EXPECT_EQ(plat::BstrView(a.GetAt(1)->name), u"120");
    EXPECT_EQ(plat::BstrView(a.GetAt(1)->value), u"width");
    EXPECT_EQ(plat::LiveBstrs(), before + 2 + 4);
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(plat::LiveBstrs(), before + 2);
    a.Add({name, value});
  }
  EXPECT_EQ(plat::LiveBstrs(), before);
}

}  // namespace
