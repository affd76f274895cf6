// PlexStyle sheets: the parser that reads sheet text (selectors, blocks, bracket levels and
// @import) and the style data store that keeps every imported rule in a path tree, follows
// the element nesting of a conversion and collects the properties of the innermost element.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/types.h"
#include "runtime/base/path_tree.h"

// Import kinds.
constexpr int kStyleImportUrl = 0;
constexpr int kStyleImportText = 1;

// Entry types of a ~DATA~ node.
constexpr uint32_t kStyleInheritable = 1;
constexpr uint32_t kStyleOwn = 2;

// Field and word sizes of the sheet format.
constexpr size_t kStyleWordMax = 2049;   // characters kept of a selector word
constexpr size_t kStyleFieldMax = 2047;  // characters of a name, value or selection field
constexpr size_t kStyleImportUrlMax = 517;

// Bounds that keep a hostile sheet or document from exhausting the stack, memory or time.
constexpr size_t kStyleMaxParts = 256;         // selector parts kept per rule
constexpr size_t kStyleMaxBracketLevels = 64;  // open "[" levels
constexpr int kStyleMaxImportDepth = 8;        // sheets importing sheets
constexpr size_t kStyleMaxSheetBytes = 4u << 20;
constexpr uint64_t kStyleMaxCollectVisits = 100000;  // node visits and lookups of one Collect
constexpr size_t kStyleMaxCachedWalks = 256;         // walks kept for selections alike
constexpr size_t kStyleMaxCachedEntries = 16384;     // properties those walks hold together

class CPlexStyleStore;

// Fetches a sheet by absolute URL: S_OK with its text, or a failure. The default goes through
// the runtime's blocking document download.
using StyleSheetFetcher = std::function<HRESULT(std::u16string_view url, std::u16string* text)>;

struct StyleSelectorPart {
  std::u16string text;
  int kind = 0;  // 0 element, 1 class, 2 id, 3 reference
  bool new_selector = false;
  bool last = false;
};

class CPlexStyleParser {
 public:
  explicit CPlexStyleParser(CPlexStyleStore* store) : store_(store) {}

  // Parses one sheet; `depth` counts the imports that led to it.
  void Parse(std::u16string_view base_url, std::u16string_view text, int depth = 0);

 private:
  struct Level {
    std::vector<StyleSelectorPart> kept;
  };
  class Cursor;

  void EndWord(bool as_last);
  void MarkLastPart();
  void ReadBlock(Cursor& in);
  void ReadImport(Cursor& in, std::u16string_view base_url, int depth);
  void Apply(std::u16string_view name, std::u16string_view value);

  CPlexStyleStore* store_;
  std::vector<StyleSelectorPart> parts_;
  std::vector<Level> levels_;
  std::u16string word_;
  int word_kind_ = 0;
  bool next_new_selector_ = false;
};

class CPlexStyleStore {
 public:
  CPlexStyleStore();
  ~CPlexStyleStore();
  CPlexStyleStore(const CPlexStyleStore&) = delete;
  CPlexStyleStore& operator=(const CPlexStyleStore&) = delete;

  // (Re)creates the tree with its root and ~~INHERIT~~ node and makes the parser. 0 or the
  // tree's code.
  int Init();
  // kStyleImportText parses the text with the base URL; kStyleImportUrl resolves the URL
  // against the base, fetches and parses it with the resolved URL as base. 0; a failed
  // fetch imports nothing (LastImportError tells why).
  int Import(std::u16string_view base_url, std::u16string_view text_or_url, int kind);
  int Select(std::u16string_view element, std::u16string_view class_name, std::u16string_view id,
             std::u16string_view reference);
  // 0, or 1 when nothing is selected.
  int Unselect();
  int Collect();
  // 1 with new BSTRs (the caller frees them) when index is inside the collected list.
  int GetData(int index, BSTR* name, BSTR* value) const;
  // The collected entry at an index, as views into the store (valid until the next Collect);
  // false outside the list.
  bool DataView(int index, std::u16string_view* name, std::u16string_view* value,
                uint64_t* name_hash = nullptr) const;
  // The properties the selection reaches, before duplicates are merged.
  int CountRaw();

  size_t SelectionDepth() const { return depth_; }
  // Changes whenever the collected list may have changed, unique in the process: equal
  // numbers, equal lists.
  uint64_t CollectedVersion() const { return collected_version_; }
  const std::u16string& LastImportError() const { return last_import_error_; }
  void SetFetcher(StyleSheetFetcher fetcher) { fetcher_ = std::move(fetcher); }

 private:
  friend class CPlexStyleParser;

  struct Selection {
    std::u16string field[4];        // "~ref", element, ".class", "#id", in match order
    mutable uint64_t hash[4] = {};  // PathHash of each field, made when a walk first needs it
    mutable bool hashed = false;
    int used = 0;                   // fields that are not empty
    bool names_store_node = false;  // a field is the name of the store's own nodes
    // Where this record's part of walk_key_ ends, made for the sheets of walks_generation_
    // (0: not made). A record is selected again only after those above it went, so the parts
    // below a record stay as they were when its part was made.
    mutable size_t key_end = 0;
    mutable uint64_t key_generation = 0;
    // Whether each field names a node of the store (-1: not known yet), for the sheets of
    // names_generation. A field selected again as it was keeps its answer.
    mutable int8_t names_node[4] = {-1, -1, -1, -1};
    mutable uint64_t names_generation = 0;
  };
  struct Collected {
    std::u16string name;
    std::u16string value;
    uint32_t hash_low;
    uint32_t hash_high;
    uint32_t type;
    int depth;
    int order;
  };
  struct Walk;

  int ImportUrl(std::u16string_view base_url, std::u16string_view url, int depth);
  PathTreeNode* ChildFor(PathTreeNode* parent, std::u16string_view name);
  PathTreeNode* DataNodeOf(PathTreeNode* node) const;
  void SetProperty(PathTreeNode* node, std::u16string_view name, std::u16string_view value);
  void Visit(Walk& walk, PathTreeNode* node, int depth, int type, int order, int record);
  void TakeData(Walk& walk, PathTreeNode* node, int depth, int order, int record);
  // Walks the selection once into walked_, which gives both the raw count and the list.
  void WalkSelection();
  // The sorted hashes of the names of every node of the store, and their marks.
  void IndexNodeNames();
  // Whether some node of the store has this name.
  bool NamesNode(std::u16string_view name) const;
  // Brings walk_key_ up to the current selection.
  void WalkKey();
  // The record's field hashes (most selected elements are never walked: hashed on demand).
  static const uint64_t* HashesOf(const Selection& s);
  void Changed() { ++generation_; }

  std::unique_ptr<CPathTree> tree_;
  PathTreeNode* root_ = nullptr;
  PathTreeNode* inherit_ = nullptr;
  std::vector<Selection> selection_;  // the first depth_ are selected
  size_t depth_ = 0;
  int selection_fields_ = 0;         // non-empty fields of all selections
  int selections_naming_nodes_ = 0;  // selections with names_store_node
  std::vector<Collected> collected_;
  // A walk depends only on the sheets and the selection; generation_ counts their changes,
  // so the count and the collection of one selection share a walk and repeat none.
  uint64_t generation_ = 1;
  uint64_t collected_version_ = 0;  // 0: none collected yet
  std::vector<Collected> walked_;
  size_t walked_used_ = 0;  // entries of the running walk
  uint64_t walked_generation_ = 0;
  int raw_count_ = 0;
  uint64_t raw_generation_ = 0;
  uint64_t collected_generation_ = 0;
  // Walks done for the current sheets, by WalkKey (bounded in walks and entries).
  struct CachedWalk {
    std::vector<Collected> entries;
    int raw_count = 0;
  };
  uint64_t sheets_generation_ = 1;  // counts changes of the sheets alone
  uint64_t walks_generation_ = 0;
  std::vector<uint64_t> node_hashes_;
  // A bit for each mark of a node name: its length and its first and last characters,
  // folded as names compare. A name whose mark no node has names none.
  std::array<uint64_t, 64> node_marks_{};
  std::unordered_map<std::u16string, CachedWalk> walks_;
  size_t cached_entries_ = 0;
  std::u16string walk_key_;  // the key of the last walk
  // What collected_ holds: the walk of this key under these sheets.
  std::u16string collected_key_;
  int collected_raw_count_ = 0;
  uint64_t collected_sheets_generation_ = 0;
  bool walked_is_collected_ = false;  // the last walk found collected_ to be its result
  std::unique_ptr<CPlexStyleParser> parser_;
  StyleSheetFetcher fetcher_;
  std::u16string last_import_error_;
};
