// Bands, regions and the main report's settings. A CBandInfo spans items of the item list;
// a CRepInfo is either the main report's settings (held by the control) or one R or O
// region of the definition, with its dataset ids and bound datasets, band selection and
// suppress-columns lists, paper, and band flags. Also the paper table.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/str_array.h"
#include "interfaces/dataset.h"
#include "platform/gdi/types.h"
#include "report/engine/report_owner.h"

namespace plat::web {
class ClientSite;
}
class CQuarnSubRep;
struct CPageState;
template <class T>
class CItemArray;
class CRepItem;

// The list of owned report records (items, bands, regions). Add stores a copy.
template <class T>
class CItemArray {
 public:
  int GetCount() const { return static_cast<int>(items_.size()); }
  T* GetAt(int i) const {
    return i >= 0 && i < GetCount() ? items_[static_cast<size_t>(i)].get() : nullptr;
  }
  T* operator[](int i) const { return GetAt(i); }
  int Add(const T& item) {
    items_.push_back(std::make_unique<T>(item));
    return GetCount() - 1;
  }
  int Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return GetCount() - 1;
  }
  void SetSize(int n) {
    if (n >= 0 && n < GetCount()) items_.resize(static_cast<size_t>(n));
  }
  void RemoveAll() { items_.clear(); }
  T* GetLast() const { return GetAt(GetCount() - 1); }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

class CBandInfo {
 public:
  virtual ~CBandInfo() = default;
  LONG StartIndex = -1;
  LONG m_EndIndex = -1;
  LONG m_Width = -1;
  LONG m_Height = -1;
};

// Band flags of a report level, one per band type defined there.
constexpr LONG kBandFlagTitle = 0x1;
constexpr LONG kBandFlagHeader = 0x10;
constexpr LONG kBandFlagFHeader = 0x100;
constexpr LONG kBandFlagDataHeader = 0x1000;
constexpr LONG kBandFlagDefault = 0x10000;
constexpr LONG kBandFlagDataFooter = 0x100000;
constexpr LONG kBandFlagLastDataFooter = 0x200000;
constexpr LONG kBandFlagFooter = 0x1000000;
constexpr LONG kBandFlagTail = 0x10000000;
constexpr LONG kBandFlagArea = 0x20000000;

// Band types (m_Type of a band marker).
constexpr LONG kBandTitle = 1;
constexpr LONG kBandHeader = 2;
constexpr LONG kBandFHeader = 3;
constexpr LONG kBandDataHeader = 4;
constexpr LONG kBandDefault = 5;
constexpr LONG kBandDataFooter = 6;
constexpr LONG kBandFooter = 7;
constexpr LONG kBandTail = 8;
constexpr LONG kBandLastDataFooter = 9;
constexpr LONG kBandArea = 10;

// Suppressed columns a report level may have.
constexpr int kMaxSuppColumns = 20;
// The paper code of a user size.
constexpr SHORT kPaperUser = 256;

struct PaperRow {
  std::u16string_view name;
  std::u16string_view description;
  SHORT code;
  LONG width;
  LONG height;
};
// The 18 rows of the paper table.
std::span<const PaperRow> PaperTable();
// Width and height of a table name (A-Z folded); -1 and -1 for an unknown name.
void LookupPaperSize(std::u16string_view name, LONG* width, LONG* height);
// The name of a table row; empty beyond the table.
std::u16string GetPaperSizeName(int row);

// The dataset of a page element with the id: the first element of the page's "all" walk
// with that id (A-Z folded) answers IDataSetU or nothing is found; a container that is no
// HTML document is asked for the object by name. Null for an empty id or no site.
plat::CComPtr<IDataSetU> FindReportDataSet(plat::web::ClientSite* site, std::u16string_view id);

class CRepInfo {
 public:
  explicit CRepInfo(IReportOwner* owner = nullptr);
  virtual ~CRepInfo();
  // Copies every field but the sub-report renderer; datasets are shared, band selection and
  // suppress columns parsed again from the copied texts.
  CRepInfo(const CRepInfo& other);
  CRepInfo& operator=(const CRepInfo& other);

  // 1 bound; -1 the detail id names no dataset (the master is then not looked at); -2 the
  // master id names none; -3 both ids are empty. An empty id lets its earlier binding go.
  int BindDataSets();
  int ParseBandSelection();
  int ParseSuppressColumns();
  // BindDataSets (a negative result returned), then the band selection (0 returned), then
  // the suppress columns' result; otherwise 1.
  int Prepare();
  // Creates the sub-report renderer of an R region over the control's lists; 1, or 0 for
  // an O region (which has none).
  int CreateSubRep(const CItemArray<CRepItem>& items, const CItemArray<CBandInfo>& bands,
                   CItemArray<CRepInfo>& regions);
  // Rewinds the region for a new pagination on paper of the main report's size: no first
  // page yet; 0 without a sub-report.
  int ResetSubRep(LONG paper_width, LONG paper_height);
  // Lays out the region's next page at the main walk's position on main page `page`: 0 when
  // no page of it can start in the space, else 1 (the first such page is its first page).
  int LayoutSubRepPage(LONG page, LONG* pos, LONG* rest);
  // Draws the region's part of main page `page`: 0 when it shows nothing there.
  int DrawSubRepPage(HDC dc, LONG page, LONG x, LONG* pos, LONG* rest, const CPageState& state);
  // The status of the sub-report's drawing or measuring state (by the caller's state); 7
  // without a sub-report.
  LONG GetSubRepStatus(const CPageState& state) const;
  LONG GetSubRepRowCount() const;
  CQuarnSubRep* SubRep() const { return m_pSubRep.get(); }

  void SetLandscape(int flag) { m_Orientation = flag ? 2 : 1; }
  SHORT GetOrientation() const { return m_Orientation; }
  SHORT GetPaperCode() const { return m_PaperCode; }
  // 1 with the row of a table name (A-Z folded); else A4 (code 9, row 0) and 0.
  int SetPaperSizeName(std::u16string_view name);
  // 0 for a row outside the table. User paper: the rectangle's size whatever the
  // orientation; else the row's size, exchanged for landscape.
  int GetPaperSize(LONG* width, LONG* height) const;
  LONG GetPaperWidth() const;
  void SetPaperWidth(LONG w) { m_Rect.right = m_Rect.left + w; }
  LONG GetPaperLength() const;
  void SetPaperLength(LONG l) { m_Rect.bottom = m_Rect.top + l; }

  LONG m_Start = -1;
  LONG m_End = -1;
  RECT m_Rect{0, 0, 0, 0};
  std::u16string MasterDataID;
  std::u16string DetailDataID;
  std::u16string m_BandSelection;
  std::u16string m_BandColumn = u"band";
  std::u16string m_SuppressColumns;
  std::u16string m_Name;
  LONG m_MargineX = 0;
  LONG m_MargineY = 0;
  LONG m_FixedFlag = 0;
  LONG m_NullRecFlag = 0;
  LONG m_SelIsExpr = 0;
  LONG m_ItemRegion = 0;
  CStrArray m_SelValues;
  CStrArray m_SelBandIds;
  CStrArray m_SuppColumns;
  std::array<LONG, kMaxSuppColumns> m_SuppLevels = NoLevels();
  LONG m_PageSkipLevel = -1;
  plat::CComPtr<IDataSetU> m_pDetailData;
  plat::CComPtr<IDataSetU> m_pMasterData;
  IReportOwner* m_pOwner = nullptr;
  LONG m_FirstPage = -1;
  LONG m_BandFlags = 0;
  LONG m_RecCnt = 0;
  LONG m_CrosstabWidth = 0;
  LONG m_HeaderPrintDetailDataExist = 0;
  SHORT m_PaperCode = 9;
  SHORT m_Orientation = 2;
  SHORT m_PaperIndex = 0;
  std::unique_ptr<CQuarnSubRep> m_pSubRep;

 private:
  static std::array<LONG, kMaxSuppColumns> NoLevels() {
    std::array<LONG, kMaxSuppColumns> levels;
    levels.fill(-1);
    return levels;
  }
};
