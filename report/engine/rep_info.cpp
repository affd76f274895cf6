// The report's records of bands and regions: copying, dataset binding, the band selection
// and suppress-columns texts, and paper sizes.
#include "report/engine/rep_info.h"

#include <cstdlib>

#include "common/split.h"
#include "common/wide_string.h"
#include "platform/web/container.h"
#include "platform/web/page.h"
#include "report/engine/quarn_sub_rep.h"
#include "report/engine/rep_item.h"
#include "support/ascii.h"

namespace {

constexpr PaperRow kPapers[] = {
    {u"A4", u"A4 Sheet, 210- by 297-mm", 9, 2100, 2970},
    {u"A3", u"A3 Sheet, 297- by 420-mm", 8, 2970, 4200},
    {u"A4SMALL", u"A4 Small Sheet, 210- by 297-mm", 10, 2100, 2970},
    {u"A5", u"A5 sheet, 148- by 210-mm", 11, 1480, 2100},
    {u"B4", u"B4 sheet, 250- by 354-mm", 12, 2500, 3540},
    {u"B5", u"B5 sheet, 182- by 257-mm paper", 13, 1820, 2570},
    {u"QUARTO", u"Quarto, 215- by 275- mm paper", 15, 2150, 2750},
    {u"ENV_DL", u"DL Envelope, 110- by 220-mm", 27, 1100, 2200},
    {u"ENV_C5", u"C5 Envelope, 162- by 229-mm", 28, 1620, 2290},
    {u"ENV_C3", u"C3 Envelope, 324- by 458-mm", 29, 3240, 4580},
    {u"ENV_C4", u"C4 Envelope, 229- by 324-mm", 30, 2290, 3240},
    {u"ENV_C6", u"C6 Envelope, 114- by 162-mm", 31, 1140, 1620},
    {u"ENV_C65", u"C65 Envelope, 114- by 229-mm", 32, 1140, 2290},
    {u"ENV_B4", u"B4 Envelope, 250- by 353-mm", 33, 2500, 3530},
    {u"ENV_B5", u"B5 Envelope, 176- by 250-mm", 34, 1760, 2500},
    {u"ENV_B6", u"B6 Envelope, 176- by 125-mm", 35, 1760, 1250},
    {u"ENV_ITALY", u"Italy Envelope, 110- by 230-mm", 36, 1100, 2300},
    {u"User", u"User", kPaperUser, 0, 0},
};

std::u16string_view View(LPCWSTR text) { return text ? std::u16string_view(text) : u""; }

// Splits as every report text is split: blanks outside quotes dropped, quotes honoured and
// removed, the separators dropped.
void SplitReportText(std::u16string_view text, CStrArray& out, LPCWSTR delims) {
  const std::u16string copy(text);
  SplitStringExW(copy.c_str(), out, delims, u' ', true, true, true);
}

}  // namespace

std::span<const PaperRow> PaperTable() { return kPapers; }

void LookupPaperSize(std::u16string_view name, LONG* width, LONG* height) {
  *width = -1;
  *height = -1;
  for (const auto& row : kPapers) {
    if (support::EqualNoCaseAscii(name, row.name)) {
      *width = row.width;
      *height = row.height;
      return;
    }
  }
}

std::u16string GetPaperSizeName(int row) {
  if (row < 0 || row >= static_cast<int>(std::size(kPapers))) return {};
  return std::u16string(kPapers[row].name);
}

plat::CComPtr<IDataSetU> FindReportDataSet(plat::web::ClientSite* site, std::u16string_view id) {
  if (id.empty() || !site) return {};
  const std::u16string wanted(id);
  if (plat::web::Document* document = site->GetDocument()) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (!element || !element->HasAttribute(u"id")) continue;
      if (StrICmpW(element->Id().c_str(), wanted.c_str()) != 0) continue;
      // The first element with the id decides, dataset or not.
      return plat::ComQuery<IDataSetU>(element->Object());
    }
    return {};
  }
  plat::web::ObjectContainer* container = site->GetObjectContainer();
  if (!container || !container->IsItemContainer()) return {};
  plat::CComPtr<IUnknown> object;
  if (FAILED(container->GetObject(id, &object)) || !object) return {};
  return plat::ComQuery<IDataSetU>(object);
}

CRepInfo::CRepInfo(IReportOwner* owner) : m_pOwner(owner) {}

CRepInfo::CRepInfo(const CRepInfo& other) { *this = other; }

CRepInfo::~CRepInfo() = default;

CRepInfo& CRepInfo::operator=(const CRepInfo& o) {
  if (this == &o) return *this;
  m_Start = o.m_Start;
  m_End = o.m_End;
  m_Rect = o.m_Rect;
  MasterDataID = o.MasterDataID;
  DetailDataID = o.DetailDataID;
  m_BandSelection = o.m_BandSelection;
  m_BandColumn = o.m_BandColumn;
  m_SuppressColumns = o.m_SuppressColumns;
  m_Name = o.m_Name;
  m_MargineX = o.m_MargineX;
  m_MargineY = o.m_MargineY;
  m_FixedFlag = o.m_FixedFlag;
  m_NullRecFlag = o.m_NullRecFlag;
  m_SelIsExpr = o.m_SelIsExpr;
  m_ItemRegion = o.m_ItemRegion;
  m_SelValues.RemoveAll();
  m_SelBandIds.RemoveAll();
  m_SuppColumns.RemoveAll();
  m_SuppLevels = NoLevels();
  m_PageSkipLevel = o.m_PageSkipLevel;
  m_pDetailData = o.m_pDetailData;
  m_pMasterData = o.m_pMasterData;
  m_pOwner = o.m_pOwner;
  m_FirstPage = o.m_FirstPage;
  m_BandFlags = o.m_BandFlags;
  m_RecCnt = o.m_RecCnt;
  m_CrosstabWidth = o.m_CrosstabWidth;
  m_HeaderPrintDetailDataExist = o.m_HeaderPrintDetailDataExist;
  m_PaperCode = o.m_PaperCode;
  m_Orientation = o.m_Orientation;
  m_PaperIndex = o.m_PaperIndex;
  if (!m_BandSelection.empty()) ParseBandSelection();
  if (!m_SuppressColumns.empty()) ParseSuppressColumns();
  return *this;
}

int CRepInfo::BindDataSets() {
  plat::web::ClientSite* site = m_pOwner ? m_pOwner->OwnerSite() : nullptr;
  // An empty id lets the dataset bound for it earlier go, so that clearing an id stops the
  // report from reading a dataset the page no longer names.
  if (DetailDataID.empty()) {
    m_pDetailData.Release();
  } else {
    m_pDetailData.Release();
    m_pDetailData = FindReportDataSet(site, DetailDataID);
    if (!m_pDetailData) return -1;
  }
  if (MasterDataID.empty()) {
    m_pMasterData.Release();
  } else {
    m_pMasterData.Release();
    m_pMasterData = FindReportDataSet(site, MasterDataID);
    if (!m_pMasterData) return -2;
  }
  if (DetailDataID.empty() && MasterDataID.empty()) return -3;
  return 1;
}

int CRepInfo::ParseBandSelection() {
  m_SelValues.RemoveAll();
  m_SelBandIds.RemoveAll();
  // Every parse decides afresh whether the text is an expression.
  m_SelIsExpr = 0;
  if (m_BandSelection.size() < 3) return 0;
  if (m_BandSelection.find(u'{') != std::u16string::npos) {
    m_SelIsExpr = 1;
    return 1;
  }
  CStrArray groups;
  SplitReportText(m_BandSelection, groups, u";");
  for (int g = 0; g < groups.GetCount(); ++g) {
    CStrArray parts;
    SplitReportText(View(groups[g]), parts, u":");
    if (parts.GetCount() != 2) return 0;
    CStrArray values;
    SplitReportText(View(parts[1]), values, u",");
    for (int v = 0; v < values.GetCount(); ++v) {
      m_SelBandIds.Add(parts[0]);
      m_SelValues.Add(values[v]);
    }
  }
  return 1;
}

int CRepInfo::ParseSuppressColumns() {
  m_PageSkipLevel = -1;
  if (m_SuppressColumns.size() <= 2) return 0;
  m_SuppColumns.RemoveAll();
  m_SuppLevels = NoLevels();
  CStrArray groups;
  SplitReportText(m_SuppressColumns, groups, u";");
  LONG level = -1;
  for (int g = 0; g < groups.GetCount(); ++g) {
    CStrArray parts;
    SplitReportText(View(groups[g]), parts, u":");
    if (parts.GetCount() != 2) return 0;
    if (parts[0]) level = RepWtoi(View(parts[0]));
    CStrArray columns;
    SplitReportText(View(parts[1]), columns, u",");
    for (int c = 0; c < columns.GetCount(); ++c) {
      const std::u16string_view column = View(columns[c]);
      if (support::EqualNoCaseAscii(column, u"pageskip")) {
        if (m_PageSkipLevel == -1) m_PageSkipLevel = level;
        continue;
      }
      if (m_SuppColumns.GetCount() >= kMaxSuppColumns) return 0;
      m_SuppLevels[static_cast<size_t>(m_SuppColumns.GetCount())] = level;
      m_SuppColumns.Add(columns[c]);
    }
  }
  return 1;
}

int CRepInfo::Prepare() {
  int result = BindDataSets();
  if (result < 0) return result;
  if (!m_BandSelection.empty()) {
    result = ParseBandSelection();
    if (result == 0) return 0;
  }
  if (!m_SuppressColumns.empty()) return ParseSuppressColumns();
  return 1;
}

int CRepInfo::SetPaperSizeName(std::u16string_view name) {
  for (size_t row = 0; row < std::size(kPapers); ++row) {
    if (support::EqualNoCaseAscii(name, kPapers[row].name)) {
      m_PaperCode = kPapers[row].code;
      m_PaperIndex = static_cast<SHORT>(row);
      return 1;
    }
  }
  m_PaperCode = 9;
  m_PaperIndex = 0;
  return 0;
}

int CRepInfo::GetPaperSize(LONG* width, LONG* height) const {
  if (m_PaperIndex < 0 || m_PaperIndex > 17) return 0;
  if (m_PaperCode == kPaperUser) {
    *width = GetPaperWidth();
    *height = GetPaperLength();
    return 1;
  }
  const PaperRow& row = kPapers[m_PaperIndex];
  *width = row.width;
  *height = row.height;
  if (m_Orientation == 2) std::swap(*width, *height);
  return 1;
}

LONG CRepInfo::GetPaperWidth() const { return std::labs(m_Rect.right - m_Rect.left); }
LONG CRepInfo::GetPaperLength() const { return std::labs(m_Rect.bottom - m_Rect.top); }
