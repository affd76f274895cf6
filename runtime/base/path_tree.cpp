// The hashed name tree: every node has a fixed array of buckets; a used bucket holds an
// unbalanced search tree of 64-bit name hashes, and each tree node chains the entries whose
// names hash alike. All of it lives in task-allocator memory.
#include "runtime/base/path_tree.h"

#include <cstring>
#include <string>
#include <limits>
#include <mutex>

#include "platform/com/bstr.h"
#include "platform/sys/thread.h"

namespace {

struct EntryTree;

struct Bucket {
  Bucket* prev_used;
  Bucket* next_used;
  EntryTree* tree;  // null until the first entry arrives
};

struct TreeNode {
  TreeNode* less;
  TreeNode* greater;
  TreeNode* parent;
  PathTreeEntry* first;
  PathTreeEntry* last;
  uint64_t hash;
};

struct EntryTree {
  PathTreeFreeCallback callback;  // copied from the tree when the bucket was first used
  TreeNode* root;
  CPathTree* owner;
  uint32_t count;
};

template <typename T>
T* AllocZeroed(size_t count = 1) {
  if (count > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
  void* p = CoTaskMemAlloc(count * sizeof(T));
  if (p) std::memset(p, 0, count * sizeof(T));
  return static_cast<T*>(p);
}

std::u16string_view NameView(const WCHAR* name) {
  return name ? std::u16string_view(name) : std::u16string_view();
}

WCHAR* CopyName(std::u16string_view name) {
  auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((name.size() + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, name.data(), name.size() * sizeof(WCHAR));
  copy[name.size()] = 0;
  return copy;
}

// Case-insensitive for A-Z only, as the C library's wide comparison in the C locale.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

bool NameEquals(const WCHAR* stored, std::u16string_view name) {
  size_t i = 0;
  for (; i < name.size(); ++i) {
    if (stored[i] == 0 || FoldAscii(stored[i]) != FoldAscii(name[i])) return false;
  }
  return stored[i] == 0;
}

}  // namespace

struct PathTreeNode {
  PathTreeNode* parent;
  Bucket* buckets;
  uint32_t bucket_count;
  Bucket* used_first;  // used buckets, in the order they first received an entry
  Bucket* used_last;
  WCHAR* name;
  void* data;
  uint32_t length;
  uint32_t type;
  bool deleting;  // set while DeleteNode runs, so a callback cannot delete it twice
};

uint64_t PathHash(std::u16string_view name) {
  uint64_t h1 = 0;
  uint64_t h2 = 0;
  for (char16_t c : name) {
    if (c == 0) break;
    uint64_t x = static_cast<uint64_t>(c | 0x20);
    h1 = ((h1 ^ (h1 >> 9)) >> 7) ^ (h1 << 5) ^ x;
    h2 = ((h2 ^ (h2 >> 9)) >> 8) ^ (h2 << 6) ^ x;
  }
  return h1 | (h2 << 32);
}

uint64_t PathHash(const WCHAR* name) { return PathHash(NameView(name)); }

namespace {

Bucket* BucketFor(const PathTreeNode* node, uint64_t hash) {
  return &node->buckets[hash % node->bucket_count];
}

// Finds the tree node holding the hash; `last` receives the last node visited.
TreeNode* SearchTree(const EntryTree* tree, uint64_t hash, TreeNode** last) {
  TreeNode* cur = tree->root;
  TreeNode* visited = nullptr;
  while (cur) {
    if (hash == cur->hash) break;
    visited = cur;
    cur = hash > cur->hash ? cur->greater : cur->less;
  }
  if (last) *last = cur ? cur : visited;
  return cur;
}

struct Found {
  Bucket* bucket = nullptr;
  TreeNode* tree_node = nullptr;
  PathTreeEntry* entry = nullptr;
};

Found Lookup(const PathTreeNode* node, std::u16string_view name, uint64_t hash) {
  Found f;
  f.bucket = BucketFor(node, hash);
  if (!f.bucket->tree) return f;
  f.tree_node = SearchTree(f.bucket->tree, hash, nullptr);
  if (!f.tree_node) return f;
  for (PathTreeEntry* e = f.tree_node->first; e; e = e->next) {
    if (NameEquals(e->name, name)) {
      f.entry = e;
      break;
    }
  }
  return f;
}

// Locates a known entry again by its hash (callbacks may have reshaped the bucket).
Found Relocate(const PathTreeNode* node, uint64_t hash, const PathTreeEntry* entry) {
  Found f;
  f.bucket = BucketFor(node, hash);
  if (!f.bucket->tree) return f;
  f.tree_node = SearchTree(f.bucket->tree, hash, nullptr);
  if (!f.tree_node) return f;
  for (PathTreeEntry* e = f.tree_node->first; e; e = e->next) {
    if (e == entry) f.entry = e;
  }
  return f;
}

// Hangs a detached subtree back in under the last node a search for its root's hash visits.
void HangSubtree(EntryTree* tree, TreeNode* sub) {
  TreeNode* last = nullptr;
  SearchTree(tree, sub->hash, &last);
  sub->parent = last;
  if (!last) {
    tree->root = sub;
  } else if (sub->hash > last->hash) {
    last->greater = sub;
  } else {
    last->less = sub;
  }
}

void TakeOutTreeNode(EntryTree* tree, TreeNode* t) {
  TreeNode* greater = t->greater;
  TreeNode* less = t->less;
  if (greater) greater->parent = nullptr;
  if (less) less->parent = nullptr;
  if (t->parent) {
    if (t->parent->less == t) {
      t->parent->less = nullptr;
    } else {
      t->parent->greater = nullptr;
    }
    if (greater) HangSubtree(tree, greater);
    if (less) HangSubtree(tree, less);
  } else if (greater) {
    tree->root = greater;
    if (less) HangSubtree(tree, less);
  } else {
    tree->root = less;
  }
  CoTaskMemFree(t);
}

void UnlinkUsedBucket(PathTreeNode* node, Bucket* b) {
  if (b->prev_used) {
    b->prev_used->next_used = b->next_used;
  } else {
    node->used_first = b->next_used;
  }
  if (b->next_used) {
    b->next_used->prev_used = b->prev_used;
  } else {
    node->used_last = b->prev_used;
  }
  b->prev_used = nullptr;
  b->next_used = nullptr;
}

// Takes the entry out of its list, its tree node out of the search tree when the list
// empties, and the bucket out of the used list when it empties. The entry itself stays.
void UnlinkEntry(PathTreeNode* node, const Found& f) {
  PathTreeEntry* e = f.entry;
  if (e->prev) {
    e->prev->next = e->next;
  } else {
    f.tree_node->first = e->next;
  }
  if (e->next) {
    e->next->prev = e->prev;
  } else {
    f.tree_node->last = e->prev;
  }
  e->prev = nullptr;
  e->next = nullptr;
  EntryTree* tree = f.bucket->tree;
  if (!f.tree_node->first) TakeOutTreeNode(tree, f.tree_node);
  if (--tree->count == 0) {
    CoTaskMemFree(tree);
    f.bucket->tree = nullptr;
    UnlinkUsedBucket(node, f.bucket);
  }
}

void FreeEntry(PathTreeEntry* e) {
  CoTaskMemFree(e->name);
  CoTaskMemFree(e);
}

// Hands a value to the free callback, then frees the tree's own copy unless the callback
// cleared the pointer.
void ReleaseValue(PathTreeFreeCallback callback, const WCHAR* name, void*& data, uint32_t length,
                  uint32_t type) {
  if (callback) callback(name, &data, length, type);
  if (length > 0 && data) CoTaskMemFree(data);
  data = nullptr;
}

PathTreeNode* ChildOf(const PathTreeEntry* e) {
  return (e->type & kPathChildNode) ? static_cast<PathTreeNode*>(e->data) : nullptr;
}

// Next tree node in post-order (less subtree, greater subtree, the node), for walks that
// need no stack however deep an unbalanced tree grows.
TreeNode* PostOrderStart(TreeNode* n) {
  while (n) {
    if (n->less) {
      n = n->less;
    } else if (n->greater) {
      n = n->greater;
    } else {
      break;
    }
  }
  return n;
}

TreeNode* PostOrderNext(TreeNode* n) {
  TreeNode* p = n->parent;
  if (p && p->less == n && p->greater) return PostOrderStart(p->greater);
  return p;
}

int DeleteNodeImpl(PathTreeFreeCallback node_callback, PathTreeNode* node, bool forced);

// Releases every entry of a detached entry tree and frees the tree.
void ReleaseEntryTree(PathTreeFreeCallback node_callback, EntryTree* tree) {
  TreeNode* t = PostOrderStart(tree->root);
  while (t) {
    TreeNode* next = PostOrderNext(t);
    PathTreeEntry* e = t->first;
    while (e) {
      PathTreeEntry* following = e->next;
      if (PathTreeNode* child = ChildOf(e)) {
        DeleteNodeImpl(node_callback, child, true);
      } else {
        ReleaseValue(tree->callback, e->name, e->data, e->length, e->type);
      }
      FreeEntry(e);
      e = following;
    }
    CoTaskMemFree(t);
    t = next;
  }
  CoTaskMemFree(tree);
}

void FreeNodeStructure(PathTreeNode* node) {
  CoTaskMemFree(node->buckets);
  CoTaskMemFree(node->name);
  CoTaskMemFree(node);
}

// Deletes a node's entries, then its value and the node. When the free callback answers
// 4 for the node's value, a direct deletion stops and leaves the emptied node in place; a
// forced one (the node's parent or the whole tree is going) leaves the value to the
// callback but frees the node, so that nothing is left unreachable.
int DeleteNodeImpl(PathTreeFreeCallback node_callback, PathTreeNode* node, bool forced) {
  node->deleting = true;
  // A bucket's entry tree is detached before its entries are released, so callbacks that
  // look into this node meanwhile find a consistent, shrinking node.
  while (Bucket* b = node->used_first) {
    EntryTree* tree = b->tree;
    b->tree = nullptr;
    UnlinkUsedBucket(node, b);
    if (tree) ReleaseEntryTree(node_callback, tree);
  }
  if (node->length > 0) {
    int answer =
        node_callback ? node_callback(node->name, &node->data, node->length, node->type) : kPathOk;
    if (answer == kPathKeptByCallback) {
      if (!forced) {
        node->deleting = false;
        return kPathKeptByCallback;
      }
    } else if (node->data) {
      CoTaskMemFree(node->data);
    }
  }
  FreeNodeStructure(node);
  return kPathOk;
}

// Removes the named entry of the node; a child node is deleted with everything under it.
// Answers 4 when the child's value was kept by the callback (the entry then stays).
int RemoveEntryImpl(PathTreeFreeCallback node_callback, PathTreeNode* node,
                    std::u16string_view name) {
  uint64_t hash = PathHash(name);
  Found f = Lookup(node, name, hash);
  if (!f.entry) return kPathOk;
  PathTreeEntry* e = f.entry;
  if (PathTreeNode* child = ChildOf(e)) {
    if (child->deleting) return kPathOk;  // asked again from a callback of its own deletion
    if (DeleteNodeImpl(node_callback, child, false) == kPathKeptByCallback) {
      return kPathKeptByCallback;
    }
    Found again = Relocate(node, hash, e);
    if (again.entry) UnlinkEntry(node, again);
    FreeEntry(e);
    return kPathOk;
  }
  // The entry leaves the node before the callback sees its value, so a callback that
  // looks the name up again does not find a half-released entry.
  PathTreeFreeCallback callback = f.bucket->tree->callback;
  UnlinkEntry(node, f);
  ReleaseValue(callback, e->name, e->data, e->length, e->type);
  FreeEntry(e);
  return kPathOk;
}

}  // namespace

int CPathTree::SetFreeCallback(PathTreeFreeCallback callback) {
  callback_ = callback;
  return kPathOk;
}

int CPathTree::CreateNode(PathTreeNode* parent, const WCHAR* name, uint32_t bucket_count,
                          PathTreeNode** out) {
  if (FindChild(parent, name, nullptr) == kPathFound) return kPathNodeExists;
  if (!parent && root_) return kPathRootExists;
  // A node has at least one bucket: the bucket index is a remainder by the count.
  if (bucket_count == 0) bucket_count = 1;
  auto* node = AllocZeroed<PathTreeNode>();
  if (!node) return kPathOutOfMemory;
  node->buckets = AllocZeroed<Bucket>(bucket_count);
  node->name = CopyName(NameView(name));
  if (!node->buckets || !node->name) {
    FreeNodeStructure(node);
    return kPathOutOfMemory;
  }
  node->bucket_count = bucket_count;
  node->parent = parent;
  if (parent) {
    int rc = InsertEntryImpl(parent, name, node, 0, kPathChildNode);
    if (rc != kPathOk) {
      FreeNodeStructure(node);
      return rc;
    }
  } else {
    root_ = node;
  }
  if (out) *out = node;
  return kPathOk;
}

int CPathTree::DeleteNode(PathTreeNode*& node) {
  if (!node) return kPathNoNode;
  if (node->deleting) return kPathOk;
  int rc;
  if (node->parent) {
    // Deleting through the parent's entry keeps the parent free of a dangling entry.
    rc = RemoveEntryImpl(callback_, node->parent, NameView(node->name));
  } else {
    bool is_root = node == root_;
    rc = DeleteNodeImpl(callback_, node, false);
    if (rc == kPathOk && is_root) root_ = nullptr;
  }
  if (rc == kPathOk) node = nullptr;
  return rc;
}

int CPathTree::RemoveNode(PathTreeNode* node) {
  if (!node) node = root_;
  if (!node) return kPathNoNode;
  if (node->parent) {
    if (!node->deleting) RemoveEntryImpl(callback_, node->parent, NameView(node->name));
    return kPathOk;
  }
  return DeleteNode(node);
}

int CPathTree::FindChild(PathTreeNode* node, const WCHAR* name, PathTreeEntry** out) const {
  std::u16string_view n = NameView(name);
  return FindChild(node, n, PathHash(n), out);
}

int CPathTree::FindChild(PathTreeNode* node, std::u16string_view name, uint64_t hash,
                         PathTreeEntry** out) const {
  if (!node) node = root_;
  if (!node) return kPathNoNode;
  Found f = Lookup(node, name, hash);
  if (!f.entry) return kPathNotFound;
  if (out) *out = f.entry;
  return kPathFound;
}

PathTreeNode* CPathTree::FindPath(const WCHAR* path, PathTreeNode* start) const {
  PathTreeNode* cur = start ? start : root_;
  std::u16string_view rest = NameView(path);
  if (!rest.empty() && rest.front() == u'/') {
    cur = root_;
    rest.remove_prefix(1);
  }
  while (cur && !rest.empty()) {
    size_t slash = rest.find(u'/');
    bool followed = slash != std::u16string_view::npos;
    std::u16string_view part = rest.substr(0, slash);
    rest = followed ? rest.substr(slash + 1) : std::u16string_view();
    if (part.empty()) continue;
    if (part.size() > kPathMaxComponent) return nullptr;
    if (followed && part == u".") continue;
    if (followed && part == u"..") {
      cur = cur->parent;
      continue;
    }
    Found f = Lookup(cur, part, PathHash(part));
    cur = f.entry ? ChildOf(f.entry) : nullptr;
  }
  return cur;
}

int CPathTree::FindByPath(const WCHAR* path, const WCHAR* name, PathTreeEntry** out) const {
  PathTreeNode* node = FindPath(path, nullptr);
  if (!node) return kPathNoNode;
  return FindChild(node, name, out);
}

int CPathTree::InsertEntry(PathTreeNode* node, const WCHAR* name, const void* data, uint32_t length,
                           uint32_t type) {
  if (type & kPathChildNode) return kPathNoNode;
  return InsertEntryImpl(node, name, data, length, type);
}

int CPathTree::InsertEntryImpl(PathTreeNode* node, const WCHAR* name, const void* data,
                               uint32_t length, uint32_t type) {
  if (!node) node = root_;
  if (!node) return kPathNoNode;
  std::u16string_view n = NameView(name);
  uint64_t hash = PathHash(n);
  Found f = Lookup(node, n, hash);
  if (f.entry) return kPathEntryExists;

  // Everything is allocated before anything is linked, so a failure leaves no trace.
  auto* e = AllocZeroed<PathTreeEntry>();
  WCHAR* name_copy = CopyName(n);
  void* value = const_cast<void*>(data);
  bool copied = length > 0 && data;
  if (copied) {
    value = CoTaskMemAlloc(length);
    if (value) std::memcpy(value, data, length);
  }
  EntryTree* new_tree = f.bucket->tree ? nullptr : AllocZeroed<EntryTree>();
  TreeNode* last = nullptr;
  TreeNode* holder = f.bucket->tree ? SearchTree(f.bucket->tree, hash, &last) : nullptr;
  TreeNode* new_tree_node = holder ? nullptr : AllocZeroed<TreeNode>();
  if (!e || !name_copy || (copied && !value) || (!f.bucket->tree && !new_tree) ||
      (!holder && !new_tree_node)) {
    CoTaskMemFree(e);
    CoTaskMemFree(name_copy);
    if (copied) CoTaskMemFree(value);
    CoTaskMemFree(new_tree);
    CoTaskMemFree(new_tree_node);
    return kPathOutOfMemory;
  }
  e->name = name_copy;
  e->data = value;
  e->length = length;
  e->type = type;

  if (new_tree) {
    new_tree->callback = callback_;
    new_tree->owner = this;
    f.bucket->tree = new_tree;
    f.bucket->prev_used = node->used_last;
    f.bucket->next_used = nullptr;
    if (node->used_last) {
      node->used_last->next_used = f.bucket;
    } else {
      node->used_first = f.bucket;
    }
    node->used_last = f.bucket;
  }
  EntryTree* tree = f.bucket->tree;
  if (holder) {
    e->prev = holder->last;
    holder->last->next = e;
    holder->last = e;
  } else {
    new_tree_node->hash = hash;
    new_tree_node->first = e;
    new_tree_node->last = e;
    new_tree_node->parent = last;
    if (!last) {
      tree->root = new_tree_node;
    } else if (hash > last->hash) {
      last->greater = new_tree_node;
    } else {
      last->less = new_tree_node;
    }
  }
  ++tree->count;
  return kPathOk;
}

int CPathTree::RemoveEntry(PathTreeNode* node, const WCHAR* name) {
  if (!name) return kPathNoName;
  if (!node) node = root_;
  if (!node) return kPathNoNode;
  RemoveEntryImpl(callback_, node, name);
  return kPathOk;
}

int CPathTree::RemoveByPath(const WCHAR* path, const WCHAR* name) {
  if (!name) return kPathNoName;
  PathTreeNode* node = FindPath(path, nullptr);
  if (!node) return kPathNoNode;
  return RemoveEntry(node, name);
}

int CPathTree::InsertByPath(const WCHAR* path, const WCHAR* name, const void* data, uint32_t length,
                            uint32_t type) {
  PathTreeNode* node = FindPath(path, nullptr);
  if (!node) return kPathNoNode;
  return InsertEntry(node, name, data, length, type);
}

int CPathTree::SetNodeData(PathTreeNode* node, const void* data, uint32_t length, uint32_t type) {
  if (!node) node = root_;
  if (!node) return kPathNoNode;
  void* value = const_cast<void*>(data);
  if (length > 0 && data) {
    value = CoTaskMemAlloc(length);
    if (!value) return kPathOutOfMemory;  // the old value stays
    std::memcpy(value, data, length);
  }
  if (node->length > 0) ReleaseValue(callback_, node->name, node->data, node->length, node->type);
  node->data = value;
  node->length = length;
  node->type = type;
  return kPathOk;
}

void* CPathTree::GetNodeData(PathTreeNode* node, uint32_t* length, uint32_t* type) const {
  if (!node) node = root_;
  if (length) *length = node ? node->length : 0;
  if (type) *type = node ? node->type : 0;
  return node ? node->data : nullptr;
}

PathTreeNode* CPathTree::ParentOf(const PathTreeNode* node) {
  return node ? node->parent : nullptr;
}

int CreateRegistryLayout(CPathTree& tree, PathTreeNode** root_out) {
  PathTreeNode* root = nullptr;
  int r = tree.CreateNode(nullptr, u"ROOT", 10, &root);
  if (r != kPathOk) return r;
  struct Child {
    std::u16string name;
    uint32_t buckets;
  };
  const Child children[] = {{u"FFWH", 10},
                            {u"__PUBLIC_DATA__", 10},
                            {u"__P-ClientArea", 10},
                            {u"__P-FRAME_INDEX__", 20},
                            {u"RESOURCE[" + plat::HexText(GetCurrentThreadId()) + u"]", 100}};
  for (const Child& child : children) {
    r = tree.CreateNode(root, child.name.c_str(), child.buckets, nullptr);
    if (r != kPathOk) return r;
  }
  if (root_out) *root_out = root;
  return kPathOk;
}

void CPathTree::EnumChildren(PathTreeNode* node, PathTreeVisitor visitor, void* user) const {
  if (!node) node = root_;
  if (!node || !visitor) return;
  for (Bucket* b = node->used_first; b; b = b->next_used) {
    for (TreeNode* t = PostOrderStart(b->tree->root); t; t = PostOrderNext(t)) {
      for (PathTreeEntry* e = t->first; e; e = e->next) {
        visitor(e->name, e->data, e->length, e->type, static_cast<uint32_t>(t->hash),
                static_cast<uint32_t>(t->hash >> 32), user);
      }
    }
  }
}

uint32_t CPathTree::CountEntries(PathTreeNode* node) const {
  if (!node) return 0;
  uint32_t n = 0;
  for (Bucket* b = node->used_first; b; b = b->next_used) n += b->tree->count;
  return n;
}

void CPathTree::Clear() {
  if (!root_ || root_->deleting) return;
  DeleteNodeImpl(callback_, root_, true);
  root_ = nullptr;
}

namespace {

struct ProcessTree {
  std::mutex mutex;
  std::shared_ptr<CPathTree> tree;

  std::shared_ptr<CPathTree> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return tree;
  }
  void Set(std::shared_ptr<CPathTree> t) {
    std::shared_ptr<CPathTree> old;
    {
      std::lock_guard<std::mutex> lock(mutex);
      old = std::move(tree);
      tree = std::move(t);
    }
    // The old tree (if this was its last holder) goes outside the lock: its free callback
    // may read the accessor.
  }
};

ProcessTree& SharedRegistryHolder() {
  static ProcessTree holder;
  return holder;
}

ProcessTree& PlexMapTreeHolder() {
  static ProcessTree holder;
  return holder;
}

}  // namespace

std::shared_ptr<CPathTree> GetSharedRegistry() { return SharedRegistryHolder().Get(); }
void SetSharedRegistry(std::shared_ptr<CPathTree> tree) {
  SharedRegistryHolder().Set(std::move(tree));
}
std::shared_ptr<CPathTree> GetGlobalPlexMapTree() { return PlexMapTreeHolder().Get(); }
void SetGlobalPlexMapTree(std::shared_ptr<CPathTree> tree) {
  PlexMapTreeHolder().Set(std::move(tree));
}
