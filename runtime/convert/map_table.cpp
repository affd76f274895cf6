// The compiled PlexMap table. A node's record lives on the heap; the node's value is a block
// holding the record's address, so that deleting a node hands the record to the free callback.
#include "runtime/convert/map_table.h"

#include <cstring>
#include <new>

#include "platform/com/bstr.h"

namespace {

constexpr uint32_t kRootBuckets = 10;

template <typename T>
T* RecordOf(const CPathTree& tree, PathTreeNode* node, uint32_t wanted) {
  if (!node) return nullptr;
  uint32_t length = 0;
  uint32_t type = 0;
  void* data = tree.GetNodeData(node, &length, &type);
  if (!data || type != wanted || length != sizeof(T*)) return nullptr;
  T* record = nullptr;
  std::memcpy(&record, data, sizeof record);
  return record;
}

template <typename T>
int SetRecord(CPathTree& tree, PathTreeNode* node, std::unique_ptr<T> record, uint32_t type) {
  T* raw = record.get();
  const int r = tree.SetNodeData(node, &raw, sizeof raw, type);
  if (r == kPathOk) record.release();
  return r;
}

std::u16string Terminated(std::u16string_view text) { return std::u16string(text); }

}  // namespace

PlexMapElement* PlexMapElementOf(const CPathTree& tree, PathTreeNode* node) {
  return RecordOf<PlexMapElement>(tree, node, kPlexMapElementType);
}

PlexMapDesc* PlexMapDescOf(const CPathTree& tree, PathTreeNode* node) {
  return RecordOf<PlexMapDesc>(tree, node, kPlexMapDescType);
}

int SetPlexMapElement(CPathTree& tree, PathTreeNode* node, std::unique_ptr<PlexMapElement> e) {
  return SetRecord(tree, node, std::move(e), kPlexMapElementType);
}

int SetPlexMapDesc(CPathTree& tree, PathTreeNode* node, std::unique_ptr<PlexMapDesc> d) {
  return SetRecord(tree, node, std::move(d), kPlexMapDescType);
}

int InsertPlexMapString(CPathTree& tree, PathTreeNode* node, std::u16string_view name,
                        std::u16string_view value) {
  auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((value.size() + 1) * sizeof(WCHAR)));
  if (!copy) return kPathOutOfMemory;
  std::memcpy(copy, value.data(), value.size() * sizeof(WCHAR));
  copy[value.size()] = 0;
  const std::u16string key = Terminated(name);
  const int r = tree.InsertEntry(node, key.c_str(), copy, 0, kPlexMapStringType);
  if (r != kPathOk) CoTaskMemFree(copy);
  return r;
}

const WCHAR* FindPlexMapString(const CPathTree& tree, std::u16string_view path,
                               std::u16string_view name) {
  const std::u16string p = Terminated(path);
  const std::u16string n = Terminated(name);
  PathTreeEntry* entry = nullptr;
  if (tree.FindByPath(p.c_str(), n.c_str(), &entry) != kPathFound || !entry) return nullptr;
  if (entry->type != kPlexMapStringType) return nullptr;
  return static_cast<const WCHAR*>(entry->data);
}

int PlexMapFreeCallback(const WCHAR* /*name*/, void** data, uint32_t length, uint32_t type) {
  if (!data || !*data) return 0;
  switch (type) {
    case kPlexMapElementType:
      if (length == sizeof(PlexMapElement*)) {
        PlexMapElement* e = nullptr;
        std::memcpy(&e, *data, sizeof e);
        delete e;
      }
      break;
    case kPlexMapDescType:
      if (length == sizeof(PlexMapDesc*)) {
        PlexMapDesc* d = nullptr;
        std::memcpy(&d, *data, sizeof d);
        delete d;
      }
      break;
    case kPlexMapStringType:
      if (length == 0) {
        CoTaskMemFree(*data);
        *data = nullptr;
      }
      break;
    default:
      break;
  }
  return 0;
}

int CPlexMapTable::CreateRoots() {
  if (tree_) return kPathNodeExists;
  auto tree = std::shared_ptr<CPathTree>(new (std::nothrow) CPathTree());
  if (!tree) return kPathOutOfMemory;
  tree->SetFreeCallback(PlexMapFreeCallback);
  PathTreeNode* root = nullptr;
  PathTreeNode* plexos = nullptr;
  PathTreeNode* child = nullptr;
  int r = tree->CreateNode(nullptr, u"ROOT", kRootBuckets, &root);
  if (r == kPathOk) r = tree->CreateNode(root, u"PLEXOS", kRootBuckets, &plexos);
  for (const WCHAR* name : {u"DEFINE", u"DESCRIPTION", u"_VARIABLE"}) {
    if (r == kPathOk) r = tree->CreateNode(plexos, name, kRootBuckets, &child);
  }
  tree_ = std::move(tree);
  root_ = tree_->GetRoot();
  return r;
}

void CPlexMapTable::Destroy() {
  if (tree_) tree_->Clear();
  tree_.reset();
  root_ = nullptr;
}
