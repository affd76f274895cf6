// R regions placed by area bands, laid out and drawn by their sub-report renderers on the
// recording backend: their own pages and page markers on consecutive main pages, two regions
// side by side, RecCnt frames after a region's last page, page skips, regions without rows,
// and the endless cases (a filler band of no height, a region that can never start).
#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
#include "platform/sys/utf8.h"
#include "report/engine/quarn_sub_rep.h"
#include "report/engine/report_definition.h"
#include "report/engine/tests/report_test_page.h"

namespace {

using plat::gdi::Recording;
using reptest::DataPage;
using reptest::RecordingOwner;

// The bands of a region: a data header showing its page markers, and a default band of the
// given height showing the row's id.
std::u16string Region(std::u16string_view attributes, int row_height,
                      std::u16string_view band_attributes = u"") {
  const std::u16string h = plat::utf8::ToUtf16(std::to_string(row_height));
  return u"<R>" + std::u16string(attributes) + u", left=100, top=0, right=900, bottom=0" +
         u"<B>id=dataheader, left=0, top=0, right=800, bottom=50" +
         u"<T>id='#P/#T', left=0, top=0, right=400, bottom=50</T></B>" +
         u"<B>id=default, left=0, top=0, right=800, bottom=" + h + std::u16string(band_attributes) +
         u"<C>id=id, left=0, top=0, right=400, bottom=" + h + u"</C></B></R>";
}

constexpr std::u16string_view kTitle =
    u"<B>id=title, left=0, top=0, right=1900, bottom=100"
    u"<T>id=Main, left=0, top=0, right=500, bottom=100</T></B>";

class RegionTest : public ::testing::Test {
 protected:
  RegionTest() : owner_(&page_.site), def_(&owner_) {
    page_.AddDataSet(u"d", "rows25.xml");
    page_.AddDataSet(u"seven", "rows7.xml");
    page_.AddDataSet(u"none", "rows0.xml");
    def_.m_Main.m_MargineX = def_.m_Main.m_MargineY = 50;
    def_.m_Main.m_BandColumn = u"none";
    dc_ = CreateCompatibleDC(nullptr);
    SetMapMode(dc_, MM_LOMETRIC);
  }
  ~RegionTest() override { DeleteDC(dc_); }

  // Parses, prepares and paginates; the page count, or -1 when pagination failed.
  LONG Paginate(std::u16string_view format) {
    EXPECT_EQ(def_.ParseFormat(format), 1) << (owner_.errors.empty() ? 0 : owner_.errors[0].id);
    rep_ = std::make_unique<CQuarnRep>(def_.m_Main, def_.m_Items, def_.m_Bands, def_.m_RepInfoArray,
                                       &images_, CRepOutputOptions{});
    rep_->PrepareData(0);
    LONG pages = 0;
    return rep_->Paginate(&pages) ? pages : -1;
  }
  // The texts a main page draws, in order, as "text@y".
  std::vector<std::string> Texts(LONG page) {
    recording_.Clear();
    CPageState state = rep_->DrawState();
    rep_->RestorePageState(page, state);
    bool last = false;
    rep_->DrawPage(dc_, &last, state);
    std::vector<std::string> out;
    for (const std::string& call : recording_.Calls()) {
      if (call.rfind("ExtTextOutW(", 0) != 0) continue;
      const size_t quote = call.find('"');
      const size_t y_start = call.find(", ", call.find(", ") + 2) + 2;
      out.push_back(call.substr(quote + 1, call.size() - quote - 3) + "@" +
                    call.substr(y_start, call.find(',', y_start) - y_start));
    }
    return out;
  }
  // Only the texts, without their y.
  std::vector<std::string> Words(LONG page) {
    std::vector<std::string> out;
    for (const std::string& t : Texts(page)) out.push_back(t.substr(0, t.find('@')));
    return out;
  }
  CQuarnSubRep* Sub(int region) { return def_.m_RepInfoArray[region]->SubRep(); }

  Recording recording_;
  DataPage page_;
  RecordingOwner owner_;
  CReportDefinition def_;
  CRepImageList images_;
  std::unique_ptr<CQuarnRep> rep_;
  HDC dc_ = nullptr;
};

std::vector<std::string> Ids(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(RegionTest, ARegionPagesOnConsecutiveMainPagesWithItsOwnMarkers) {
  // 25 rows of 180 in an area with room for 10: pages of 10, 10 and 5 rows.
  const std::u16string format = std::u16string(kTitle) +
                                u"<A>id=area1, left=0, top=0, right=1900, bottom=100" +
                                Region(u"detaildataid=d", 180) + u"</A>";
  ASSERT_EQ(Paginate(format), 3);
  EXPECT_EQ(def_.m_RepInfoArray[0]->m_FirstPage, 0);
  EXPECT_EQ(Sub(0)->PageCount(), 3);
  EXPECT_EQ(Words(0), Join({"Main", "1/3"}, Ids(1, 10)));
  EXPECT_EQ(Words(1), Join({"2/3"}, Ids(11, 20)));
  EXPECT_EQ(Words(2), Join({"3/3"}, Ids(21, 25)));
  // Pages can be drawn in any order and again.
  EXPECT_EQ(Words(1), Join({"2/3"}, Ids(11, 20)));
  // The region's pages use the main report's paper (A4 landscape here).
  EXPECT_EQ(Sub(0)->Measuring().lower, -2100);
  EXPECT_TRUE(owner_.errors.empty());
}

TEST_F(RegionTest, TwoRegionsSideBySideAndTheMainReportWaitsForBoth) {
  // The tail follows the lower region on the last page.
  const std::u16string format =
      std::u16string(kTitle) + u"<A>id=area1, left=0, top=0, right=1900, bottom=100" +
      Region(u"detaildataid=seven", 100) + Region(u"detaildataid=d", 180) + u"</A>" +
      u"<B>id=tail, left=0, top=0, right=1900, bottom=40"
      u"<T>id=End, left=0, top=0, right=500, bottom=40, valign=top</T></B>";
  ASSERT_EQ(Paginate(format), 3);
  const auto first = Texts(0);
  // Both data headers start at the same y, below the title.
  EXPECT_EQ(first[1], "1/1@-158");
  EXPECT_EQ(std::count(first.begin(), first.end(), "1/3@-158"), 1);
  EXPECT_EQ(Words(1), Join({"2/3"}, Ids(11, 20)));
  // Last page: the 25-row region's 5 rows of 180 below its header at -50.
  const auto last = Texts(2);
  EXPECT_EQ(last.back(), "End@" + std::to_string(-50 - 50 - 5 * 180 - 3));
}

TEST_F(RegionTest, RecCntFramesFollowARegionPastItsLastPage) {
  // The first region, 4 pages of 7 rows of 250, carries the pending RecCnt and NullRecFlag
  // for the region opened after it: 7 rows, 5 a page.
  const std::u16string format = u"<A>id=area1, left=0, top=0, right=1900, bottom=100" +
                                Region(u"detaildataid=d", 250, u", RecCnt=5, NullRecFlag=true") +
                                Region(u"detaildataid=seven", 100) + u"</A>";
  ASSERT_EQ(Paginate(format), 4);
  EXPECT_EQ(Sub(1)->PageCount(), 2);
  EXPECT_EQ(def_.m_RepInfoArray[1]->m_RecCnt, 5);
  auto count = [](const std::vector<std::string>& words, const std::string& w) {
    return std::count(words.begin(), words.end(), w);
  };
  const auto p2 = Words(1);
  EXPECT_EQ(count(p2, "2/2"), 1);
  EXPECT_EQ(count(p2, "6"), 1);
  EXPECT_EQ(count(p2, "7"), 1);  // the short region's last row
  // Pages 3 and 4: the frame again (data header), no rows, five empty rows.
  for (LONG p = 2; p < 4; ++p) {
    recording_.Clear();
    const auto words = Words(p);
    EXPECT_EQ(count(words, std::to_string(p + 1) + "/2"), 1) << p;
    EXPECT_EQ(count(words, "1"), 0);
  }
}

TEST_F(RegionTest, WithoutRecCntARegionShowsNothingPastItsLastPage) {
  const std::u16string format = u"<A>id=area1, left=0, top=0, right=1900, bottom=100" +
                                Region(u"detaildataid=d", 250) +
                                Region(u"detaildataid=seven", 100) + u"</A>";
  ASSERT_EQ(Paginate(format), 4);
  EXPECT_EQ(Sub(1)->PageCount(), 1);
  const auto words = Words(2);
  EXPECT_EQ(std::count(words.begin(), words.end(), "1/1"), 0);
  EXPECT_EQ(std::count(words.begin(), words.end(), "3/4"), 1);
}

TEST_F(RegionTest, PageSkipNeverOnTheFirstRowTried) {
  // grp changes from A to B at row 13: that row opens the region's next page.
  const std::u16string format = u"<A>id=area1, left=0, top=0, right=1900, bottom=100" +
                                Region(u"detaildataid=d, SuppColumn='0:grp,pageskip'", 100) +
                                u"</A>";
  ASSERT_EQ(Paginate(format), 2);
  const CPageState& s = Sub(0)->Measuring();
  EXPECT_EQ(s.saved_rows, (std::vector<LONG>{1, 13}));
  EXPECT_EQ(s.saved_status, (std::vector<LONG>{0, kPageGroupBreak}));
  EXPECT_EQ(Words(1), Join({"2/2"}, Ids(13, 25)));
}

TEST_F(RegionTest, RegionsWithoutRowsAndFillerBands) {
  // The band outlines show every band drawn, filler rows included.
  auto outlines = [&] {
    size_t n = 0;
    for (const std::string& call : recording_.Calls()) n += call.rfind("Rectangle(", 0) == 0;
    return n;
  };
  struct Case {
    std::u16string_view area;  // NullRecFlag on the area band reaches the region after it
    int row_height;
    size_t bands;
  };
  const Case kCases[] = {
      // No rows: finished at its first detail section; only the data header is drawn.
      {u"", 100, 1},
      // No rows with filler rows: the area (2000 - 50 under the header) takes 19 empty bands.
      {u", NullRecFlag=true", 100, 1 + 19},
      // A filler band of no height fills nothing and ends.
      {u", NullRecFlag=true", 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.row_height);
    const std::u16string format = u"<A>id=area1" + std::u16string(c.area) +
                                  u", left=0, top=0, right=1900, bottom=100" +
                                  Region(u"detaildataid=none", c.row_height) + u"</A>";
    ASSERT_EQ(def_.ParseFormat(format), 1);
    rep_ = std::make_unique<CQuarnRep>(def_.m_Main, def_.m_Items, def_.m_Bands, def_.m_RepInfoArray,
                                       &images_, CRepOutputOptions{});
    rep_->PrepareData(1);
    LONG pages = 0;
    ASSERT_EQ(rep_->Paginate(&pages), 1);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(Words(0), std::vector<std::string>{"1/1"});
    EXPECT_EQ(outlines(), c.bands);
  }
}

TEST_F(RegionTest, RegionBandsIgnoreLineBreaksAndInsetOnlyBorderedItems) {
  // The same band in the main report and in a region: a two-line text with CRFlag, and a
  // left-aligned text with marginex 5 (50 units) without a border.
  const std::u16string band =
      u"<B>id=title, left=0, top=0, right=1000, bottom=100"
      u"<T>id='a\nb', CRFlag=true, align=left, left=0, top=0, right=400, bottom=100</T>"
      u"<T>id=m, marginex=5, align=left, valign=top, left=500, top=0, right=900, bottom=100</T>"
      u"</B>";
  const std::u16string format = band + u"<A>id=area1, left=0, top=0, right=1900, bottom=100" +
                                u"<R>detaildataid=d, left=0, top=0, right=900, bottom=0" + band +
                                u"</R></A>";
  ASSERT_EQ(Paginate(format), 1);
  Texts(0);
  std::vector<std::string> texts;
  for (const std::string& call : recording_.Calls())
    if (call.rfind("ExtTextOutW(", 0) == 0 || call.rfind("DrawTextW(", 0) == 0)
      texts.push_back(call.substr(0, call.find(',', call.find(',') + 1)));
  EXPECT_EQ(texts, (std::vector<std::string>{// main report: line-feed lines, then the inset text
                                             "DrawTextW(dc1, \"a\"", "DrawTextW(dc1, \"a\"",
                                             "DrawTextW(dc1, \"b\"", "ExtTextOutW(dc1, 603",
                                             // region (x origin 50): one line, no inset
                                             "ExtTextOutW(dc1, 53", "ExtTextOutW(dc1, 553"}));
}

TEST_F(RegionTest, RegionsTakeTheMainPaperAndTheirDatasetsAsTheyAreAtOutput) {
  def_.m_Main.SetLandscape(0);
  const std::u16string format = u"<A>id=area1, left=0, top=0, right=1900, bottom=100" +
                                Region(u"detaildataid=d", 100) + u"</A>";
  ASSERT_EQ(def_.ParseFormat(format), 1);
  // The page's element "d" now holds the dataset of 7 rows.
  plat::web::Element* element = page_.document.GetElementById(u"d");
  element->SetObject(page_.document.GetElementById(u"seven")->Object());
  rep_ = std::make_unique<CQuarnRep>(def_.m_Main, def_.m_Items, def_.m_Bands, def_.m_RepInfoArray,
                                     &images_, CRepOutputOptions{});
  rep_->PrepareData(0);
  LONG pages = 0;
  ASSERT_EQ(rep_->Paginate(&pages), 1);
  EXPECT_EQ(Sub(0)->RowCount(), 7);
  // A4 portrait, as the main report.
  EXPECT_EQ(Sub(0)->Measuring().lower, -2970);
}

TEST_F(RegionTest, AMainPageBeforeARegionsFirstPageShowsNothingOfIt) {
  // The second area band's region (RecCnt 5) starts on main page 3, once the first area's
  // region has finished.
  const std::u16string format =
      u"<A>id=area1, left=0, top=0, right=1900, bottom=100" + Region(u"detaildataid=d", 180) +
      u"</A><A>id=area2, RecCnt=5, left=0, top=0, right=1900, bottom=100" +
      Region(u"detaildataid=seven", 100) + u"</A>";
  ASSERT_EQ(Paginate(format), 4);
  EXPECT_EQ(def_.m_RepInfoArray[1]->m_FirstPage, 2);
  for (LONG p = 0; p < 2; ++p) {
    const auto words = Words(p);
    EXPECT_EQ(std::count_if(words.begin(), words.end(),
                            [](const std::string& w) { return w.find("/2") != std::string::npos; }),
              0)
        << p;
  }
  const auto third = Words(2);
  EXPECT_EQ(std::count(third.begin(), third.end(), "1/2"), 1);
}

TEST_F(RegionTest, ARegionThatCanNeverStartEndsWithAnError) {
  const std::u16string format = u"<A>id=area1, left=0, top=0, right=1900, bottom=100" +
                                Region(u"detaildataid=d", 2500) + u"</A>";
  EXPECT_EQ(Paginate(format), -1);
  ASSERT_FALSE(owner_.errors.empty());
  EXPECT_EQ(owner_.errors.back().id, kErrBandTooTall);
}

}  // namespace
