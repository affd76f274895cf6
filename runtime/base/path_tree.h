// The runtime's hashed name tree: nodes hold named entries in small hash tables of their
// own, an entry carries a value or is itself a child node, and nodes are addressed by
// slash-separated paths. Names compare without regard to case; results are small codes.
// The shared registry and the compiled mapping table are process-wide instances.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/com/types.h"

// Result codes of CPathTree operations.
constexpr int kPathOk = 0;
constexpr int kPathNoName = 1;
constexpr int kPathNodeExists = 2;
constexpr int kPathOutOfMemory = 3;
constexpr int kPathKeptByCallback = 4;  // the free callback answered 4 for a node's value
constexpr int kPathNoNode = 5;
constexpr int kPathNotFound = 6;
constexpr int kPathFound = 7;
constexpr int kPathEntryExists = 8;
constexpr int kPathRootExists = 9;

// Type bit of an entry that is a child node (data = the node, length 0).
constexpr uint32_t kPathChildNode = 0x8000;
// Longest path component that FindPath accepts.
constexpr size_t kPathMaxComponent = 255;

// 64-bit name hash; ASCII letters hash without regard to case. Null or empty: 0.
uint64_t PathHash(const WCHAR* name);
uint64_t PathHash(std::u16string_view name);

struct PathTreeNode;  // opaque; reached through entries of type kPathChildNode or FindPath

struct PathTreeEntry {
  WCHAR* name;  // own copy
  void* data;   // a copy owned by the tree when length > 0, else the caller's pointer
  uint32_t length;
  uint32_t type;  // kPathChildNode marks a child node
  PathTreeEntry* prev;
  PathTreeEntry* next;
};

// Called whenever the tree releases a value: (name, pointer to the data pointer, length,
// type). The callback may clear the data pointer, after which the tree frees nothing more.
// Answer kPathKeptByCallback (4) for a node's own value stops DeleteNode.
using PathTreeFreeCallback = int (*)(const WCHAR* name, void** data, uint32_t length,
                                     uint32_t type);
// EnumChildren visitor: (name, data, length, type, hash low 32 bits, hash high 32 bits, user).
using PathTreeVisitor = int (*)(const WCHAR* name, void* data, uint32_t length, uint32_t type,
                                uint32_t hash_low, uint32_t hash_high, void* user);

class CPathTree {
 public:
  CPathTree() = default;
  ~CPathTree() { Clear(); }
  CPathTree(const CPathTree&) = delete;
  CPathTree& operator=(const CPathTree&) = delete;

  // Wherever a node argument may be null it means the root; without a root the result is
  // kPathNoNode. CountEntries of null is 0.

  // Set it before the first entry: each bucket keeps the callback it was first used with.
  int SetFreeCallback(PathTreeFreeCallback callback);
  PathTreeNode* GetRoot() const { return root_; }

  // A bucket count of 0 is taken as 1.
  int CreateNode(PathTreeNode* parent, const WCHAR* name, uint32_t bucket_count,
                 PathTreeNode** out);
  // Deletes the node with everything under it and sets the pointer to null; a node that
  // has a parent leaves its parent too. kPathKeptByCallback leaves it in place, emptied.
  int DeleteNode(PathTreeNode*& node);
  int RemoveNode(PathTreeNode* node);
  int FindChild(PathTreeNode* node, const WCHAR* name, PathTreeEntry** out) const;
  // The same for a name whose PathHash the caller keeps (a name looked up many times).
  int FindChild(PathTreeNode* node, std::u16string_view name, uint64_t hash,
                PathTreeEntry** out) const;
  PathTreeNode* FindPath(const WCHAR* path, PathTreeNode* start = nullptr) const;
  int FindByPath(const WCHAR* path, const WCHAR* name, PathTreeEntry** out) const;
  // The type bit kPathChildNode belongs to CreateNode: an entry given it here is refused
  // with kPathNoNode, as it names no node.
  int InsertEntry(PathTreeNode* node, const WCHAR* name, const void* data, uint32_t length,
                  uint32_t type);
  int InsertByPath(const WCHAR* path, const WCHAR* name, const void* data, uint32_t length,
                   uint32_t type);
  int RemoveEntry(PathTreeNode* node, const WCHAR* name);
  int RemoveByPath(const WCHAR* path, const WCHAR* name);
  int SetNodeData(PathTreeNode* node, const void* data, uint32_t length, uint32_t type);
  void* GetNodeData(PathTreeNode* node, uint32_t* length, uint32_t* type) const;
  // The node's parent; null for the root or a null node.
  static PathTreeNode* ParentOf(const PathTreeNode* node);
  void EnumChildren(PathTreeNode* node, PathTreeVisitor visitor, void* user) const;
  uint32_t CountEntries(PathTreeNode* node) const;
  void Clear();

 private:
  int InsertEntryImpl(PathTreeNode* node, const WCHAR* name, const void* data, uint32_t length,
                      uint32_t type);

  PathTreeFreeCallback callback_ = nullptr;
  PathTreeNode* root_ = nullptr;
};

// The fixed nodes of a name registry: the root "ROOT" (10 buckets) and under it, in this
// order, "FFWH" (10), "__PUBLIC_DATA__" (10), "__P-ClientArea" (10), "__P-FRAME_INDEX__" (20)
// and "RESOURCE[<thread id>]" (100) for the calling thread. 0, or the failing CPathTree code.
int CreateRegistryLayout(CPathTree& tree, PathTreeNode** root);

// Process-wide instances. Set and read from any thread; a reader keeps the tree alive for
// as long as it holds the pointer. The shared registry is set by the first frame manager
// that attaches to a window and dropped by the last one; the mapping-table tree is set
// while the process-wide compiled table is loaded.
std::shared_ptr<CPathTree> GetSharedRegistry();
void SetSharedRegistry(std::shared_ptr<CPathTree> tree);
std::shared_ptr<CPathTree> GetGlobalPlexMapTree();
void SetGlobalPlexMapTree(std::shared_ptr<CPathTree> tree);
