// The HTML file export's markup, character for character; every text from data, layouts or
// script is escaped ("&", "<", ">"), face names are quoted, and title items whose values
// could leave their attribute or style are dropped.
#include "mgrid/export/html_document.h"

#include "support/ascii.h"

namespace {

using support::EqualNoCaseAscii;

void Alignment(MGridExportOut& out, int align) {
  if (align & 1)
    out.Put(u" align=left");
  else if (align & 2)
    out.Put(u" align=center");
  else if (align & 4)
    out.Put(u" align=right");
  if (align & 8)
    out.Put(u" valign=top");
  else if (align & 0x10)
    out.Put(u" valign=middle");
  else if (align & 0x20)
    out.Put(u" valign=bottom");
}

// The font declarations of the style bits.
void FontStyle(MGridExportOut& out, int style) {
  if (style & 1) out.Put(u"font-weight:bold;");
  if (style & 2) out.Put(u"font-style:italic;");
  if (style & 4) out.Put(u"text-decoration:underline;text-underline-style:single;");
}

// How a cell's text is written: a header's with its ';' line breaks, a summary's escaped
// with its spaces as "&nbsp;", a record's likewise with an empty text as one "&nbsp;".
enum class CellText { kHeader, kSummary, kRecord };

void PutCellText(MGridExportOut& out, std::u16string_view text, CellText kind) {
  if (kind == CellText::kRecord && text.empty()) {
    out.Put(u"&nbsp;");
    return;
  }
  if (kind != CellText::kHeader) {
    out.PutEscaped(text, true);
    return;
  }
  // Split first, then escape each piece, so an entity's own ';' is never taken for a break.
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u';', start);
    out.PutEscaped(text.substr(start, end - start), true);
    if (end == std::u16string_view::npos) break;
    out.Put(u"<br>");
    start = end + 1;
  }
}

// A cell's markup up to its text; the summary's has no height.
void CellStart(MGridExportOut& out, const MGridExportCellText& c, int colspan, CellText kind) {
  out.Put(u"    <TD");
  if (kind != CellText::kSummary) {
    out.Put(u" height=");
    out.PutInt(c.height);
  }
  out.Put(u" rowspan=");
  out.PutInt(c.rowspan);
  out.Put(u" colspan=");
  out.PutInt(colspan);
  const MGridExportFormat& f = c.format;
  Alignment(out, f.align);
  out.Put(u" bgcolor=");
  out.PutColour(f.back);
  out.Put(u" style=\"color:");
  out.PutColour(f.text);
  out.Put(u";");
  if (f.border_style != 0) {
    out.Put(u" border:.5pt solid ");
    out.PutColour(f.border_style == 1 ? f.border : 0);
    out.Put(u";");
  }
  out.Put(u"\">\r\n     <FONT face=");
  out.PutQuoted(f.face);
  out.Put(u" style=\"font-size:");
  out.PutInt(f.size);
  out.Put(u"pt;");
  FontStyle(out, f.style);
  out.Put(u"\">\r\n      ");
}

constexpr std::u16string_view kCellEnd = u"\r\n     </FONT>\r\n    </TD>\r\n";
void CellEnd(MGridExportOut& out) { out.Put(kCellEnd); }

// Markup that every record writes, in the document's bytes once for all.
struct RecordBytes {
  std::string cell_end, empty_text, row_open, row_close;
  RecordBytes() {
    gridkit::AppendUtf16Le(&cell_end, kCellEnd);
    gridkit::AppendUtf16Le(&empty_text, u"&nbsp;");
    gridkit::AppendUtf16Le(&row_open, u"   <TR>\r\n");
    gridkit::AppendUtf16Le(&row_close, u"   </TR>\r\n");
  }
};
const RecordBytes& RecordMarkup() {
  static const RecordBytes bytes;
  return bytes;
}

void WriteHtmlRecordCells(MGridExportOut& out, const MGridExportRecord& record,
                          MGridHtmlCellStarts* starts);

// The empty cell before a tree cell that indents it by its depth.
void IndentCell(MGridExportOut& out, const MGridExportCellText& c) {
  if (c.indent <= 0) return;
  out.Put(u"    <TD rowspan=");
  out.PutInt(c.rowspan);
  out.Put(u" colspan=");
  out.PutInt(c.indent);
  out.Put(u">\r\n    </TD>\r\n");
}

// One header, summary or record cell.
void Cell(MGridExportOut& out, const MGridExportCellText& c, int colspan, CellText kind) {
  CellStart(out, c, colspan, kind);
  PutCellText(out, c.text, kind);
  CellEnd(out);
}

// The table-row rule: a first-in-row cell closes the previous row (unless it is the first
// row of the part) and opens the next.
void RowRule(MGridExportOut& out, const MGridExportCellText& c, bool* first) {
  if (!c.first_in_row) return;
  if (!*first) out.Put(u"   </TR>\r\n");
  *first = false;
  out.Put(u"   <TR>\r\n");
}

struct TitleStyle {
  std::u16string text, background, color = u"black", border_width = u"0.5pt", border_color;
  std::u16string face, size;
  int align = 0;  // 1 left, 2 center, 3 right
  int style = 0;
  int blank_rows = 0;
};

// Reads one line's items; false when the line ends the list.
bool ReadTitleLine(std::u16string_view line, TitleStyle* s) {
  MGridTitleLine split = SplitTitleLine(line);
  if (!split.complete) return false;
  for (const auto& parts : split.items) {
    if (parts.size() == 1) {
      const std::u16string word = StripBlanks(parts[0]);
      if (EqualNoCaseAscii(word, u"font-bold")) s->style |= 1;
      if (EqualNoCaseAscii(word, u"font-italic")) s->style |= 2;
      if (EqualNoCaseAscii(word, u"font-underline")) s->style |= 4;
      continue;
    }
    if (parts[0].find(u"value") != std::u16string::npos) {
      s->text = EscapeExportText(parts[1], true);
      continue;
    }
    const std::u16string key = StripBlanks(parts[0]);
    const std::u16string value = StripBlanks(parts[1]);
    if (!SafeStyleValue(value)) continue;
    if (EqualNoCaseAscii(key, u"align")) {
      if (EqualNoCaseAscii(value, u"left")) s->align = 1;
      if (EqualNoCaseAscii(value, u"center")) s->align = 2;
      if (EqualNoCaseAscii(value, u"right")) s->align = 3;
    } else if (EqualNoCaseAscii(key, u"line-color")) {
      s->border_color = value;
    } else if (EqualNoCaseAscii(key, u"line-width")) {
      s->border_width = value;
    } else if (EqualNoCaseAscii(key, u"bgcolor")) {
      s->background = value;
    } else if (EqualNoCaseAscii(key, u"font-face")) {
      s->face = value;
    } else if (EqualNoCaseAscii(key, u"font-size")) {
      s->size = value;
    } else if (EqualNoCaseAscii(key, u"font-color")) {
      s->color = value;
    } else if (EqualNoCaseAscii(key, u"skiprow")) {
      s->blank_rows = LeadingCount(value);
    }
  }
  return true;
}

void BlankRows(MGridExportOut& out, int n) {
  for (int i = 0; i < n; ++i)
    out.Put(u"   <TR>\r\n    <TD height=10>\r\n    </TD>\r\n   </TR>\r\n");
}

void TitleLine(MGridExportOut& out, const TitleStyle& s, int colspan) {
  out.Put(u"   <TR>\r\n    <TD colspan=");
  out.PutInt(colspan);
  static const char16_t* const kAlign[] = {u"", u" align=left", u" align=center", u" align=right"};
  out.Put(kAlign[s.align]);
  // Without a background the attribute is left out: an empty unquoted value would make a
  // parser take the style that follows for the colour.
  if (!s.background.empty()) {
    out.Put(u" bgcolor=");
    out.Put(s.background);
  }
  out.Put(u" style=\"color:");
  out.Put(s.color);
  out.Put(u"; border:");
  out.Put(s.border_width);
  out.Put(u" solid ");
  out.Put(s.border_color);
  out.Put(u";\">\r\n");
  const bool font = !s.face.empty() || !s.size.empty() || s.style != 0;
  if (font) {
    out.Put(u"     <FONT");
    if (!s.face.empty()) {
      out.Put(u" face=");
      out.PutQuoted(s.face);
    }
    if (!s.size.empty() || s.style != 0) {
      out.Put(u" style=\"");
      if (!s.size.empty()) {
        out.Put(u"font-size:");
        out.Put(s.size);
        out.Put(u";");
      }
      FontStyle(out, s.style);
      out.Put(u"\"");
    }
    out.Put(u">\r\n");
  }
  out.Put(u"      ");
  size_t start = 0;
  for (;;) {
    const size_t lf = s.text.find(u'\n', start);
    out.Put(std::u16string_view(s.text).substr(start, lf - start));
    if (lf == std::u16string::npos) break;
    out.Put(u"<BR>");
    start = lf + 1;
  }
  if (font) out.Put(u"\r\n     </FONT>");
  out.Put(u"\r\n    </TD>\r\n");
}

}  // namespace

void WriteHtmlHead(MGridExportOut& out, const CMGridExportLayout& layout) {
  out.Put(
      "<HTML>\r\n <HEAD>\r\n  <meta http-equiv=Content-Type "
      "content=\"text/html;charset=unicode\">\r\n </HEAD>\r\n <BODY>\r\n  <TABLE>\r\n   <TR>\r\n");
  for (int i = 1; i < layout.tree_depth; ++i)
    out.Put(u"    <TD width=10 height=0>\r\n    </TD>\r\n");
  for (int w : layout.column_pixels) {
    out.Put(u"    <TD width=");
    out.PutInt(w);
    out.Put(u" height=0>\r\n    </TD>\r\n");
  }
}

void WriteHtmlTitle(MGridExportOut& out, const std::vector<std::u16string>& lines,
                    const CMGridExportLayout& layout, bool footer) {
  const int colspan = layout.TableColumns() + layout.tree_depth - 1;
  for (const std::u16string& line : lines) {
    TitleStyle s;
    if (!ReadTitleLine(line, &s)) return;
    if (footer) BlankRows(out, s.blank_rows);
    TitleLine(out, s, colspan);
    if (!footer) BlankRows(out, s.blank_rows);
  }
}

void WriteHtmlHeader(MGridExportOut& out, const std::vector<MGridExportCellText>& cells,
                     const CMGridExportLayout& layout) {
  bool first = true;
  for (const MGridExportCellText& c : cells) {
    RowRule(out, c, &first);
    const int colspan = c.colspan + (c.tree_column ? layout.tree_depth - 1 : 0);
    Cell(out, c, colspan, CellText::kHeader);
  }
  out.Put(u"   </TR>\r\n");
}

void WriteHtmlSummary(MGridExportOut& out, const std::vector<MGridExportCellText>& cells,
                      const CMGridExportLayout& layout) {
  bool first = true;
  for (const MGridExportCellText& c : cells) {
    RowRule(out, c, &first);
    const int colspan = c.colspan + (c.tree_column ? layout.tree_depth - 1 : 0);
    Cell(out, c, colspan, CellText::kSummary);
  }
  out.Put(u"   </TR>");
}

void WriteHtmlRecord(MGridExportOut& out, const MGridExportRecord& record) {
  WriteHtmlRecord(out, record, nullptr);
}

void WriteHtmlRecord(MGridExportOut& out, const MGridExportRecord& record,
                     MGridHtmlCellStarts* starts) {
  if (starts) {
    WriteHtmlRecordCells(out, record, starts);
    return;
  }
  bool first = true;
  for (size_t i = 0; i < record.cells.size(); ++i) {
    const MGridExportCellText& c = record.cells[i];
    RowRule(out, c, &first);
    if (c.skip) continue;
    IndentCell(out, c);
    Cell(out, c, c.colspan, CellText::kRecord);
  }
  out.Put(u"   </TR>\r\n");
}

const std::string& MGridHtmlCellStarts::Make(size_t index, const MGridExportCellText& c) {
  if (index >= starts_.size()) starts_.resize(index + 1);
  Start& s = starts_[index];
  MGridExportOut markup;
  CellStart(markup, c, c.colspan, CellText::kRecord);
  s.made = true;
  s.height = c.height;
  s.rowspan = c.rowspan;
  s.colspan = c.colspan;
  s.format = c.format;
  s.bytes = markup.Bytes();
  return s.bytes;
}

namespace {

// WriteHtmlRecord with the cell starts kept: the same markup, with the fixed pieces written
// as bytes made once.
void WriteHtmlRecordCells(MGridExportOut& out, const MGridExportRecord& record,
                          MGridHtmlCellStarts* starts) {
  const RecordBytes& bytes = RecordMarkup();
  bool first = true;
  for (size_t i = 0; i < record.cells.size(); ++i) {
    const MGridExportCellText& c = record.cells[i];
    if (c.first_in_row) {
      if (!first) out.PutBytes(bytes.row_close);
      first = false;
      out.PutBytes(bytes.row_open);
    }
    if (c.skip) continue;
    IndentCell(out, c);
    out.PutBytes(starts->Get(i, c));
    if (c.text.empty()) {
      out.PutBytes(bytes.empty_text);
    } else {
      out.PutEscaped(c.text, true);
    }
    out.PutBytes(bytes.cell_end);
  }
  out.PutBytes(bytes.row_close);
}

}  // namespace

void WriteHtmlEnd(MGridExportOut& out) { out.Put(u"  </TABLE>\r\n </BODY>\r\n</HTML>\r\n"); }
