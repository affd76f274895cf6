// The Excel-HTML documents of the automation export (excel_html.h).
#include "grid/export/excel_html.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/colour.h"
#include "common/msg_resource.h"
#include "grid/export/html_text.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

namespace gridexport {

namespace {

using plat::CComBSTR;

void Attr(std::u16string* out, std::u16string_view name, std::u16string_view value) {
  *out += u' ';
  *out += name;
  *out += u"=\"";
  AppendEscaped(out, value);
  *out += u'"';
}

void AttrInt(std::u16string* out, std::u16string_view name, long long value) {
  std::u16string text;
  AppendInt(&text, value);
  Attr(out, name, text);
}

std::u16string_view AlignWord(int align) {
  return align == 1 ? u"left" : align == 3 ? u"right" : u"center";
}

std::u16string Head(CLuGridU& grid) {
  return u"<HTML><HEAD><meta http-equiv=\"Content-Type\" content=\"text/html;charset=" +
         ControlCharsetName(grid) + u"\">";
}

LONG ViewSummary(CLuGridU& grid) {
  LONG value = 0;
  grid.get_ViewSummary(&value);
  return value;
}

std::u16string LineColourText(CLuGridU& grid) {
  CComBSTR text;
  grid.get_LineColor(&text.m_str);
  return std::u16string(text.view());
}

void OpenBodyTable(CLuGridU& grid, std::u16string* out) {
  const std::u16string line = LineColourText(grid);
  *out += u"<TABLE";
  AttrInt(out, u"border", 1);
  Attr(out, u"bordercolor", line.empty() ? u"black" : line);
  *out += u'>';
}

// The column whose check box filters rows (0x4000): the first check-box column, or -1.
int FilterColumn(CLuGridU& grid) {
  const auto& columns = grid.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].m_editStyle == EDITSTYLE_CHECKBOX) return static_cast<int>(i);
  }
  return -1;
}

bool IsItalicTag(std::u16string_view text, size_t at, size_t* length) {
  for (std::u16string_view tag : {u"<i>", u"<I>", u"</i>", u"</I>"}) {
    if (text.substr(at, tag.size()) == tag) {
      *length = tag.size();
      return true;
    }
  }
  return false;
}

// The row range of a block and the row it pastes at, before merged runs move its end.
struct BlockRows {
  LONG start, end, sheet_end, paste_row;
};
BlockRows PlanBlock(CLuGridU& grid, const ExcelBlock& w, LONG carry) {
  const LONG base = static_cast<LONG>(w.sheet) * (w.sheet_rows - w.rows_above - w.summary_rows);
  BlockRows r;
  r.start = base + static_cast<LONG>(w.block) * w.block_rows + carry;
  r.end = base + std::min<LONG>(w.rows_of_sheet, (w.block + 1) * w.block_rows);
  r.sheet_end = base + w.rows_of_sheet;
  r.paste_row = static_cast<LONG>(w.block) * w.block_rows + carry + w.rows_above +
                (ViewSummary(grid) == 2 && w.block != 0 ? 1 : 0);
  return r;
}

// The loop over a block's rows shared by both dialects: cancel, the row filter, merged runs
// and progress. `cell` writes one cell (rowspan > 1 for a merged run's first cell), given its
// dataset value when it was read in place (else null).
template <class Cell>
bool BlockLoop(CLuGridU& grid, const ColumnMap& map, const ExcelBodyOptions& o, BlockRows* rows,
               std::u16string* out, Cell cell) {
  CGridExportState& state = ExportState(grid);
  const auto& columns = grid.Columns();
  const int filter = o.checked_only ? FilterColumn(grid) : -1;
  const LONG total = grid.GetRowCount();
  const LONG planned_end = rows->end;
  bool first_row = true;
  int last_percent = -1;
  std::vector<int> exported;
  for (size_t i = 0; i < columns.size(); ++i)
    if (map.Exported(static_cast<int>(i))) exported.push_back(static_cast<int>(i));
  RowCellReader reader(grid, exported);
  for (LONG row = rows->start; row < rows->end; ++row) {
    if (state.Cancelled()) return false;
    if (filter >= 0 && !grid.IsCellValueTrue(row, filter)) continue;
    const int level = grid.GetRowLevel(row);
    const bool subtotal = level > 0;
    const bool in_place = !subtotal && reader.Read(row);
    *out += u"<TR>";
    for (size_t i = 0; i < columns.size(); ++i) {
      const int col = static_cast<int>(i);
      if (!map.Exported(col)) continue;
      int rowspan = 0;  // 0: the column does not take part in merging
      const bool normal = level <= 0 || (o.merge_across_subtotals && level <= 100);
      if (o.merge && columns[i].Rare().m_suppress > 0 && normal) {
        if (!first_row && CountMergedRows(grid, col, row, map, 0, o.merge_across_subtotals)) {
          continue;
        }
        rowspan = CountMergedRows(grid, col, row, map, 1, o.merge_across_subtotals);
        if (row + rowspan > rows->end) rows->end = std::min(row + rowspan, rows->sheet_end);
      }
      cell(out, row, col, subtotal, rowspan, in_place ? reader.Of(col) : nullptr);
    }
    *out += u"</TR>";
    first_row = subtotal && !o.merge_across_subtotals;
    const int percent =
        static_cast<int>(static_cast<int64_t>(row + 1) * 97 / std::max<LONG>(total, 1));
    if (percent != last_percent || row + 1 == rows->end) {
      last_percent = percent;
      const ExportProgressCounts counts{static_cast<int32_t>(row + 1), static_cast<int32_t>(total)};
      SendExportProgress(state, 4, &counts);
    }
  }
  rows->end = std::max(rows->end, planned_end);
  return true;
}

// ColorToHtml's "#rrggbb" straight onto `out`.
void AppendColor(std::u16string* out, COLORREF colour) {
  char16_t text[7];
  ColorToHtmlChars(colour, text);
  out->append(text, 7);
}

void AppendFontCss(std::u16string* css, int style) {
  if (StyleBold(style)) *css += u"font-weight:bold;";
  if (StyleItalic(style)) *css += u"font-style:italic;";
  if (StyleUnderline(style)) *css += u"text-decoration:underline;text-underline-style:single;";
}

void AppendFont(std::u16string* out, const ExportFont& font, int style) {
  *out += u"<FONT";
  Attr(out, u"face", font.face);
  std::u16string css = u"font-size:";
  AppendInt(&css, font.size);
  css += u"pt;";
  AppendFontCss(&css, style);
  Attr(out, u"style", css);
  *out += u'>';
}

bool Same(std::u16string_view a, std::u16string_view b) { return support::EqualNoCaseAscii(a, b); }

}  // namespace

ExcelBodyOptions ExcelBodyOptions::FromFlags(long flags) {
  ExcelBodyOptions o;
  o.merge = flags & kOptMerge;
  o.line_breaks = flags & kOptLineBreaks;
  o.no_wrap = flags & kOptNoWrap;
  o.escape_lt = flags & kOptEscapeLt;
  o.checked_only = flags & kOptCheckedOnly;
  o.merge_across_subtotals = flags & kOptMergeAcrossSubtotals;
  return o;
}

std::u16string ControlCharsetName(CLuGridU& grid) {
  char16_t name[16] = {};
  CodePageToCharsetName(GetControlCodePage(grid.Site()), name, 16);
  return name;
}

// ---- Texts ----

bool EscapeItalicTags(std::u16string_view text, std::u16string* out) {
  if (text.find(u"<i>") == std::u16string_view::npos &&
      text.find(u"<I>") == std::u16string_view::npos) {
    return false;
  }
  std::u16string result;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::u16string_view tag = text.substr(i, 3);
    if (tag == u"<i>" || tag == u"<I>") {
      result += u"&lt;";
      result += tag[1];
      result += u"&gt;";
      i += 2;
    } else {
      result += text[i];
    }
  }
  *out = std::move(result);
  return true;
}

std::u16string HtmlEscapeLt(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'<') {
      out += u"&lt;";
    } else {
      out += c;
    }
  }
  return out;
}

void AppendExcelCellText(std::u16string* out, std::u16string_view text, bool line_breaks,
                         bool italics_as_text) {
  // A text without a character to escape ("&", "<", ">", '"'), a blank or a line end goes
  // over as it is, as the pieces below would write it.
  constexpr uint64_t kSpecial = uint64_t(1) << u'&' | uint64_t(1) << u'<' | uint64_t(1) << u'>' |
                                uint64_t(1) << u'"' | uint64_t(1) << u' ' | uint64_t(1) << u'\n' |
                                uint64_t(1) << u'\r';
  bool as_it_is = true;
  for (char16_t ch : text) {
    if (ch < 64 && (kSpecial >> ch & 1)) {
      as_it_is = false;
      break;
    }
  }
  if (as_it_is) {
    out->append(text);
    return;
  }
  size_t i = 0;
  size_t plain = 0;
  auto flush = [&](size_t end) {
    if (end > plain) AppendCellText(out, text.substr(plain, end - plain), line_breaks);
  };
  // Italic tags open with "<": the text between is looked at no further.
  while (!italics_as_text && (i = text.find(u'<', i)) != std::u16string_view::npos) {
    size_t length = 0;
    if (IsItalicTag(text, i, &length)) {
      flush(i);
      *out += text.substr(i, length);
      i += length;
      plain = i;
      continue;
    }
    ++i;
  }
  flush(text.size());
}

int HtmlFontSize(int p) {
  if (p <= 7) return 1;
  if (p == 8) return 2;
  if (p <= 11) return 3;
  if (p <= 14) return 4;
  if (p <= 20) return 5;
  if (p <= 27) return 6;
  return 7;
}

std::u16string Excel97NumberFormat(std::u16string_view type_text, bool summary, int data_type,
                                   int32_t decimals, int declared, std::u16string_view cell_text) {
  // k decimals: the cell's, else the fallback; drop-zeros decimals count the text's digits.
  auto digits = [&](long fallback) -> long {
    if (decimals >= 0 && (decimals & kDecimalsTrimBits) == kDecimalsTrimBits) {
      const size_t dot = cell_text.find(u'.');
      return dot == std::u16string_view::npos ? 0 : static_cast<long>(cell_text.size() - dot - 1);
    }
    long k = decimals >= 0 ? decimals : fallback;
    if (k >= 100) k = k / 100 - 1;
    return std::min<long>(k, 30);
  };
  auto zeros = [](std::u16string* out, long k) {
    if (k <= 0) return;
    *out += u'.';
    out->append(static_cast<size_t>(k), u'0');
  };
  auto number = [](std::u16string_view t) {
    long n = 0;
    for (char16_t c : t) {
      if (c < u'0' || c > u'9') break;
      n = std::min<long>(n * 10 + (c - u'0'), 30);
    }
    return n;
  };
  const std::u16string_view prefix = u"vnd.ms-excel.numberformat:";
  std::u16string out;
  if (type_text.empty()) {
    if (summary) return std::u16string(prefix) + u"@";
    if (data_type == 2 || data_type == 9) return std::u16string(prefix) + u"#,##0";
    if (data_type == 3) {
      out = std::u16string(prefix) + u"#,##0";
      zeros(&out, digits(declared));
      return out;
    }
    return std::u16string(prefix) + u"@";
  }
  std::vector<std::u16string_view> parts;
  for (size_t start = 0;;) {
    const size_t colon = type_text.find(u':', start);
    parts.push_back(type_text.substr(
        start, colon == std::u16string_view::npos ? type_text.npos : colon - start));
    if (colon == std::u16string_view::npos) break;
    start = colon + 1;
  }
  const std::u16string_view kind = parts[0];
  if (Same(kind, u"general")) return std::u16string(prefix) + u"general";
  if (Same(kind, u"text")) return std::u16string(prefix) + u"@";
  if (Same(kind, u"number") && parts.size() >= 3) {
    out = std::u16string(prefix) + (Same(parts[2], u"false") ? u"0" : u"#,##0");
    zeros(&out, digits(number(parts[1])));
    return out;
  }
  if (Same(kind, u"currency") && parts.size() >= 3) {
    const std::u16string_view symbol = parts[2];
    out = std::u16string(prefix) + (symbol == u"\\"        ? u"\\#,##0"
                                    : symbol == u"$"       ? u"$#,##0"
                                    : Same(symbol, u"us$") ? u"\"US$\"#,##0"
                                                           : u"#,##0");
    zeros(&out, number(parts[1]));
    return out;
  }
  if (Same(kind, u"percent")) {
    const long n = parts.size() >= 2 ? number(parts[1]) : 0;
    if (n <= 0) return std::u16string(prefix) + u"0%";
    out = std::u16string(prefix) + u"0.";
    out.append(static_cast<size_t>(n), u'0');
    out += u'%';
    return out;
  }
  if (Same(kind, u"date")) {
    if (parts.size() >= 2 && parts[1] == u"1")
      return u"mso-number-format:'0022'''0022'#','#'#0'.00';";
    return u"mso-number-format:'@';";
  }
  return {};
}

// ---- Later Excel ----

std::u16string BuildExcelTitleDocument(CLuGridU& grid, const std::vector<std::u16string>& titles,
                                       int exported_count, long long* rows) {
  std::vector<TitleItem> items;
  for (const std::u16string& text : titles) items.push_back(ParseTitleItem(text));
  std::u16string out = Head(grid) + u"<STYLE>";
  for (size_t j = 0; j < items.size(); ++j) {
    out += u'.';
    AppendInt(&out, static_cast<long long>(j));
    out += u"{mso-number-format:\"@\";vertical-align:middle;" + TitleCss(items[j]) + u"}";
  }
  out += u"</STYLE></HEAD><BODY><TABLE>";
  *rows = 0;
  for (size_t j = 0; j < items.size(); ++j) {
    out += u"<TR><TD";
    AttrInt(&out, u"colspan", exported_count);
    AttrInt(&out, u"class", static_cast<long long>(j));
    out += u'>';
    const int breaks = AppendTitleText(&out, items[j].text);
    out += u"</TD></TR>";
    for (int k = 0; k < items[j].skip_rows; ++k) out += u"<TR><TD></TD></TR>";
    *rows += 1 + breaks + items[j].skip_rows;
  }
  out += u"</TABLE></BODY></HTML>";
  return out;
}

namespace {

void AppendSummaryCell(CLuGridU& grid, std::u16string* out, const ExportFont& font, int col,
                       bool second) {
  const CGridColumn& c = grid.Columns()[col];
  const SummaryCell cell = ReadSummaryCell(grid, col, second);
  std::u16string cls;
  AppendInt(&cls, col);
  cls += u"summary";
  *out += u"<TD";
  Attr(out, u"class", cls);
  Attr(out, u"align", AlignWord(cell.align));
  const COLORREF back = second ? c.Rare().m_sumBackColor2 : c.Rare().m_sumBackColor;
  const COLORREF fore = second ? c.Rare().m_sumTextColor2 : c.Rare().m_sumTextColor;
  if (back != static_cast<COLORREF>(-1)) Attr(out, u"bgcolor", HtmlColour(back));
  if (fore != static_cast<COLORREF>(-1)) Attr(out, u"style", u"color:" + HtmlColour(fore));
  *out += u'>';
  AppendFont(out, font, c.Rare().m_sumFontStyle);
  AppendCellText(out, cell.text, false);
  *out += u"</FONT></TD>";
}

}  // namespace

void AppendExcelSummaryRow(CLuGridU& grid, std::u16string* out, const ExportFont& font,
                           const ColumnMap& map) {
  *out += u"<TR>";
  for (size_t i = 0; i < grid.Columns().size(); ++i) {
    if (map.Exported(static_cast<int>(i)))
      AppendSummaryCell(grid, out, font, static_cast<int>(i), false);
  }
  *out += u"</TR>";
}

void AppendSecondSummaryRow(CLuGridU& grid, std::u16string* out, const ExportFont& font,
                            const ColumnMap& map) {
  *out += u"<TR>";
  for (size_t i = 0; i < grid.Columns().size(); ++i) {
    if (map.Exported(static_cast<int>(i)))
      AppendSummaryCell(grid, out, font, static_cast<int>(i), true);
  }
  *out += u"</TR>";
}

void AppendMultiSummaryRows(CLuGridU& grid, std::u16string* out, const ExportFont& font,
                            const ColumnMap& map) {
  AppendSecondSummaryRow(grid, out, font, map);
}

bool BuildExcelRowBlock(CLuGridU& grid, const ExportFont& font, const ColumnMap& map,
                        const ExcelBodyOptions& o, const ExcelBlock& where, LONG* carry,
                        ExcelDocument* doc) {
  *doc = {};
  const LONG total = grid.GetRowCount();
  if (total <= 0) {
    doc->empty = true;
    return true;
  }
  BlockRows rows = PlanBlock(grid, where, *carry);
  const LONG planned_end = rows.end;
  doc->paste_row = rows.paste_row;
  const LONG view_summary = ViewSummary(grid);
  const auto& columns = grid.Columns();
  std::u16string& out = doc->html;
  out = Head(grid) + u"<STYLE>";
  {
    // A cell takes some 150 characters: the document is sized once instead of grown by copies
    // (a larger block, or merged runs, still grow it).
    size_t exported = 0;
    for (size_t i = 0; i < columns.size(); ++i) exported += map.Exported(static_cast<int>(i));
    out.reserve(out.size() + 4096 +
                static_cast<size_t>(std::max<LONG>(rows.end - rows.start, 0)) * exported * 160);
  }
  if (o.line_breaks) out += u"br{mso-data-placement:same-cell;}";
  for (size_t i = 0; i < columns.size(); ++i) {
    const int col = static_cast<int>(i);
    if (!map.Exported(col)) continue;
    const std::u16string format =
        DecimalsVaryByRow(columns[i]) ? u"" : ColumnNumberFormatCss(grid, 0, col, false, {});
    out += u'.';
    AppendInt(&out, col);
    out += u"{vertical-align:middle;" + format + u"}";
    if (o.merge && columns[i].Rare().m_suppress > 0) {
      out += u'.';
      AppendInt(&out, col);
      out += u"top{vertical-align:top;" + format + u"}";
    }
    if (view_summary == 1 || view_summary == 2) {
      out += u'.';
      AppendInt(&out, col);
      out +=
          u"summary{vertical-align:middle;" + ColumnNumberFormatCss(grid, 0, col, true, {}) + u"}";
    }
  }
  out += u"</STYLE></HEAD><BODY>";
  OpenBodyTable(grid, &out);
  if (view_summary == 2 && where.block == 0) AppendExcelSummaryRow(grid, &out, font, map);
  // The FONT tag of each font style met: the same few tags open every cell.
  std::vector<std::pair<int, std::u16string>> font_tags;
  std::u16string style;
  // Each column's last cell opening (the TD and FONT tags): the cells of a column mostly
  // open alike, and one that opens as the cell above is written from here. A column whose
  // number format follows the row's decimals builds every opening.
  struct Opening {
    bool set = false;
    int rowspan = 0, align = 0, font_style = 0;
    COLORREF back = 0, fore = 0;
    std::u16string text;
  };
  std::vector<Opening> openings(columns.size());
  BodyCell c;  // one cell's room, kept from cell to cell
  auto cell = [&](std::u16string* o_out, LONG row, int col, bool subtotal, int rowspan,
                  const DataSetCellRef* read) {
    ReadBodyCellInto(grid, row, col, subtotal, true, read, &c);
    const bool varies = DecimalsVaryByRow(columns[col]);
    Opening& last = openings[static_cast<size_t>(col)];
    if (!varies && last.set && last.rowspan == rowspan && last.align == c.align &&
        last.back == c.back && last.fore == c.fore && last.font_style == c.font_style) {
      *o_out += last.text;
      AppendExcelCellText(o_out, c.text, o.line_breaks, o.escape_lt);
      *o_out += u"</FONT></TD>";
      return;
    }
    std::u16string& head = last.text;
    head.clear();
    // The class (digits, "top") and colours need no escaping.
    head += u"<TD class=\"";
    AppendInt(&head, col);
    if (rowspan > 1) head += u"top";
    head += u'"';
    if (rowspan > 1) AttrInt(&head, u"rowspan", rowspan);
    Attr(&head, u"align", AlignWord(c.align));
    head += u" bgcolor=\"";
    AppendColor(&head, c.back);
    head += u'"';
    style.assign(u"color:");
    AppendColor(&style, c.fore);
    if (varies) {
      style += u';';
      style += ColumnNumberFormatCss(grid, row, col, false, c.text);
    }
    if (o.no_wrap) style += u";white-space:nowrap;";
    Attr(&head, u"style", style);
    head += u'>';
    auto tag = std::find_if(font_tags.begin(), font_tags.end(),
                            [&](const auto& t) { return t.first == c.font_style; });
    if (tag == font_tags.end()) {
      std::u16string text;
      AppendFont(&text, font, c.font_style);
      tag = font_tags.emplace(font_tags.end(), c.font_style, std::move(text));
    }
    head += tag->second;
    last.set = !varies;
    last.rowspan = rowspan;
    last.align = c.align;
    last.back = c.back;
    last.fore = c.fore;
    last.font_style = c.font_style;
    *o_out += head;
    AppendExcelCellText(o_out, c.text, o.line_breaks, o.escape_lt);
    *o_out += u"</FONT></TD>";
  };
  if (!BlockLoop(grid, map, o, &rows, &out, cell)) return false;
  if (view_summary == 1 && rows.end >= total) {
    if (grid.StoredBool(497, false))
      AppendMultiSummaryRows(grid, &out, font, map);  // ViewMultiSummary
    AppendExcelSummaryRow(grid, &out, font, map);
  }
  out += u"</TABLE></BODY></HTML>";
  *carry = rows.end - planned_end;
  return true;
}

LONG ExcelSummaryRows(CLuGridU& grid, bool excel97) {
  const LONG view_summary = ViewSummary(grid);
  if (view_summary == 2) return 1;
  if (view_summary != 1) return 0;
  return !excel97 && grid.StoredBool(497, false) ? 2 : 1;
}

int WriteExcelTitles(CLuGridU& grid, CExcelAutomation& xl, int* title_rows, int exported_count) {
  long long rows = 0;
  const std::u16string doc =
      BuildExcelTitleDocument(grid, ExportState(grid).m_excelTitles, exported_count, &rows);
  *title_rows = 0;
  // One data row must still fit the sheet below the titles.
  if (rows >= kSheetRows) return 0;
  *title_rows = static_cast<int>(rows);
  return SUCCEEDED(xl.PasteAt(0, doc)) ? 1 : 0;
}

int WriteExcelRowBlock(CLuGridU& grid, CExcelAutomation& xl, const ExportFont& font,
                       const ColumnMap& map, const ExcelBodyOptions& options,
                       const ExcelBlock& where, LONG* carry) {
  ExcelDocument doc;
  if (!BuildExcelRowBlock(grid, font, map, options, where, carry, &doc)) return 0;
  if (doc.empty) return 1;
  if (FAILED(xl.PasteAt(doc.paste_row, doc.html))) {
    xl.Quit();
    return 0;
  }
  return 1;
}

int WriteExcelHeader(CLuGridU& grid, CExcelAutomation& xl, int* header_rows, int first_row,
                     const ExportFont& font, const ColumnMap& map, bool report) {
  CGridExportState& state = ExportState(grid);
  const auto& columns = grid.Columns();
  const int n = static_cast<int>(columns.size());
  for (int i = 0; i < n; ++i) {
    if (!map.Exported(i)) continue;
    if (FAILED(xl.SelectColumn(map.map[i])) || FAILED(xl.SetColumnWidth(columns[i].m_width / 9))) {
      return 0;
    }
  }
  SHORT view_header = 0;
  grid.get_ViewHeader(&view_header);
  *header_rows = 0;
  if (view_header) {
    const bool has_x = grid.Model().m_hasXBand, has_g = grid.Model().m_hasGBand;
    const int h = 1 + (has_x ? 1 : 0) + (has_g ? 1 : 0);
    *header_rows = h;
    const std::u16string line = LineColourText(grid);
    // One header cell: the merged block, its borders, alignment, colours, font and text.
    auto write = [&](int r1, int r2, int c1, int c2, COLORREF back, COLORREF fore, int style,
                     const std::u16string& text) {
      if (FAILED(xl.SelectBlock(r1, c1, r2, c2, true)) ||
          FAILED(xl.SetBorderLineStyle(xlContinuous)) ||
          FAILED(xl.SetHorizontalAlignment(xlCenter)) ||
          FAILED(xl.SetVerticalAlignment(xlCenter)) ||
          FAILED(xl.SetInteriorColor(static_cast<LONG>(back))) ||
          FAILED(xl.SetFontColor(static_cast<LONG>(fore))) ||
          FAILED(xl.SetFont(font.face, font.size, StyleBold(style), StyleItalic(style),
                            StyleUnderline(style)))) {
        return false;
      }
      if (!line.empty() && FAILED(xl.SetBorderColor(ParseColor(line.c_str(), FALSE)))) return false;
      return SUCCEEDED(xl.SetNumberFormat(u"@")) && SUCCEEDED(xl.SetValue(text.c_str()));
    };
    // The exported span of a band cell, as export positions.
    auto span = [&](const CGridHeaderCell& cell, int* first, int* last) {
      *first = -1;
      *last = -1;
      for (int k = std::max(cell.m_firstCol, 0); k <= cell.m_lastCol && k < n; ++k) {
        if (!map.Exported(k)) continue;
        if (*first < 0) *first = map.map[k];
        *last = map.map[k];
      }
      return *first >= 0;
    };
    for (size_t x = 0; has_x && x < grid.XCells().size(); ++x) {
      const CGridHeaderCell& cell = grid.XCells()[x];
      int c1, c2;
      if (!span(cell, &c1, &c2)) continue;
      int col = cell.m_firstCol;
      while (col <= cell.m_lastCol && !map.Exported(col)) ++col;
      if (!write(first_row, first_row, c1, c2, cell.m_backColor, cell.m_textColor, cell.m_fontStyle,
                 HeaderCellText(grid, col, 2, u"\n"))) {
        return 0;
      }
    }
    for (size_t g = 0; has_g && g < grid.GCells().size(); ++g) {
      const CGridHeaderCell& cell = grid.GCells()[g];
      int c1, c2;
      if (!span(cell, &c1, &c2)) continue;
      int col = cell.m_firstCol;
      while (col <= cell.m_lastCol && !map.Exported(col)) ++col;
      const int r1 = first_row + (has_x && cell.m_xCell >= 0 ? 1 : 0);
      const int r2 = first_row + (has_x ? 1 : 0);
      if (!write(r1, r2, c1, c2, cell.m_backColor, cell.m_textColor, cell.m_fontStyle,
                 HeaderCellText(grid, col, 1, u"\n"))) {
        return 0;
      }
    }
    for (int i = 0; i < n; ++i) {
      if (!map.Exported(i)) continue;
      const CGridColumn& c = columns[i];
      const bool in_g = c.m_gCell >= 0, in_x = c.m_xCell >= 0;
      const int offset = in_g && has_x && has_g ? 2 : (in_x || (has_g && !has_x && in_g)) ? 1 : 0;
      if (!write(first_row + offset, first_row + h - 1, map.map[i], map.map[i], c.m_headBackColor,
                 c.m_headTextColor, c.m_headFontStyle, HeaderCellText(grid, i, 0, u"\n"))) {
        return 0;
      }
    }
  }
  if (report) SendExportProgress(state, 3);
  return 1;
}

// ---- Excel 97 ----

std::u16string BuildExcel97TitleDocument(CLuGridU& grid, const std::vector<std::u16string>& titles,
                                         int exported_count, long long* rows) {
  std::u16string out = Head(grid) + u"</HEAD><BODY><TABLE border=\"1\">";
  *rows = 0;
  for (const std::u16string& text : titles) {
    const TitleItem item = ParseTitleItem(text);
    std::u16string align = u"middle", bgcolor = u"white", colour = u"black", face = u"돋움";
    int size = 3;
    bool bold = false, italic = false, underline = false;
    for (const TitlePair& p : item.pairs) {
      if (!p.has_value) {
        bold = bold || Same(p.key, u"font-bold");
        italic = italic || Same(p.key, u"font-italic");
        underline = underline || Same(p.key, u"font-underline");
      } else if (Same(p.key, u"align")) {
        align = p.value;
      } else if (Same(p.key, u"bgcolor")) {
        bgcolor = p.value;
      } else if (Same(p.key, u"font-color")) {
        colour = p.value;
      } else if (Same(p.key, u"font-face")) {
        face = p.value;
      } else if (Same(p.key, u"font-size")) {
        int points = 0;
        for (char16_t c : p.value) {
          if (c < u'0' || c > u'9') break;
          points = std::min(points * 10 + (c - u'0'), 1000);
        }
        size = HtmlFontSize(points);
      }
    }
    out += u"<TR><TD";
    AttrInt(&out, u"colspan", exported_count);
    Attr(&out, u"valign", u"middle");
    Attr(&out, u"align", align);
    Attr(&out, u"bgcolor", bgcolor);
    out += u"><FONT";
    Attr(&out, u"face", face);
    Attr(&out, u"color", colour);
    AttrInt(&out, u"size", size);
    out += u'>';
    if (bold) out += u"<B>";
    if (italic) out += u"<I>";
    if (underline) out += u"<U>";
    const int breaks = AppendTitleText(&out, item.text);
    if (bold) out += u"</B>";
    if (italic) out += u"</I>";
    if (underline) out += u"</U>";
    out += u"</FONT></TD></TR>";
    for (int k = 0; k < item.skip_rows; ++k) out += u"<TR><TD></TD></TR>";
    *rows += 1 + breaks + item.skip_rows;
  }
  out += u"</TABLE></BODY></HTML>";
  return out;
}

void AppendExcel97SummaryRow(CLuGridU& grid, std::u16string* out, const ExportFont& font,
                             const ColumnMap& map) {
  *out += u"<TR>";
  const auto& columns = grid.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const int col = static_cast<int>(i);
    if (!map.Exported(col)) continue;
    const CGridColumn& c = columns[i];
    const SummaryCell cell = ReadSummaryCell(grid, col);
    *out += u"<TD";
    Attr(out, u"valign", u"middle");
    Attr(out, u"align", AlignWord(cell.align));
    if (c.Rare().m_sumBackColor != static_cast<COLORREF>(-1))
      Attr(out, u"bgcolor", HtmlColour(c.Rare().m_sumBackColor));
    Attr(out, u"style",
         Excel97NumberFormat(c.Rare().m_gteSummaryType, true, c.m_dataType,
                             grid.GetCellDecimals(0, col), std::max(c.m_dataDecimals, 0), {}));
    *out += u"><FONT";
    Attr(out, u"face", font.face);
    if (c.Rare().m_sumTextColor != static_cast<COLORREF>(-1))
      Attr(out, u"color", HtmlColour(c.Rare().m_sumTextColor));
    AttrInt(out, u"size", HtmlFontSize(font.size));
    *out += u'>';
    const int style = c.Rare().m_sumFontStyle;
    if (StyleBold(style)) *out += u"<B>";
    if (StyleItalic(style)) *out += u"<I>";
    if (StyleUnderline(style)) *out += u"<U>";
    AppendEscaped(out, cell.text);
    if (StyleBold(style)) *out += u"</B>";
    if (StyleItalic(style)) *out += u"</I>";
    if (StyleUnderline(style)) *out += u"</U>";
    *out += u"</FONT></TD>";
  }
  *out += u"</TR>";
}

bool BuildExcel97RowBlock(CLuGridU& grid, const ExportFont& font, const ColumnMap& map,
                          const ExcelBodyOptions& o, const ExcelBlock& where, LONG* carry,
                          ExcelDocument* doc) {
  *doc = {};
  const LONG total = grid.GetRowCount();
  if (total <= 0) {
    doc->empty = true;
    return true;
  }
  BlockRows rows = PlanBlock(grid, where, *carry);
  const LONG planned_end = rows.end;
  doc->paste_row = rows.paste_row;
  const auto& columns = grid.Columns();
  // The per-column styles, once per document.
  std::vector<std::u16string> styles(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const CGridColumn& c = columns[i];
    if (!map.Exported(static_cast<int>(i)) || DecimalsVaryByRow(c)) continue;
    styles[i] = Excel97NumberFormat(c.Rare().m_gteColumnType, false, c.m_dataType,
                                    grid.GetCellDecimals(0, static_cast<int>(i)),
                                    std::max(c.m_dataDecimals, 0), {});
  }
  std::u16string& out = doc->html;
  out = Head(grid) + u"</HEAD><BODY>";
  OpenBodyTable(grid, &out);
  const LONG view_summary = ViewSummary(grid);
  if (view_summary == 2 && where.block == 0) AppendExcel97SummaryRow(grid, &out, font, map);
  const int html_size = HtmlFontSize(font.size);
  BodyCell c;  // one cell's room, kept from cell to cell
  auto cell = [&](std::u16string* o_out, LONG row, int col, bool subtotal, int rowspan,
                  const DataSetCellRef* read) {
    ReadBodyCellInto(grid, row, col, subtotal, true, read, &c);
    *o_out += u"<TD";
    if (rowspan > 1) AttrInt(o_out, u"rowspan", rowspan);
    Attr(o_out, u"valign", rowspan > 0 ? u"top" : u"middle");
    Attr(o_out, u"align", AlignWord(c.align));
    Attr(o_out, u"bgcolor", HtmlColour(c.back));
    Attr(o_out, u"style",
         DecimalsVaryByRow(columns[col])
             ? Excel97NumberFormat(columns[col].Rare().m_gteColumnType, false,
                                   columns[col].m_dataType, c.decimals,
                                   std::max(columns[col].m_dataDecimals, 0), c.text)
             : styles[col]);
    *o_out += u"><FONT";
    Attr(o_out, u"face", font.face);
    Attr(o_out, u"color", HtmlColour(c.fore));
    AttrInt(o_out, u"size", html_size);
    *o_out += u'>';
    if (StyleBold(c.font_style)) *o_out += u"<B>";
    if (StyleItalic(c.font_style)) *o_out += u"<I>";
    if (StyleUnderline(c.font_style)) *o_out += u"<U>";
    AppendExcelCellText(o_out, c.text, o.line_breaks, false);
    if (StyleBold(c.font_style)) *o_out += u"</B>";
    if (StyleItalic(c.font_style)) *o_out += u"</I>";
    if (StyleUnderline(c.font_style)) *o_out += u"</U>";
    *o_out += u"</FONT></TD>";
  };
  if (!BlockLoop(grid, map, o, &rows, &out, cell)) return false;
  if (view_summary == 1 && rows.end >= total) AppendExcel97SummaryRow(grid, &out, font, map);
  out += u"</TABLE></BODY></HTML>";
  *carry = rows.end - planned_end;
  return true;
}

int WriteExcel97TitleRows(CLuGridU& grid, CExcelAutomation& xl, int* title_rows,
                          int exported_count) {
  long long rows = 0;
  const std::u16string doc =
      BuildExcel97TitleDocument(grid, ExportState(grid).m_excelTitles, exported_count, &rows);
  *title_rows = 0;
  if (rows >= kSheetRows) return 0;
  *title_rows = static_cast<int>(rows);
  return SUCCEEDED(xl.PasteAt(0, doc)) ? 1 : 0;
}

int WriteExcel97Rows(CLuGridU& grid, CExcelAutomation& xl, const ExportFont& font,
                     const ColumnMap& map, const ExcelBodyOptions& options, const ExcelBlock& where,
                     LONG* carry) {
  ExcelDocument doc;
  if (!BuildExcel97RowBlock(grid, font, map, options, where, carry, &doc)) return 0;
  if (doc.empty) return 1;
  if (FAILED(xl.PasteAt(doc.paste_row, doc.html))) {
    xl.Quit();
    return 0;
  }
  return 1;
}

}  // namespace gridexport
