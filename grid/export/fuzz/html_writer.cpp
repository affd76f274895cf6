// Fuzz target: the title item reader and the HTML table writer over texts from script and
// servers. Input: UTF-16 code units split at U+0000 into a title item and up to eight cell
// texts (eight rows are written, empty past the input's). The written style sheet, title table and
// body table are read back with the platform's HTML parser, which must find one style element, the
// title's text in one cell and exactly the written cells, each with its own text: no text can add
// or remove markup.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/export/html_table.h"
#include "platform/com/bstr.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/xml/html_parser.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

constexpr int kRows = 8;

struct World {
  World() {
    RegisterLuGridU();
    RegisterLuDataSetU();
    ds = plat::MakeComObject<CLuDataSetU>();
    plat::web::Element& ds_element = page.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_element.SetObject(static_cast<IDataSetU*>(ds.get()));
    ds->SetClientSite(&ds_element.Site());
    CComBSTR name(u"NAME");
    ds->Table().AddColumn(name, CDataTable::kTypeString, CDataTable::kKindNormal, 2000, 0);
    plat::web::Element& element = page.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid = plat::MakeComObject<CLuGridU>();
    grid->SetClientSite(&element.Site());
    element.SetObject(static_cast<IGridU*>(grid.get()));
    grid->put_Format(CComBSTR(u"<C>id=NAME title=N</C>"));
    grid->put_DataID(CComBSTR(u"ds"));
    for (int i = 0; i < kRows; ++i) ds->AddRow();
  }
  plat::web::Document page;
  CComPtr<CLuDataSetU> ds;
  CComPtr<CLuGridU> grid;
};

// Text without blanks, controls, non-breaking spaces and noncharacters (which HTML parsers
// drop): what markup cannot change.
std::u16string Visible(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : plat::utf8::ToUtf16(plat::utf8::FromUtf16(text))) {
    const bool control = c <= 0x20 || (c >= 0x7F && c <= 0xA0);
    const bool nonchar = (c >= 0xFDD0 && c <= 0xFDEF) || c >= 0xFFFE;
    if (!control && !nonchar) out += c;
  }
  return out;
}

// The text inside element `at`, its descendants' included (blanks dropped).
std::u16string Inside(const std::vector<plat::xml::HtmlElement>& elements, size_t at) {
  std::u16string text = elements[at].text;
  for (size_t j = at + 1; j < elements.size(); ++j) {
    int p = elements[j].parent;
    while (p > static_cast<int>(at)) p = elements[p].parent;
    if (p != static_cast<int>(at)) break;
    text += elements[j].text;
  }
  return Visible(text);
}

void Check(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "html_writer: the check at line %d failed\n", line);
  std::abort();
}
#define CHECK(condition) Check(condition, __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static World* world = new World();
  std::vector<std::u16string> parts(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (c == 0) {
      if (parts.size() == kRows + 1) break;
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  CLuGridU& grid = *world->grid;
  // The same rows each time, their texts replaced (empty past the input's).
  parts.resize(kRows + 1);
  for (LONG row = 1; row <= kRows; ++row) {
    world->ds->put_NameValue(row, CComBSTR(u"NAME"), CComVariant(parts[row]));
  }
  const LONG rows = grid.GetRowCount();
  const gridexport::ColumnMap map = gridexport::BuildColumnMap(grid, 0);
  gridexport::CHtmlTableWriter writer(grid, map, {u"F", 9}, 0, {parts[0]}, nullptr, nullptr);
  long long title_rows = 0;
  std::u16string doc = gridexport::CHtmlTableWriter::Head() + writer.StyleAndTitles(&title_rows);
  LONG overflow = 0;
  if (title_rows >= gridexport::kSheetRows) return 0;
  CHECK(writer.RowBlock(0, 0, rows, static_cast<LONG>(title_rows), &overflow, &doc));
  doc += u"</BODY></HTML>";

  std::vector<plat::xml::HtmlElement> elements;
  CHECK(plat::xml::ParseHtml(plat::utf8::FromUtf16(doc), "utf-8", &elements) ==
        plat::xml::kHtmlParsed);
  int styles = 0;
  std::vector<size_t> tables, cells;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].tag == u"STYLE") ++styles;
    if (elements[i].tag == u"TABLE") tables.push_back(i);
  }
  CHECK(styles == 1);
  CHECK(tables.size() == (rows > 0 ? 2u : 1u));
  // The title table: one cell with the title's text.
  const gridexport::TitleItem title = gridexport::ParseTitleItem(parts[0]);
  std::vector<size_t> title_cells;
  for (size_t i = tables[0]; i < elements.size(); ++i) {
    if (elements[i].tag == u"TD" && (tables.size() < 2 || i < tables[1])) title_cells.push_back(i);
  }
  CHECK(title_cells.size() == 1 + static_cast<size_t>(title.skip_rows));
  CHECK(Inside(elements, title_cells[0]) == Visible(title.text));
  // The body table: exactly the written cells, each with its own text.
  if (rows > 0) {
    for (size_t i = tables[1]; i < elements.size(); ++i) {
      if (elements[i].tag == u"TD") cells.push_back(i);
    }
    CHECK(cells.size() == static_cast<size_t>(rows));
    for (LONG r = 0; r < rows; ++r) {
      const gridexport::BodyCell cell = gridexport::ReadBodyCell(grid, r, 0, false);
      const std::u16string got = Inside(elements, cells[r]), want = Visible(cell.text);
      if (got != want) {
        for (char16_t c : got) std::fprintf(stderr, "%04x ", c);
        std::fprintf(stderr, "| ");
        for (char16_t c : want) std::fprintf(stderr, "%04x ", c);
        std::fprintf(stderr, "\n");
      }
      CHECK(got == want);
    }
  }
  return 0;
}
