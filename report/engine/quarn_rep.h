// The main report renderer: prepares the bound datasets, reads item values and aggregates,
// and paginates the definition with a measuring walk over its bands that records where each
// page starts (row, status, last-data-footer phase). Drawing re-enters a page from its record
// and runs the same walk with drawing on: the page background first, then every placed band
// with its lines, boxes, ellipses, texts, values, aggregates, images and cross-tab regions,
// in MM_LOMETRIC (0.1 mm, y upwards).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/dc.h"
#include "report/engine/rep_background.h"
#include "report/engine/rep_expr.h"
#include "report/engine/rep_info.h"
#include "report/engine/rep_item.h"
#include "report/engine/report_owner.h"

// Error ids of the renderer.
constexpr LONG kErrPrinter = 609;
constexpr LONG kErrPrintDialog = 50031;
constexpr LONG kErrBandTooTall = 50057;
constexpr LONG kErrSuppressColumn = 50033;
constexpr LONG kErrBandWithoutItem = 50032;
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

// The images a report's pages show: each source once, with the bytes downloaded for it
// (none until the download has delivered them).
class CRepImageList {
 public:
  // The entry of the URL: an existing equal one, or a new one.
  int Add(std::u16string_view url);
  int GetCount() const { return static_cast<int>(urls_.size()); }
  const std::u16string& GetAt(int i) const { return urls_[static_cast<size_t>(i)]; }
  // The entry of exactly this URL, -1 when none.
  int Find(std::u16string_view url) const;
  void SetData(int i, std::vector<uint8_t> bytes);
  // Adds received bytes to the entry.
  void Append(int i, const uint8_t* bytes, size_t n);
  // The entry's bytes; null when none were delivered.
  const std::vector<uint8_t>* GetData(int i) const;
  // Download state: 0 new, 1 receiving, 2 complete.
  int GetState(int i) const;
  void Complete(int i);
  void RemoveAll() {
    urls_.clear();
    data_.clear();
    state_.clear();
  }

 private:
  std::vector<std::u16string> urls_;
  std::vector<std::optional<std::vector<uint8_t>>> data_;
  std::vector<int> state_;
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
  bool enable_font_face = false;
  // The printer a print job uses when no dialog is asked for; empty: the default printer.
  std::u16string printer_name;
  // The control's page background; null: none.
  const CRepBackground* background = nullptr;
};

// Text output modes of OutText.
constexpr int kOutTextOut = 1;
constexpr int kOutExtTextOut = 2;
constexpr int kOutDrawText = 3;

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

  // Every text of the pages goes out here: mode 1 TextOutW at the point, 2 ExtTextOutW at
  // the point with the options and rectangle, 3 DrawTextW into the rectangle with the
  // options as format. Under a Unicode page code page the selected font's face is drawn as
  // "Tahoma" (not a bar-code face) unless the font face is enabled; the caller's font stays
  // selected and untouched.
  void OutText(HDC dc, std::u16string_view text, int mode, UINT options, POINT at,
               const RECT* rect) const;
  void SetTextOptions(UINT page_code_page, bool enable_font_face) {
    page_code_page_ = page_code_page;
    enable_font_face_ = enable_font_face;
  }

  // The print job's range and copies (1-based pages).
  bool collate = true;
  LONG copies = 1;
  LONG from_page = 1;
  LONG to_page = 1;

 protected:
  LONG page_count_ = 0;
  UINT page_code_page_ = 0;
  bool enable_font_face_ = false;
};

// A printer's device context with the report's orientation and paper (a user size only when
// user_paper); null when the printer cannot be opened or its device mode read.
HDC CreateReportPrinterDC(const CRepInfo& settings, const std::u16string& name, bool user_paper);
// The same on the default printer; null without one.
HDC CreateDefaultReportPrinterDC(const CRepInfo& settings, bool user_paper);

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
  // Prints every page of the print range with its copies as one print job on the printer
  // the options name (or the print dialog's, or the default one): 1 printed, 0 not (the
  // cause reported, except for a cancelled dialog).
  int Print();
  // One page of the print walk on a device of the caller's: seeks the current print page,
  // draws it with the measuring state and moves on; *done once the last page is behind.
  HRESULT DrawNextPrintPage(HDC dc, bool* done);
  // Stops the running print job at the next page (its Cancel button).
  void CancelPrint() { print_abort_ = true; }
  // The drawing walk of the state's page into dc (null: nothing is drawn); the band
  // drawer, when set, sees every band it places.
  HRESULT DrawPage(HDC dc, bool* last, CPageState& state) override;
  void RestorePageState(LONG page, CPageState& state) const;
  void SetBandDrawer(BandDrawer drawer) { drawer_ = std::move(drawer); }

  // ---- Drawing ----
  // Draws the items after the band item up to (not including) end, with the band's origin
  // at (left, top).
  void DrawBand(HDC dc, LONG band_item, LONG end, LONG left, LONG top, LONG height,
                CPageState& state);
  // Text layouts (alignment 0 left, 1 centre, 2 right; vertical 0 top, 1 centre, 2 bottom).
  // A null text draws nothing.
  int DrawTextItem(HDC dc, const RECT& rect, const std::optional<std::u16string>& text, int align,
                   int valign, bool multi_line, bool line_breaks);
  void DrawTextLines(HDC dc, const RECT& rect, std::u16string_view text, int align, int valign);
  int DrawVerticalText(HDC dc, const RECT& rect, std::u16string_view text, int align, int valign);
  // The page background: 1 when drawn or nothing to draw, 0 when the text or image is
  // missing.
  int DrawBackground(HDC dc, const CPageState& state);
  void PlaceBackground(RECT* box, LONG width, LONG height, const CPageState& state) const;
  // The text with "#P"/"&P" (any case) as page + 1 and "#T"/"&T" as the page count.
  static std::u16string ReplacePageMarkers(std::u16string_view text, LONG page, LONG count);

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

  const CRepInfo& Settings() const { return settings_; }
  // Whether printing asks the print dialog (1) first; the preview's check box sets it.
  LONG PrintDialogFlag() const { return options_.print_setup_dlg; }
  void SetPrintDialogFlag(LONG flag) { options_.print_setup_dlg = flag; }
  const CPageState& MeasureState() const { return measure_; }
  const CPageState& DrawState() const { return draw_; }
  bool PageObjectImages() const { return page_object_images_; }
  LONG RowCount() const { return row_count_; }
  // The 0-based page the print iteration is on.
  LONG PrintPage() const { return print_page_; }

 protected:
  struct Walk;
  // How a sub-report's drawing differs from the main report's.
  struct DrawRules {
    bool inset_bordered_only = false;    // marginex only on items with a border
    bool ignore_line_breaks = false;     // CRFlag ignored
    bool count_all_rows = false;         // "count" by CountRow
    bool crosstab_font_by_size = false;  // cross-tab T fonts only with a size above 0
    bool crosstab_dc_brush = false;      // cross-tab E filled with the DC's brush
  };
  int PageWalk(HDC dc, CPageState& s, bool draw, bool* last);
  int DetailSection(Walk& w);
  void NullRecords(Walk& w);
  int AreaWalk(Walk& w);
  int SelectBand(LONG row);
  int FindBand(LONG type) const;
  int BandByName(std::u16string_view name) const;
  // BandByName for the names rows select, each looked for once per preparation.
  int SelectedBand(std::u16string_view name);
  void Place(Walk& w, int band, LONG x, LONG y, bool blank);
  void RegisterBandImages(const CPageState& s, int band);
  bool RegisterImage(std::u16string_view source, const CPageState& s, LONG* index);
  std::optional<std::u16string> ValueText(IDataSetU* ds, LONG row, LONG column,
                                          std::u16string_view mask, LONG decimals);
  LONG BandHeight(int band) const { return bands_[band]->m_Height; }
  const CRepItem* Marker(int band) const { return items_.GetAt(bands_[band]->StartIndex); }
  LONG BandX(int band) const;
  // The outline's right edge of a band drawn at left.
  virtual LONG OutlineRight(const CPageState& state) const { return state.width - state.x_offset; }

  // Drawing helpers (rep_draw.cpp).
  struct BandColours;
  HFONT CreateItemFont(const CRepFont& font) const;
  HPEN CreateItemPen(const CRepItem& item) const;
  // crosstab: the repetition number inside a cross-tab region, 0 outside one.
  void DrawItem(HDC dc, CRepItem& item, LONG left, LONG top, LONG x1, LONG x2,
                const BandColours& band, CPageState& state, LONG crosstab);
  int DrawCrosstabRegion(HDC dc, int opening, LONG end, LONG left, LONG top,
                         const BandColours& band, std::vector<int>& drawn, int ordinal,
                         CPageState& state);
  void OffsetForCrosstab(LONG left, LONG right, LONG* x1, LONG* x2,
                         const std::vector<int>& drawn) const;
  void DrawBox(HDC dc, const RECT& rect, COLORREF colour);
  void DrawImage(HDC dc, const CRepItem& item, const RECT& rect, const CPageState& state);
  void DrawPageObjectImage(HDC dc, std::u16string_view source, const RECT& rect);
  void DrawBitmapBytes(HDC dc, const std::vector<uint8_t>& bytes, const RECT& rect, SIZE* pixels);
  void DrawItemText(HDC dc, const CRepItem& item, const RECT& rect,
                    const std::optional<std::u16string>& text, bool line_breaks);
  bool FaceExists(const LOGFONTW& font) const;
  // FaceExists' answers by face and character set, for this renderer's life.
  struct FaceAnswer {
    std::u16string face;
    BYTE charset = 0;
    bool exists = false;
  };
  mutable std::vector<FaceAnswer> face_answers_;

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
  DrawRules rules_;
  bool sub_ = false;  // a region's renderer
  // Printing (rep_print.cpp).
  int PrintDocument();
  HDC ShowPrintDialog(bool* cancelled);
  HDC CreatePrinterDCByName(const std::u16string& name, bool* cancelled);
  HDC CreateDefaultPrinterDC();
  // Raises the pages' lower limit by the default printer's unprintable height.
  void AdjustForPrinterOffset();
  HDC PrinterDC(const std::u16string& name, bool user_paper);
  void GetPhysicalOffsets(HDC dc, CPageState& state) const;
  // The job's own abort flag, set by CancelPrint; atomic, as the abort procedure reads it.
  std::atomic<bool> print_abort_{false};
  // Whether the last measuring walk moved a region on (a page that moved nothing else is no
  // stall then).
  bool region_moved_ = false;
  // A text column's cell read where the dataset holds it (the text get_ColumnString gives,
  // without a copy of its own); false when the dataset cannot read it so.
  bool TextInPlace(IDataSetU* ds, LONG row, LONG column, std::u16string* out);
  // The same cell's text as a view into the dataset, valid until its rows change.
  bool CellText(IDataSetU* ds, LONG row, LONG column, std::u16string_view* text);
  // The detail text column whose cell is GetItemText's answer for `text` with `mask` in
  // `state`'s section (a column name shown without a mask); 0 when there is none.
  LONG PlainTextColumn(std::u16string_view text, const CPageState& state, std::u16string_view mask);
  plat::CComPtr<IDataSetUCells> cells_;  // of cells_of_, which it keeps alive
  IDataSetU* cells_of_ = nullptr;
  // Column indexes by name in the detail and master datasets, for this renderer's life.
  LONG IndexIn(IDataSetU* ds, std::u16string_view name);
  std::unordered_map<std::u16string, LONG, RepTextHash, RepTextEqual> detail_indexes_,
      master_indexes_;
  // What ComputeChangeLevel reads for each suppress column: the column's name and the drawn
  // item of the band's items [first_item, end_item) that shows it (null for none).
  // cell_column is the text column whose cell is the shown text, for the section in_detail
  // it was found for (0: the text is asked of GetItemText).
  struct SuppressRead {
    LONG index = 0;
    int first_item = -1, end_item = -1;
    std::u16string column;
    const CRepItem* shown = nullptr;
    LONG in_detail = -1;
    LONG cell_column = 0;
  };
  std::vector<SuppressRead> supp_reads_;
  // The default band's index once looked for (SelectBand without a band column).
  static constexpr int kBandUnknown = -2;
  int default_band_ = kBandUnknown;
  // The bands of the names rows selected so far (a few: a selection names few bands).
  struct SelectedName {
    std::u16string name;
    int band;
  };
  static constexpr size_t kMaxSelectedNames = 8;
  std::vector<SelectedName> selected_;
  // For each band: whether it holds an image item (1), not (0), or not looked at yet.
  static constexpr int8_t kBandImagesUnknown = -1;
  std::vector<int8_t> band_images_;
  BandDrawer drawer_;
};
