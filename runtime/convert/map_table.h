// The compiled PlexMap table: a path tree under ROOT/PLEXOS with the DEFINE, DESCRIPTION and
// _VARIABLE nodes, element nodes (value type 1) holding desc nodes (value type 2), and the
// records the converter reads from them. The compiler fills it once; afterwards it is only read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/types.h"
#include "runtime/base/path_tree.h"

// Value types of the table's entries and nodes.
constexpr uint32_t kPlexMapElementType = 1;
constexpr uint32_t kPlexMapDescType = 2;
constexpr uint32_t kPlexMapPathNamesType = 4;  // the path index, node data of /PLEXOS
constexpr uint32_t kPlexMapListType = 3;    // a LIST name; data: the text after "=", or none
constexpr uint32_t kPlexMapStringType = 9;  // a UTF-16 string held by reference

// Desc types (TYPE).
constexpr int kDescNone = 0;
constexpr int kDescArray = 2;
constexpr int kDescRepeat = 3;
constexpr int kDescStyle = 4;

// Open and close quote of SYMVALUE single_auto.
constexpr WCHAR kSingleAutoQuote = 1;

// One item of a desc's TEXT list, in table order.
struct PlexMapTextItem {
  WCHAR assign = 0;  // "=" or ":" as written between name and value; 0 for a plain item
  std::u16string text;
  std::optional<std::u16string> value;
};

// START, END or DESC of an element.
struct PlexMapDesc {
  int type = kDescNone;
  WCHAR open_quote = 0;
  WCHAR close_quote = 0;
  std::optional<std::u16string> space;
  std::optional<std::u16string> target;
  std::optional<std::u16string> placement_name;  // BEFORE or AFTER element; none when empty
  bool placement = false;
  bool before = false;
  bool optional = false;
  int nested_count = 0;
  std::vector<PathTreeNode*> nested;  // DESCs inside this DESC, in table order
  std::vector<PlexMapTextItem> texts;
  bool list = false;    // LIST given: the names are entries of the desc node itself
  bool invert = false;  // INVERTLIST
};

// An element definition, or a USE link to one.
struct PlexMapElement {
  std::u16string name;
  std::optional<std::u16string> target;
  int desc_count = 0;
  bool notext = false;
  bool islast = false;
  bool overlap = false;              // ARFLAP
  std::vector<PathTreeNode*> descs;  // DESC nodes in table order
  PathTreeNode* start = nullptr;
  PathTreeNode* end = nullptr;
  PathTreeNode* use_link = nullptr;  // the node a USE link names
  PathTreeNode* jump = nullptr;      // the node JMP names
};

// The element names that some path of the table (a TARGET, or an "@/" or "@./" text) steps
// through, folded to lower case. A closed frame whose name is not among them can be reached by
// no later path, so the converter may write it out as soon as it closes.
struct PlexMapPathNames {
  std::vector<std::u16string> names;  // sorted
  bool Contains(std::u16string_view name) const;
  // Element nodes whose frame no TARGET of an element inside it can reach ("..", "/"): once
  // such an element has opened and applied its own descs, its start is final, so the
  // converter may write it and its closed children out before it closes. Sorted.
  std::vector<const PathTreeNode*> sealed;
  bool Sealed(const PathTreeNode* node) const;
};

// The record of an element or desc node, or null when the node holds another value.
PlexMapElement* PlexMapElementOf(const CPathTree& tree, PathTreeNode* node);
PlexMapDesc* PlexMapDescOf(const CPathTree& tree, PathTreeNode* node);
// Gives the node its record (the tree then owns it and frees it through the table's free
// callback). 0, or a CPathTree code.
int SetPlexMapElement(CPathTree& tree, PathTreeNode* node, std::unique_ptr<PlexMapElement> e);
int SetPlexMapDesc(CPathTree& tree, PathTreeNode* node, std::unique_ptr<PlexMapDesc> d);
// Inserts a type-9 string entry (a task-allocator copy held by reference). 0 added; 8 when
// the name exists already (the first definition stays); other CPathTree codes.
int InsertPlexMapString(CPathTree& tree, PathTreeNode* node, std::u16string_view name,
                        std::u16string_view value);
// The type-9 string under path/name, or null.
const WCHAR* FindPlexMapString(const CPathTree& tree, std::u16string_view path,
                               std::u16string_view name);

// Builds the path index of a compiled table (kept as the node data of /PLEXOS). 0, or a
// CPathTree code. A table without the index is treated as if every name were on a path.
int IndexPlexMapPaths(CPathTree& tree);
const PlexMapPathNames* PlexMapPathNamesOf(const CPathTree& tree);

// The table's free callback: element and desc records, type-9 strings, the path index.
int PlexMapFreeCallback(const WCHAR* name, void** data, uint32_t length, uint32_t type);

class CPlexMapTable {
 public:
  CPlexMapTable() = default;
  ~CPlexMapTable() = default;
  CPlexMapTable(const CPlexMapTable&) = delete;
  CPlexMapTable& operator=(const CPlexMapTable&) = delete;

  // Creates the tree with ROOT, ROOT/PLEXOS and /PLEXOS/DEFINE, DESCRIPTION and _VARIABLE.
  // 0; 2 when a tree exists already; else the first CreateNode error.
  int CreateRoots();
  // Clears and drops the tree.
  void Destroy();

  const std::shared_ptr<CPathTree>& Tree() const { return tree_; }
  PathTreeNode* Root() const { return root_; }

 private:
  std::shared_ptr<CPathTree> tree_;
  PathTreeNode* root_ = nullptr;
};
