// Subtotal rows: SubsumExpr's level list, and the group rows built in one pass over the data
// rows. The rows to insert are planned first (where, which level, key texts, sum range over
// the rows as they stand), appended, and then moved into place by one reordering of the row
// list, so a table of a million rows gets its groups without shifting the list per row.
#include "dataset/io/subtotal_rows.h"

#include <algorithm>

#include "common/split.h"
#include "common/str_array.h"
#include "common/wide_string.h"

namespace {

bool IsGroupLevel(int level) { return level > 0 && level < kGrandTotalLevel; }

bool IsSumType(int type) {
  return type == CDataTable::kTypeInt || type == CDataTable::kTypeBigInt ||
         type == CDataTable::kTypeDecimal;
}

bool IsTextType(int type) {
  return type == CDataTable::kTypeString || type == CDataTable::kTypeChar;
}

// One group row to insert.
struct PlannedRow {
  int anchor = 0;  // the row it goes below (or above, with `before`)
  bool before = false;
  int level = 0;
  int key_row = -1;       // the row whose key texts it repeats; -1 none
  size_t key_end = 0;     // entries [0, key_end) take the key texts
  size_t label_from = 0;  // entries from here on take the label, when they are text columns
  bool total = false;
  int sum_first = 0, sum_end = 0;
};

class SubtotalBuilder {
 public:
  SubtotalBuilder(CDataTable& table, const std::vector<CSubsumItem>& items, bool top,
                  const CSubtotalLabels& labels)
      : table_(table), items_(items), top_(top), labels_(labels) {}

  int Run();

 private:
  bool HasColumn(const CSubsumItem& item) const {
    const CColumnInfo* c = table_.Column(item.column);
    return item.column >= 0 && c != nullptr;
  }
  bool Writable(const CSubsumItem& item) const {
    return HasColumn(item) && table_.Column(item.column)->kind != CDataTable::kKindConstant;
  }
  void ReadTexts(int row, std::vector<std::u16string>* texts);
  void PlanBreak(int row, size_t first_differing);
  void FillRow(int at, const PlannedRow& plan);

  CDataTable& table_;
  const std::vector<CSubsumItem>& items_;
  const bool top_;
  const CSubtotalLabels& labels_;
  std::vector<size_t> compared_;  // entries that can start a break, in list order
  std::vector<int> group_start_;  // per level: the first row of its open group
  std::vector<PlannedRow> plan_;
  std::vector<int> sum_columns_;
};

void SubtotalBuilder::ReadTexts(int row, std::vector<std::u16string>* texts) {
  const BYTE* record = table_.GetRowPtr(row);
  texts->resize(compared_.size());
  for (size_t k = 0; k < compared_.size(); ++k) {
    const WCHAR* text = record ? table_.FormatCell(record, items_[compared_[k]].column) : nullptr;
    (*texts)[k].assign(text ? text : u"");
  }
}

// The group rows of a break after `row`, first_differing being the list index of the entry
// that broke: its level and every inner level, outer levels first.
void SubtotalBuilder::PlanBreak(int row, size_t first_differing) {
  std::vector<int> levels{items_[first_differing].level};
  for (size_t k = first_differing + 1; k < items_.size(); ++k) {
    const int level = items_[k].level;
    if (!IsGroupLevel(level) || level == items_[k - 1].level) continue;
    if (std::find(levels.begin(), levels.end(), level) == levels.end()) levels.push_back(level);
  }
  for (int level : levels) {
    size_t range_end = first_differing + 1;
    while (range_end < items_.size() && items_[range_end].level >= level) ++range_end;
    PlannedRow p;
    p.level = level;
    p.key_row = row;
    p.key_end = top_ ? items_.size() : range_end;
    p.label_from = range_end;
    p.sum_first = group_start_[level];
    p.sum_end = row + 1;
    p.anchor = top_ ? group_start_[level] : row;
    p.before = top_;
    plan_.push_back(p);
  }
  for (int level : levels) group_start_[level] = row + 1;
}

void SubtotalBuilder::FillRow(int at, const PlannedRow& plan) {
  for (size_t k = 0; k < items_.size(); ++k) {
    const CSubsumItem& item = items_[k];
    if (!Writable(item)) continue;
    if (plan.total || k >= plan.label_from) {
      if (!IsTextType(table_.Column(item.column)->type)) {
        if (!plan.total && k < plan.key_end) {
          plat::CComBSTR text;
          table_.GetString(plan.key_row, item.column, &text);
          table_.SetString(at, item.column, text ? text.m_str : u"", 0);
        }
        continue;
      }
      table_.SetString(at, item.column, (plan.total ? labels_.total : labels_.subtotal).c_str(), 0);
    } else if (k < plan.key_end && plan.key_row >= 0) {
      plat::CComBSTR text;
      table_.GetString(plan.key_row, item.column, &text);
      table_.SetString(at, item.column, text ? text.m_str : u"", 0);
    }
  }
  for (int column : sum_columns_) {
    plat::CComVariant sum;
    table_.Sum(column, plan.sum_first, plan.sum_end, &sum);
    table_.SetValue(at, column, &sum, 0);
  }
}

int SubtotalBuilder::Run() {
  const int rows = table_.CountRow();
  if (items_.empty() || rows == 0) return 0;
  for (size_t k = 0; k < items_.size(); ++k) {
    if (IsGroupLevel(items_[k].level) && HasColumn(items_[k])) compared_.push_back(k);
  }
  for (int c = 0; c < table_.CountColumn(); ++c) {
    const CColumnInfo* info = table_.Column(c);
    if (info->kind == CDataTable::kKindConstant || !IsSumType(info->type)) continue;
    if (std::any_of(items_.begin(), items_.end(),
                    [&](const CSubsumItem& i) { return i.column == c; })) {
      continue;
    }
    sum_columns_.push_back(c);
  }
  group_start_.assign(kGrandTotalLevel, 0);

  // Breaks: after a data row, at the first compared entry whose text differs in the next
  // data row; the last data row breaks at the first compared entry.
  std::vector<int> data;
  for (int r = 0; r < rows; ++r) {
    if (table_.RowLevel(r) <= 0) data.push_back(r);
  }
  std::vector<std::u16string> current, next;
  if (!compared_.empty() && !data.empty()) ReadTexts(data[0], &current);
  for (size_t d = 0; d < data.size() && !compared_.empty(); ++d) {
    size_t differing = compared_.size();
    if (d + 1 == data.size()) {
      differing = 0;
    } else {
      ReadTexts(data[d + 1], &next);
      for (size_t k = 0; k < compared_.size(); ++k) {
        if (current[k] != next[k]) {
          differing = k;
          break;
        }
      }
      current.swap(next);
    }
    if (differing < compared_.size()) PlanBreak(data[d], compared_[differing]);
  }
  if (items_.front().level >= kGrandTotalLevel) {
    PlannedRow p;
    p.total = true;
    p.level = kGrandTotalLevel;
    p.anchor = top_ ? 0 : rows - 1;
    p.before = top_;
    p.sum_first = 0;
    p.sum_end = rows;
    plan_.push_back(p);
  }
  if (plan_.empty()) return 0;

  // Append and fill the rows, then move them into place.
  std::vector<int> appended(plan_.size(), -1);
  for (size_t k = 0; k < plan_.size(); ++k) {
    const int at = table_.AppendRow(nullptr, CDataTable::kRowGroup, plan_[k].level);
    if (at < 0) break;
    appended[k] = at;
    FillRow(at, plan_[k]);
  }
  std::vector<size_t> by_place(plan_.size());
  for (size_t k = 0; k < by_place.size(); ++k) by_place[k] = k;
  // Above a row, outer levels come first; below it, inner levels do.
  std::stable_sort(by_place.begin(), by_place.end(), [&](size_t a, size_t b) {
    const PlannedRow& x = plan_[a];
    const PlannedRow& y = plan_[b];
    if (x.anchor != y.anchor) return x.anchor < y.anchor;
    if (x.before != y.before) return x.before;
    return x.before ? x.level > y.level : x.level < y.level;
  });
  std::vector<int> order;
  order.reserve(static_cast<size_t>(table_.CountRow()));
  size_t p = 0;
  int inserted = 0;
  for (int r = 0; r < rows; ++r) {
    for (; p < by_place.size() && plan_[by_place[p]].anchor == r && plan_[by_place[p]].before;
         ++p) {
      if (appended[by_place[p]] >= 0) order.push_back(appended[by_place[p]]);
    }
    order.push_back(r);
    for (; p < by_place.size() && plan_[by_place[p]].anchor == r; ++p) {
      if (appended[by_place[p]] >= 0) order.push_back(appended[by_place[p]]);
    }
  }
  for (int at : appended) inserted += at >= 0 ? 1 : 0;
  table_.ReorderRows(order);
  return inserted;
}

}  // namespace

std::vector<CSubsumItem> ParseSubsumExpr(std::u16string_view text, CDataTable& table) {
  std::vector<CSubsumItem> items;
  const std::u16string expr(text);
  CStrArray parts;
  SplitStringExW(expr.c_str(), parts, u",", u' ', false, true, false);
  int level = kFirstSubtotalLevel;
  for (int p = 0; p < parts.GetCount(); ++p) {
    LPCWSTR part = parts.GetAt(p);
    if (!part || !*part) continue;
    if (StrICmpW(part, u"total") == 0) {
      CSubsumItem total{u"total", -1, CDataTable::kTypeString, 0, 0, kGrandTotalLevel};
      if (!items.empty() && items.front().level >= kGrandTotalLevel) {
        items.push_back(total);
      } else {
        items.insert(items.begin(), total);
      }
      continue;
    }
    CStrArray pieces;
    SplitStringExW(part, pieces, u":", u' ', false, true, false);
    for (int i = 0; i < pieces.GetCount(); ++i) {
      LPCWSTR piece = pieces.GetAt(i);
      if (!piece || !*piece) continue;
      if (i == 0 && *piece >= u'0' && *piece <= u'9') {
        long n = 0;
        for (LPCWSTR c = piece; *c >= u'0' && *c <= u'9' && n < kGrandTotalLevel; ++c) {
          n = n * 10 + (*c - u'0');
        }
        if (n < level) level = static_cast<int>(n);
        continue;
      }
      CSubsumItem item;
      item.id = piece;
      item.column = table.ColumnIndex(piece);
      if (const CColumnInfo* info = table.Column(item.column)) {
        item.type = info->type;
        item.kind = info->kind;
        item.offset = info->offset;
      } else {
        item.column = -1;
      }
      item.level = level;
      items.push_back(item);
    }
    --level;
  }
  return items;
}

int BuildSubtotalRows(CDataTable& table, const std::vector<CSubsumItem>& items, bool top,
                      const CSubtotalLabels& labels) {
  return SubtotalBuilder(table, items, top, labels).Run();
}
