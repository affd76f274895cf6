// The main renderer over a real dataset of 25 rows: number text and masks, item values from
// the detail and master datasets, aggregate items, suppress columns and change levels, image
// registration, pagination with its fit rules and page breaks, re-entry by page, the drawing
// walk as a recording band drawer sees it, the mended endless cases and the print iteration.
#include <gtest/gtest.h>

#include <tuple>

#include "platform/sys/utf8.h"
#include "report/engine/quarn_rep.h"
#include "report/engine/report_definition.h"
#include "report/engine/tests/report_test_page.h"

namespace {

using reptest::DataPage;
using reptest::Error;
using reptest::RecordingOwner;

std::string U8(std::u16string_view s) { return plat::utf8::FromUtf16(s); }

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() : owner_(&page_.site), def_(&owner_) {
    detail_ = page_.AddDataSet(u"d", "rows25.xml");
    page_.AddDataSet(u"m", "head.xml");
    def_.m_Main.DetailDataID = u"d";
    def_.m_Main.m_MargineX = def_.m_Main.m_MargineY = 50;
    def_.m_Main.m_BandColumn = u"none";
  }
  // Parses the definition and builds a prepared renderer over it.
  CQuarnRep& Build(std::u16string_view format, CRepOutputOptions options = {}) {
    EXPECT_EQ(def_.ParseFormat(format), 1) << (owner_.errors.empty() ? 0 : owner_.errors[0].id);
    rep_ = std::make_unique<CQuarnRep>(def_.m_Main, def_.m_Items, def_.m_Bands, def_.m_RepInfoArray,
                                       &images_, options);
    rep_->PrepareData(0);
    return *rep_;
  }
  // "row/status/phase" of every page start; "fail" when pagination failed.
  std::string Starts(CQuarnRep& rep) {
    LONG pages = 0;
    if (!rep.Paginate(&pages)) return "fail";
    const CPageState& s = rep.MeasureState();
    std::string out;
    for (LONG p = 0; p < pages; ++p) {
      const size_t i = static_cast<size_t>(p);
      out += std::to_string(s.saved_rows[i]) + "/" + std::to_string(s.saved_status[i]) + "/" +
             std::to_string(s.saved_phase[i]) + " ";
    }
    return out;
  }
  // The bands the drawing walk places on a page, as "id@y" (blank rows as "-").
  std::vector<std::string> Drawn(CQuarnRep& rep, LONG page) {
    std::vector<std::string> out;
    rep.SetBandDrawer([&](const CQuarnRep::PlacedBand& b, const CPageState&) {
      const CRepItem* marker = def_.m_Items[def_.m_Bands[b.band]->StartIndex];
      out.push_back((b.blank ? "-" : "") + U8(marker->GetId()) + "@" + std::to_string(b.y));
    });
    CPageState state = rep.DrawState();
    rep.RestorePageState(page, state);
    bool last = false;
    rep.DrawPage(nullptr, &last, state);
    rep.SetBandDrawer(nullptr);
    return out;
  }

  DataPage page_;
  RecordingOwner owner_;
  CReportDefinition def_;
  CRepImageList images_;
  CLuDataSetU* detail_ = nullptr;
  std::unique_ptr<CQuarnRep> rep_;
};

TEST(QuarnRepText, NumbersAndMasks) {
  struct N {
    double value;
    LONG dec;
    std::u16string_view text;
  };
  const N kNumbers[] = {
      {1234567.891, 2, u"1,234,567.89"},
      {2.678, 2, u"2.67"},  // one more digit printed, then cut
      {2.6799, 2, u"2.68"},
      {-1234.5, 1, u"-1,234.5"},
      {12.5, static_cast<LONG>(0x7FFF0003), u"12.5"},
      {12, static_cast<LONG>(0x7FFF0003), u"12"},
      {1234567, 0, u"1,234,567"},
      {-123, 0, u"-123"},
      {0.5, 0, u"0"},
      {1.5, -1, u"1.500000"},
      {0.25, 3, u"0.250"},
  };
  for (const N& n : kNumbers) {
    SCOPED_TRACE(n.value);
    EXPECT_EQ(CQuarnRep::FormatNumber(n.value, n.dec), n.text);
  }
  // A huge value prints whole.
  const std::u16string huge = CQuarnRep::FormatNumber(1e200, -1);
  EXPECT_EQ(huge.size(), 200u + 7u);
  EXPECT_EQ(huge.substr(huge.size() - 7), u".000000");
  EXPECT_EQ(CQuarnRep::FormatInt64(-9000000000LL), u"-9,000,000,000");
  EXPECT_EQ(CQuarnRep::ApplyMask(u"12345", u"XXX-XX"), u"123-45");
  EXPECT_EQ(CQuarnRep::ApplyMask(u"12", u"XXX-XX"), u"12 -  ");
  EXPECT_EQ(CQuarnRep::ApplyMask(u"ab", u"@_@"), u"a b");
  EXPECT_EQ(CQuarnRep::ApplyMask(u"", u"XX"), u"");
  EXPECT_EQ(CQuarnRep::ExpandCrosstabName(u"amt_$$", 3), u"amt_3");
  EXPECT_EQ(CQuarnRep::ExpandCrosstabName(u"{a_$$ + b_$$}", 2), u"{a_2 + b_2}");
  EXPECT_EQ(CQuarnRep::ExpandCrosstabName(u"plain", 2), u"plain");
  EXPECT_FALSE(CQuarnRep::ExpandCrosstabName(std::nullopt, 2));
}

TEST_F(RendererTest, ItemValuesAndAggregates) {
  def_.m_Main.MasterDataID = u"m";
  CQuarnRep& rep = Build(u"<B>id=default<C>id=id</C></B>");
  CPageState detail;
  detail.in_detail = 1;
  detail.row = 3;
  CPageState other;
  auto text = [&](std::u16string_view t, const CPageState& s, LONG dec = -1,
                  std::u16string_view mask = u"") {
    auto v = rep.GetItemText(t, s, mask, dec, false);
    return v ? U8(*v) : std::string("null");
  };
  EXPECT_EQ(text(u"id", detail), "3");
  EXPECT_EQ(text(u"amount", detail), "4.50");  // the column's two decimals
  EXPECT_EQ(text(u"amount", detail, 0), "4");
  EXPECT_EQ(text(u"big", detail), "3,000,000,000");
  EXPECT_EQ(text(u"kind", detail, -1, u"XX-X"), "od-d");
  EXPECT_EQ(text(u"title", detail), "Monthly sales");  // not in the detail: the master's
  EXPECT_EQ(text(u"nosuch", detail), " ");
  EXPECT_EQ(text(u"title", other), "Monthly sales");
  EXPECT_EQ(text(u"id", other), "1");  // outside the detail: row 1 of the state
  EXPECT_EQ(text(u"nosuch", other), "null");
  EXPECT_EQ(text(u"{id * 2}", detail), "6");
  EXPECT_EQ(text(u"{amount}", detail), "4.50");  // a real named like a column: its decimals
  EXPECT_EQ(text(u"{amount * 1}", detail), "4");
  EXPECT_EQ(text(u"{amount * 1}", detail, 1), "4.5");
  EXPECT_EQ(text(u"{kind}", detail, -1, u"X.X.X"), "o.d.d");

  auto aggregate = [&](std::u16string_view id, LONG dec = -1) {
    CRepItem item;
    item.SetId(id);
    item.m_Dec = dec;
    auto v = rep.AggregateItemText(item);
    if (!v) return std::string("#####");
    return *v ? U8(**v) : std::string("null");
  };
  EXPECT_EQ(aggregate(u"count"), "25");
  EXPECT_EQ(aggregate(u"sum(id)"), "325");
  EXPECT_EQ(aggregate(u"{sum(id)}", 1), "325");        // INT shows no decimals
  EXPECT_EQ(aggregate(u"{sum(amount)}", 1), "487.6");  // the item's decimals
  EXPECT_EQ(aggregate(u"sum(amount)", 1), "487.62");   // the column's, whatever the item says
  EXPECT_EQ(aggregate(u"avg(id)"), "13");
  EXPECT_EQ(aggregate(u"max(big)"), "25,000,000,000");
  EXPECT_EQ(aggregate(u"{count(x)}"), "#####");
  EXPECT_EQ(aggregate(u"total(x)"), "#####");
  EXPECT_EQ(aggregate(u"sum(nosuch)"), "null");
  EXPECT_EQ(rep.CountCrosstabKeys(), 1);
}

TEST_F(RendererTest, SuppressColumnsAndChangeLevels) {
  def_.m_Main.m_SuppressColumns = u"2:grp;1:team";
  def_.m_Main.ParseSuppressColumns();
  CQuarnRep& rep = Build(u"<B>id=default<C>id=grp</C><C>id=team</C></B>");
  CPageState s = rep.MeasureState();
  s.in_detail = 1;
  s.previous.assign(2, u"");
  std::vector<LONG> levels;
  for (LONG row = 3; row <= 6; ++row) {
    s.row = row;
    rep.ComputeChangeLevel(s, 0, 3);
    levels.push_back(s.change_level);
  }
  // Row 3 first (everything changed: the first column's level); 4 keeps both; 5 changes
  // the team only (level 1).
  EXPECT_EQ(levels, (std::vector<LONG>{2, -1, 1, -1}));
  // The text compared is the one the band's own item shows: a band whose item masks the team
  // to its first letter sees no change from t0 to t1, and a row walked with the other band
  // again compares that band's text.
  def_.m_Main.m_SuppressColumns = u"1:team";
  def_.m_Main.ParseSuppressColumns();
  CQuarnRep& masked =
      Build(u"<B>id=default<C>id=team</C></B><B>id=masked<C>id=team, mask=X</C></B>");
  CPageState m = masked.MeasureState();
  m.in_detail = 1;
  m.previous.assign(1, u"");
  levels.clear();
  for (const auto& [row, first, end] :
       {std::tuple{4, 2, 4}, std::tuple{5, 2, 4}, std::tuple{5, 0, 2}, std::tuple{6, 0, 2},
        std::tuple{7, 2, 4}}) {
    m.row = row;
    masked.ComputeChangeLevel(m, first, end);
    levels.push_back(m.change_level);
  }
  EXPECT_EQ(levels, (std::vector<LONG>{1, -1, 1, -1, 1}));
  // The same answers whichever way the text is read: a text column shown as it stands or
  // not shown at all, a number column formatted, in the detail section or outside it (as
  // pagination asks), and a read that moves between the two.
  struct Case {
    std::u16string_view suppress, format;
    std::vector<LONG> in_detail;  // for rows 3, 4, 5, 6, ...
    std::vector<LONG> rows, levels;
  };
  const Case kCases[] = {
      {u"1:team", u"<B>id=default<C>id=team</C></B>", {0, 0, 0, 0}, {3, 4, 5, 6}, {1, -1, 1, -1}},
      {u"1:team", u"<B>id=default<C>id=team</C></B>", {1, 0, 0, 1}, {4, 4, 5, 5}, {1, -1, 1, -1}},
      {u"1:team", u"<B>id=default<C>id=grp</C></B>", {0, 0, 0, 0}, {3, 4, 5, 6}, {1, -1, 1, -1}},
      {u"1:amount", u"<B>id=default<C>id=amount, dec=0</C></B>", {0, 0, 0}, {1, 2, 3}, {1, 1, 1}},
      {u"1:amount", u"<B>id=default<C>id=amount, dec=0</C></B>", {1, 0, 1}, {2, 2, 2}, {1, -1, -1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(U8(c.suppress) + " " + U8(c.format));
    def_.m_Main.m_SuppressColumns = c.suppress;
    def_.m_Main.ParseSuppressColumns();
    CQuarnRep& read = Build(c.format);
    CPageState r = read.MeasureState();
    r.previous.assign(1, u"");
    levels.clear();
    for (size_t k = 0; k < c.rows.size(); ++k) {
      r.row = c.rows[k];
      r.in_detail = c.in_detail[k];
      read.ComputeChangeLevel(r, 0, 2);
      levels.push_back(r.change_level);
    }
    EXPECT_EQ(levels, c.levels);
  }
  // A suppress column missing from the dataset: 50033 and no suppression.
  def_.m_Main.m_SuppressColumns = u"1:nosuch";
  def_.m_Main.ParseSuppressColumns();
  owner_.errors.clear();
  Build(u"<B>id=default</B>");
  EXPECT_EQ(owner_.errors, (std::vector<Error>{{50033, std::nullopt}}));
}

TEST_F(RendererTest, PageStarts) {
  struct Case {
    std::u16string_view format;
    LONG rec_count;
    bool oversize;
    const char* starts;
  };
  const Case kCases[] = {
      // 10 rows of 200 fill the 2000 of a landscape A4 page within its margins.
      {u"<B>id=default, bottom=200</B>", -1, false, "1/0/0 11/0/0 21/0/0 "},
      {u"<B>id=default, bottom=50</B>", 10, false, "1/0/0 11/4/0 21/4/0 "},
      // A row that straddles the lower limit starts the next page, or stays with oversize.
      {u"<B>id=default, bottom=300</B>", -1, false, "1/0/0 7/0/0 13/0/0 19/0/0 25/0/0 "},
      {u"<B>id=default, bottom=300</B>", -1, true, "1/0/0 8/0/0 15/0/0 22/0/0 "},
      // A last data footer of exactly the remaining height moves to a page of its own.
      {u"<B>id=default, bottom=40</B><B>id=ldfooter, bottom=999</B>", -1, false, "1/0/0 "},
      {u"<B>id=default, bottom=40</B><B>id=ldfooter, bottom=1000</B>", -1, false, "1/0/0 26/5/1 "},
      // A tail that does not fit after the last row takes the next page.
      {u"<B>id=default, bottom=80</B><B>id=tail, bottom=1000</B>", -1, false, "1/0/0 26/6/0 "},
      // The footer's top ends the detail area: 1000 left for rows of 200.
      {u"<B>id=default, bottom=200</B><B>id=footer, top=1050, bottom=1100</B>", -1, false,
       "1/0/0 6/0/0 11/0/0 16/0/0 21/0/0 "},
      // The title takes room on the first page only.
      {u"<B>id=title, bottom=400</B><B>id=default, bottom=200</B>", -1, false,
       "1/0/0 9/0/0 19/0/0 "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(U8(c.format));
    CRepOutputOptions options;
    options.rec_count = c.rec_count;
    options.oversize = c.oversize;
    EXPECT_EQ(Starts(Build(c.format, options)), c.starts);
  }
}

TEST_F(RendererTest, GroupBreaksSelectionAndRowsWithoutBand) {
  // The page skip breaks before the first row of group B, never on a page's first row.
  def_.m_Main.m_SuppressColumns = u"1:grp,pageskip";
  def_.m_Main.ParseSuppressColumns();
  EXPECT_EQ(Starts(Build(u"<B>id=default, bottom=50<C>id=grp</C></B>")), "1/0/0 13/3/0 ");
  def_.m_Main.m_SuppressColumns.clear();
  def_.m_Main.ParseSuppressColumns();
  def_.m_Main.m_SuppColumns.RemoveAll();
  // Bands chosen by the kind column: odd rows by a selection value, even rows by name; row 7
  // names no band and is skipped.
  def_.m_Main.m_BandColumn = u"kind";
  def_.m_Main.m_BandSelection = u"o:odd";
  def_.m_Main.ParseBandSelection();
  CQuarnRep& rep = Build(u"<B>id=o, bottom=150</B><B>id=even, bottom=50</B>");
  EXPECT_EQ(Starts(rep), "1/0/0 22/0/0 ");
  const std::vector<std::string> page1 = Drawn(rep, 0);
  EXPECT_EQ(page1.size(), 20u);  // rows 1-21 without row 7
  EXPECT_EQ(page1[0], "o@-50");
  EXPECT_EQ(page1[1], "even@-200");
  EXPECT_EQ(page1[6], "even@-650");  // row 8 follows row 6
}

TEST_F(RendererTest, DrawingWalkAndReentry) {
  const std::u16string_view kFixtures[] = {
      u"<B>id=fheader, top=0, bottom=300</B><B>id=header, top=0, bottom=100</B>"
      u"<B>id=footer, top=1800, bottom=1900</B><B>id=dataheader, bottom=50</B>"
      u"<B>id=default, bottom=150</B><B>id=datafooter, bottom=60</B>"
      u"<B>id=ldfooter, bottom=400</B><B>id=tail, bottom=200</B>",
      u"<B>id=title, bottom=500</B><B>id=default, bottom=300</B><B>id=tail, bottom=700</B>",
      u"<B>id=header, bottom=100</B><B>id=default, bottom=70, NullRecFlag=true</B>",
  };
  for (std::u16string_view format : kFixtures) {
    SCOPED_TRACE(U8(format));
    CQuarnRep& rep = Build(format);
    ASSERT_NE(Starts(rep), "fail");
    const CPageState& m = rep.MeasureState();
    const LONG pages = rep.PageCount();
    for (LONG k = 0; k + 1 < pages; ++k) {
      CPageState s = rep.DrawState();
      rep.RestorePageState(k, s);
      bool last = true;
      EXPECT_EQ(rep.DrawPage(nullptr, &last, s), S_OK);
      EXPECT_FALSE(last);
      EXPECT_EQ(s.row, m.saved_rows[static_cast<size_t>(k + 1)]) << "page " << k;
      EXPECT_EQ(s.phase, m.saved_phase[static_cast<size_t>(k + 1)]) << "page " << k;
    }
    CPageState s = rep.DrawState();
    rep.RestorePageState(pages - 1, s);
    bool last = false;
    rep.DrawPage(nullptr, &last, s);
    EXPECT_TRUE(last);
  }
  // The first fixture: the first-page header on page 1 only, the footer at its designed y.
  CQuarnRep& rep = Build(kFixtures[0]);
  LONG pages = 0;
  ASSERT_TRUE(rep.Paginate(&pages));
  const std::vector<std::string> first = Drawn(rep, 0);
  const std::vector<std::string> second = Drawn(rep, 1);
  EXPECT_EQ(first[0], "@-50");  // the first-page header (a band without id) at MargineY
  EXPECT_EQ(second[0], "@-50");
  EXPECT_EQ(std::count(first.begin(), first.end(), "@-1800"), 1);  // the footer
  const CRepItem* fheader = def_.m_Items[def_.m_Bands[0]->StartIndex];
  EXPECT_EQ(fheader->m_Type, kBandFHeader);
  // The last data footer was placed, on the last page.
  EXPECT_EQ(rep.DrawState().phase, 2);
}

TEST_F(RendererTest, NullRecordsFillEveryPage) {
  def_.m_Main.m_NullRecFlag = 1;
  CQuarnRep& rep = Build(u"<B>id=default, bottom=300</B>");
  EXPECT_EQ(Starts(rep), "1/0/0 7/0/0 13/0/0 19/0/0 25/0/0 ");
  // The last page: one data row and five blank ones fill it to the lower limit.
  const std::vector<std::string> last = Drawn(rep, 4);
  EXPECT_EQ(last, (std::vector<std::string>{"default@-50", "-default@-350", "-default@-650",
                                            "-default@-950", "-default@-1250", "-default@-1550"}));
}

TEST_F(RendererTest, EndlessLayoutsEnd) {
  struct Case {
    std::u16string_view format;
    bool null_records;
    std::u16string_view detail;
    std::vector<Error> errors;
    const char* starts;
  };
  const std::vector<Case> kCases = {
      // A detail band taller than any page.
      {u"<B>id=default, bottom=2500</B>", false, u"d", {{50057, std::nullopt}}, "fail"},
      // No detail dataset: the report ends after its first page.
      {u"<B>id=default, bottom=100</B>", false, u"", {{50007, u"DetailDataID"}}, "1/0/0 "},
      // A default band of no height does not fill pages for ever.
      {u"<B>id=default, bottom=0</B>", true, u"d", {}, "1/0/0 "},
      // A header taller than the page.
      {u"<B>id=header, bottom=2500</B><B>id=default</B>",
       false,
       u"d",
       {{50057, std::nullopt}},
       "fail"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(U8(c.format));
    def_.m_Main.m_NullRecFlag = c.null_records;
    def_.m_Main.DetailDataID = c.detail;
    if (c.detail.empty()) def_.m_Main.MasterDataID = u"m";
    CQuarnRep& rep = Build(c.format);
    owner_.errors.clear();
    EXPECT_EQ(Starts(rep), c.starts);
    EXPECT_EQ(owner_.errors, c.errors);
  }
}

TEST_F(RendererTest, PaginateOnceAndAnAreaBandWithoutEnd) {
  CQuarnRep& rep = Build(u"<B>id=default, bottom=200</B>");
  LONG first = 0, second = 0;
  ASSERT_TRUE(rep.Paginate(&first));
  // Rows added afterwards are not read: the count is the one already laid out.
  page_.Import(detail_, std::string(PLEXO_TEST_DATA) + "/sales_groups.xml");
  ASSERT_TRUE(rep.Paginate(&second));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 3);
  owner_.errors.clear();
  CQuarnRep& area = Build(u"<A>id=area1<B>id=default, bottom=100</B>");
  EXPECT_EQ(Starts(area), "fail");
  EXPECT_EQ(owner_.errors, (std::vector<Error>{{50036, std::nullopt}}));
}

TEST_F(RendererTest, ImageRegistration) {
  def_.m_Main.m_SuppressColumns = u"1:grp";
  def_.m_Main.ParseSuppressColumns();
  CQuarnRep& rep = Build(
      u"<B>id=default, bottom=100"
      u"<I>id='http://h/a.png'</I><I>id='FILE:///a.png'</I><I>id='c:\\\\a.bmp'</I>"
      u"<I>id='./a.png'</I><I>id='/srv/a.png'</I><I>id='@chart'</I><I>id=a.png</I>"
      u"<I>id='http://h/a.png'</I><I>id='http://h/hidden.png', supplevel=5</I></B>");
  LONG pages = 0;
  ASSERT_TRUE(rep.Paginate(&pages));
  std::vector<std::string> urls;
  for (int i = 0; i < images_.GetCount(); ++i) urls.push_back(U8(images_.GetAt(i)));
  EXPECT_EQ(urls, (std::vector<std::string>{"http://h/a.png", "FILE:///a.png", "c:\\a.bmp",
                                            "./a.png", "/srv/a.png", "@chart"}));
  std::vector<LONG> indexes;
  for (int k = 1; k <= 9; ++k) indexes.push_back(def_.m_Items[k]->m_ImageIndex);
  EXPECT_EQ(indexes, (std::vector<LONG>{0, 1, 2, 3, 4, 5, -1, 0, -1}));
  EXPECT_TRUE(rep.PageObjectImages());
}

TEST(QuarnRepPrint, PrintIteration) {
  CRepInfo info;
  CItemArray<CRepItem> items;
  CItemArray<CBandInfo> bands;
  CItemArray<CRepInfo> regions;
  struct Case {
    bool collate;
    LONG copies, from, to;
    std::vector<LONG> pages;
  };
  const Case kCases[] = {
      {true, 2, 1, 3, {0, 1, 2, 0, 1, 2}},
      {false, 2, 1, 3, {0, 0, 1, 1, 2, 2}},
      {true, 1, 2, 3, {1, 2}},
      {false, 3, 2, 2, {1, 1, 1}},
  };
  for (const Case& c : kCases) {
    CQuarnRep rep(info, items, bands, regions, nullptr, {});
    rep.collate = c.collate;
    rep.copies = c.copies;
    rep.from_page = c.from;
    rep.to_page = c.to;
    std::vector<LONG> seen;
    rep.BeginPrintPages();
    bool done = false;
    while (!done && seen.size() < 100) {
      seen.push_back(rep.PrintPage());
      rep.NextPrintPage(&done);
    }
    EXPECT_EQ(seen, c.pages);
  }
}

}  // namespace
