// The HTML table file of GridToNexcel (html_table.h).
#include "grid/export/html_table.h"

#include <algorithm>

#include "platform/com/bstr.h"
#include "platform/sys/output_file.h"
#include "platform/sys/utf8.h"

namespace gridexport {

namespace {

using plat::CComBSTR;

// Error ids of the HTML table export.
constexpr LONG kErrNoDataSet = 40061;
constexpr LONG kErrNoColumn = 40062;
constexpr LONG kErrTitleRows = 40064;
constexpr LONG kErrCancelled = 40065;
constexpr LONG kErrWrite = 40066;

// A cell attribute: ` name="value"` with the value escaped.
void Attr(std::u16string* out, std::u16string_view name, std::u16string_view value) {
  *out += u' ';
  *out += name;
  *out += u"=\"";
  AppendEscaped(out, value);
  *out += u'"';
}

void AttrInt(std::u16string* out, std::u16string_view name, long long value) {
  *out += u' ';
  *out += name;
  *out += u"=\"";
  AppendInt(out, value);
  *out += u'"';
}

std::u16string_view AlignWord(int align) {
  return align == 1 ? u"left" : align == 3 ? u"right" : u"center";
}

// The band cells of a column: G (group) and X (title row).
int GroupCell(CLuGridU& grid, const CGridColumn& c) {
  return c.m_gCell >= 0 && c.m_gCell < static_cast<int>(grid.GCells().size()) ? c.m_gCell : -1;
}
int TitleBandCell(CLuGridU& grid, const CGridColumn& c) {
  return c.m_xCell >= 0 && c.m_xCell < static_cast<int>(grid.XCells().size()) ? c.m_xCell : -1;
}

}  // namespace

CHtmlTableWriter::CHtmlTableWriter(CLuGridU& grid, const ColumnMap& map, ExportFont font,
                                   LONG flags, const std::vector<std::u16string>& titles,
                                   std::function<void(int, const ExportProgressCounts*)> progress,
                                   std::function<bool()> cancelled, HtmlTableLimits limits)
    : grid_(grid),
      map_(map),
      font_(std::move(font)),
      flags_(flags),
      progress_(std::move(progress)),
      cancelled_(std::move(cancelled)),
      limits_(limits) {
  for (const std::u16string& title : titles) titles_.push_back(ParseTitleItem(title));
}

std::u16string CHtmlTableWriter::Head() {
  return u"<HTML><HEAD><meta http-equiv=\"Content-Type\" "
         u"content=\"text/html;charset=utf-16\">";
}

std::u16string CHtmlTableWriter::StyleAndTitles(long long* rows) const {
  std::u16string out = u"<STYLE>";
  const int t_count = TitleCount();
  for (int t = 0; t < t_count; ++t) {
    out += u'.';
    AppendInt(&out, t);
    out += u"{mso-number-format:\"@\";vertical-align:middle;";
    out += TitleCss(titles_[t]);
    out += u'}';
  }
  LONG summary = 0;
  grid_.get_ViewSummary(&summary);
  const auto& columns = grid_.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!map_.Exported(static_cast<int>(i))) continue;
    const std::u16string format = ColumnNumberFormatCss(grid_, 0, static_cast<int>(i), false, {});
    out += u'.';
    AppendInt(&out, static_cast<long long>(i) + t_count);
    out += u"{vertical-align:middle;" + format + u"}";
    if ((flags_ & kOptMerge) && columns[i].Rare().m_suppress > 0) {
      out += u'.';
      AppendInt(&out, static_cast<long long>(i) + t_count);
      out += u"top{vertical-align:top;" + format + u"}";
    }
    if (summary == 1 || summary == 2) {
      out += u'.';
      AppendInt(&out, static_cast<long long>(i));
      out += u"summary{vertical-align:middle;" +
             ColumnNumberFormatCss(grid_, 0, static_cast<int>(i), true, {}) + u"}";
    }
  }
  out += u"</STYLE></HEAD><BODY><TABLE>";
  for (int t = 0; t < t_count; ++t) {
    const TitleItem& item = titles_[t];
    out += u"<TR><TD";
    AttrInt(&out, u"colspan", map_.count);
    AttrInt(&out, u"class", t);
    out += u'>';
    const int breaks = AppendTitleText(&out, item.text, true);
    out += u"</TD></TR>";
    for (int k = 0; k < item.skip_rows; ++k) out += u"<TR><TD></TD></TR>";
    *rows += 1 + item.skip_rows + breaks;
  }
  out += u"</TABLE>";
  return out;
}

void CHtmlTableWriter::AppendHeaderCell(std::u16string* out, int col, int kind,
                                        std::u16string_view spans) {
  const CGridColumn& c = grid_.Columns()[col];
  int align = c.m_titleAlign;
  COLORREF back = c.m_headBackColor, fore = c.m_headTextColor;
  if (kind != 0) {
    const auto& cells = kind == 1 ? grid_.GCells() : grid_.XCells();
    const CGridHeaderCell& cell = cells[kind == 1 ? c.m_gCell : c.m_xCell];
    align = cell.m_align;
    back = cell.m_backColor;
    fore = cell.m_textColor;
  }
  *out += u"<TD";
  *out += spans;
  Attr(out, u"align", AlignWord(align));
  Attr(out, u"bgcolor", HtmlColour(back));
  Attr(out, u"style", u"color:" + HtmlColour(fore));
  *out += u'>';
  const std::u16string text = HeaderCellText(grid_, col, kind, u"\n");
  for (char16_t ch : text) {
    if (ch == u'\n') {
      *out += u"<BR>";
    } else {
      AppendEscaped(out, std::u16string_view(&ch, 1));
    }
  }
  *out += u"</TD>";
}

std::u16string CHtmlTableWriter::HeaderTable() {
  SHORT view_header = 0;
  grid_.get_ViewHeader(&view_header);
  std::u16string out;
  if (view_header) {
    const auto& columns = grid_.Columns();
    const int n = static_cast<int>(columns.size());
    bool any_band = false, both = false;
    for (int i = 0; i < n; ++i) {
      if (!map_.Exported(i)) continue;
      const bool g = GroupCell(grid_, columns[i]) >= 0, x = TitleBandCell(grid_, columns[i]) >= 0;
      any_band = any_band || g || x;
      both = both || (g && x);
    }
    const int h = both ? 3 : any_band ? 2 : 1;
    // A band's colspan counts the columns of the band that go out.
    auto band_span = [&](const CGridHeaderCell& cell) {
      int count = 0;
      for (int k = std::max(cell.m_firstCol, 0); k <= cell.m_lastCol && k < n; ++k) {
        if (map_.Exported(k)) ++count;
      }
      return count;
    };
    auto spans = [](int colspan, int rowspan) {
      std::u16string s;
      if (colspan > 0) AttrInt(&s, u"colspan", colspan);
      if (rowspan > 1) AttrInt(&s, u"rowspan", rowspan);
      return s;
    };
    out = u"<TABLE border=\"1\">";
    for (int r = 1; r <= h; ++r) {
      out += u"<TR>";
      for (int i = 0; i < n;) {
        if (!map_.Exported(i)) {
          ++i;
          continue;
        }
        const CGridColumn& c = columns[i];
        const int g = GroupCell(grid_, c), x = TitleBandCell(grid_, c);
        int next = i + 1;
        auto band = [&](int kind, int rowspan) {
          const CGridHeaderCell& cell = kind == 1 ? grid_.GCells()[g] : grid_.XCells()[x];
          AppendHeaderCell(&out, i, kind, spans(band_span(cell), rowspan));
          next = std::max(next, cell.m_lastCol + 1);
        };
        if (g < 0 && x < 0) {  // (a) in no band
          if (r == 1) AppendHeaderCell(&out, i, 0, spans(0, h));
        } else if (x < 0) {  // (b) only in a group band
          if (r == 1) band(1, h == 3 ? 2 : 1);
          if (r == h) AppendHeaderCell(&out, i, 0, {});
          if (r == 2 && h == 3) next = std::max(next, grid_.GCells()[g].m_lastCol + 1);
        } else if (g < 0) {  // (c) only in a title-row band
          if (r == 1) band(2, 1);
          if (r == 2) AppendHeaderCell(&out, i, 0, spans(0, h - 1));
        } else {  // (d) in both
          if (r == 1) band(2, 1);
          if (r == 2) band(1, 1);
          if (r == 3) AppendHeaderCell(&out, i, 0, {});
        }
        i = next;
      }
      out += u"</TR>";
    }
    out += u"</TABLE>";
  }
  return out;
}

void CHtmlTableWriter::AppendFont(std::u16string* out, int style) const {
  *out += u"<FONT";
  Attr(out, u"face", font_.face);
  std::u16string css = u"font-size:";
  AppendInt(&css, font_.size);
  css += u"pt;";
  if (StyleBold(style)) css += u"font-weight:bold;";
  if (StyleItalic(style)) css += u"font-style:italic;";
  if (StyleUnderline(style)) css += u"text-decoration:underline;text-underline-style:single;";
  Attr(out, u"style", css);
  *out += u'>';
}

void CHtmlTableWriter::AppendBodyCell(std::u16string* out, LONG row, int col, bool subtotal,
                                      int rowspan) {
  const BodyCell cell = ReadBodyCell(grid_, row, col, subtotal);
  std::u16string cls;
  AppendInt(&cls, static_cast<long long>(col) + TitleCount());
  if (rowspan > 1) cls += u"top";
  *out += u"<TD";
  Attr(out, u"class", cls);
  if (rowspan > 1) AttrInt(out, u"rowspan", rowspan);
  Attr(out, u"align", AlignWord(cell.align));
  Attr(out, u"bgcolor", HtmlColour(cell.back));
  Attr(out, u"style", u"color:" + HtmlColour(cell.fore));
  *out += u'>';
  AppendFont(out, cell.font_style);
  AppendCellText(out, cell.text, false);
  *out += u"</FONT></TD>";
}

void CHtmlTableWriter::SummaryRow(std::u16string* out) {
  *out += u"<TR>";
  const auto& columns = grid_.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!map_.Exported(static_cast<int>(i))) continue;
    const CGridColumn& c = columns[i];
    const SummaryCell cell = ReadSummaryCell(grid_, static_cast<int>(i));
    std::u16string cls;
    AppendInt(&cls, static_cast<long long>(i));
    cls += u"summary";
    *out += u"<TD";
    Attr(out, u"class", cls);
    Attr(out, u"align", AlignWord(cell.align));
    Attr(out, u"bgcolor", HtmlColour(c.Rare().m_sumBackColor));
    Attr(out, u"style", u"color:" + HtmlColour(c.Rare().m_sumTextColor));
    *out += u'>';
    AppendFont(out, c.Rare().m_sumFontStyle);
    AppendCellText(out, cell.text, false);
    *out += u"</FONT></TD>";
  }
  *out += u"</TR>";
}

bool CHtmlTableWriter::RowBlock(int sheet, int block, LONG rows_in_sheet, LONG title_rows,
                                LONG* overflow, std::u16string* out) {
  const LONG total = grid_.GetRowCount();
  if (total <= 0) return true;
  CComBSTR line_colour;
  grid_.get_LineColor(&line_colour.m_str);
  LONG summary = 0;
  grid_.get_ViewSummary(&summary);
  *out += u"<TABLE";
  AttrInt(out, u"border", 1);
  Attr(out, u"bordercolor", line_colour.view().empty() ? u"black" : line_colour.view());
  *out += u'>';
  if (summary == 2 && block == 0) SummaryRow(out);
  const LONG per_sheet = limits_.sheet_rows - title_rows;
  const LONG base = static_cast<LONG>(sheet) * per_sheet;
  const LONG sheet_end = base + rows_in_sheet;
  const LONG start = base + static_cast<LONG>(block) * limits_.block_rows + *overflow;
  const LONG planned_end = base + std::min<LONG>(rows_in_sheet, (block + 1) * limits_.block_rows);
  LONG end = planned_end;
  const bool merge = (flags_ & kOptMerge) != 0;
  const auto& columns = grid_.Columns();
  bool previous_subtotal = false;
  for (LONG row = start; row < end; ++row) {
    if (cancelled_ && cancelled_()) return false;
    *out += u"<TR>";
    const bool subtotal = grid_.GetRowLevel(row) > 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      const int col = static_cast<int>(i);
      if (!map_.Exported(col)) continue;
      int rowspan = 1;
      if (merge && !subtotal && columns[i].Rare().m_suppress > 0) {
        if (row != start && !previous_subtotal &&
            CountMergedRows(grid_, col, row, map_, 0, false)) {
          continue;  // the cell above spans this row
        }
        rowspan = CountMergedRows(grid_, col, row, map_, 1, false);
        if (row + rowspan > end) end = std::min(row + rowspan, sheet_end);
      }
      AppendBodyCell(out, row, col, subtotal, rowspan);
    }
    *out += u"</TR>";
    previous_subtotal = subtotal;
    // A report whose percentage would not change is not sent: each is a blocking send to
    // the page thread.
    const int percent = static_cast<int>(static_cast<int64_t>(row + 1) * 97 / total);
    if (progress_ && (percent != last_percent_ || row + 1 == end)) {
      last_percent_ = percent;
      const ExportProgressCounts counts{static_cast<int32_t>(row + 1), static_cast<int32_t>(total)};
      progress_(4, &counts);
    }
  }
  *overflow = end - planned_end;
  if (summary == 1 && end >= total) SummaryRow(out);
  *out += u"</TABLE>";
  return true;
}

int WriteHtmlTable(CLuGridU& grid, const std::u16string& path, LONG flags, LONG) {
  return WriteHtmlTableFile(grid, path, flags, HtmlTableLimits{});
}

int WriteHtmlTableFile(CLuGridU& grid, const std::u16string& path, LONG flags,
                       HtmlTableLimits limits) {
  CGridExportState& state = ExportState(grid);
  grid.Events().UnmarshalSinks();
  auto fail = [&](LONG code, std::u16string detail = {}) {
    state.m_workerError = code;
    state.m_workerDetail = std::move(detail);
    return 0;
  };
  if (grid.Columns().empty()) return 1;
  if (!grid.DataSet()) return fail(kErrNoDataSet);
  const ColumnMap map = BuildColumnMap(grid, flags);
  if (map.count == 0) return fail(kErrNoColumn);
  plat::OutputFile file;
  std::string error;
  if (!file.Open(plat::utf8::FromUtf16(path), &error)) {
    return fail(kErrWrite, path + u": " + plat::utf8::ToUtf16(error));
  }
  auto progress = [&state](int stage, const ExportProgressCounts* counts) {
    SendExportProgress(state, stage, counts);
  };
  progress(0, nullptr);
  progress(1, nullptr);
  CHtmlTableWriter writer(
      grid, map, state.m_exportFont, flags, state.m_nexcelTitles, progress,
      [&state] { return state.Cancelled(); }, limits);
  state.m_htmlTitleCount = writer.TitleCount();
  bool written = true;
  auto write = [&](const std::u16string& piece) {
    if (!written || piece.empty()) return;
    std::string bytes;
    AppendUtf16Le(&bytes, piece);
    written = file.Write(bytes, &error);
  };
  write(u"\xFEFF" + CHtmlTableWriter::Head());
  long long title_rows = 0;
  const std::u16string titles = writer.StyleAndTitles(&title_rows);
  // One data row must fit a sheet below the titles.
  if (title_rows >= limits.sheet_rows) return fail(kErrTitleRows);
  write(titles);
  write(writer.HeaderTable());
  progress(3, nullptr);
  const LONG r = static_cast<LONG>(title_rows);
  const LONG per_sheet = limits.sheet_rows - r;
  const LONG total = grid.GetRowCount();
  const LONG sheets = (total + per_sheet - 1) / per_sheet;
  for (LONG s = 0; s < sheets && written; ++s) {
    const LONG rows_in_sheet = std::min(per_sheet, total - s * per_sheet);
    const LONG blocks = (rows_in_sheet + limits.block_rows - 1) / limits.block_rows;
    LONG overflow = 0;
    for (LONG b = 0; written; ++b) {
      b += overflow / limits.block_rows;
      overflow %= limits.block_rows;
      if (b >= blocks) break;
      std::u16string piece;
      if (!writer.RowBlock(static_cast<int>(s), static_cast<int>(b), rows_in_sheet, r, &overflow,
                           &piece)) {
        return fail(kErrCancelled);
      }
      write(piece);
    }
    if (s + 1 < sheets) {
      long long again = 0;
      write(writer.StyleAndTitles(&again));
      CHtmlTableWriter quiet(grid, map, state.m_exportFont, flags, state.m_nexcelTitles, nullptr,
                             nullptr, limits);
      write(quiet.HeaderTable());
    }
  }
  progress(5, nullptr);
  write(u"</BODY></HTML>");
  if (!written || !file.Commit(&error)) {
    return fail(kErrWrite, path + u": " + plat::utf8::ToUtf16(error));
  }
  progress(6, nullptr);
  return 1;
}

}  // namespace gridexport
