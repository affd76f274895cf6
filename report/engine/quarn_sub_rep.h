// The sub-report renderer of an R region: lays out and draws the region's bands over the rows
// of its own detail dataset inside the space an area band of the main report leaves on each
// main page. It counts its own rows and pages (its page k shows on main page m_FirstPage + k)
// and is finished (status 7) when its rows are used up and its closing bands are placed. It
// shares band drawing, values and band selection with the main renderer, with the few
// differences of its DrawRules.
#pragma once

#include "report/engine/quarn_rep.h"

class CQuarnSubRep : public CQuarnRep {
 public:
  CQuarnSubRep(CRepInfo& region, const CItemArray<CRepItem>& items,
               const CItemArray<CBandInfo>& bands, CItemArray<CRepInfo>& regions);

  // A sub-report is never paginated or drawn as a page by itself.
  int Paginate(LONG*) override { return 1; }
  HRESULT DrawPage(HDC, bool*, CPageState&) override { return E_FAIL; }

  // Takes the region record's current datasets, the main renderer's image list and text
  // options, and reads row count, band column and suppress columns (50033 for a missing
  // one). Returns 1.
  int PrepareData(LONG outline, CRepImageList* images, const CRepOutputOptions& options);
  // Rewinds for a new pagination on paper of that size; 0 for a size of nothing.
  int Reset(LONG paper_width, LONG paper_height);
  // 1 when a page of the sub-report can start in the free height (slack `rest`).
  int PageFits(LONG rest, CPageState& state);
  // Records the page start (row, status, phase) and counts the page.
  void BeginPage(CPageState& state);
  // The measuring walk of one page from (pos, rest); E_FAIL when the data header does not fit.
  HRESULT LayoutRegionPage(LONG x, LONG* pos, LONG* rest, CPageState& state);
  // The drawing walk of one page at x (the main report's left margin).
  HRESULT DrawRegionPage(HDC dc, LONG x, LONG* pos, LONG* rest, CPageState& state);
  // Page k's start; past the last page: no rows, status 1, the last saved phase.
  void RestorePageState(LONG k, CPageState& state) const;

  CPageState& Measuring() { return measure_; }
  CPageState& Drawing() { return draw_; }
  const CPageState& Measuring() const { return measure_; }
  const CPageState& Drawing() const { return draw_; }
  // After the main pagination: the drawing state becomes a copy of the measuring state.
  void FinishPagination() {
    draw_ = measure_;
    draw_.drawing = 1;
  }

 protected:
  LONG OutlineRight(const CPageState& state) const override {
    return state.width + settings_.m_MargineX;
  }

 private:
  struct Cursor {
    LONG pos;
    LONG rest;
  };
  int Walk(HDC dc, bool draw, Cursor& c, CPageState& s);
  int Detail(HDC dc, bool draw, Cursor& c, CPageState& s);
  void NullRecords(HDC dc, bool draw, Cursor& c, CPageState& s);
  // The band of a type when the region has it (-1 none; -2 flagged but missing).
  int Section(LONG flag, LONG type) const;
  void PlaceBand(HDC dc, bool draw, int band, LONG y, CPageState& s, bool blank);
  LONG XOrigin() const { return settings_.m_Rect.left + settings_.m_MargineX; }

  CRepInfo* region_;
};
