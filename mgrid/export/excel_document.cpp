// The spreadsheet export's documents, character for character; every text is escaped ("&",
// "<", ">"), header texts piece by piece after their ";" split, face names are quoted, and
// title items whose values could leave their style rule are dropped.
#include "mgrid/export/excel_document.h"

#include <algorithm>

#include "gridkit/writers/markup_text.h"
#include "support/ascii.h"

namespace {

using support::EqualNoCaseAscii;

// A blank the spreadsheet keeps.
constexpr char kSpacerun[] = "<span style='mso-spacerun:yes'>&nbsp</span>";

// Escaped, with every space as the spacerun span (written straight into the buffer).
void PutSpaced(MGridExportOut& out, std::u16string_view text) {
  gridkit::ForEachSpacerun(text, {}, [&out](std::u16string_view piece) { out.Put(piece); });
}

void Head(MGridExportOut& out, const MGridExportPlan& plan) {
  out.Put("<HTML><HEAD><meta http-equiv=Content-Type content=\"text/html;charset=");
  out.Put(plan.charset);
  out.Put("\"></HEAD><BODY>");
}

void Tail(MGridExportOut& out) { out.Put("</TABLE></BODY></HTML>"); }

// The table-row rule of the documents.
void RowRule(MGridExportOut& out, const MGridExportCellText& c, bool* first) {
  if (!c.first_in_row) return;
  if (!*first) out.Put("</TR>");
  *first = false;
  out.Put("<TR>");
}

// A header (`number` < 0), summary or record cell up to its text.
void CellOpen(MGridExportOut& out, const MGridExportCellText& c, int number, int rowspan,
              int colspan) {
  if (number < 0) {
    out.Put("<TD rowspan=");
  } else {
    out.Put("<TD class=");
    out.PutInt(number);
    out.Put(" rowspan=");
  }
  out.PutInt(rowspan);
  out.Put(" colspan=");
  out.PutInt(colspan);
  const MGridExportFormat& f = c.format;
  if (f.align & 1)
    out.Put(" align=left");
  else if (f.align & 2)
    out.Put(" align=center");
  else if (f.align & 4)
    out.Put(" align=right");
  if (f.align & 8)
    out.Put(" valign=top");
  else if (f.align & 0x10)
    out.Put(" valign=middle");
  else if (f.align & 0x20)
    out.Put(" valign=bottom");
  out.Put(" bgcolor=");
  out.PutColour(f.back);
  out.Put(" style=\"color:");
  out.PutColour(f.text);
  out.Put(";");
  if (number < 0) out.Put("mso-number-format:'@';");
  if (f.border_style != 0) {
    out.Put(" border:.5pt solid ");
    out.PutColour(f.border_style == 1 ? f.border : 0);
    out.Put(";");
  }
  out.Put(" white-space:nowrap;\"><FONT face=");
  out.PutQuoted(f.face);
  out.Put(" style=\"font-size:");
  out.PutInt(f.size);
  out.Put("pt;");
  if (f.style & 1) out.Put("font-weight:bold;");
  if (f.style & 2) out.Put("font-style:italic;");
  if (f.style & 4) out.Put("text-decoration:underline;text-underline-style:single;");
  out.Put("\">");
}

void CellClose(MGridExportOut& out) { out.Put("</FONT></TD>"); }

// A first-in-row cell whose column's header starts at the left edge also covers the tree's
// indentation columns.
int GrownColspan(const MGridExportCellText& c, const MGridExportPlan& plan) {
  return c.colspan + (c.first_in_row && c.at_left ? plan.layout.tree_depth - 1 : 0);
}

// A title or footer line's declarations, text and blank rows; false when it stops the list.
bool ReadExcelLine(std::u16string_view line, std::u16string* rule, std::u16string* text,
                   int* blank_rows) {
  MGridTitleLine split = SplitTitleLine(line);
  if (!split.complete) return false;
  for (const auto& parts : split.items) {
    const std::u16string value_raw = parts.size() > 1 ? parts[1] : std::u16string();
    if (parts[0].find(u"value") != std::u16string::npos) {
      *text = EscapeExportText(value_raw, true);
      continue;
    }
    const std::u16string key = StripBlanks(parts[0]);
    const std::u16string v = StripBlanks(value_raw);
    if (!SafeStyleValue(v)) continue;
    if (const gridkit::TitleKey* k = gridkit::FindTitleKey(key)) {
      gridkit::AppendTitleCss(rule, *k, v);
    } else if (EqualNoCaseAscii(key, u"skiprow")) {
      *blank_rows = LeadingCount(v);
    }
  }
  return true;
}

}  // namespace

std::u16string WriteExcelTitleDoc(const std::vector<std::u16string>& lines,
                                  const MGridExportPlan& plan, bool footer, int* rows) {
  *rows = 0;
  if (lines.empty()) return {};
  struct Line {
    std::u16string text;
    int blank_rows = 0;
  };
  std::vector<Line> read;
  MGridExportOut out;
  out.Put("<HTML><HEAD><meta http-equiv=Content-Type content=\"text/html;charset=");
  out.Put(plan.charset);
  out.Put("\"><STYLE>");
  bool stopped = false;
  for (size_t i = 0; i < lines.size() && !stopped; ++i) {
    std::u16string rule;
    Line line;
    if (!ReadExcelLine(lines[i], &rule, &line.text, &line.blank_rows)) {
      stopped = true;
      break;
    }
    out.Put(".");
    out.PutInt(static_cast<long>(i));
    out.Put("{mso-number-format:\"@\";vertical-align:middle;");
    out.Put(rule);
    out.Put("}");
    read.push_back(std::move(line));
  }
  out.Put("</STYLE></HEAD><BODY><TABLE>");
  // A stopped list writes no rows at all: the document pastes nothing onto the sheet.
  if (stopped) read.clear();
  const long colspan = plan.layout.TableColumns() + plan.layout.tree_depth - 1;
  auto blank = [&](int n) {
    for (int b = 0; b < n; ++b) out.Put("<TR></TR>");
  };
  for (size_t i = 0; i < read.size(); ++i) {
    const Line& line = read[i];
    if (footer) blank(line.blank_rows);
    out.Put("<TR><TD colspan=");
    out.PutInt(colspan);
    out.Put(" class=");
    out.PutInt(static_cast<long>(i));
    out.Put(">");
    size_t start = 0;
    int feeds = 0;
    for (;;) {
      const size_t lf = line.text.find(u'\n', start);
      out.Put(std::u16string_view(line.text).substr(start, lf - start));
      if (lf == std::u16string::npos) break;
      out.Put("<BR>");
      ++feeds;
      start = lf + 1;
    }
    out.Put("</TD></TR>");
    if (!footer) blank(line.blank_rows);
    *rows += 1 + line.blank_rows + feeds;
  }
  Tail(out);
  return out.Text();
}

std::u16string WriteExcelHeaderDoc(const MGridExportPlan& plan) {
  MGridExportOut out;
  Head(out, plan);
  out.Put("<TABLE border=0>");
  bool first = true;
  for (const MGridExportCellText& c : plan.header) {
    RowRule(out, c, &first);
    CellOpen(out, c, -1, c.rowspan, GrownColspan(c, plan));
    const std::u16string_view text = c.text;
    if (!text.empty() && text.front() == u';') out.Put(kSpacerun);
    size_t start = 0;
    for (;;) {
      const size_t semi = text.find(u';', start);
      PutSpaced(out, text.substr(start, semi - start));
      if (semi == std::u16string_view::npos) break;
      out.Put("<br>");
      start = semi + 1;
    }
    if (!text.empty() && text.back() == u';') out.Put(kSpacerun);
    CellClose(out);
  }
  out.Put("</TR>");
  Tail(out);
  return out.Text();
}

void WriteExcelRowsHead(MGridExportOut& out, const MGridExportPlan& plan) {
  Head(out, plan);
  out.Put("<STYLE>");
  for (size_t i = 0; i < plan.summary.size(); ++i) {
    out.Put(".");
    out.PutInt(plan.summary[i].number);
    out.Put("{");
    out.Put(plan.number_formats[i]);
    out.Put("}");
  }
  out.Put("</STYLE><TABLE border=0>");
}

std::u16string WriteExcelSummaryDoc(const MGridExportPlan& plan) {
  MGridExportOut out;
  WriteExcelRowsHead(out, plan);
  bool first = true;
  for (const MGridExportCellText& c : plan.summary) {
    RowRule(out, c, &first);
    CellOpen(out, c, c.number, c.rowspan, GrownColspan(c, plan));
    PutSpaced(out, c.text);
    CellClose(out);
  }
  out.Put("</TR>");
  Tail(out);
  return out.Text();
}

void WriteExcelRecord(MGridExportOut& out, const MGridExportRecord& record) {
  WriteExcelRecord(out, record, nullptr);
}

const std::string& MGridExcelCellStarts::Get(size_t index, const MGridExportCellText& c) {
  if (index >= starts_.size()) starts_.resize(index + 1);
  Start& s = starts_[index];
  if (!s.made || s.number != c.number || s.rowspan != c.rowspan || s.colspan != c.colspan ||
      !(s.format == c.format)) {
    MGridExportOut markup;
    CellOpen(markup, c, c.number, c.rowspan, c.colspan);
    s.made = true;
    s.number = c.number;
    s.rowspan = c.rowspan;
    s.colspan = c.colspan;
    s.format = c.format;
    s.bytes = markup.Bytes();
  }
  return s.bytes;
}

void WriteExcelRecord(MGridExportOut& out, const MGridExportRecord& record,
                      MGridExcelCellStarts* starts) {
  bool first = true;
  for (size_t i = 0; i < record.cells.size(); ++i) {
    const MGridExportCellText& c = record.cells[i];
    RowRule(out, c, &first);
    if (c.skip) continue;
    if (c.indent > 0) {
      out.Put("<TD rowspan=");
      out.PutInt(c.rowspan);
      out.Put(" colspan=");
      out.PutInt(c.indent);
      out.Put("></TD>");
    }
    if (starts) {
      out.PutBytes(starts->Get(i, c));
    } else {
      CellOpen(out, c, c.number, c.rowspan, c.colspan);
    }
    PutSpaced(out, c.text);
    CellClose(out);
  }
  out.Put("</TR>");
}

void WriteExcelRowsTail(MGridExportOut& out) { Tail(out); }
