// The main report renderer: prepares the bound datasets, reads item values and aggregates,
// and paginates the definition with a measuring walk over its bands that records where each
// page starts (row, status, last-data-footer phase). Drawing re-enters a page from its record
// and runs the same walk with drawing on; what a placed band draws is the band drawer's.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/engine/rep_expr.h"
#include "report/engine/rep_info.h"
#include "report/engine/rep_item.h"
#include "report/engine/report_owner.h"

// Error ids of the renderer.
constexpr LONG kErrBandTooTall = 50057;
constexpr LONG kErrSuppressColumn = 50033;
// The walk's result for a band that does not fit where it must.
constexpr int kWalkBandTooTall = -50057;

// Page status codes.
enum PageStatus : LONG {
  kPageStarted = 0,
  kPageNoDetail = 1,
  kPageDetail = 2,
  kPageGroupBreak = 3,
  kPageRecCount = 4,
  kPageLastFooterPending = 5,
  kPageTailPending = 6,
  kPageFinished = 7,
};

struct CPageState {
  LONG row = 1;
  LONG width = 0;
  LONG lower = 0;
  LONG page = 0;
  LONG rows_on_page = 0;
  LONG change_level = -1;
  LONG phase = 0;
  LONG drawing = 0;
  LONG status = kPageStarted;
  LONG area_status = 0;
  LONG blank = 0;
  LONG in_detail = 0;
  LONG x_offset = 0;
  LONG y_offset = 0;
  std::vector<LONG> saved_rows, saved_status, saved_phase;
  std::vector<std::u16string> previous;
  std::array<LONG, kMaxSuppColumns> supp_index = NoIndexes();

 private:
  static std::array<LONG, kMaxSuppColumns> NoIndexes() {
    std::array<LONG, kMaxSuppColumns> a;
    a.fill(-1);
    return a;
  }
};

// The images a report's pages show: each source once.
class CRepImageList {
 public:
  // The entry of the URL: an existing equal one, or a new one.
  int Add(std::u16string_view url);
  int GetCount() const { return static_cast<int>(urls_.size()); }
  const std::u16string& GetAt(int i) const { return urls_[static_cast<size_t>(i)]; }
  void RemoveAll() { urls_.clear(); }

 private:
  std::vector<std::u16string> urls_;
};

// What the control hands a renderer of its output properties.
struct CRepOutputOptions {
  LONG rec_count = -1;
  bool fix_paper_size = false;
  bool print_margine = true;
  LONG print_setup_dlg = 0;
  bool oversize = false;
  bool transparent = false;
  bool user_paper_print = false;
};

// The renderer base: the operations printing and previewing drive, the page count and the
// print range with its copies.
class CQuarnRepBase {
 public:
  virtual ~CQuarnRepBase() = default;
  virtual int Paginate(LONG* pages) = 0;
  virtual void SetSize(LONG width, LONG height, CPageState& state) = 0;
  virtual void SeekPrintPage() = 0;
  virtual void NextPrintPage(bool* done) = 0;
  virtual void BeginPrintPages() = 0;
  // Draws one page; the base draws nothing.
  virtual HRESULT DrawPage(HDC dc, bool* last, CPageState& state);

  LONG PageCount() const { return page_count_; }

  // The print job's range and copies (1-based pages).
  bool collate = true;
  LONG copies = 1;
  LONG from_page = 1;
  LONG to_page = 1;

 protected:
  LONG page_count_ = 0;
};

class CQuarnRep : public CQuarnRepBase {
 public:
  // A band the walk placed: what drawing draws at (x, y), or measuring measured.
  struct PlacedBand {
    int band;
    LONG x;
    LONG y;
    bool blank;  // a null-record row: only the band's fixed content
  };
  using BandDrawer = std::function<void(const PlacedBand&, const CPageState&)>;

  CQuarnRep(const CRepInfo& settings, const CItemArray<CRepItem>& items,
            const CItemArray<CBandInfo>& bands, CItemArray<CRepInfo>& regions,
            CRepImageList* images, const CRepOutputOptions& options);

  void SetLayoutFlag(LONG strict) { strict_ = strict != 0; }
  // 1, or 0 when a region fails. Reports 50033 when a suppress column is missing.
  int PrepareData(LONG outline);
  int Paginate(LONG* pages) override;
  void SetSize(LONG width, LONG height, CPageState& state) override;
  void SeekPrintPage() override { RestorePageState(print_page_, measure_); }
  void NextPrintPage(bool* done) override;
  void BeginPrintPages() override;
  // The drawing walk of the state's page; the band drawer sees every band it places.
  HRESULT DrawPage(HDC dc, bool* last, CPageState& state) override;
  void RestorePageState(LONG page, CPageState& state) const;
  void SetBandDrawer(BandDrawer drawer) { drawer_ = std::move(drawer); }

  // Values.
  std::optional<std::u16string> GetItemText(std::u16string_view text, const CPageState& state,
                                            std::u16string_view mask, LONG decimals,
                                            bool master_fallback);
  // kind 0 count, 1 sum, 2 avg, 3 min, 4 max.
  std::optional<std::u16string> GetAggregateText(std::u16string_view column, int kind,
                                                 std::u16string_view mask, LONG decimals);
  // The text of an S item; empty optional when it names no known aggregate ("#####").
  std::optional<std::optional<std::u16string>> AggregateItemText(const CRepItem& item);
  static std::u16string FormatNumber(double value, LONG decimals);
  static std::u16string FormatInt64(LONGLONG value);
  static std::u16string ApplyMask(std::u16string_view source, std::u16string_view mask);
  int ResolveSuppressColumns();
  int ComputeChangeLevel(CPageState& state, int first_item, int end_item);
  LONG CountCrosstabKeys();
  static std::optional<std::u16string> ExpandCrosstabName(std::optional<std::u16string_view> name,
                                                          LONG n);

  const CPageState& MeasureState() const { return measure_; }
  const CPageState& DrawState() const { return draw_; }
  bool PageObjectImages() const { return page_object_images_; }
  LONG RowCount() const { return row_count_; }
  // The 0-based page the print iteration is on.
  LONG PrintPage() const { return print_page_; }

 private:
  struct Walk;
  int PageWalk(CPageState& s, bool draw, bool* last);
  int DetailSection(Walk& w);
  void NullRecords(Walk& w);
  int AreaWalk(Walk& w);
  int SelectBand(LONG row);
  int FindBand(LONG type) const;
  int BandByName(std::u16string_view name) const;
  void Place(Walk& w, int band, LONG x, LONG y, bool blank);
  void RegisterBandImages(const CPageState& s, int band);
  std::optional<std::u16string> ValueText(IDataSetU* ds, LONG row, LONG column,
                                          std::u16string_view mask, LONG decimals);
  LONG BandHeight(int band) const { return bands_[band]->m_Height; }
  const CRepItem* Marker(int band) const { return items_.GetAt(bands_[band]->StartIndex); }
  LONG BandX(int band) const;

  CRepInfo settings_;
  const CItemArray<CRepItem>& items_;
  const CItemArray<CBandInfo>& bands_;
  CItemArray<CRepInfo>& regions_;
  CRepImageList* images_;
  CRepOutputOptions options_;
  IReportOwner* owner_;
  LONG band_flags_;
  LONG row_count_ = 30;
  LONG band_column_ = -1;
  bool suppress_ = false;
  LONG outline_ = 1;
  bool strict_ = false;
  bool page_object_images_ = false;
  CPageState measure_;
  CPageState draw_;
  LONG print_page_ = 0;
  LONG copies_left_ = 0;
  CRepExprCache exprs_;
  // Column indexes by name in the detail and master datasets, for this renderer's life.
  LONG IndexIn(IDataSetU* ds, std::u16string_view name);
  std::map<std::u16string, LONG, std::less<>> detail_indexes_, master_indexes_;
  BandDrawer drawer_;
};
