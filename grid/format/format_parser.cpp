// The Format parser: a walk over the tag-markup items with a state that says which element
// an attribute applies to, header spans grown as columns are added, the leading fixed part,
// crosstab passes, and the topid bookkeeping that Rearrange relies on. Malformed nesting
// never touches an element that does not exist.
#include "grid/format/format_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/tag_markup.h"
#include "grid/format/column_keys.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

namespace {

enum class State {
  kTop,
  kColumn,
  kGroup,
  kColumnInGroup,
  kTitle,
  kColumnInTitle,
  kGroupInTitle,
  kColumnInGroupInTitle,
  kSkip,
};

bool InTitle(State s) {
  return s == State::kTitle || s == State::kColumnInTitle || s == State::kGroupInTitle ||
         s == State::kColumnInGroupInTitle;
}
bool GroupInTitle(State s) {
  return s == State::kGroupInTitle || s == State::kColumnInGroupInTitle;
}
bool InGroup(State s) { return s == State::kGroup || s == State::kColumnInGroup; }

bool TagIs(std::u16string_view name, std::u16string_view tag) {
  return support::EqualNoCaseAscii(name, tag);
}

// The tags the Format knows, told apart once per item (names compare with A-Z folded).
enum class Tag { kOther, kC, kF, kFC, kG, kFG, kT, kX, kFX, kR };

Tag TagOf(std::u16string_view name) {
  if (name.size() == 1) {
    switch (support::Fold(name[0])) {
      case u'c':
        return Tag::kC;
      case u'f':
        return Tag::kF;
      case u'g':
        return Tag::kG;
      case u't':
        return Tag::kT;
      case u'x':
        return Tag::kX;
      case u'r':
        return Tag::kR;
      default:
        return Tag::kOther;
    }
  }
  if (name.size() == 2 && support::Fold(name[0]) == u'f') {
    switch (support::Fold(name[1])) {
      case u'c':
        return Tag::kFC;
      case u'g':
        return Tag::kFG;
      case u'x':
        return Tag::kFX;
      default:
        return Tag::kOther;
    }
  }
  return Tag::kOther;
}

// The most columns made room for ahead of the parse; a Format that makes more grows the list
// as it goes, so that a count of keys times block columns cannot ask for memory at once.
constexpr size_t kMaxReservedColumns = 65536;

bool IsColumnTag(Tag tag) { return tag == Tag::kC || tag == Tag::kF || tag == Tag::kFC; }

enum class Element { kNone, kColumn, kGCell, kXCell };

// A Format text cut into its items, with what the parse learns of each item that depends on
// the text alone: the tag of a tag item, the column or header-cell key of an attribute (looked
// up when first needed), and the count of columns it declares. The grids of a page often share
// one Format; the last text parsed is kept, so that the next grid to parse the same text reads
// these as they are instead of cutting and looking them up again.
struct ParsedFormat {
  // A key not looked up yet.
  static constexpr uint8_t kUnknown = 0xFF;
  static_assert(static_cast<int>(ColumnKey::kGteSummaryType) < kUnknown);
  static_assert(static_cast<int>(CellKey::kHeadMove) < kUnknown);

  // Cuts text into items; the items view the kept copy of it.
  void Read(std::u16string_view format) {
    ready = false;
    text.assign(format);
    ParseTagMarkup(items, text.c_str());
    tags.assign(items.size(), Tag::kOther);
    column_keys.assign(items.size(), kUnknown);
    cell_keys.assign(items.size(), kUnknown);
    plain_columns = block_columns = 0;
    bool in_block = false;
    for (size_t i = 0; i < items.size(); ++i) {
      const CTagMarkupList::Item& item = items[i];
      if (item.kind != CTagItem::kOpenTag && item.kind != CTagItem::kCloseTag) continue;
      const Tag tag = TagOf(items.Name(item));
      tags[i] = tag;
      if (tag == Tag::kR) {
        in_block = item.kind == CTagItem::kOpenTag;
      } else if (item.kind == CTagItem::kOpenTag && IsColumnTag(tag)) {
        ++(in_block ? block_columns : plain_columns);
      }
    }
    ready = true;
  }

  // Whether the items are those of format (compared as bytes: a char16_t compare goes unit
  // by unit).
  bool Holds(std::u16string_view format) const {
    return text.size() == format.size() &&
           std::memcmp(text.data(), format.data(), format.size() * sizeof(char16_t)) == 0;
  }

  ColumnKey ColumnKeyOf(size_t at, std::u16string_view name) {
    if (column_keys[at] == kUnknown)
      column_keys[at] = static_cast<uint8_t>(FindColumnKey(name, kInFormat));
    return static_cast<ColumnKey>(column_keys[at]);
  }
  CellKey CellKeyOf(size_t at, std::u16string_view name) {
    if (cell_keys[at] == kUnknown)
      cell_keys[at] = static_cast<uint8_t>(FindCellKey(name, kInFormat));
    return static_cast<CellKey>(cell_keys[at]);
  }

  std::u16string text;
  CTagMarkupList items;
  std::vector<Tag> tags;  // per item; kOther for an attribute
  std::vector<uint8_t> column_keys;
  std::vector<uint8_t> cell_keys;
  // Column tags outside and inside crosstab blocks.
  size_t plain_columns = 0;
  size_t block_columns = 0;
  bool ready = false;  // Read has completed
  bool busy = false;   // a parse is reading it
};

class Parser {
 public:
  Parser(CColumnModel* model, IDataSetU* dataset) : m_(model), dataset_(dataset) {}

  void Run(ParsedFormat& format) {
    format_ = &format;
    const CTagMarkupList& items = format.items;
    const int count = static_cast<int>(items.size());
    // Room for every column at once, those of a crosstab block once per key: a column record
    // is large, and a list that grows moves every column each time (into memory not yet
    // touched) at a cost above that of the parse itself.
    size_t columns = format.plain_columns;
    if (format.block_columns > 0) columns += format.block_columns * static_cast<size_t>(KeyCount());
    m_->m_columns.reserve(std::min(columns, kMaxReservedColumns));
    for (int i = 0; i < count; ++i) {
      const CTagMarkupList::Item& item = items[static_cast<size_t>(i)];
      const std::u16string_view name = items.Name(item);
      if (item.kind == CTagItem::kOpenTag) {
        const Tag tag = format.tags[static_cast<size_t>(i)];
        if (tag == Tag::kR) {
          if (k_ == 0) StartCrosstab(i);
        } else {
          Open(name, tag);
        }
      } else if (item.kind == CTagItem::kCloseTag) {
        Close(name, format.tags[static_cast<size_t>(i)]);
      } else if (item.kind == CTagItem::kAttribute) {
        const std::u16string_view value = items.Value(item);
        Attribute(static_cast<size_t>(i), name, item.has_value ? &value : nullptr);
      }
      if (k_ > 0 && i >= block_end_) {
        if (k_ >= last_key_) {
          k_ = 0;
        } else {
          ++k_;
          i = block_start_ - 1;
        }
      }
    }
    if (leading_fixed_) {
      // Every column would be fixed: none is.
      m_->m_fixedColCount = 0;
      for (CGridColumn& c : m_->m_columns) c.m_fixed = 0;
      m_->m_minLeftCol = 0;
      m_->m_minCurCol = 0;
    }
  }

 private:
  int N() const { return static_cast<int>(m_->m_columns.size()); }
  int LastG() const { return static_cast<int>(m_->m_gCells.size()) - 1; }
  int LastX() const { return static_cast<int>(m_->m_xCells.size()) - 1; }

  void Remember(std::u16string_view tag, Element kind, int index) {
    if (remembered_kind_ != Element::kNone) return;
    remembered_tag_ = tag;
    remembered_kind_ = kind;
    remembered_index_ = index;
  }

  void AddColumn(std::u16string_view tag, int fixed, int g, int x) {
    // Made in its place in the list: a column record is large, and a copy made beside the
    // list and moved in would touch it twice.
    CGridColumn& c = m_->m_columns.emplace_back();
    c.m_fixed = fixed;
    c.m_width = c.m_origWidth = kDeclaredColumnWidth;
    c.m_gCell = g;
    c.m_xCell = x;
    Remember(tag, Element::kColumn, N() - 1);
  }

  void AddCell(std::u16string_view tag, bool x_band, int fixed, int x_link) {
    CGridHeaderCell cell;
    cell.m_fixed = fixed;
    cell.m_firstCol = cell.m_lastCol = N();
    cell.m_xCell = x_link;
    auto& list = x_band ? m_->m_xCells : m_->m_gCells;
    list.push_back(std::move(cell));
    (x_band ? m_->m_hasXBand : m_->m_hasGBand) = true;
    Remember(tag, x_band ? Element::kXCell : Element::kGCell, static_cast<int>(list.size()) - 1);
  }

  void GrowG(int n) {
    if (LastG() >= 0) m_->m_gCells.back().m_lastCol = n;
  }
  void GrowX(int n) {
    if (LastX() >= 0) m_->m_xCells.back().m_lastCol = n;
  }
  void LeadingCount() {
    if (leading_fixed_) m_->m_fixedColCount = N();
  }
  void EndLeading() {
    if (leading_fixed_) {
      leading_fixed_ = 0;
      m_->m_fixedColCount = N();
    }
  }

  void Open(std::u16string_view tag, Tag kind) {
    const int n = N();
    const bool column = kind == Tag::kC;
    const bool fixed_column = kind == Tag::kF || kind == Tag::kFC;
    if (column || fixed_column) {
      if (InGroup(state_)) {
        LeadingCount();
        GrowG(n);
        AddColumn(tag, leading_fixed_, LastG(), -1);
        state_ = State::kColumnInGroup;
      } else if (InTitle(state_)) {
        LeadingCount();
        const bool group = GroupInTitle(state_);
        if (group) GrowG(n);
        GrowX(n);
        AddColumn(tag, leading_fixed_, group ? LastG() : -1, LastX());
        state_ = group ? State::kColumnInGroupInTitle : State::kColumnInTitle;
      } else if (column) {
        EndLeading();
        AddColumn(tag, 0, -1, -1);
        state_ = State::kColumn;
      } else {
        AddColumn(tag, leading_fixed_, -1, -1);
        m_->m_userFixedCols = 1;
        state_ = State::kColumn;
      }
      return;
    }
    if (kind == Tag::kG) {
      if (InTitle(state_)) {
        LeadingCount();
        AddCell(tag, false, leading_fixed_, LastX());
        state_ = State::kGroupInTitle;
      } else {
        EndLeading();
        AddCell(tag, false, 0, -1);
        state_ = State::kGroup;
      }
      return;
    }
    if (kind == Tag::kFG || kind == Tag::kT) {
      if (InTitle(state_)) {
        LeadingCount();
        AddCell(tag, false, leading_fixed_, -1);
        state_ = State::kGroupInTitle;
      } else {
        AddCell(tag, false, leading_fixed_, -1);
        m_->m_userFixedCols = 1;
        state_ = State::kGroup;
      }
      return;
    }
    if (kind == Tag::kX) {
      EndLeading();
      AddCell(tag, true, 0, -1);
      state_ = State::kTitle;
      return;
    }
    if (kind == Tag::kFX) {
      LeadingCount();
      AddCell(tag, true, leading_fixed_, -1);
      m_->m_userFixedCols = 1;
      state_ = State::kTitle;
      return;
    }
    state_ = State::kSkip;
  }

  // The crosstab keys: the dataset's columns "xkeyname_1", "xkeyname_2", ... up to the first
  // missing one; at least one. Asked of the dataset once per parse.
  int KeyCount() {
    if (key_count_ > 0) return key_count_;
    key_count_ = 1;
    if (dataset_) {
      for (int l = 1;; ++l) {
        const std::string digits = "xkeyname_" + std::to_string(l);
        plat::CComBSTR id(std::u16string(digits.begin(), digits.end()));
        LONG index = 0;
        if (FAILED(dataset_->get_ColumnIndex(id, &index)) || index < 1) break;
        key_count_ = l;
      }
    }
    return key_count_;
  }

  void StartCrosstab(int at) {
    m_->m_hasCrosstab = true;
    LeadingCount();
    last_key_ = KeyCount();
    const CTagMarkupList& items = format_->items;
    const int count = static_cast<int>(items.size());
    block_start_ = at + 1;
    block_end_ = count - 1;
    for (int j = at + 1; j < count; ++j) {
      const CTagMarkupList::Item& item = items[static_cast<size_t>(j)];
      if (format_->tags[static_cast<size_t>(j)] != Tag::kR) continue;
      if (item.kind == CTagItem::kCloseTag) {
        block_end_ = j;
        break;
      }
      if (item.kind == CTagItem::kOpenTag) {
        block_end_ = j - 1;
        break;
      }
    }
    k_ = block_start_ <= block_end_ ? 1 : 0;
  }

  void Close(std::u16string_view tag, Tag kind) {
    if (kind == Tag::kR) return;
    if (m_->m_topIdsUnique && remembered_kind_ != Element::kNone && TagIs(tag, remembered_tag_)) {
      CloseRemembered();
    }
    if (kind == Tag::kX || kind == Tag::kFX) {
      state_ = State::kTop;
    } else if (kind == Tag::kG || kind == Tag::kT || kind == Tag::kFG) {
      if (InGroup(state_)) {
        state_ = State::kTop;
      } else if (GroupInTitle(state_)) {
        state_ = State::kTitle;
      }
    } else {
      switch (state_) {
        case State::kTop:
        case State::kColumn:
        case State::kSkip:
          state_ = State::kTop;
          break;
        case State::kGroup:
        case State::kColumnInGroup:
          state_ = State::kGroup;
          break;
        case State::kTitle:
        case State::kGroupInTitle:
        case State::kColumnInGroupInTitle:
          state_ = State::kGroupInTitle;
          break;
        case State::kColumnInTitle:
          break;
      }
    }
  }

  void CloseRemembered() {
    std::u16string topid;
    const CGridHeaderCell* cell = nullptr;
    if (remembered_kind_ == Element::kColumn && remembered_index_ < N()) {
      topid = m_->m_columns[remembered_index_].Rare().m_topId;
    } else if (remembered_kind_ == Element::kGCell && remembered_index_ <= LastG()) {
      cell = &m_->m_gCells[remembered_index_];
    } else if (remembered_kind_ == Element::kXCell && remembered_index_ <= LastX()) {
      cell = &m_->m_xCells[remembered_index_];
    }
    if (cell) topid = cell->m_topId;
    for (const std::u16string& seen : topids_) {
      if (support::EqualNoCaseAscii(seen, topid)) m_->m_topIdsUnique = 0;
    }
    if (m_->m_topIdsUnique) topids_.push_back(topid);
    remembered_kind_ = Element::kNone;
    if (cell) {
      const int last = std::min(cell->m_lastCol, N() - 1);
      for (int c = std::max(cell->m_firstCol, 0); c <= last; ++c) {
        // An empty topid over columns that have none leaves their rare block unallocated.
        CGridColumn& column = m_->m_columns[c];
        if (!topid.empty() || !column.Rare().m_topId.empty()) column.MutableRare().m_topId = topid;
      }
    }
  }

  // The attribute item at `at`; value: its value, null when it has none.
  void Attribute(size_t at, std::u16string_view key, const std::u16string_view* value) {
    switch (state_) {
      case State::kSkip:
        return;
      case State::kGroup:
      case State::kGroupInTitle:
        if (LastG() >= 0) {
          ApplyCellFormatKey(m_, &m_->m_gCells.back(), format_->CellKeyOf(at, key), value, k_,
                             IsRemembered(Element::kGCell, LastG()));
        }
        return;
      case State::kTitle:
        if (LastX() >= 0) {
          ApplyCellFormatKey(m_, &m_->m_xCells.back(), format_->CellKeyOf(at, key), value, k_,
                             IsRemembered(Element::kXCell, LastX()));
        }
        return;
      default:
        if (N() > 0) {
          ApplyColumnFormatKey(m_, N() - 1, format_->ColumnKeyOf(at, key), value, k_,
                               IsRemembered(Element::kColumn, N() - 1));
        }
        return;
    }
  }

  bool IsRemembered(Element kind, int index) const {
    return remembered_kind_ == kind && remembered_index_ == index;
  }

  CColumnModel* m_;
  IDataSetU* dataset_;
  ParsedFormat* format_ = nullptr;
  State state_ = State::kTop;
  int leading_fixed_ = 1;
  int k_ = 0;
  int last_key_ = 1;
  int block_start_ = 0;
  int block_end_ = -1;
  std::u16string remembered_tag_;
  Element remembered_kind_ = Element::kNone;
  int remembered_index_ = -1;
  std::vector<std::u16string> topids_;
  int key_count_ = 0;  // 0 until the dataset has been asked
};

}  // namespace

int ParseColumnFormat(std::u16string_view format, IDataSetU* dataset, CColumnModel* model) {
  model->ClearForParse();
  if (format.empty()) return 0;
  // The markup parser reads up to the first NUL, as it would in the caller's text. A parse
  // begun while another is under way on this thread reads a list of its own.
  thread_local ParsedFormat last;
  std::optional<ParsedFormat> own;
  ParsedFormat& parsed = last.busy ? own.emplace() : last;
  if (!parsed.ready || !parsed.Holds(format)) parsed.Read(format);
  parsed.busy = true;
  struct Release {
    ParsedFormat& parsed;
    ~Release() { parsed.busy = false; }
  } release{parsed};
  Parser parser(model, dataset);
  parser.Run(parsed);
  return 0;
}

int ParseColumnFormatAnew(std::u16string_view format, IDataSetU* dataset, CColumnModel* model) {
  model->ClearForParse();
  if (format.empty()) return 0;
  ParsedFormat parsed;
  parsed.Read(format);
  Parser parser(model, dataset);
  parser.Run(parsed);
  return 0;
}
