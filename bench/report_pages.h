// The report both report benchmarks draw: 1,000 A4 pages (96 dpi) of one default band of 50
// text items in two columns, one dataset row per page, paginated and ready to draw.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "report/engine/quarn_rep.h"
#include "report/engine/report_definition.h"

namespace report_bench {

constexpr int kPages = 1000;
constexpr int kItems = 50;
// A4 portrait at 96 dpi.
constexpr int kWidth = 794;
constexpr int kHeight = 1123;

class NoOwner : public IReportOwner {
 public:
  void ReportError(LONG, std::optional<std::u16string_view>) override {}
  plat::web::ClientSite* OwnerSite() override { return nullptr; }
  UINT PageCodePage() override { return 0; }
  plat::CComPtr<IDispatch> FindPageObject(std::u16string_view) override { return {}; }
};

std::string ItemText(int i) { return "Item " + std::to_string(i) + " of the page text"; }

// One default band of 50 text items in two columns, one row of a dataset per page.
struct Report {
  NoOwner owner;
  CReportDefinition def{&owner};
  plat::CComPtr<CLuDataSetU> ds = plat::MakeComObject<CLuDataSetU>();
  std::unique_ptr<CQuarnRep> rep;

  Report() {
    auto& t = ds->Table();
    t.AddColumn(plat::CComBSTR(u"n"), CDataTable::kTypeInt, CDataTable::kKindNormal, 10, 0);
    for (int i = 0; i < kPages; ++i) {
      const std::string n = std::to_string(i);
      t.AppendRow(std::u16string(n.begin(), n.end()).c_str(), CDataTable::kRowNormal, 0);
    }
    std::u16string format = u"<B>id=default, left=0, top=0, right=2000, bottom=2500";
    for (int i = 0; i < kItems; ++i) {
      const int left = (i % 2) * 1000, top = (i / 2) * 100;
      const std::string item =
          "<T>id='" + ItemText(i) + "', align=left, left=" + std::to_string(left) +
          ", top=" + std::to_string(top) + ", right=" + std::to_string(left + 950) +
          ", bottom=" + std::to_string(top + 90) + "</T>";
      format += std::u16string(item.begin(), item.end());
    }
    format += u"</B>";
    def.m_Main.m_pDetailData = static_cast<IDataSetU*>(ds.get());
    def.m_Main.SetLandscape(0);
    def.m_Main.m_MargineX = def.m_Main.m_MargineY = 50;
    def.ParseFormat(format);
    def.m_Main.m_pDetailData = static_cast<IDataSetU*>(ds.get());
    def.m_Main.m_BandColumn = u"none";
    CRepOutputOptions options;
    options.rec_count = 1;
    rep = std::make_unique<CQuarnRep>(def.m_Main, def.m_Items, def.m_Bands, def.m_RepInfoArray,
                                      nullptr, options);
    rep->PrepareData(0);
    LONG pages = 0;
    rep->Paginate(&pages);
  }
  void Draw(HDC dc, LONG page) {
    CPageState state = rep->DrawState();
    rep->RestorePageState(page, state);
    bool last = false;
    rep->DrawPage(dc, &last, state);
  }
};

}  // namespace report_bench
