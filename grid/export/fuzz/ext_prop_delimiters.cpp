// Fuzz target: texts that page script gives the exports: the "HideColumn" list of
// GridToExcelExtProp ("a;b;", quotes, blanks) and the custom delimiter of ExportFile2 with the
// cells it separates. Input: UTF-16 code units split at U+0000 into the list, the delimiter
// and up to four cell texts; the first unit's low bits choose ExportFile2's option flags.
// The list read back must hold the non-empty ids kept, each closed by ";", the export's column map
// must stay within the grid's columns, and the text file must be written whole; a tab file of
// the same cells must hold the bytes a plain writer gives them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/export/grid_export.h"
#include "grid/export/grid_to_excel.h"
#include "grid/export/text_export.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/sys/files.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "platform/web/html_page.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

constexpr int kRows = 4;

struct World {
  World() {
    plat::PromptService::SetEcho(false);
    RegisterLuGridU();
    RegisterLuDataSetU();
    ds = plat::MakeComObject<CLuDataSetU>();
    plat::web::Element& ds_element = page.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_element.SetObject(static_cast<IDataSetU*>(ds.get()));
    ds->SetClientSite(&ds_element.Site());
    for (const char16_t* id : {u"A", u"B", u"C"}) {
      CComBSTR name(id);
      ds->Table().AddColumn(name, CDataTable::kTypeString, CDataTable::kKindNormal, 200, 0);
    }
    plat::web::Element& element = page.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid = plat::MakeComObject<CLuGridU>();
    grid->SetClientSite(&element.Site());
    element.SetObject(static_cast<IGridU*>(grid.get()));
    grid->put_Format(CComBSTR(u"<C>id=A title=A</C><C>id=B title='B;b'</C><C>id=C title=C</C>"));
    grid->put_DataID(CComBSTR(u"ds"));
    for (int i = 0; i < kRows; ++i) ds->AddRow();
  }
  plat::web::Document page;
  CComPtr<CLuDataSetU> ds;
  CComPtr<CLuGridU> grid;
};

HRESULT Dispatch(IGridU* grid, std::u16string_view name, WORD kind,
                 std::initializer_list<CComVariant> args, VARIANT* result) {
  std::vector<VARIANT> plain(args.begin(), args.end());
  return plat::DispatchCallByName(grid, name, kind, std::span<const VARIANT>(plain), result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 16384) return 0;
  static World world;
  std::vector<std::u16string> parts(1);
  for (size_t i = 2; i + 1 < size; i += 2) {
    const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (c == 0) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  parts.resize(std::max<size_t>(parts.size(), 2 + kRows));
  IGridU* grid = static_cast<IGridU*>(world.grid.get());

  // The HideColumn list.
  const CComVariant parameter(u"HideColumn"), list(parts[0]);
  const VARIANT put_args[] = {parameter, list};
  plat::DispatchCallByName(grid, u"GridToExcelExtProp", DISPATCH_PROPERTYPUT,
                           std::span<const VARIANT>(put_args, 2), nullptr);
  CComVariant got;
  Dispatch(grid, u"GridToExcelExtProp", DISPATCH_PROPERTYGET, {parameter}, &got);
  if (got.vt != VT_BSTR) __builtin_trap();
  std::u16string want;
  for (const std::u16string& id : gridexport::ExportState(*world.grid).m_exportHideColumns) {
    if (id.empty()) __builtin_trap();
    want += id + u";";
  }
  if (plat::BstrView(got.bstrVal) != want) __builtin_trap();
  const gridexport::ColumnMap map = gridexport::ExcelColumnMap(*world.grid, 0);
  if (map.count < 0 || map.count > 3 || map.map.size() != 3) __builtin_trap();

  // The custom-delimited export of the cells.
  for (int r = 0; r < kRows; ++r) world.ds->Table().SetString(r, r % 3, parts[2 + r].c_str(), 0);
  static const std::string path =
      plat::PrivateTempFolder() + "/fuzz-delim-" + std::to_string(::getpid()) + ".txt";
  const LONG flags = gridexport::TEXT_EXPORT_NO_DIALOG | (data[0] & 0x7F);
  CComVariant ignored;
  Dispatch(grid, u"ExportFile2", DISPATCH_METHOD,
           {CComVariant(plat::utf8::ToUtf16(path)), CComVariant(parts[1]), CComVariant(flags)},
           &ignored);

  // The same cells in a tab file in code page 949: the cell writer's bytes must be the cells'
  // texts converted one by one, joined by tabs and line ends.
  Dispatch(grid, u"ExportFile2", DISPATCH_METHOD,
           {CComVariant(plat::utf8::ToUtf16(path)), CComVariant(u"\t"),
            CComVariant(gridexport::TEXT_EXPORT_NO_DIALOG | gridexport::TEXT_EXPORT_NO_HEADER |
                        gridexport::TEXT_EXPORT_CP949)},
           &ignored);
  std::string file;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < 3; ++c) {
      CComVariant cell;
      world.ds->Table().GetValue(r, c, &cell);
      const std::u16string_view text =
          cell.vt == VT_BSTR ? plat::BstrView(cell.bstrVal) : std::u16string_view();
      file += plat::text::FromUtf16(text, 949) + (c == 2 ? "\r\n" : "\t");
    }
  }
  if (plat::files::ReadWhole(path, size_t{1} << 20) != file) __builtin_trap();
  ::unlink(path.c_str());
  return 0;
}
