#include "runtime/base/path_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/bstr.h"

namespace {

struct FreeCall {
  std::u16string name;
  void* data;
  uint32_t length;
  uint32_t type;
};

// Records every value the tree releases; answers kAnswer for names listed in kKeep.
std::vector<FreeCall> g_calls;
std::u16string g_keep;
int RecordingFree(const WCHAR* name, void** data, uint32_t length, uint32_t type) {
  g_calls.push_back({name, *data, length, type});
  if (!g_keep.empty() && g_keep == name) {
    // Takes the value over, as a callback that answers 4 does.
    if (length > 0) CoTaskMemFree(*data);
    *data = nullptr;
    return kPathKeptByCallback;
  }
  return 0;
}

struct Visit {
  std::u16string name;
  uint32_t hash_low;
  uint32_t hash_high;
};

int CollectVisit(const WCHAR* name, void*, uint32_t, uint32_t, uint32_t low, uint32_t high,
                 void* user) {
  static_cast<std::vector<Visit>*>(user)->push_back({name, low, high});
  return 0;
}

std::vector<std::u16string> Names(const CPathTree& tree, PathTreeNode* node) {
  std::vector<Visit> visits;
  tree.EnumChildren(node, CollectVisit, &visits);
  std::vector<std::u16string> names;
  for (const auto& v : visits) names.push_back(v.name);
  return names;
}

class PathTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_keep.clear();
    baseline_ = plat::LiveTaskMemBlocks();
    tree_ = std::make_unique<CPathTree>();
    tree_->SetFreeCallback(RecordingFree);
    ASSERT_EQ(tree_->CreateNode(nullptr, u"ROOT", 10, &root_), kPathOk);
  }
  void TearDown() override {
    tree_.reset();
    g_keep.clear();
    EXPECT_EQ(plat::LiveTaskMemBlocks(), baseline_) << "task memory left behind";
  }
  PathTreeNode* Child(PathTreeNode* parent, const char16_t* name, uint32_t buckets = 10) {
    PathTreeNode* node = nullptr;
    EXPECT_EQ(tree_->CreateNode(parent, name, buckets, &node), kPathOk);
    return node;
  }

  long baseline_ = 0;
  std::unique_ptr<CPathTree> tree_;
  PathTreeNode* root_ = nullptr;
};

TEST(PathHash, GoldenValues) {
  struct Case {
    const char16_t* name;
    uint64_t hash;
  };
  const Case cases[] = {
      {u"abc", 0x000608FB0001883BULL},
      {u"ABC", 0x000608FB0001883BULL},
      {u"a", 0x0000006100000061ULL},
      {u"", 0},
      {nullptr, 0},
      {u"Frame", 0x67CF9B120658EDDFULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name))
                        : std::string("(null)"));
    EXPECT_EQ(PathHash(c.name), c.hash);
  }
  // OR 0x20 folds more than letters: "[" and "{" hash alike though the names differ.
  EXPECT_EQ(PathHash(u"a["), PathHash(u"a{"));
  EXPECT_EQ(PathHash(std::u16string_view(u"abcdef", 3)), PathHash(u"abc"));
}

TEST_F(PathTreeTest, NamesCompareWithoutCase) {
  int value = 42;
  EXPECT_EQ(tree_->InsertEntry(root_, u"Frame", &value, sizeof value, 0), kPathOk);
  EXPECT_EQ(tree_->InsertEntry(root_, u"FRAME", &value, sizeof value, 0), kPathEntryExists);
  PathTreeEntry* e = nullptr;
  ASSERT_EQ(tree_->FindChild(root_, u"frame", &e), kPathFound);
  EXPECT_EQ(std::u16string(e->name), u"Frame");
  EXPECT_EQ(*static_cast<int*>(e->data), 42);
  EXPECT_EQ(tree_->CountEntries(root_), 1u);
  // Only A-Z fold: an accented capital is another name.
  EXPECT_EQ(tree_->InsertEntry(root_, u"\u00C9", nullptr, 0, 0), kPathOk);
  EXPECT_EQ(tree_->FindChild(root_, u"\u00E9", nullptr), kPathNotFound);
}

TEST_F(PathTreeTest, NamesWithEqualHashShareATreeNode) {
  int a = 1, b = 2;
  ASSERT_EQ(tree_->InsertEntry(root_, u"a[", &a, sizeof a, 1), kPathOk);
  ASSERT_EQ(tree_->InsertEntry(root_, u"a{", &b, sizeof b, 2), kPathOk);
  std::vector<Visit> visits;
  tree_->EnumChildren(root_, CollectVisit, &visits);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].name, u"a[");  // insertion order within the list
  EXPECT_EQ(visits[1].name, u"a{");
  EXPECT_EQ(visits[0].hash_low, visits[1].hash_low);
  EXPECT_EQ(visits[0].hash_low, static_cast<uint32_t>(PathHash(u"a[")));
  EXPECT_EQ(visits[0].hash_high, static_cast<uint32_t>(PathHash(u"a[") >> 32));

  EXPECT_EQ(tree_->RemoveEntry(root_, u"A["), kPathOk);
  PathTreeEntry* e = nullptr;
  EXPECT_EQ(tree_->FindChild(root_, u"a[", nullptr), kPathNotFound);
  ASSERT_EQ(tree_->FindChild(root_, u"a{", &e), kPathFound);
  EXPECT_EQ(*static_cast<int*>(e->data), 2);
  EXPECT_EQ(tree_->CountEntries(root_), 1u);
}

TEST_F(PathTreeTest, PathSyntax) {
  PathTreeNode* winformat = Child(root_, u"WINFORMAT");
  PathTreeNode* style = Child(winformat, u"Style");
  Child(winformat, u"Show");
  tree_->InsertEntry(style, u"BORDER", nullptr, 0, 0);  // a value, not a node
  PathTreeNode* a = Child(root_, u"a");
  PathTreeNode* b = Child(root_, u"b");
  PathTreeNode* x = Child(a, u"x");
  PathTreeNode* dotdot = Child(a, u"..");
  PathTreeNode* dot = Child(b, u".");
  std::u16string name255(255, u'n');
  std::u16string name256(256, u'n');
  PathTreeNode* long255 = Child(root_, name255.c_str());
  Child(root_, name256.c_str());
  std::u16string path255 = u"/" + name255;
  std::u16string path256 = u"/" + name256;

  struct Case {
    const char16_t* path;
    PathTreeNode* start;
    PathTreeNode* expected;
  };
  const Case cases[] = {
      {u"/WINFORMAT/Style", nullptr, style},
      {u"/WINFORMAT/Style/", nullptr, style},
      {u"/WINFORMAT//Style", nullptr, style},
      {u"//WINFORMAT/./Style", nullptr, style},
      {u"winformat/STYLE", nullptr, style},
      {u"/WINFORMAT/Style/BORDER", nullptr, nullptr},  // a value entry is no node
      {u"/WINFORMAT/Missing", nullptr, nullptr},
      {u"", nullptr, root_},
      {nullptr, a, a},
      {u"/", a, root_},
      {u"a/../b", nullptr, b},
      {u"a/x/../../b/", nullptr, b},
      {u"a/..", nullptr, dotdot},  // ".." without a slash names a child
      {u"b/..", nullptr, nullptr},
      {u"b/.", nullptr, dot},
      {u"../", nullptr, nullptr},  // above the root
      {u"/..", nullptr, nullptr},
      {u"x", a, x},
      {u"../b", a, b},
      {u"/b", a, b},
      {path255.c_str(), nullptr, long255},
      {path256.c_str(), nullptr, nullptr},  // components hold at most 255 characters
  };
  for (const auto& c : cases) {
    std::u16string p = c.path ? c.path : u"(null)";
    SCOPED_TRACE(std::string(p.begin(), p.end()).substr(0, 40));
    EXPECT_EQ(tree_->FindPath(c.path, c.start), c.expected);
  }
}

TEST_F(PathTreeTest, ByPathOperations) {
  PathTreeNode* show = Child(Child(root_, u"WINFORMAT"), u"Show");
  uint32_t hide = 0, maximize = 3;
  EXPECT_EQ(tree_->InsertByPath(u"/WINFORMAT/Show", u"HIDE", &hide, 4, 0), kPathOk);
  EXPECT_EQ(tree_->InsertByPath(u"/WINFORMAT/Show/", u"MAXIMIZE", &maximize, 4, 0), kPathOk);
  EXPECT_EQ(tree_->InsertByPath(u"/NOPE", u"X", &hide, 4, 0), kPathNoNode);
  PathTreeEntry* e = nullptr;
  ASSERT_EQ(tree_->FindByPath(u"/WINFORMAT/Show", u"maximize", &e), kPathFound);
  EXPECT_EQ(*static_cast<uint32_t*>(e->data), 3u);
  EXPECT_EQ(tree_->FindByPath(u"/WINFORMAT/Show", u"SHOW", &e), kPathNotFound);
  EXPECT_EQ(tree_->FindByPath(u"/NOPE", u"HIDE", &e), kPathNoNode);
  EXPECT_EQ(tree_->RemoveByPath(u"/WINFORMAT/Show", nullptr), kPathNoName);
  EXPECT_EQ(tree_->RemoveByPath(u"/NOPE", u"HIDE"), kPathNoNode);
  EXPECT_EQ(tree_->RemoveByPath(u"/WINFORMAT/Show", u"hide"), kPathOk);
  EXPECT_EQ(tree_->RemoveByPath(u"/WINFORMAT/Show", u"hide"), kPathOk);  // absent: no error
  EXPECT_EQ(tree_->CountEntries(show), 1u);
}

TEST(PathTreeEmpty, OperationsWithoutARootAnswerNoNode) {
  CPathTree tree;
  int v = 0;
  EXPECT_EQ(tree.GetRoot(), nullptr);
  EXPECT_EQ(tree.FindChild(nullptr, u"a", nullptr), kPathNoNode);
  EXPECT_EQ(tree.InsertEntry(nullptr, u"a", &v, 4, 0), kPathNoNode);
  EXPECT_EQ(tree.RemoveEntry(nullptr, u"a"), kPathNoNode);
  EXPECT_EQ(tree.RemoveEntry(nullptr, nullptr), kPathNoName);
  EXPECT_EQ(tree.SetNodeData(nullptr, &v, 4, 0), kPathNoNode);
  EXPECT_EQ(tree.GetNodeData(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(tree.RemoveNode(nullptr), kPathNoNode);
  EXPECT_EQ(tree.FindPath(u"/", nullptr), nullptr);
  EXPECT_EQ(tree.FindByPath(u"", u"a", nullptr), kPathNoNode);
  EXPECT_EQ(tree.InsertByPath(u"", u"a", &v, 4, 0), kPathNoNode);
  EXPECT_EQ(tree.CountEntries(nullptr), 0u);
  tree.Clear();
}

TEST_F(PathTreeTest, CreateNodeResults) {
  PathTreeNode* other = nullptr;
  EXPECT_EQ(tree_->CreateNode(nullptr, u"SECOND", 10, &other), kPathRootExists);
  EXPECT_EQ(other, nullptr);
  PathTreeNode* frame = Child(root_, u"Frame");
  PathTreeNode* out = reinterpret_cast<PathTreeNode*>(&other);
  EXPECT_EQ(tree_->CreateNode(root_, u"FRAME", 10, &out), kPathNodeExists);
  EXPECT_EQ(out, reinterpret_cast<PathTreeNode*>(&other));  // left unchanged
  // Without a parent the name is looked for in the root first.
  EXPECT_EQ(tree_->CreateNode(nullptr, u"frame", 10, &out), kPathNodeExists);
  PathTreeEntry* e = nullptr;
  ASSERT_EQ(tree_->FindChild(root_, u"Frame", &e), kPathFound);
  EXPECT_EQ(e->type, kPathChildNode);
  EXPECT_EQ(e->length, 0u);
  EXPECT_EQ(e->data, frame);

  // A node asked for with no buckets still holds entries.
  PathTreeNode* empty = Child(root_, u"Zero", 0);
  for (const char16_t* n : {u"p", u"q", u"r"}) {
    EXPECT_EQ(tree_->InsertEntry(empty, n, nullptr, 0, 0), kPathOk);
  }
  EXPECT_EQ(tree_->CountEntries(empty), 3u);
  EXPECT_EQ(tree_->FindChild(empty, u"Q", nullptr), kPathFound);

  // The child-node type is CreateNode's alone.
  int v = 0;
  EXPECT_EQ(tree_->InsertEntry(root_, u"fake", &v, 0, kPathChildNode | 5), kPathNoNode);
  EXPECT_EQ(tree_->FindChild(root_, u"fake", nullptr), kPathNotFound);
}

TEST_F(PathTreeTest, OwnershipOfValues) {
  char text[] = "copied";
  ASSERT_EQ(tree_->InsertEntry(root_, u"copy", text, sizeof text, 8), kPathOk);
  text[0] = 'X';
  PathTreeEntry* e = nullptr;
  ASSERT_EQ(tree_->FindChild(root_, u"copy", &e), kPathFound);
  EXPECT_NE(e->data, text);
  EXPECT_STREQ(static_cast<char*>(e->data), "copied");

  // Length 0: stored by reference, never freed by the tree, still shown to the callback.
  int object = 7;
  ASSERT_EQ(tree_->InsertEntry(root_, u"ref", &object, 0, 11), kPathOk);
  ASSERT_EQ(tree_->FindChild(root_, u"ref", &e), kPathFound);
  EXPECT_EQ(e->data, &object);
  EXPECT_EQ(tree_->RemoveEntry(root_, u"REF"), kPathOk);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].name, u"ref");
  EXPECT_EQ(g_calls[0].data, &object);
  EXPECT_EQ(g_calls[0].length, 0u);
  EXPECT_EQ(g_calls[0].type, 11u);
  EXPECT_EQ(tree_->FindChild(root_, u"ref", nullptr), kPathNotFound);
  EXPECT_EQ(tree_->RemoveEntry(root_, u"ref"), kPathOk);  // absent: nothing happens
  EXPECT_EQ(g_calls.size(), 1u);

  // A node value replaced: the old copy goes through the callback and is freed.
  uint32_t first[5] = {1, 2, 3, 4, 5};
  uint32_t second[5] = {6, 7, 8, 9, 10};
  ASSERT_EQ(tree_->SetNodeData(root_, first, sizeof first, 13), kPathOk);
  ASSERT_EQ(tree_->SetNodeData(nullptr, second, sizeof second, 4), kPathOk);
  uint32_t length = 0, type = 0;
  auto* data = static_cast<uint32_t*>(tree_->GetNodeData(root_, &length, &type));
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(type, 4u);
  EXPECT_EQ(data[4], 10u);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].type, 13u);
}

TEST_F(PathTreeTest, RemovingAChildNodeReleasesEverythingUnderIt) {
  PathTreeNode* frame = Child(root_, u"frame1");
  PathTreeNode* sub = Child(frame, u"frame2");
  int record = 5;
  tree_->SetNodeData(frame, &record, sizeof record, 5);
  tree_->SetNodeData(sub, &record, sizeof record, 5);
  tree_->InsertEntry(sub, u"value", &record, sizeof record, 8);
  tree_->InsertEntry(sub, u"ref", &record, 0, 11);

  EXPECT_EQ(tree_->RemoveNode(frame), kPathOk);
  EXPECT_EQ(tree_->FindChild(root_, u"frame1", nullptr), kPathNotFound);
  EXPECT_EQ(tree_->CountEntries(root_), 0u);
  std::vector<std::u16string> released;
  for (const auto& c : g_calls) released.push_back(c.name);
  // Entries first, depth first, then each node's own value.
  EXPECT_EQ(released, (std::vector<std::u16string>{u"value", u"ref", u"frame2", u"frame1"}));
}

TEST_F(PathTreeTest, DeleteNodeOfAChildLeavesNoEntryBehind) {
  PathTreeNode* child = Child(root_, u"child");
  EXPECT_EQ(tree_->DeleteNode(child), kPathOk);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(tree_->FindChild(root_, u"child", nullptr), kPathNotFound);
  PathTreeNode* none = nullptr;
  EXPECT_EQ(tree_->DeleteNode(none), kPathNoNode);
}

TEST_F(PathTreeTest, AnswerFourKeepsTheNode) {
  PathTreeNode* frame = Child(root_, u"frame");
  int record = 1;
  tree_->SetNodeData(frame, &record, sizeof record, 5);
  tree_->InsertEntry(frame, u"inner", &record, sizeof record, 8);
  g_keep = u"frame";

  // Removed as an entry of its parent: the entry stays and the node is emptied.
  EXPECT_EQ(tree_->RemoveEntry(root_, u"frame"), kPathOk);
  EXPECT_EQ(tree_->FindChild(root_, u"frame", nullptr), kPathFound);
  EXPECT_EQ(tree_->FindPath(u"/frame"), frame);
  EXPECT_EQ(tree_->CountEntries(frame), 0u);
  EXPECT_EQ(tree_->GetNodeData(frame, nullptr, nullptr), nullptr);  // taken over

  // DeleteNode says so; the root deleted directly behaves alike.
  tree_->SetNodeData(frame, &record, sizeof record, 5);
  EXPECT_EQ(tree_->DeleteNode(frame), kPathKeptByCallback);
  EXPECT_NE(frame, nullptr);
  g_keep = u"ROOT";
  tree_->SetNodeData(root_, &record, sizeof record, 13);
  EXPECT_EQ(tree_->RemoveNode(nullptr), kPathKeptByCallback);
  EXPECT_EQ(tree_->GetRoot(), root_);
}

TEST_F(PathTreeTest, ClearEmptiesTheTreeEvenWhenNodesAnswerFour) {
  // The shared registry's callback answers 4 for frames once the registry is going; the
  // tree must still end empty with nothing left over.
  PathTreeNode* manager = Child(root_, u"1a2b");
  PathTreeNode* frame = Child(manager, u"frame");
  PathTreeNode* sub = Child(frame, u"sub");
  int record = 1;
  tree_->SetNodeData(frame, &record, sizeof record, 5);
  tree_->SetNodeData(sub, &record, sizeof record, 5);
  tree_->InsertEntry(sub, u"v", &record, sizeof record, 8);
  g_keep = u"frame";
  tree_->Clear();
  EXPECT_EQ(tree_->GetRoot(), nullptr);
  EXPECT_EQ(g_calls.size(), 3u);  // v, sub, frame
  // A new root can be made afterwards.
  PathTreeNode* again = nullptr;
  EXPECT_EQ(tree_->CreateNode(nullptr, u"ROOT", 1, &again), kPathOk);
}

TEST_F(PathTreeTest, UsedBucketsInOrderOfFirstEntry) {
  // With 3 buckets a one-letter name x lands in bucket (2 * x) % 3: a and d in 2, c in 0,
  // b in 1. Inside a bucket the walk is less side, greater side, then the node itself.
  PathTreeNode* node = Child(root_, u"node", 3);
  for (const char16_t* n : {u"d", u"c", u"a", u"b"}) tree_->InsertEntry(node, n, nullptr, 0, 0);
  EXPECT_EQ(Names(*tree_, node), (std::vector<std::u16string>{u"a", u"d", u"c", u"b"}));
  EXPECT_EQ(tree_->CountEntries(node), 4u);

  tree_->RemoveEntry(node, u"c");  // bucket 0 empties and leaves the used list
  EXPECT_EQ(tree_->CountEntries(node), 3u);
  EXPECT_EQ(Names(*tree_, node), (std::vector<std::u16string>{u"a", u"d", u"b"}));
  tree_->InsertEntry(node, u"c", nullptr, 0, 0);  // and comes back at the end
  EXPECT_EQ(Names(*tree_, node), (std::vector<std::u16string>{u"a", u"d", u"b", u"c"}));
}

TEST_F(PathTreeTest, RemovalsKeepTheSearchTreeWhole) {
  // One bucket, many hashes: every removal rehangs subtrees; every other name must stay
  // findable and every removed one gone.
  PathTreeNode* node = Child(root_, u"one", 1);
  std::vector<std::u16string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back(u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                    std::u16string(1, static_cast<char16_t>(u'0' + (i * 7) % 10)) +
                    std::u16string(1, static_cast<char16_t>(0x100 + i)));
    ASSERT_EQ(tree_->InsertEntry(node, names.back().c_str(), &i, sizeof i, 0), kPathOk);
  }
  std::vector<bool> gone(names.size(), false);
  const size_t order[] = {0, 150, 299, 1, 2, 3};
  for (size_t i : order) gone[i] = true;
  for (size_t i = 5; i < names.size(); i += 3) gone[i] = true;
  for (size_t i = 0; i < names.size(); ++i) {
    if (gone[i]) {
      ASSERT_EQ(tree_->RemoveEntry(node, names[i].c_str()), kPathOk);
    }
  }
  uint32_t left = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    PathTreeEntry* e = nullptr;
    int rc = tree_->FindChild(node, names[i].c_str(), &e);
    EXPECT_EQ(rc, gone[i] ? kPathNotFound : kPathFound) << i;
    if (!gone[i]) {
      ++left;
      if (e) {
        EXPECT_EQ(*static_cast<int*>(e->data), static_cast<int>(i));
      }
    }
  }
  EXPECT_EQ(tree_->CountEntries(node), left);
  EXPECT_EQ(Names(*tree_, node).size(), left);
}

// A callback that, like the shared registry's, removes another entry of the same tree
// while a frame is released.
CPathTree* g_reentrant_tree = nullptr;
int RemovesLookupEntry(const WCHAR* name, void**, uint32_t, uint32_t type) {
  if (type == 5) {
    g_reentrant_tree->RemoveByPath(u"/FFWH", name);
    g_reentrant_tree->RemoveByPath(u"/", name);  // its own entry, being removed already
  }
  return 0;
}

TEST(PathTreeCallback, MayChangeTheTreeWhileAValueIsReleased) {
  long baseline = plat::LiveTaskMemBlocks();
  {
    CPathTree tree;
    g_reentrant_tree = &tree;
    tree.SetFreeCallback(RemovesLookupEntry);
    PathTreeNode* root = nullptr;
    ASSERT_EQ(tree.CreateNode(nullptr, u"ROOT", 10, &root), kPathOk);
    PathTreeNode* ffwh = nullptr;
    tree.CreateNode(root, u"FFWH", 10, &ffwh);
    int record = 0;
    for (const char16_t* n : {u"f1", u"f2"}) {
      PathTreeNode* frame = nullptr;
      ASSERT_EQ(tree.CreateNode(root, n, 2, &frame), kPathOk);
      tree.SetNodeData(frame, &record, sizeof record, 5);
      tree.InsertEntry(ffwh, n, &record, sizeof record, 6);
    }
    EXPECT_EQ(tree.RemoveByPath(u"/", u"f1"), kPathOk);
    EXPECT_EQ(tree.FindByPath(u"/FFWH", u"f1", nullptr), kPathNotFound);
    EXPECT_EQ(tree.FindByPath(u"/FFWH", u"f2", nullptr), kPathFound);
    EXPECT_EQ(tree.FindChild(root, u"f1", nullptr), kPathNotFound);
    EXPECT_EQ(tree.CountEntries(root), 2u);
  }
  g_reentrant_tree = nullptr;
  EXPECT_EQ(plat::LiveTaskMemBlocks(), baseline);
}

TEST(ProcessTrees, SharedAcrossThreads) {
  EXPECT_EQ(GetSharedRegistry(), nullptr);
  EXPECT_EQ(GetGlobalPlexMapTree(), nullptr);
  auto registry = std::make_shared<CPathTree>();
  PathTreeNode* root = nullptr;
  registry->CreateNode(nullptr, u"ROOT", 10, &root);
  registry->CreateNode(root, u"FFWH", 10, nullptr);

  std::atomic<bool> stop{false};
  std::atomic<int> seen{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        if (auto tree = GetSharedRegistry()) {
          if (tree->FindPath(u"/FFWH")) seen.fetch_add(1);
        }
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    SetSharedRegistry(registry);
    SetSharedRegistry(nullptr);
  }
  SetSharedRegistry(registry);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_GT(seen.load(), 0);
  stop = true;
  for (auto& r : readers) r.join();

  // A holder keeps the tree usable after the accessor dropped it.
  auto held = GetSharedRegistry();
  SetSharedRegistry(nullptr);
  registry.reset();
  EXPECT_EQ(GetSharedRegistry(), nullptr);
  EXPECT_NE(held->FindPath(u"/FFWH"), nullptr);

  auto table = std::make_shared<CPathTree>();
  SetGlobalPlexMapTree(table);
  EXPECT_EQ(GetGlobalPlexMapTree(), table);
  EXPECT_EQ(GetSharedRegistry(), nullptr);
  SetGlobalPlexMapTree(nullptr);
}

}  // namespace
