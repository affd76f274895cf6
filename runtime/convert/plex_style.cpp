// The PlexStyle parser and style data store. Rules live in a path tree: one node per
// selector part (named by its kind mark and text), each with a ~DATA~ node of properties;
// collecting walks that tree along the selection stack.
#include "runtime/convert/plex_style.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/com/dispatch.h"
#include "platform/web/url.h"
#include "runtime/convert/markup_scan.h"
#include "runtime/http/document_text_fetch.h"
#include "support/ascii.h"

namespace {

constexpr const WCHAR* kRootName = u"PLEXSTYLE";
constexpr const WCHAR* kInheritName = u"~~INHERIT~~";
constexpr const WCHAR* kDataName = u"~DATA~";
constexpr uint32_t kRootBuckets = 10;
constexpr uint32_t kNodeBuckets = 10;
constexpr uint32_t kDataBuckets = 10;

constexpr const char16_t* kInheritable[] = {u"font-family", u"font-style", u"font-weight",
                                            u"font-size"};
// Element parts that name child elements the converter adds (a grid's selection colours...).
constexpr std::u16string_view kChildElementNames[] = {u"selectioncolor", u"urlimages",
                                                      u"backgroundinfo", u"indicatorinfo"};
// Kind marks of node names, by part kind.
constexpr std::u16string_view kKindMark[] = {u"", u".", u"#", u"~"};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsSpace(char16_t c) { return IsBlank(c) || c == u'\r' || c == u'\n'; }

void AppendCut(std::u16string& to, char16_t c, size_t max) {
  if (to.size() < max) to += c;
}

bool IsChildElementName(std::u16string_view text) {
  for (auto name : kChildElementNames) {
    if (plat::EqualNoCaseAscii(text, name)) return true;
  }
  return false;
}

std::u16string NodeName(const StyleSelectorPart& part) {
  std::u16string name(kKindMark[part.kind]);
  name += part.text;
  return name;
}

HRESULT FetchSheet(std::u16string_view url, std::u16string* text) {
  int status = 0;
  HRESULT hr = FetchDocumentTextWithXmlHttp(url, &status, text);
  if (FAILED(hr)) return hr;
  return status >= 200 && status <= 299 ? S_OK : INET_E_DOWNLOAD_FAILURE;
}

}  // namespace

// ---- Parser --------------------------------------------------------------------------------

class CPlexStyleParser::Cursor {
 public:
  explicit Cursor(std::u16string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  char16_t Peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : 0;
  }
  char16_t Take() { return AtEnd() ? 0 : text_[pos_++]; }
  void Skip(size_t n) { pos_ = std::min(text_.size(), pos_ + n); }
  // At "/*": moves past the closing "*/" (or to the end).
  bool SkipComment() {
    if (Peek() != u'/' || Peek(1) != u'*') return false;
    size_t end = text_.find(u"*/", pos_ + 2);
    pos_ = end == std::u16string_view::npos ? text_.size() : end + 2;
    return true;
  }
  // Case-ignored keyword at the cursor; consumed when present.
  bool TakeWord(std::u16string_view word) {
    if (!plat::EqualNoCaseAscii(text_.substr(pos_, word.size()), word)) return false;
    pos_ += word.size();
    return true;
  }
  void SkipBlanks() {
    while (!AtEnd() && IsSpace(Peek())) ++pos_;
  }

 private:
  std::u16string_view text_;
  size_t pos_ = 0;
};

void CPlexStyleParser::EndWord(bool as_last) {
  if (!word_.empty()) {
    if (parts_.size() < kStyleMaxParts) {
      StyleSelectorPart part;
      part.text = std::move(word_);
      part.kind = word_kind_;
      part.new_selector = next_new_selector_;
      part.last = as_last;
      parts_.push_back(std::move(part));
    }
    next_new_selector_ = false;
    word_.clear();
  } else if (as_last) {
    MarkLastPart();
  }
  word_kind_ = 0;
}

void CPlexStyleParser::MarkLastPart() {
  if (!parts_.empty()) parts_.back().last = true;
}

void CPlexStyleParser::Parse(std::u16string_view base_url, std::u16string_view text, int depth) {
  // A nested import parses with a state of its own and gives the outer one back afterwards.
  std::vector<StyleSelectorPart> saved_parts = std::move(parts_);
  std::vector<Level> saved_levels = std::move(levels_);
  std::u16string saved_word = std::move(word_);
  int saved_kind = word_kind_;
  bool saved_new = next_new_selector_;
  parts_.clear();
  levels_.clear();
  word_.clear();
  word_kind_ = 0;
  next_new_selector_ = false;

  Cursor in(text);
  while (!in.AtEnd()) {
    if (in.SkipComment()) continue;
    char16_t c = in.Take();
    switch (c) {
      case u' ':
      case u'\t':
        EndWord(false);
        break;
      case u'\r':
      case u'\n':
        break;
      case u'.':
        EndWord(false);
        word_kind_ = 1;
        break;
      case u'#':
        EndWord(false);
        word_kind_ = 2;
        break;
      case u'~':
        EndWord(false);
        word_kind_ = 3;
        break;
      case u',':
        EndWord(true);
        next_new_selector_ = true;
        break;
      case u'{':
        EndWord(true);
        ReadBlock(in);
        parts_.clear();
        next_new_selector_ = false;
        break;
      case u'[':
        EndWord(true);
        if (levels_.size() < kStyleMaxBracketLevels) levels_.push_back(Level{parts_});
        parts_.clear();
        next_new_selector_ = false;
        break;
      case u']':
        if (!levels_.empty()) levels_.pop_back();
        word_.clear();
        word_kind_ = 0;
        break;
      case u'@':
        ReadImport(in, base_url, depth);
        break;
      default:
        AppendCut(word_, c, kStyleWordMax);
        break;
    }
  }

  parts_ = std::move(saved_parts);
  levels_ = std::move(saved_levels);
  word_ = std::move(saved_word);
  word_kind_ = saved_kind;
  next_new_selector_ = saved_new;
}

void CPlexStyleParser::ReadBlock(Cursor& in) {
  std::u16string name;
  std::u16string value;
  bool in_value = false;
  char16_t quote = 0;
  int braces = 0;
  auto finish = [&] {
    if (!name.empty() && !value.empty()) Apply(name, value);
    name.clear();
    value.clear();
    in_value = false;
  };
  while (!in.AtEnd()) {
    if (!quote && in.SkipComment()) continue;
    char16_t c = in.Take();
    if (quote) {
      if (c == quote) quote = 0;
      AppendCut(in_value ? value : name, c, kStyleFieldMax);
      continue;
    }
    switch (c) {
      case u'"':
      case u'\'':
        quote = c;
        AppendCut(in_value ? value : name, c, kStyleFieldMax);
        break;
      case u';':
        finish();
        break;
      case u':':
        if (in_value) {
          AppendCut(value, c, kStyleFieldMax);
        } else {
          in_value = true;
          while (!in.AtEnd() && IsSpace(in.Peek())) in.Take();
        }
        break;
      case u'{':
        ++braces;
        AppendCut(in_value ? value : name, c, kStyleFieldMax);
        break;
      case u'}':
        if (braces == 0) {
          finish();
          return;
        }
        --braces;
        AppendCut(in_value ? value : name, c, kStyleFieldMax);
        break;
      default:
        if (!in_value && IsSpace(c)) break;
        AppendCut(in_value ? value : name, c, kStyleFieldMax);
        break;
    }
  }
  // The text ended inside the block: what was read so far is kept, like any other rule.
}

void CPlexStyleParser::ReadImport(Cursor& in, std::u16string_view base_url, int depth) {
  in.SkipBlanks();
  if (!in.TakeWord(u"import")) return;
  in.SkipBlanks();
  if (!in.TakeWord(u"url")) return;
  if (in.Peek() != u'(') return;
  in.Take();
  char16_t quote = in.Peek();
  if (quote != u'"' && quote != u'\'') return;
  in.Take();
  std::u16string url;
  while (!in.AtEnd() && in.Peek() != quote) {
    if (url.size() >= kStyleImportUrlMax) return;  // an over-long URL stops the import
    url += in.Take();
  }
  if (in.AtEnd()) return;
  in.Take();
  if (in.Peek() != u')') return;
  in.Take();
  if (in.Peek() != u';') return;
  in.Take();
  if (store_) store_->ImportUrl(base_url, url, depth + 1);
}

void CPlexStyleParser::Apply(std::u16string_view name, std::u16string_view value) {
  if (!store_ || !store_->root_) return;
  PathTreeNode* base = store_->root_;
  if (!levels_.empty()) {
    for (const auto& part : levels_.back().kept) {
      base = store_->ChildFor(base, NodeName(part));
      if (!base) return;
    }
  }
  std::vector<PathTreeNode*> nodes(parts_.size(), nullptr);
  PathTreeNode* parent = base;
  for (size_t i = 0; i < parts_.size(); ++i) {
    const auto& part = parts_[i];
    if (part.new_selector) parent = base;
    PathTreeNode* node = store_->ChildFor(parent, NodeName(part));
    if (!node) return;
    nodes[i] = node;
    if (part.last) store_->SetProperty(node, name, value);
    parent = node;
  }
  // Child elements a sheet adds: "lugrid selectioncolor focuseditcol" names selectioncolor
  // in lugrid's data and focuseditcol in selectioncolor's.
  for (size_t i = 0; i < parts_.size(); ++i) {
    const auto& part = parts_[i];
    if (part.kind != 0 || !IsChildElementName(part.text)) continue;
    if (i > 0 && !part.new_selector) {
      store_->SetProperty(nodes[i - 1], u"$C_" + part.text, part.text);
    }
    if (i + 1 < parts_.size() && parts_[i + 1].kind == 0 && !parts_[i + 1].new_selector) {
      store_->SetProperty(nodes[i], u"$C_" + parts_[i + 1].text, parts_[i + 1].text);
    }
  }
}

// ---- Store ---------------------------------------------------------------------------------

namespace {

// Versions of collected lists are unique in the process, so that a list of another store
// (even one at the same address later) never passes for this one's.
uint64_t NextCollectedVersion() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

CPlexStyleStore::CPlexStyleStore() : fetcher_(FetchSheet) {}
CPlexStyleStore::~CPlexStyleStore() = default;

int CPlexStyleStore::Init() {
  tree_ = std::make_unique<CPathTree>();
  root_ = nullptr;
  inherit_ = nullptr;
  collected_.clear();
  collected_version_ = NextCollectedVersion();
  Changed();
  ++sheets_generation_;
  int rc = tree_->CreateNode(nullptr, kRootName, kRootBuckets, &root_);
  if (rc != kPathOk) return rc;
  rc = tree_->CreateNode(root_, kInheritName, kRootBuckets, &inherit_);
  if (rc != kPathOk) return rc;
  for (const char16_t* name : kInheritable) {
    rc = tree_->InsertEntry(inherit_, name, nullptr, 0, 0);
    if (rc != kPathOk) return rc;
  }
  parser_ = std::make_unique<CPlexStyleParser>(this);
  return 0;
}

int CPlexStyleStore::Import(std::u16string_view base_url, std::u16string_view text_or_url,
                            int kind) {
  if (!parser_) return 0;
  Changed();
  ++sheets_generation_;
  last_import_error_.clear();
  if (kind == kStyleImportText) {
    parser_->Parse(base_url, text_or_url, 0);
  } else {
    ImportUrl(base_url, text_or_url, 0);
  }
  ++sheets_generation_;
  return 0;
}

int CPlexStyleStore::ImportUrl(std::u16string_view base_url, std::u16string_view url, int depth) {
  if (depth > kStyleMaxImportDepth) {
    last_import_error_ = u"import nesting too deep: " + std::u16string(url);
    return 1;
  }
  std::u16string resolved = plat::web::CombineUrl(base_url, url);
  std::u16string text;
  HRESULT hr = resolved.empty() || !fetcher_ ? E_FAIL : fetcher_(resolved, &text);
  if (FAILED(hr)) {
    last_import_error_ = u"style sheet not loaded: " + resolved;
    return 1;
  }
  if (text.size() > kStyleMaxSheetBytes) text.resize(kStyleMaxSheetBytes);
  parser_->Parse(resolved, text, depth);
  return 0;
}

int CPlexStyleStore::Select(std::u16string_view element, std::u16string_view class_name,
                            std::u16string_view id, std::u16string_view reference) {
  // Slots above the depth keep their strings, so that selecting again allocates nothing.
  if (depth_ == selection_.size()) selection_.emplace_back();
  Selection& s = selection_[depth_++];
  // A field the slot holds already (elements alike in a row select the same element name
  // and class) keeps its text, its hash and its answer to NamesNode.
  bool changed = false;
  auto field = [&](int f, std::u16string_view mark, std::u16string_view value)
                   __attribute__((always_inline)) {
    std::u16string& text = s.field[f];
    if (value.empty()) {
      if (text.empty()) return;
      text.clear();
    } else {
      value = value.substr(0, kStyleFieldMax - mark.size());
      const std::u16string_view held = text;
      if (held.size() == mark.size() + value.size() &&
          SameUnits(held.substr(0, mark.size()), mark) &&
          SameUnits(held.substr(mark.size()), value)) {
        return;
      }
      text.clear();
      if (!mark.empty()) text += mark;
      text += value;
    }
    s.names_node[f] = -1;
    changed = true;
  };
  // Match order: reference, element, class, id.
  field(0, u"~", reference);
  field(1, u"", element);
  field(2, u".", class_name);
  field(3, u"#", id);
  s.key_generation = 0;
  if (changed) {
    s.used = 0;
    s.names_store_node = false;
    s.hashed = false;
    for (int f = 0; f < 4; ++f) {
      if (s.field[f].empty()) continue;
      ++s.used;
      // As views of known length, so that most fields are told apart by their length alone.
      static constexpr std::u16string_view kData = kDataName;
      static constexpr std::u16string_view kInherit = kInheritName;
      s.names_store_node = s.names_store_node || plat::EqualNoCaseAscii(s.field[f], kData) ||
                           plat::EqualNoCaseAscii(s.field[f], kInherit);
    }
  }
  selection_fields_ += s.used;
  selections_naming_nodes_ += s.names_store_node ? 1 : 0;
  Changed();
  return 0;
}

const uint64_t* CPlexStyleStore::HashesOf(const Selection& s) {
  if (!s.hashed) {
    for (int f = 0; f < 4; ++f) s.hash[f] = s.field[f].empty() ? 0 : PathHash(s.field[f]);
    s.hashed = true;
  }
  return s.hash;
}

int CPlexStyleStore::Unselect() {
  if (depth_ == 0) return 1;
  const Selection& s = selection_[--depth_];
  selection_fields_ -= s.used;
  selections_naming_nodes_ -= s.names_store_node ? 1 : 0;
  Changed();
  return 0;
}

PathTreeNode* CPlexStyleStore::ChildFor(PathTreeNode* parent, std::u16string_view name) {
  std::u16string n(name);
  PathTreeEntry* entry = nullptr;
  if (tree_->FindChild(parent, n.c_str(), &entry) == kPathFound) {
    if (!(entry->type & kPathChildNode)) return nullptr;
    return static_cast<PathTreeNode*>(entry->data);
  }
  PathTreeNode* node = nullptr;
  if (tree_->CreateNode(parent, n.c_str(), kNodeBuckets, &node) != kPathOk) return nullptr;
  PathTreeNode* data = nullptr;
  if (tree_->CreateNode(node, kDataName, kDataBuckets, &data) != kPathOk) return nullptr;
  return node;
}

PathTreeNode* CPlexStyleStore::DataNodeOf(PathTreeNode* node) const {
  PathTreeEntry* entry = nullptr;
  static constexpr std::u16string_view kData = kDataName;
  static const uint64_t kDataHash = PathHash(kData);
  if (!node || tree_->FindChild(node, kData, kDataHash, &entry) != kPathFound) return nullptr;
  if (!(entry->type & kPathChildNode)) return nullptr;
  return static_cast<PathTreeNode*>(entry->data);
}

void CPlexStyleStore::SetProperty(PathTreeNode* node, std::u16string_view name,
                                  std::u16string_view value) {
  PathTreeNode* data = DataNodeOf(node);
  if (!data) return;
  std::u16string n(name);
  std::u16string v(value);
  uint32_t bytes = static_cast<uint32_t>((v.size() + 1) * sizeof(WCHAR));
  uint32_t type =
      tree_->FindChild(inherit_, n.c_str(), nullptr) == kPathFound ? kStyleInheritable : kStyleOwn;
  PathTreeEntry* entry = nullptr;
  if (tree_->FindChild(data, n.c_str(), &entry) == kPathFound) {
    // A second value for a name replaces the first in place, so the entry keeps its order.
    if (entry->type & kPathChildNode) return;
    void* copy = CoTaskMemAlloc(bytes);
    if (!copy) return;
    std::memcpy(copy, v.c_str(), bytes);
    if (entry->length > 0) CoTaskMemFree(entry->data);
    entry->data = copy;
    entry->length = bytes;
    return;
  }
  tree_->InsertEntry(data, n.c_str(), v.c_str(), bytes, type);
}

// ---- Collecting ----------------------------------------------------------------------------

struct CPlexStyleStore::Walk {
  int count = 0;
  uint64_t visits = 0;
};

void CPlexStyleStore::TakeData(Walk& walk, PathTreeNode* node, int depth, int order, int record) {
  PathTreeNode* data = DataNodeOf(node);
  if (!data) return;
  bool innermost = record == static_cast<int>(depth_) - 1;
  struct Ctx {
    CPlexStyleStore* self;
    Walk* walk;
    bool innermost;
    int depth;
    int order;
  } ctx{this, &walk, innermost, depth, order};
  tree_->EnumChildren(
      data,
      [](const WCHAR* name, void* value, uint32_t, uint32_t type, uint32_t low, uint32_t high,
         void* user) -> int {
        auto* c = static_cast<Ctx*>(user);
        if (type & kPathChildNode) return 0;
        if (!c->innermost && type != kStyleInheritable) return 0;
        ++c->walk->count;
        std::u16string_view n(name);
        std::u16string_view v =
            value ? std::u16string_view(static_cast<const WCHAR*>(value)) : std::u16string_view();
        std::vector<Collected>& walked = c->self->walked_;
        const size_t used = c->self->walked_used_;
        for (size_t i = 0; i < used; ++i) {
          Collected& e = walked[i];
          if (e.hash_low == low && e.hash_high == high && plat::EqualNoCaseAscii(e.name, n)) {
            if (c->depth >= e.depth && c->order >= e.order) {
              e.value.assign(v);
              e.depth = c->depth;
              e.order = c->order;
              e.type = type;
            }
            return 0;
          }
        }
        // Entries past the count are kept from earlier walks for their strings.
        if (used == walked.size()) walked.emplace_back();
        Collected& e = walked[c->self->walked_used_++];
        e.name.assign(n);
        e.value.assign(v);
        e.hash_low = low;
        e.hash_high = high;
        e.type = type;
        e.depth = c->depth;
        e.order = c->order;
        return 0;
      },
      &ctx);
}

void CPlexStyleStore::Visit(Walk& walk, PathTreeNode* node, int depth, int type, int order,
                            int record) {
  // Work is counted per record tried, so a deep selection stack cannot make the walk explode.
  walk.visits += 1 + depth_;
  if (walk.visits > kStyleMaxCollectVisits) return;
  if (record >= 0) TakeData(walk, node, depth, order, record);
  // A rule's last node holds only its data node, which no field names: every lookup below
  // would miss, so only the work they stand for is counted.
  if (record >= 0 && selections_naming_nodes_ == 0 && tree_->CountEntries(node) <= 1) {
    walk.visits += static_cast<uint64_t>(selection_fields_ - 1);
    return;
  }
  static constexpr int kTypeOf[] = {3, 0, 1, 2};  // field index -> match type
  for (int r = 0; r < static_cast<int>(depth_); ++r) {
    for (int f = 0; f < 4; ++f) {
      const std::u16string& name = selection_[r].field[f];
      if (name.empty()) continue;
      int match_type = kTypeOf[f];
      if (r == record && match_type == type) continue;
      if (++walk.visits > kStyleMaxCollectVisits) return;
      PathTreeEntry* entry = nullptr;
      if (tree_->FindChild(node, name, HashesOf(selection_[r])[f], &entry) != kPathFound) continue;
      if (!(entry->type & kPathChildNode)) continue;
      Visit(walk, static_cast<PathTreeNode*>(entry->data), depth + 1, match_type, f, r);
    }
  }
}

namespace {

// A node name's mark: its length and its first and last characters, folded as names compare
// (A-Z alone), in twelve bits.
size_t NameMark(std::u16string_view name) {
  const size_t first = support::Fold(name.front()), last = support::Fold(name.back());
  return (name.size() & 15) | (first & 15) << 4 | (last & 15) << 8;
}

}  // namespace

void CPlexStyleStore::IndexNodeNames() {
  node_hashes_.clear();
  node_marks_.fill(0);
  std::vector<PathTreeNode*> pending;
  if (root_) pending.push_back(root_);
  while (!pending.empty()) {
    PathTreeNode* node = pending.back();
    pending.pop_back();
    struct Ctx {
      std::vector<uint64_t>* hashes;
      std::array<uint64_t, 64>* marks;
      std::vector<PathTreeNode*>* pending;
    } ctx{&node_hashes_, &node_marks_, &pending};
    tree_->EnumChildren(
        node,
        [](const WCHAR* name, void* data, uint32_t, uint32_t type, uint32_t low, uint32_t high,
           void* user) -> int {
          if (!(type & kPathChildNode) || !data) return 0;
          auto* c = static_cast<Ctx*>(user);
          c->hashes->push_back(static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32));
          if (name && *name) {
            const size_t mark = NameMark(name);
            (*c->marks)[mark / 64] |= uint64_t{1} << (mark % 64);
          }
          c->pending->push_back(static_cast<PathTreeNode*>(data));
          return 0;
        },
        &ctx);
  }
  std::sort(node_hashes_.begin(), node_hashes_.end());
  node_hashes_.erase(std::unique(node_hashes_.begin(), node_hashes_.end()), node_hashes_.end());
}

bool CPlexStyleStore::NamesNode(std::u16string_view name) const {
  const size_t mark = NameMark(name);
  if (((node_marks_[mark / 64] >> (mark % 64)) & 1) == 0) return false;
  return std::binary_search(node_hashes_.begin(), node_hashes_.end(), PathHash(name));
}

// What a walk finds depends on the sheets, the selection depth, the number of fields (the
// visit bound counts them) and the fields that name some node of the store: a field no node
// is named by matches nowhere. Those make the key; walks of equal keys are equal, so each
// is done once (the ids that make most selections differ name no node of usual sheets).
// Each record adds to the key of the records below it: its number of fields, how many of
// them name a node, and each of those (its place in the record, its length, its text).
void CPlexStyleStore::WalkKey() {
  static_assert(kStyleFieldMax <= 0xFFFF, "a field's length takes one unit of the key");
  // The records whose parts are made already lie below those whose parts are not; the key
  // keeps theirs and is made anew from the first record that changed.
  size_t r = depth_;
  while (r > 0 && selection_[r - 1].key_generation != walks_generation_) --r;
  std::u16string& key = walk_key_;
  key.resize(r == 0 ? 0 : selection_[r - 1].key_end);
  for (; r < depth_; ++r) {
    const Selection& s = selection_[r];
    key.push_back(static_cast<char16_t>(s.used));
    const size_t count_at = key.size();
    key.push_back(0);
    if (s.names_generation != walks_generation_) {
      std::fill(std::begin(s.names_node), std::end(s.names_node), -1);
      s.names_generation = walks_generation_;
    }
    for (int f = 0; f < 4; ++f) {
      const std::u16string& field = s.field[f];
      if (field.empty()) continue;
      int8_t& names = s.names_node[f];
      if (names < 0) names = NamesNode(field) ? 1 : 0;
      if (names == 0) continue;
      ++key[count_at];
      key.push_back(static_cast<char16_t>(f));
      key.push_back(static_cast<char16_t>(field.size()));  // at most kStyleFieldMax
      key += field;
    }
    s.key_end = key.size();
    s.key_generation = walks_generation_;
  }
}

void CPlexStyleStore::WalkSelection() {
  if (walks_generation_ != sheets_generation_) {
    walks_.clear();
    cached_entries_ = 0;
    IndexNodeNames();
    walks_generation_ = sheets_generation_;
  }
  WalkKey();
  raw_generation_ = generation_;
  walked_generation_ = generation_;
  // The collected list is this walk's already (elements alike in a row): it stays.
  walked_is_collected_ = collected_sheets_generation_ == sheets_generation_ &&
                         walk_key_.size() == collected_key_.size() &&
                         std::memcmp(walk_key_.data(), collected_key_.data(),
                                     walk_key_.size() * sizeof(char16_t)) == 0;
  if (walked_is_collected_) {
    raw_count_ = collected_raw_count_;
    return;
  }
  if (auto found = walks_.find(walk_key_); found != walks_.end()) {
    const std::vector<Collected>& entries = found->second.entries;
    walked_.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      Collected& e = walked_[i];
      e.name.assign(entries[i].name);
      e.value.assign(entries[i].value);
      e.hash_low = entries[i].hash_low;
      e.hash_high = entries[i].hash_high;
      e.type = entries[i].type;
      e.depth = entries[i].depth;
      e.order = entries[i].order;
    }
    raw_count_ = found->second.raw_count;
    return;
  }
  walked_used_ = 0;
  Walk walk;
  if (root_) Visit(walk, root_, 0, -1, 0, -1);
  walked_.resize(walked_used_);
  raw_count_ = walk.count;
  // The kept walks stay small whatever the sheets and the document hold.
  if (walks_.size() >= kStyleMaxCachedWalks ||
      cached_entries_ + walked_.size() > kStyleMaxCachedEntries) {
    walks_.clear();
    cached_entries_ = 0;
  }
  if (walked_.size() <= kStyleMaxCachedEntries) {
    cached_entries_ += walked_.size();
    walks_.emplace(walk_key_, CachedWalk{walked_, raw_count_});
  }
}

int CPlexStyleStore::Collect() {
  if (!root_) {
    collected_.clear();
    collected_version_ = NextCollectedVersion();
    return 0;
  }
  if (collected_generation_ != generation_) {
    if (walked_generation_ != generation_) WalkSelection();
    if (!walked_is_collected_) {
      collected_.swap(walked_);
      collected_version_ = NextCollectedVersion();
      collected_key_ = walk_key_;
      collected_raw_count_ = raw_count_;
      collected_sheets_generation_ = sheets_generation_;
    }
    walked_is_collected_ = false;
    walked_generation_ = 0;
    collected_generation_ = generation_;
  }
  return static_cast<int>(collected_.size());
}

int CPlexStyleStore::CountRaw() {
  if (!root_) return 0;
  if (raw_generation_ != generation_) WalkSelection();
  return raw_count_;
}

bool CPlexStyleStore::DataView(int index, std::u16string_view* name, std::u16string_view* value,
                               uint64_t* name_hash) const {
  if (index < 0 || static_cast<size_t>(index) >= collected_.size()) return false;
  const auto& e = collected_[static_cast<size_t>(index)];
  *name = e.name;
  *value = e.value;
  // The store's entries are hashed as PathHash hashes the name.
  if (name_hash) *name_hash = e.hash_low | (static_cast<uint64_t>(e.hash_high) << 32);
  return true;
}

int CPlexStyleStore::GetData(int index, BSTR* name, BSTR* value) const {
  if (index < 0 || static_cast<size_t>(index) >= collected_.size()) return 0;
  const auto& e = collected_[static_cast<size_t>(index)];
  if (name) *name = plat::AllocBstr(e.name);
  if (value) *value = plat::AllocBstr(e.value);
  return 1;
}
