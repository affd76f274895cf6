// Fuzz target: a definition from the input laid out over a small dataset with group rows:
// the parse, the renderer's data preparation, pagination and the drawing walk of every page
// (no crash, the walk ends; the bytes as UTF-16 code units).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "report/engine/quarn_rep.h"
#include "report/engine/report_definition.h"

namespace {

class NoPageOwner : public IReportOwner {
 public:
  void ReportError(LONG, std::optional<std::u16string_view>) override {}
  plat::web::ClientSite* OwnerSite() override { return nullptr; }
  UINT PageCodePage() override { return 0; }
  plat::CComPtr<IDispatch> FindPageObject(std::u16string_view) override { return {}; }
};

plat::CComPtr<CLuDataSetU> MakeDataSet() {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  auto& t = ds->Table();
  t.AddColumn(plat::CComBSTR(u"band"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
  t.AddColumn(plat::CComBSTR(u"grp"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
  t.AddColumn(plat::CComBSTR(u"amount"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 12, 2);
  const char16_t* rows[] = {u"a,x,1.5", u"b,x,2", u",y,3", u"default,y,-4", u"zz,z,5"};
  for (const char16_t* row : rows) t.AppendRow(row, CDataTable::kRowNormal, 0);
  t.AppendRow(u"s,,", CDataTable::kRowNormal, 99);
  return ds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::CComPtr<CLuDataSetU> detail = MakeDataSet();
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2)
    text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  NoPageOwner owner;
  CReportDefinition def(&owner);
  def.ParseFormat(text);
  def.m_Main.m_pDetailData = static_cast<IDataSetU*>(detail.get());
  def.m_Main.m_SuppressColumns = u"1:grp,pageskip";
  def.m_Main.ParseSuppressColumns();
  CRepImageList images;
  CRepOutputOptions options;
  options.rec_count = size % 4;
  options.oversize = size % 3 == 0;
  CQuarnRep rep(def.m_Main, def.m_Items, def.m_Bands, def.m_RepInfoArray, &images, options);
  rep.SetLayoutFlag(size % 5 == 0);
  rep.PrepareData(0);
  LONG pages = 0;
  if (rep.Paginate(&pages)) {
    for (LONG p = 0; p < pages; ++p) {
      CPageState s = rep.DrawState();
      rep.RestorePageState(p, s);
      bool last = false;
      rep.DrawPage(nullptr, &last, s);
    }
  }
  return 0;
}
