// Fuzz target: hostile texts (record values, header texts, summary texts, face names, title
// and footer lines) through the HTML file's and the spreadsheet documents' writers. The
// written markup is read back with libxml2's HTML parser, which must find exactly the cells
// that were written, each with its own text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mgrid/export/excel_document.h"
#include "mgrid/export/html_document.h"
#include "platform/xml/html_parser.h"

namespace {

constexpr char16_t kFieldBreak = 0x0001;

// Input bytes as UTF-16LE text; characters a file can carry but a parser would read
// differently (controls, surrogates, non-characters) become '?', so the oracle stays exact.
std::u16string Text(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const bool control = c < 0x20 && c != kFieldBreak && c != u'\n';
    if (control || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE || c == 0x7F) c = u'?';
    text += c;
  }
  return text;
}

std::vector<std::u16string> Fields(const std::u16string& text) {
  std::vector<std::u16string> out(1);
  for (char16_t c : text) {
    if (c == kFieldBreak)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

MGridExportCellText Cell(const std::u16string& text, const std::u16string& face, bool first) {
  MGridExportCellText c;
  c.text = text;
  c.format.face = face;
  c.format.size = 9;
  c.format.border_style = 1;
  c.first_in_row = first;
  return c;
}

std::u16string Strip(std::u16string_view s) {
  const char16_t* blanks = u" \t\r\n";
  const size_t a = s.find_first_not_of(blanks);
  if (a == std::u16string_view::npos) return {};
  return std::u16string(s.substr(a, s.find_last_not_of(blanks) - a + 1));
}

// What the parser reads back from a cell's text: spaces as no-break spaces, a header's ';'
// line breaks gone, an empty record text as one no-break space.
std::u16string Expected(std::u16string_view text, bool header, bool empty_record) {
  std::u16string out;
  for (char16_t c : text) {
    if (header && c == u';') continue;
    out += c == u' ' ? u'\u00A0' : c;
  }
  if (empty_record && text.empty()) out = u"\u00A0";
  return Strip(out);
}

size_t CountMarkers(const std::u16string& text) {
  size_t n = 0;
  for (size_t at = text.find(u"<TD"); at != std::u16string::npos; at = text.find(u"<TD", at + 1))
    ++n;
  return n;
}

std::vector<plat::xml::HtmlElement> Parse(const MGridExportOut& out) {
  std::vector<plat::xml::HtmlElement> elements;
  if (plat::xml::ParseHtml(out.Bytes(), "UTF-16LE", &elements) != plat::xml::kHtmlParsed)
    __builtin_trap();
  return elements;
}

size_t CountTd(const std::vector<plat::xml::HtmlElement>& elements) {
  size_t n = 0;
  for (const auto& e : elements) n += e.tag == u"TD";
  return n;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::vector<std::u16string> f = Fields(Text(data, size));
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::u16string(); };

  MGridExportPlan plan;
  plan.layout.column_pixels = {40, 60, 0};
  plan.layout.tree_depth = 1 + static_cast<int>(size % 3);
  plan.header = {Cell(field(0), field(1), true), Cell(field(2), u"x", false)};
  plan.summary = {Cell(field(3), field(1), true), Cell(u"", u"x", false)};
  plan.summary[1].number = 1;
  plan.number_formats = {u"mso-number-format:general;", u"mso-number-format:\"@\";"};
  plan.charset = u"utf-8";
  plan.title_lines = {field(5), field(6)};
  plan.footer_lines = {field(7)};
  std::vector<MGridExportRecord> records;
  for (size_t i = 8; i < f.size(); i += 2) {
    MGridExportRecord r;
    r.cells = {Cell(f[i], field(1), true), Cell(field(i + 1), u"y", false)};
    r.cells[1].indent = static_cast<int>(i % 3);
    r.cells[1].skip = i % 5 == 0;
    records.push_back(std::move(r));
  }

  // The HTML file's cells: header, summary, records; each TD's FONT holds the cell's text.
  MGridExportOut html;
  WriteHtmlHead(html, plan.layout);
  WriteHtmlHeader(html, plan.header, plan.layout);
  WriteHtmlSummary(html, plan.summary, plan.layout);
  std::vector<std::u16string> want;
  for (const auto& c : plan.header) want.push_back(Expected(c.text, true, false));
  for (const auto& c : plan.summary) want.push_back(Expected(c.text, false, false));
  for (const auto& r : records) {
    WriteHtmlRecord(html, r);
    for (const auto& c : r.cells)
      if (!c.skip) want.push_back(Expected(c.text, false, true));
  }
  WriteHtmlEnd(html);
  const auto elements = Parse(html);
  Check(CountTd(elements) == CountMarkers(html.Text()));
  std::vector<std::u16string> got;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].tag != u"FONT") continue;
    const int td = elements[i].parent;
    Check(td >= 0 && elements[td].tag == u"TD");
    got.push_back(Strip(elements[i].text));
  }
  Check(got == want);

  // Titles and footers: every cell written is a cell read.
  MGridExportOut titles;
  WriteHtmlHead(titles, plan.layout);
  WriteHtmlTitle(titles, plan.title_lines, plan.layout, false);
  WriteHtmlTitle(titles, plan.footer_lines, plan.layout, true);
  WriteHtmlEnd(titles);
  Check(CountTd(Parse(titles)) == CountMarkers(titles.Text()));

  // The spreadsheet documents likewise.
  int rows = 0;
  for (const std::u16string& doc : {WriteExcelHeaderDoc(plan), WriteExcelSummaryDoc(plan),
                                    WriteExcelTitleDoc(plan.title_lines, plan, false, &rows),
                                    WriteExcelTitleDoc(plan.footer_lines, plan, true, &rows)}) {
    MGridExportOut out;
    out.Put(doc);
    Check(CountTd(Parse(out)) == CountMarkers(doc));
  }
  MGridExportOut chunk;
  WriteExcelRowsHead(chunk, plan);
  for (const auto& r : records) WriteExcelRecord(chunk, r);
  WriteExcelRowsTail(chunk);
  Check(CountTd(Parse(chunk)) == CountMarkers(chunk.Text()));
  return 0;
}
