// The sub-report renderer: preparing a region's data, whether a page of it fits, its page
// walk (the same in the measuring and the drawing pass), the detail section and the filler
// rows; and the region record's operations through which the main renderer drives it.
#include "report/engine/quarn_sub_rep.h"

#include <algorithm>

CQuarnSubRep::CQuarnSubRep(CRepInfo& region, const CItemArray<CRepItem>& items,
                           const CItemArray<CBandInfo>& bands, CItemArray<CRepInfo>& regions)
    : CQuarnRep(region, items, bands, regions, nullptr, CRepOutputOptions{}), region_(&region) {
  sub_ = true;
  rules_.inset_bordered_only = true;
  rules_.ignore_line_breaks = true;
  rules_.count_all_rows = true;
  rules_.crosstab_font_by_size = true;
  rules_.crosstab_dc_brush = true;
}

int CQuarnSubRep::PrepareData(LONG outline, CRepImageList* images,
                              const CRepOutputOptions& options) {
  // The region's datasets as the page has them now, not as they were when the definition
  // was read.
  region_->BindDataSets();
  settings_.m_pDetailData = region_->m_pDetailData;
  settings_.m_pMasterData = region_->m_pMasterData;
  detail_indexes_.clear();
  master_indexes_.clear();
  images_ = images;
  options_ = options;
  options_.background = nullptr;
  options_.rec_count = -1;
  SetTextOptions(owner_ ? owner_->PageCodePage() : 0, options.enable_font_face);
  suppress_ = settings_.m_SuppColumns.GetCount() > 0;
  CQuarnRep::PrepareData(outline);
  return 1;
}

int CQuarnSubRep::Reset(LONG paper_width, LONG paper_height) {
  measure_.row = 1;
  measure_.page = 0;
  measure_.status = kPageStarted;
  measure_.phase = 0;
  for (CPageState* s : {&measure_, &draw_}) {
    s->saved_rows.clear();
    s->saved_status.clear();
    s->saved_phase.clear();
  }
  page_count_ = 0;
  if (paper_width <= 0 || paper_height <= 0) return 0;
  SetSize(paper_width, paper_height, measure_);
  return 1;
}

int CQuarnSubRep::Section(LONG flag, LONG type) const {
  if ((band_flags_ & flag) == 0) return -1;
  const int band = FindBand(type);
  return band >= 0 ? band : -2;
}

int CQuarnSubRep::PageFits(LONG S, CPageState& s) {
  if (suppress_) s.previous.assign(static_cast<size_t>(settings_.m_SuppColumns.GetCount()), {});
  // Lowers S by the band's height; false when the band is flagged but missing or S passes 0.
  auto take = [&](int band) {
    if (band == -2) return false;
    if (band >= 0) S -= BandHeight(band);
    return S <= 0;
  };
  int top = s.page == 0 ? Section(kBandFlagFHeader, kBandFHeader) : -1;
  if (top == -1) top = Section(kBandFlagHeader, kBandHeader);
  if (!take(top)) return 0;
  if (const int footer = Section(kBandFlagFooter, kBandFooter); footer != -1) {
    if (footer == -2) return 0;
    S -= s.lower - Marker(footer)->m_Rect.top;
    if (S > 0) return 0;
  }
  if (s.page == 0 && !take(Section(kBandFlagTitle, kBandTitle))) return 0;
  if (s.status == kPageFinished) return 1;
  if (!take(Section(kBandFlagDataHeader, kBandDataHeader))) return 0;
  if (!take(Section(kBandFlagDataFooter, kBandDataFooter))) return 0;
  if ((band_flags_ & kBandFlagDefault) == 0 || s.phase != 0) return 1;
  if (s.row <= row_count_) {
    const int band = SelectBand(s.row);
    if (band >= 0 && S - BandHeight(band) > 0) return 0;
  }
  return 1;
}

void CQuarnSubRep::BeginPage(CPageState& s) {
  s.saved_rows.push_back(s.row);
  s.saved_status.push_back(s.status);
  s.saved_phase.push_back(s.phase);
  ++page_count_;
}

void CQuarnSubRep::RestorePageState(LONG k, CPageState& s) const {
  const LONG saved = static_cast<LONG>(measure_.saved_rows.size());
  if (k >= 0 && k < saved) {
    const size_t i = static_cast<size_t>(k);
    s.row = measure_.saved_rows[i];
    s.status = measure_.saved_status[i];
    s.phase = measure_.saved_phase[i];
  } else {
    s.row = row_count_ + 1;
    s.status = kPageNoDetail;
    s.phase = saved > 0 ? measure_.saved_phase.back() : 0;
  }
  s.page = k;
}

HRESULT CQuarnSubRep::LayoutRegionPage(LONG, LONG* pos, LONG* rest, CPageState& s) {
  Cursor c{*pos, *rest};
  const int result = Walk(nullptr, false, c, s);
  *pos = c.pos;
  *rest = c.rest;
  return result < 0 ? E_FAIL : S_OK;
}

HRESULT CQuarnSubRep::DrawRegionPage(HDC dc, LONG x, LONG* pos, LONG* rest, CPageState& s) {
  settings_.m_MargineX = x;
  Cursor c{*pos, *rest};
  Walk(dc, true, c, s);
  *pos = c.pos;
  *rest = c.rest;
  return S_OK;
}

void CQuarnSubRep::PlaceBand(HDC dc, bool draw, int band, LONG y, CPageState& s, bool blank) {
  if (band < 0) return;
  if (!draw) {
    if (!blank) RegisterBandImages(s, band);
    return;
  }
  const CBandInfo* info = bands_[band];
  const CRepItem* marker = Marker(band);
  const LONG x = (marker ? marker->m_Rect.left : 0) + XOrigin();
  s.blank = blank ? 1 : 0;
  DrawBand(dc, info->StartIndex, info->m_EndIndex, x, y, info->m_Height, s);
  if (drawer_) drawer_(PlacedBand{band, x, y, blank}, s);
  s.blank = 0;
}

int CQuarnSubRep::Walk(HDC dc, bool draw, Cursor& c, CPageState& s) {
  if (suppress_) s.previous.assign(static_cast<size_t>(settings_.m_SuppColumns.GetCount()), {});
  s.in_detail = 0;
  // A band at the cursor: drawn there, the cursor moves below it.
  auto at_cursor = [&](int band) {
    PlaceBand(dc, draw, band, c.pos, s, false);
    c.pos += BandHeight(band);
  };
  // Reserves a band's height when it fits strictly below the cursor.
  auto reserve = [&](int band) {
    c.rest -= BandHeight(band);
    if (c.rest < 0) return true;
    c.rest += BandHeight(band);
    return false;
  };
  int top = s.page == 0 ? Section(kBandFlagFHeader, kBandFHeader) : -1;
  if (top < 0) top = Section(kBandFlagHeader, kBandHeader);
  if (top >= 0) {
    const LONG first_top = Marker(top)->m_Rect.top;
    PlaceBand(dc, draw, top, first_top - settings_.m_MargineY, s, false);
    c.pos += first_top + BandHeight(top) - settings_.m_MargineY;
    c.rest -= c.pos;
  } else {
    c.pos -= settings_.m_MargineY;
    if (draw) c.rest += settings_.m_MargineY;
  }
  if (const int footer = Section(kBandFlagFooter, kBandFooter); footer >= 0) {
    const LONG first_top = Marker(footer)->m_Rect.top;
    PlaceBand(dc, draw, footer, first_top, s, false);
    c.rest += first_top - s.lower;
  }
  if (const int title = s.page == 0 ? Section(kBandFlagTitle, kBandTitle) : -1; title >= 0) {
    c.rest -= BandHeight(title);
    at_cursor(title);
  }
  const int ldfooter = Section(kBandFlagLastDataFooter, kBandLastDataFooter);
  const int tail = Section(kBandFlagTail, kBandTail);
  bool ld_reserved = false, tail_reserved = false;
  if (s.status != kPageFinished || (draw && settings_.m_NullRecFlag)) {
    if (const int header = Section(kBandFlagDataHeader, kBandDataHeader); header >= 0) {
      const LONG h = BandHeight(header);
      c.rest -= h;
      if (c.rest <= 0) {
        at_cursor(header);
      } else {
        c.rest += h;
        if (!draw) return -1;
      }
    }
    const int datafooter = Section(kBandFlagDataFooter, kBandDataFooter);
    if (datafooter >= 0) c.rest -= BandHeight(datafooter);
    if ((band_flags_ & kBandFlagDefault) && s.phase == 0) {
      s.in_detail = 1;
      Detail(dc, draw, c, s);
      s.in_detail = 0;
    } else {
      s.status = kPageFinished;
    }
    if (s.status == kPageFinished && settings_.m_NullRecFlag) {
      if (ldfooter >= 0) {
        ld_reserved = reserve(ldfooter);
        if (!ld_reserved) s.phase = 1;
      }
      if ((ldfooter < 0 || ld_reserved) && tail >= 0) tail_reserved = reserve(tail);
      NullRecords(dc, draw, c, s);
    } else if (settings_.m_NullRecFlag) {
      NullRecords(dc, draw, c, s);
    }
    // The data footers show the values of the last row placed.
    auto footer_band = [&](int band) {
      s.blank = 0;
      if (draw) --s.row;
      at_cursor(band);
      if (draw) ++s.row;
    };
    if (datafooter >= 0) footer_band(datafooter);
    if (s.status == kPageFinished && ldfooter >= 0) {
      if (ld_reserved) {
        footer_band(ldfooter);
        s.phase = 2;
      } else if (reserve(ldfooter)) {
        footer_band(ldfooter);
        s.phase = 2;
        s.status = kPageFinished;
      } else {
        s.phase = 1;
        s.status = kPageLastFooterPending;
      }
    }
  }
  if ((s.status == kPageFinished || s.status == kPageTailPending) &&
      (ldfooter < 0 || s.phase == 2) && tail >= 0) {
    if (tail_reserved) {
      at_cursor(tail);
    } else if (reserve(tail)) {
      at_cursor(tail);
      s.status = kPageFinished;
    } else {
      s.status = kPageTailPending;
    }
  }
  if (!draw) ++s.page;
  return 0;
}

int CQuarnSubRep::Detail(HDC dc, bool draw, Cursor& c, CPageState& s) {
  if (draw) s.blank = 0;
  s.rows_on_page = 0;
  s.status = kPageDetail;
  IDataSetU* detail = settings_.m_pDetailData.get();
  if (!draw && !detail) {
    s.status = kPageNoDetail;
    return 0;
  }
  if (s.row > row_count_) {
    s.status = kPageFinished;
    return 0;
  }
  const LONG free = -c.rest;
  if (free < 1) return 1;
  if (!detail) {
    s.status = kPageNoDetail;
    return 0;
  }
  LONG tried = 0;
  bool first = true;
  while (tried < free) {
    const int band = SelectBand(s.row);
    if (band < 0) {
      ++s.row;  // a row without a band is skipped
    } else {
      const LONG h = BandHeight(band);
      tried -= h;
      c.rest -= h;
      if (c.rest > 0) {
        c.rest += h;  // the row waits for the next page
        // A band of no height that does not fit would be tried for ever.
        if (h >= 0) break;
        continue;
      }
      if (suppress_) {
        const CBandInfo* info = bands_[band];
        ComputeChangeLevel(s, info->StartIndex, info->m_EndIndex);
        if (!first && settings_.m_PageSkipLevel != -1 &&
            s.change_level == settings_.m_PageSkipLevel) {
          c.rest += h;
          s.status = kPageGroupBreak;
          return 1;
        }
        first = false;
      }
      PlaceBand(dc, draw, band, c.pos, s, false);
      ++s.rows_on_page;
      ++s.row;
      c.pos += h;
    }
    if (s.row > row_count_) {
      s.status = kPageFinished;
      break;
    }
    if (settings_.m_RecCnt >= 1 && s.rows_on_page % settings_.m_RecCnt == 0) {
      s.status = kPageRecCount;
      break;
    }
  }
  return 1;
}

void CQuarnSubRep::NullRecords(HDC dc, bool draw, Cursor& c, CPageState& s) {
  const int band = BandByName(u"default");
  if (band < 0) return;
  const LONG h = BandHeight(band);
  // An empty band of no height would fill the area for ever.
  if (h >= 0) return;
  auto place = [&] {
    c.rest -= h;
    if (c.rest > 0) {
      c.rest += h;
      return false;
    }
    if (suppress_) s.change_level = -1;
    PlaceBand(dc, draw, band, c.pos, s, true);
    c.pos += h;
    return true;
  };
  if (settings_.m_RecCnt < 1) {
    while (place()) ++s.row;
  } else {
    for (LONG n = s.rows_on_page; n < settings_.m_RecCnt; ++n)
      if (!place()) break;
  }
}

// ---- The region record's side ----

int CRepInfo::CreateSubRep(const CItemArray<CRepItem>& items, const CItemArray<CBandInfo>& bands,
                           CItemArray<CRepInfo>& regions) {
  m_pSubRep.reset();
  if (m_ItemRegion) return 0;
  m_pSubRep = std::make_unique<CQuarnSubRep>(*this, items, bands, regions);
  return 1;
}

int CRepInfo::ResetSubRep(LONG paper_width, LONG paper_height) {
  m_FirstPage = -1;
  if (!m_pSubRep) return 0;
  m_pSubRep->Reset(paper_width, paper_height);
  return 1;
}

int CRepInfo::LayoutSubRepPage(LONG page, LONG* pos, LONG* rest) {
  if (!m_pSubRep) return 0;
  CPageState& s = m_pSubRep->Measuring();
  if (!m_pSubRep->PageFits(*rest, s)) return 0;
  if (m_FirstPage == -1) m_FirstPage = page;
  m_pSubRep->BeginPage(s);
  m_pSubRep->LayoutRegionPage(0, pos, rest, s);
  return 1;
}

int CRepInfo::DrawSubRepPage(HDC dc, LONG page, LONG x, LONG* pos, LONG* rest,
                             const CPageState& caller) {
  if (!m_pSubRep) return 0;
  // A main page before the region's first one shows nothing of it.
  if (m_FirstPage < 0 || page < m_FirstPage) return 0;
  const LONG k = page - m_FirstPage;
  if (k >= m_pSubRep->PageCount() && m_RecCnt == 0) return 0;
  CPageState& s = caller.drawing ? m_pSubRep->Drawing() : m_pSubRep->Measuring();
  m_pSubRep->RestorePageState(k, s);
  m_pSubRep->DrawRegionPage(dc, x, pos, rest, s);
  return 1;
}

LONG CRepInfo::GetSubRepStatus(const CPageState& caller) const {
  if (!m_pSubRep) return kPageFinished;
  return caller.drawing ? m_pSubRep->Drawing().status : m_pSubRep->Measuring().status;
}

LONG CRepInfo::GetSubRepRowCount() const { return m_pSubRep ? m_pSubRep->RowCount() : 0; }
