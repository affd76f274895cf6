// Fuzz target: the texts of the grid's behaviour that come from outside, on a grid bound to
// a small dataset with a view. The first byte chooses the text: a pasted block (ClipData), a
// dropped text with its character filter, MenuData shown as a popup menu, SelectionColor,
// ToolTip settings (grid-wide and one tip's), a Rearrange order, a SortView text followed by
// header clicks, or a header move entry; the rest, as UTF-16 code units, is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/view/grid_view.h"
#include "platform/com/bstr.h"
#include "platform/web/html_page.h"
#include "platform/win/menu.h"

namespace {

struct Page {
  plat::web::Document doc;
  plat::CComPtr<CLuDataSetU> ds;
  plat::CComPtr<CLuGridU> grid;

  Page() {
    RegisterLuGridU();
    RegisterLuDataSetU();
    ds = plat::MakeComObject<CLuDataSetU>();
    plat::web::Element& ds_element = doc.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_element.SetObject(static_cast<IDataSetU*>(ds.get()));
    ds->SetClientSite(&ds_element.Site());
    auto& t = ds->Table();
    t.AddColumn(plat::CComBSTR(u"ID"), CDataTable::kTypeString, CDataTable::kKindNormal, 6, 0);
    t.AddColumn(plat::CComBSTR(u"NAME"), CDataTable::kTypeString, CDataTable::kKindNormal, 9, 0);
    t.AddColumn(plat::CComBSTR(u"AMT"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 7, 2);
    for (const char16_t* row : {u"a,Kim,1.5", u"b,Lee,2", u"c,Park,-3.25"}) {
      t.AppendRow(row, CDataTable::kRowNormal, 0);
    }
    plat::web::Element& element = doc.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid = plat::MakeComObject<CLuGridU>();
    grid->SetClientSite(&element.Site());
    element.SetObject(static_cast<IGridU*>(grid.get()));
    plat::win::SetMenuChooser([](const plat::win::PopupMenuRequest& r) -> UINT_PTR {
      return r.items.empty() ? 0 : r.items.back().id;
    });
  }
  void Reset() {
    grid->put_Format(plat::CComBSTR(
        u"<X>id=x title=Top topid=T<C>id=ID topid=A sort=true</C><C>id=NAME topid=B</C></X>"
        u"<G>id=g title=Grp<C>id=AMT topid=C sort=true</C></G>"));
    grid->put_DataID(plat::CComBSTR(u"ds"));
    grid->put_Editable(VARIANT_TRUE);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  static Page page;
  page.Reset();
  std::u16string text((size - 1) / 2, u'\0');
  for (size_t i = 1; i + 1 < size; i += 2) {
    text[(i - 1) / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  CLuGridU& g = *page.grid;
  const plat::CComBSTR value(text);
  switch (data[0] % 8) {
    case 0: {
      plat::CComVariant pasted(std::u16string_view{text});
      g.put_ClipData(plat::CComBSTR(u"cfText"), pasted);
      break;
    }
    case 1: {
      const size_t half = text.size() / 2;
      std::u16string dropped = text.substr(0, half);
      CLuGridU::FilterDropText(&dropped, std::u16string_view(text).substr(half));
      for (LONG type = 0; type <= 10; ++type) {
        CLuGridU::ClipValueToColumn(dropped, type, static_cast<LONG>(size % 12),
                                    static_cast<LONG>(size % 5) - 1, u'.');
      }
      break;
    }
    case 2:
      g.put_MenuData(value);
      g.TrackPopupMenu(3, 4);
      break;
    case 3:
      g.put_SelectionColor(value);
      g.ParseSelectionColor();
      g.put_SingleSelectionColor(plat::CComBSTR(u"SelRow"), value);
      break;
    case 4: {
      g.put_ToolTip(value);
      ToolTipSettings s;
      ToolTipMargins m;
      std::u16string tip;
      ParseToolTipSettings(text, &s, &m, nullptr, &tip);
      break;
    }
    case 5: {
      SHORT changed = 0;
      g.Rearrange(value, &changed);
      break;
    }
    case 6:
      g.put_SortView(value);
      g.put_MultiSort(size % 2 ? VARIANT_TRUE : VARIANT_FALSE);
      for (int col = 0; col < 3; ++col) {
        g.SortByHeaderClick(col, 1);
        g.MultiSortByHeaderClick(col, 1);
      }
      g.ResetSortView();
      break;
    default:
      g.m_headMoveBand = 1 + static_cast<int>(size % 3);
      g.m_headMoveIndex = static_cast<int>(size % 4) - 1;
      g.MoveHeaderElementBefore(text);
      g.m_headMoveIndex = 0;
      g.ExchangeHeaderElements(text);
      break;
  }
  return 0;
}
