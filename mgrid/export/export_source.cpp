// The page thread's side of an export: the plan a worker takes along, and the records of the
// row walk with their texts, SUPPRESS spans, tree indentation and resolved formats.
#include "mgrid/export/export_source.h"

#include "mgrid/layout/layout_text.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

using plat::CComVariant;

namespace {

// Dataset column types that the number formats know.
constexpr long kTypeInt = 2;
constexpr long kTypeDecimal = 3;
constexpr long kTypeBigInt = 9;

const char16_t kGeneral[] = u"mso-number-format:general;";
const char16_t kText[] = u"mso-number-format:\"@\";";

// The GROUP format of a sub-total row's level: the group cell of that level, else the last
// one, else the default group format.
const CMGridCellFormat& GroupFormat(const CMGridColumn& column, long level) {
  static const CMGridGroupCell kDefault;
  auto* match = column.groups.FindIf([&](const CMGridGroupCell& g) { return g.level == level; });
  if (match) return *match->value();
  if (auto* last = column.groups.GetTail()) return *last->value();
  return kDefault;
}

// The attribute slots that ResolveExportFormat reads through expressions.
constexpr int kFormatSlots = (1 << kSlotColor) | (1 << kSlotBgColor) | (1 << kSlotBorderColor) |
                             (1 << kSlotFontSize) | (1 << kSlotFontName) | (1 << kSlotFontStyle);

// Whether a face is the stored face name (a text ended by a zero), compared in one pass.
bool SameFace(const std::u16string& face, const char16_t* stored) {
  for (size_t i = 0; i < face.size(); ++i)
    if (stored[i] == 0 || face[i] != stored[i]) return false;
  return stored[face.size()] == 0;
}

// Whether a format without attribute expressions resolves to `r`.
bool StoredValuesAre(const CMGridCellFormat& f, const MGridExportFormat& r) {
  const std::u16string_view stored_face = f.GetStoredFontNameView();
  return r.align == f.GetAlign() && r.back == f.GetStoredBgColor() &&
         r.text == f.GetStoredColor() && r.border_style == f.GetBorderStyle() &&
         r.border == f.GetStoredBorderColor() && r.size == f.GetStoredFontSize() &&
         r.style == f.GetStoredFontStyle() && SameFace(r.face, stored_face.data());
}

int LeadingNumber(std::u16string_view text) {
  int n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + (c - u'0');
    if (n > 1000) break;  // more decimals than any sheet shows
  }
  return n;
}

// Characters of a style value that would end the quoted format, the rule or the style
// element are written as style escapes.
std::u16string StyleSafe(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    switch (c) {
      case u'"':
        out += u"\\0022";
        break;
      case u'<':
        out += u"\\003C";
        break;
      case u'>':
        out += u"\\003E";
        break;
      case u'{':
        out += u"\\007B";
        break;
      case u'}':
        out += u"\\007D";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

MGridExportFormat ResolveExportFormat(const CMGridCellFormat& f) {
  MGridExportFormat out;
  out.align = f.GetAlign();
  out.back = f.GetBgColor();
  out.text = f.GetColor();
  out.border_style = f.GetBorderStyle();
  out.border = f.GetBorderColor();
  out.face = f.GetFontName();
  out.size = f.GetFontSize();
  out.style = f.GetFontStyle();
  return out;
}

std::u16string ExcelNumberFormat(std::u16string_view xl_cellformat, long column_type,
                                 std::u16string_view display_format, int decimals) {
  auto zeros = [](int d) {
    std::u16string z;
    if (d > 0) z.append(1, u'.').append(static_cast<size_t>(d), u'0');
    return z;
  };
  if (!xl_cellformat.empty()) {
    std::vector<std::u16string> parts;
    SplitByDelimiter(&parts, xl_cellformat, u":", u" \t\r\n", 0);
    const std::u16string& kind = parts[0];
    if (support::EqualNoCaseAscii(kind, u"general")) return kGeneral;
    if (support::EqualNoCaseAscii(kind, u"text")) return kText;
    const bool number = support::EqualNoCaseAscii(kind, u"number");
    const bool currency = support::EqualNoCaseAscii(kind, u"currency");
    if ((!number && !currency) || parts.size() != 3) return kGeneral;
    const std::u16string d = zeros(LeadingNumber(parts[1]));
    const std::u16string& third = parts[2];
    if (number) {
      if (support::EqualNoCaseAscii(third, u"false"))
        return u"mso-number-format:\"0" + d + u"_ \";";
      return u"mso-number-format:\"#,##0" + d + u"_ \";";
    }
    if (third == u"\\") return u"mso-number-format:\"\\0022\\\\\\0022#,##0" + d + u"\";";
    if (third == u"$") return u"mso-number-format:\"\\$#,##0" + d + u"\";";
    if (support::EqualNoCaseAscii(third, u"us$"))
      return u"mso-number-format:\"\\0022US$\\0022#,##0" + d + u"\";";
    return u"mso-number-format:\"#,##0" + d + u"\";";
  }
  const bool integer = column_type == kTypeInt || column_type == kTypeBigInt;
  if (!display_format.empty() && (integer || column_type == kTypeDecimal))
    return u"mso-number-format:\"" + StyleSafe(display_format) + u"_ \";";
  if (integer) return u"mso-number-format:\"#,##0_ \";";
  if (column_type == kTypeDecimal) return u"mso-number-format:\"#,##0" + zeros(decimals) + u"_ \";";
  return kText;
}

CMGridExportSource::CMGridExportSource(CMGridEngine& engine) : engine_(engine) {
  BuildExportLayout(engine_, &layout_);
  TakeNodes(false);
}

void CMGridExportSource::TakeNode(const CMGridRowNode& n) {
  ++nodes_left_;
  if (!nodes_.empty()) {
    NodeRun& last = nodes_.back();
    if (last.first.depth == n.depth && last.first.tag == n.tag &&
        last.first.row + static_cast<long>(last.count) == n.row) {
      ++last.count;
      return;
    }
  }
  nodes_.push_back({{n.row, n.depth, n.tag}, 1});
}

void CMGridExportSource::TakeNodes(bool visible_only) {
  nodes_.clear();
  next_run_ = next_in_run_ = nodes_left_ = 0;
  const CMGridRowTree& tree = engine_.Tree();
  // A flat grid's nodes are rows 1..n at depth 1: one run, taken without walking a node of
  // them (a large grid's nodes are far more memory than the export otherwise reads).
  const CMGridRowNode* first = tree.NextNode(tree.GetRoot(), true);
  if (engine_.FlatRows() && tree.type == 0 && first && first->row == 1 && first->depth == 1 &&
      first->tag == 0 && tree.GetLastRow() == static_cast<long>(tree.GetNodeCount())) {
    nodes_.push_back({{1, 1, 0}, tree.GetNodeCount()});
    nodes_left_ = tree.GetNodeCount();
    return;
  }
  for (const CMGridRowNode* n = first; n; n = tree.NextNode(n, true)) {
    if (visible_only && n->depth > 1) {
      const CMGridRowNode* parent = tree.GetParent(n);
      if (!(parent && parent->effective_expand == 2)) continue;
    }
    TakeNode(*n);
  }
}

CMGridExportSource::Node CMGridExportSource::NextNode() {
  const NodeRun& run = nodes_[next_run_];
  Node node = run.first;
  node.row += static_cast<long>(next_in_run_);
  if (++next_in_run_ == run.count) {
    ++next_run_;
    next_in_run_ = 0;
  }
  --nodes_left_;
  return node;
}

std::u16string CMGridExportSource::NumberFormat(const CMGridExportCell& cell) {
  const CMGridColumn& c = *cell.column;
  LONG type = 0;
  if (IDataSetU* d = engine_.DataSet()) d->get_ColumnType(cell.dataset_column, &type);
  return ExcelNumberFormat(c.GetXlCellFormat(), type, c.view.GetDisplayFormat(),
                           c.view.GetDecimals());
}

MGridExportPlan CMGridExportSource::MakePlan() {
  MGridExportPlan plan;
  plan.layout = layout_;
  for (CMGridExportCell& cell : plan.layout.header_cells) cell.column = nullptr;
  for (CMGridExportCell& cell : plan.layout.view_cells) cell.column = nullptr;
  const bool tree_on = engine_.Tree().type != 0;
  for (const CMGridExportCell& cell : layout_.header_cells) {
    const CMGridHeaderCell& h = cell.column->header;
    MGridExportCellText t;
    t.format = ResolveExportFormat(h);
    t.text = h.GetText();
    t.rowspan = cell.rowspan;
    t.colspan = cell.colspan;
    t.height = h.GetHeight();
    t.first_in_row = cell.first_in_row != 0;
    t.tree_column = tree_on && cell.column->IsTreeColumn();
    t.at_left = h.GetBaseLeft() == 0;
    plan.header.push_back(std::move(t));
  }
  int number = 0;
  for (const CMGridExportCell& cell : layout_.view_cells) {
    const CMGridSummaryCell& s = cell.column->summary;
    MGridExportCellText t;
    t.format = ResolveExportFormat(s);
    t.text = s.GetStoredText();
    CComVariant value;
    if (s.HasExpression(kSlotText))
      t.text = s.GetTextValue(&value) ? FormatCellValue(s, value) : u"";
    t.rowspan = cell.rowspan;
    t.colspan = cell.colspan;
    t.first_in_row = cell.first_in_row != 0;
    t.number = number++;
    t.tree_column = tree_on && cell.column->IsTreeColumn();
    t.at_left = cell.column->header.GetBaseLeft() == 0;
    plan.summary.push_back(std::move(t));
    plan.number_formats.push_back(NumberFormat(cell));
  }
  plan.title_lines = engine_.TitleLines();
  plan.footer_lines = engine_.FooterLines();
  plan.charset = CharsetNameForExport(engine_.CodePage());
  plan.view_summary = engine_.Props().view_summary;
  plan.total_rows = engine_.CountRow();
  plan.header_sheet_rows = CountHeaderSheetRows(layout_);
  return plan;
}

void CMGridExportSource::PlanDirectCells() {
  cells_.Release();
  direct_ids_.clear();
  direct_of_cell_.assign(layout_.view_cells.size(), -1);
  if (engine_.Tree().type != 0) return;
  plat::CComPtr<IDataSetUCells> cells = plat::ComQuery<IDataSetUCells>(engine_.DataSet());
  if (!cells) return;
  LONG columns = 0;
  engine_.DataSet()->get_CountColumn(&columns);
  for (size_t i = 0; i < layout_.view_cells.size(); ++i) {
    const CMGridExportCell& cell = layout_.view_cells[i];
    const CMGridColumn& column = *cell.column;
    if (cell.dataset_column < 1 || cell.dataset_column > columns || !column.suppress.IsEmpty() ||
        !CMGridEngine::IsPlainValueColumn(column))
      continue;
    direct_of_cell_[i] = static_cast<int>(direct_ids_.size());
    direct_ids_.push_back(cell.dataset_column);
  }
  row_cells_.resize(direct_ids_.size());
  if (!direct_ids_.empty()) cells_ = std::move(cells);
}

void CMGridExportSource::BeginRequest() {
  PlanDirectCells();
  // The dataset may have changed since the last request: no key read then is used again.
  next_keys_.resize(layout_.view_cells.size());
  for (MGridSuppressKey& key : next_keys_) key.row = 0;
}

void CMGridExportSource::FillRecord(const Node& node, long span_limit, MGridExportRecord* out) {
  MGridExportRecord& record = *out;
  record.row = node.row;
  record.depth = node.depth;
  engine_.SetExpressionRow(node.row);
  record.level = engine_.GetRowLevel(node.row);
  const bool flat = engine_.Tree().type == 0;
  const long count = engine_.CountRow();
  // A data row's plain cells, read at once; a dataset that cannot read in place is asked
  // cell by cell from here on.
  const bool direct =
      flat && record.level == 0 && cells_ &&
      SUCCEEDED(cells_->ReadRowCells(node.row, static_cast<LONG>(direct_ids_.size()),
                                     direct_ids_.data(), row_cells_.data()));
  if (flat && record.level == 0 && cells_ && !direct) {
    cells_.Release();
    direct_of_cell_.assign(direct_of_cell_.size(), -1);
  }
  int number = 0;
  record.cells.resize(layout_.view_cells.size());
  for (CMGridExportCell& cell : layout_.view_cells) {
    const CMGridColumn& column = *cell.column;
    MGridExportCellText& t = record.cells[static_cast<size_t>(number)];
    t.text.clear();
    t.indent = 0;
    t.skip = false;
    t.tree_column = false;
    t.at_left = false;
    t.first_in_row = cell.first_in_row != 0;
    t.number = number++;
    t.height = column.view.rect.GetHeight();
    t.rowspan = cell.rowspan;
    t.colspan = cell.colspan;
    if (flat) {
      if (cell.span_end_row >= node.row) {
        t.skip = true;
        t.format = MGridExportFormat{};
        continue;
      }
      const int k = direct ? direct_of_cell_[static_cast<size_t>(number - 1)] : -1;
      if (k >= 0) {
        // No SUPPRESS: the cell covers its own row only.
        FormatPlainCell(column.view, row_cells_[static_cast<size_t>(k)], &t.text);
        cell.span_end_row = node.row;
      } else {
        const long most = std::max(1L, std::min(span_limit, count - node.row + 1));
        MGridMergedText m = engine_.MergedText(column, node.row, cell.dataset_column, most,
                                               nullptr, &next_keys_[static_cast<size_t>(number - 1)]);
        t.text = std::move(m.text);
        cell.span_end_row = node.row + m.span - 1;
        t.rowspan = cell.rowspan * static_cast<int>(m.span);
      }
    } else {
      const bool tree_column = column.IsTreeColumn();
      const long source =
          tree_column && record.level > 0 && node.tag != 0 ? node.tag : cell.dataset_column;
      long level = 0;
      engine_.SetExpressionRow(node.row);
      t.text = engine_.RowText(column, node.row, source, &level);
      if (tree_column) {
        t.tree_column = true;
        // The indentation cell and the tree cell together cover the tree's extra columns.
        if (node.depth > 1) t.indent = node.depth - 1;
        t.colspan = cell.colspan + (layout_.tree_depth - node.depth);
      }
    }
    engine_.SetExpressionRow(node.row);
    t.format = CellFormat(static_cast<size_t>(number - 1),
                          record.level > 0 ? GroupFormat(column, record.level)
                                           : static_cast<const CMGridCellFormat&>(column.view));
  }
}

const MGridExportFormat& CMGridExportSource::CellFormat(size_t index,
                                                        const CMGridCellFormat& format) {
  if (format.GetExprFlags() & kFormatSlots) {
    scratch_ = ResolveExportFormat(format);
    return scratch_;
  }
  if (index >= formats_.size()) formats_.resize(index + 1);
  FormatMemo& memo = formats_[index];
  if (memo.format != &format || !StoredValuesAre(format, memo.resolved)) {
    memo.format = &format;
    memo.resolved = ResolveExportFormat(format);
  }
  return memo.resolved;
}

void CMGridExportSource::KeepVisibleRowsOnly() {
  CMGridRowTree& tree = engine_.Tree();
  if (tree.type != 1 && tree.type != 2) return;
  UpdateExportVisibility(tree, tree.GetRoot());
  TakeNodes(true);
}

bool CMGridExportSource::NextRecords(size_t count, long span_limit,
                                     std::vector<MGridExportRecord>* out) {
  BeginRequest();
  for (size_t i = 0; i < count && nodes_left_ > 0; ++i) {
    out->emplace_back();
    FillRecord(NextNode(), span_limit, &out->back());
  }
  return nodes_left_ > 0;
}

bool CMGridExportSource::FillRecords(size_t count, long span_limit,
                                     std::vector<MGridExportRecord>* out) {
  BeginRequest();
  size_t n = 0;
  for (; n < count && nodes_left_ > 0; ++n) {
    if (n == out->size()) out->emplace_back();
    FillRecord(NextNode(), span_limit, &(*out)[n]);
  }
  out->resize(n);
  return nodes_left_ > 0;
}
