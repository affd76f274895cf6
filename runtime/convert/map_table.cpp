// The compiled PlexMap table. A node's record lives on the heap; the node's value is a block
// holding the record's address, so that deleting a node hands the record to the free callback.
#include "runtime/convert/map_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/com/bstr.h"
#include "support/ascii.h"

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

std::u16string FoldAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = support::Fold(c);
  return out;
}

// Every component of a path-like text ("@/a/b", "@./!x", a TARGET "../!style"), folded. Texts
// that are no paths at all add harmless names: the index only has to hold too many, never
// too few.
void AddPathComponents(std::u16string_view text, std::vector<std::u16string>* names) {
  if (!text.empty() && text[0] == u'@') text.remove_prefix(1);
  while (!text.empty()) {
    const size_t slash = text.find(u'/');
    std::u16string_view part = text.substr(0, slash);
    if (!part.empty() && part != u"." && part != u"..") names->push_back(FoldAscii(part));
    if (slash == std::u16string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
}

bool IsPathText(std::u16string_view text) {
  return text.size() >= 2 && text[0] == u'@' && (text[1] == u'/' || text[1] == u'.');
}

struct IndexWalk {
  const CPathTree* tree;
  std::vector<std::u16string>* names;
};

int VisitForPaths(const WCHAR*, void* data, uint32_t, uint32_t type, uint32_t, uint32_t,
                  void* user) {
  if (!(type & kPathChildNode) || !data) return 0;
  auto* walk = static_cast<IndexWalk*>(user);
  auto* node = static_cast<PathTreeNode*>(data);
  if (const PlexMapDesc* desc = PlexMapDescOf(*walk->tree, node)) {
    if (desc->target) AddPathComponents(*desc->target, walk->names);
    for (const PlexMapTextItem& item : desc->texts) {
      if (IsPathText(item.text)) AddPathComponents(item.text, walk->names);
      if (item.value && IsPathText(*item.value)) AddPathComponents(*item.value, walk->names);
    }
  }
  if (const PlexMapElement* element = PlexMapElementOf(*walk->tree, node)) {
    if (element->target) AddPathComponents(*element->target, walk->names);
  }
  walk->tree->EnumChildren(node, &VisitForPaths, user);
  return 0;
}

// How many levels above the frame a TARGET writes (".." steps up, a name steps down); a path
// from the root ("/...") may reach any frame.
constexpr int kReachesRoot = 1 << 20;

int UpwardReach(std::u16string_view path) {
  if (!path.empty() && path[0] == u'/') return kReachesRoot;
  int level = 0;
  int lowest = 0;
  while (!path.empty()) {
    const size_t slash = path.find(u'/');
    std::u16string_view part = path.substr(0, slash);
    path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      lowest = std::min(lowest, --level);
    } else {
      ++level;
    }
  }
  return -lowest;
}

int DescReach(const CPathTree& tree, PathTreeNode* node, int depth) {
  const PlexMapDesc* desc = PlexMapDescOf(tree, node);
  if (!desc || depth > 64) return 0;
  int reach = desc->target ? UpwardReach(*desc->target) : 0;
  for (PathTreeNode* nested : desc->nested)
    reach = std::max(reach, DescReach(tree, nested, depth + 1));
  return reach;
}

struct ElementNodes {
  const CPathTree* tree;
  std::vector<PathTreeNode*>* nodes;
  bool deep;  // every element node below, not only the children
};

int CollectElementNodes(const WCHAR*, void* data, uint32_t, uint32_t type, uint32_t, uint32_t,
                        void* user) {
  if (!(type & kPathChildNode) || !data) return 0;
  auto* walk = static_cast<ElementNodes*>(user);
  auto* node = static_cast<PathTreeNode*>(data);
  if (PlexMapElementOf(*walk->tree, node)) walk->nodes->push_back(node);
  if (walk->deep) walk->tree->EnumChildren(node, &CollectElementNodes, user);
  return 0;
}

// The element nodes under /PLEXOS whose frames no inner TARGET reaches. An element's reach is
// the most levels its own descs write upward, or what the element a USE or JMP leads to
// reaches, or one less than what an element looked up inside it reaches; the reaches are
// raised until they hold (they only grow and are bounded, so this ends).
std::vector<const PathTreeNode*> SealedNodes(const CPathTree& tree, PathTreeNode* plexos) {
  std::vector<PathTreeNode*> nodes;
  ElementNodes all{&tree, &nodes, true};
  tree.EnumChildren(plexos, &CollectElementNodes, &all);
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  auto index = [&](const PathTreeNode* n) -> long {
    auto it = std::lower_bound(nodes.begin(), nodes.end(), n);
    return it != nodes.end() && *it == n ? it - nodes.begin() : -1;
  };
  std::vector<int> reach(nodes.size(), 0);
  std::vector<std::vector<size_t>> inside(nodes.size());
  std::vector<long> next(nodes.size(), -1);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const PlexMapElement* e = PlexMapElementOf(tree, nodes[i]);
    if (e->start) reach[i] = std::max(reach[i], DescReach(tree, e->start, 0));
    if (e->end) reach[i] = std::max(reach[i], DescReach(tree, e->end, 0));
    for (PathTreeNode* d : e->descs) reach[i] = std::max(reach[i], DescReach(tree, d, 0));
    PathTreeNode* hop = e->use_link ? e->use_link : e->jump;
    if (hop) {
      next[i] = index(hop);
      // A hop to a node without an element record ends the lookup: nothing inside.
      continue;
    }
    std::vector<PathTreeNode*> children;
    ElementNodes walk{&tree, &children, false};
    tree.EnumChildren(nodes[i], &CollectElementNodes, &walk);
    for (PathTreeNode* c : children) {
      const long at = index(c);
      if (at >= 0) inside[i].push_back(static_cast<size_t>(at));
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
      int r = reach[i];
      if (next[i] >= 0) r = std::max(r, reach[static_cast<size_t>(next[i])]);
      for (size_t c : inside[i]) r = std::max(r, reach[c] - 1);
      if (r > reach[i]) {
        reach[i] = r;
        changed = true;
      }
    }
  }
  std::vector<const PathTreeNode*> sealed;
  for (size_t i = 0; i < nodes.size(); ++i) {
    bool reached = false;
    for (size_t c : inside[i]) reached = reached || reach[c] >= 1;
    if (next[i] < 0 && !reached) sealed.push_back(nodes[i]);
  }
  return sealed;
}

}  // namespace

bool PlexMapPathNames::Sealed(const PathTreeNode* node) const {
  return std::binary_search(sealed.begin(), sealed.end(), node);
}

bool PlexMapPathNames::Contains(std::u16string_view name) const {
  // The name is folded as it is compared, in the order the names were sorted in, rather than
  // copied folded first.
  auto compare = [](std::u16string_view listed, std::u16string_view name) {
    const size_t n = std::min(listed.size(), name.size());
    for (size_t i = 0; i < n; ++i) {
      const char16_t c = support::Fold(name[i]);
      if (listed[i] != c) return listed[i] < c ? -1 : 1;
    }
    return listed.size() < name.size() ? -1 : listed.size() > name.size() ? 1 : 0;
  };
  auto at = std::lower_bound(
      names.begin(), names.end(), name,
      [&](const std::u16string& listed, std::u16string_view n) { return compare(listed, n) < 0; });
  return at != names.end() && compare(*at, name) == 0;
}

int IndexPlexMapPaths(CPathTree& tree) {
  PathTreeNode* plexos = tree.FindPath(u"/PLEXOS");
  if (!plexos) return kPathNoNode;
  auto index = std::make_unique<PlexMapPathNames>();
  IndexWalk walk{&tree, &index->names};
  tree.EnumChildren(plexos, &VisitForPaths, &walk);
  std::sort(index->names.begin(), index->names.end());
  index->names.erase(std::unique(index->names.begin(), index->names.end()), index->names.end());
  index->sealed = SealedNodes(tree, plexos);
  return SetRecord(tree, plexos, std::move(index), kPlexMapPathNamesType);
}

const PlexMapPathNames* PlexMapPathNamesOf(const CPathTree& tree) {
  return RecordOf<PlexMapPathNames>(tree, tree.FindPath(u"/PLEXOS"), kPlexMapPathNamesType);
}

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
    case kPlexMapPathNamesType:
      if (length == sizeof(PlexMapPathNames*)) {
        PlexMapPathNames* n = nullptr;
        std::memcpy(&n, *data, sizeof n);
        delete n;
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
