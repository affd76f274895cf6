// Rebuilds a logical dataset as the pivot of a source dataset on the page, both built from
// arbitrary input: the source's columns (ids "A" to "H" with the types and sizes the input
// picks, constants among them) and rows, the logical dataset's GroupExpr and, when asked, its
// SortExpr and SubsumExpr over the pivoted table. Every rebuild must end with a table whose
// rows all read back, and a rebuild after the source grew must do the same.
//
// Input: byte 0 (bits 0-2: source columns less one; bit 3: the second line is the SortExpr;
// bit 4: it is the SubsumExpr; bit 5: the filter is on; bit 6: a row is added to the source
// and its rows marked, which rebuilds the pivot), then one byte per source column (bits 0-1: text, integer,
// decimal or constant; bits 2-7: size), then the GroupExpr up to '\n', the second line up to
// '\n', then the source rows, one line each (cells separated by ','). Bytes are characters
// (Latin-1).
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/control/dataset_control.h"
#include "platform/sys/prompt.h"
#include "platform/web/page.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;

// Rows the source takes at most: each distinct group value adds a set of value columns.
constexpr int kMaxSourceRows = 64;
constexpr size_t kMaxLine = 256;

struct World {
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  plat::web::Element& source_element =
      document.AddElement(u"OBJECT", {{u"id", u"src"}});
  plat::web::Element& pivot_element = document.AddElement(u"OBJECT", {{u"id", u"pivot"}});

  World() { plat::PromptService::SetEcho(false); }
};

std::u16string Line(const uint8_t* data, size_t size, size_t* at) {
  std::u16string text;
  for (; *at < size && data[*at] != '\n'; ++*at)
    if (text.size() < kMaxLine) text.push_back(data[*at]);
  if (*at < size) ++*at;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  static World* world = new World;
  const uint8_t selector = data[0];
  size_t at = 1;
  const int columns = (selector & 7) + 1;

  auto source = plat::MakeComObject<CLuDataSetU>();
  world->source_element.SetObject(static_cast<IDataSetU*>(source.get()));
  source->SetClientSite(&world->site);
  auto& t = source->Table();
  for (int c = 0; c < columns && at < size; ++c, ++at) {
    const char16_t id[2] = {static_cast<char16_t>(u'A' + c), 0};
    const int size_of = (data[at] >> 2) + 1;
    switch (data[at] & 3) {
      case 0: t.AddColumn(CComBSTR(id), CDataTable::kTypeString, 0, size_of, 0); break;
      case 1: t.AddColumn(CComBSTR(id), CDataTable::kTypeInt, 0, size_of, 0); break;
      case 2: t.AddColumn(CComBSTR(id), CDataTable::kTypeDecimal, 0, size_of, size_of % 4); break;
      default: t.AddConstColumn(CComBSTR(id), u"k"); break;
    }
  }
  const std::u16string group_expr = Line(data, size, &at);
  const std::u16string second = Line(data, size, &at);
  for (int r = 0; r < kMaxSourceRows && at < size; ++r) {
    const std::u16string line = Line(data, size, &at);
    t.AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
  }

  auto pivot = plat::MakeComObject<CLuDataSetU>();
  world->pivot_element.SetObject(static_cast<IDataSetU*>(pivot.get()));
  pivot->SetClientSite(&world->site);
  pivot->put_Logical(-1);
  pivot->put_GroupExpr(CComBSTR(group_expr));
  if (selector & 8) pivot->put_SortExpr(CComBSTR(second));
  if (selector & 0x10) pivot->put_SubsumExpr(CComBSTR(second));
  if (selector & 0x20) pivot->put_UseFilter(-1);
  pivot->put_DataID(CComBSTR(u"src"));

  auto read_all = [&] {
    LONG rows = 0, cols = 0;
    pivot->get_CountRow(&rows);
    pivot->get_CountColumn(&cols);
    for (LONG r = 1; r <= rows; ++r) {
      for (LONG c = 1; c <= cols; ++c) {
        CComBSTR cell;
        if (FAILED(pivot->get_ColumnString(r, c, &cell))) __builtin_trap();
      }
    }
  };
  pivot->Reset();
  read_all();
  if (selector & 0x40) {
    // A row joins the source and its marks change: the pivot hears the row set change and
    // rebuilds.
    source->InsertRow(1);
    source->MarkAll();
    read_all();
  }

  pivot->SetClientSite(nullptr);
  source->SetClientSite(nullptr);
  world->pivot_element.SetObject(nullptr);
  world->source_element.SetObject(nullptr);
  plat::PromptService::ClearRecords();
  return 0;
}
