// Fuzz target: the definition markup (tokenizer, records and the parse with its layout), and
// the band selection and suppress-columns texts, over arbitrary text (the bytes as UTF-16
// code units). Every band the parse keeps must lie within the item list.
#include "report/engine/report_definition.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "report/engine/rep_tag_list.h"

namespace {

class NoPageOwner : public IReportOwner {
 public:
  void ReportError(LONG, std::optional<std::u16string_view>) override {}
  plat::web::ClientSite* OwnerSite() override { return nullptr; }
  UINT PageCodePage() override { return 0; }
  plat::CComPtr<IDispatch> FindPageObject(std::u16string_view) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2)
    text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  NoPageOwner owner;
  CReportDefinition def(&owner);
  def.ParseFormat(text);
  const int items = def.m_Items.GetCount();
  for (int b = 0; b < def.m_Bands.GetCount(); ++b) {
    const CBandInfo* band = def.m_Bands[b];
    if (band->StartIndex < 0 || band->StartIndex >= items || band->m_EndIndex > items) abort();
  }
  CRepInfo info;
  info.m_BandSelection = text;
  info.ParseBandSelection();
  info.m_SuppressColumns = text;
  info.ParseSuppressColumns();
  if (info.m_SelValues.GetCount() != info.m_SelBandIds.GetCount()) abort();
  if (info.m_SuppColumns.GetCount() > kMaxSuppColumns) abort();
  return 0;
}
