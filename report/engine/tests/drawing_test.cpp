// Drawing report pages on the recording backend (calls in logical units of MM_LOMETRIC,
// fixed text metrics: a font of height h is h high and h / 2 wide per Latin character):
// page markers, the four text layouts, the background setting and its nine places, band
// and item drawing (pens, boxes under Transparent, aggregates, cross-tab repetitions, fonts
// with the charset check, the Tahoma substitution) and images from the image list.
#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "platform/sys/utf8.h"
#include "report/engine/quarn_rep.h"
#include "report/engine/report_definition.h"
#include "report/engine/tests/report_test_page.h"

namespace {

using plat::gdi::Recording;
using reptest::DataPage;
using reptest::RecordingOwner;

// The calls of the log whose name is one of the prefixes, in order.
std::vector<std::string> Calls(const Recording& r, std::initializer_list<std::string_view> names) {
  std::vector<std::string> out;
  for (const std::string& call : r.Calls())
    for (std::string_view name : names)
      if (call.compare(0, name.size() + 1, std::string(name) + "(") == 0) out.push_back(call);
  return out;
}

// The call with "font12" written "font": fonts are numbered in order of first use.
std::string WithoutFontNumbers(std::string call) {
  for (size_t at = call.find("font"); at != std::string::npos; at = call.find("font", at + 4)) {
    size_t end = at + 4;
    while (end < call.size() && call[end] >= '0' && call[end] <= '9') ++end;
    call.erase(at + 4, end - at - 4);
  }
  return call;
}

// A BMP of w x h 24-bit pixels, all of one colour.
std::vector<uint8_t> Bmp(int w, int h) {
  const int row = (w * 3 + 3) & ~3;
  const uint32_t size = 54 + static_cast<uint32_t>(row * h);
  std::vector<uint8_t> b(size, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4);
  put(22, static_cast<uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (size_t i = 54; i < size; ++i) b[i] = 0x80;
  return b;
}

// A page object whose "MetaImage" property gives a picture, or fails with the given result.
class PageObject : public plat::ComObject<IDispatch> {
 public:
  explicit PageObject(HRESULT answer) : answer_(answer) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* id) override {
    if (std::u16string_view(names[0]) != u"MetaImage") return DISP_E_UNKNOWNNAME;
    *id = 7;
    return S_OK;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    if (FAILED(answer_)) return answer_;
    plat::CComPtr<IPicture> picture;
    const std::vector<uint8_t> bytes = Bmp(8, 8);
    EXPECT_EQ(plat::gdi::LoadPicture(bytes, &picture), S_OK);
    result->vt = VT_UNKNOWN;
    result->punkVal = picture.Detach();
    return S_OK;
  }

 private:
  HRESULT answer_;
};

class DrawTest : public ::testing::Test {
 protected:
  DrawTest() : owner_(&page_.site), def_(&owner_) {
    def_.m_Main.m_MargineX = def_.m_Main.m_MargineY = 50;
    def_.m_Main.m_BandColumn = u"none";
    page_.AddDataSet(u"d", "rows25.xml");
    def_.m_Main.DetailDataID = u"d";
    dc_ = CreateCompatibleDC(nullptr);
    SetMapMode(dc_, MM_LOMETRIC);
    LOGFONTW lf;
    lf.lfHeight = 30;
    std::u16string_view face = u"Fixed";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    font_ = CreateFontIndirectW(&lf);
    SelectObject(dc_, font_);
  }
  ~DrawTest() override {
    DeleteDC(dc_);
    DeleteObject(font_);
  }
  CQuarnRep& Build(std::u16string_view format, CRepOutputOptions options = {}) {
    EXPECT_EQ(def_.ParseFormat(format), 1) << (owner_.errors.empty() ? 0 : owner_.errors[0].id);
    rep_ = std::make_unique<CQuarnRep>(def_.m_Main, def_.m_Items, def_.m_Bands, def_.m_RepInfoArray,
                                       &images_, options);
    rep_->PrepareData(0);
    return *rep_;
  }
  // Draws band 0 of the definition at (0, 0) for the detail row.
  void DrawFirstBand(CQuarnRep& rep, LONG row = 1, LONG page = 0) {
    CPageState s = rep.DrawState();
    s.row = row;
    s.page = page;
    s.in_detail = 1;
    const CBandInfo* band = def_.m_Bands[0];
    rep.DrawBand(dc_, band->StartIndex, band->m_EndIndex, 0, 0, band->m_Height, s);
  }

  Recording recording_;
  DataPage page_;
  RecordingOwner owner_;
  CReportDefinition def_;
  CRepImageList images_;
  std::unique_ptr<CQuarnRep> rep_;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
};

TEST(RepDraw, PageMarkers) {
  struct Case {
    std::u16string_view text;
    std::u16string_view shown;
  };
  constexpr Case kCases[] = {{u"Page #P of #T", u"Page 2 of 5"},
                             {u"&p/&t", u"2/5"},
                             {u"#X and &", u"#X and &"},
                             {u"##P", u"#2"},
                             {u"#P", u"2"},
                             {u"no markers here", u"no markers here"},
                             {u"", u""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text));
    EXPECT_EQ(CQuarnRep::ReplacePageMarkers(c.text, 1, 5), c.shown);
  }
}

TEST_F(DrawTest, SingleLinePlacementAndClip) {
  CQuarnRep& rep = Build(u"<B>id=title</B>");
  struct Case {
    int align, valign;
    const char* call;
  };
  // Item (100, -100) to (500, -160): the clip runs 3 inside left and right, 3 outside top
  // and bottom; the text's top is T - 3 (top), (Ct + Cb + th) / 2 (centre), or B + 3 + th.
  const Case kCases[] = {
      {0, 0, "ExtTextOutW(dc1, 103, -103, 4, (103,-97,497,-163), \"abc\")"},
      {1, 1, "ExtTextOutW(dc1, 300, -115, 4, (103,-97,497,-163), \"abc\")"},
      {2, 2, "ExtTextOutW(dc1, 497, -127, 4, (103,-97,497,-163), \"abc\")"},
  };
  for (const Case& c : kCases) {
    recording_.Clear();
    rep.DrawTextItem(dc_, RECT{100, -100, 500, -160}, u"abc", c.align, c.valign, false, false);
    EXPECT_EQ(Calls(recording_, {"ExtTextOutW"}), std::vector<std::string>{c.call});
  }
  recording_.Clear();
  rep.DrawTextItem(dc_, RECT{100, -100, 500, -160}, std::nullopt, 0, 0, false, false);
  EXPECT_TRUE(Calls(recording_, {"ExtTextOutW", "DrawTextW"}).empty());
}

TEST_F(DrawTest, WordWrappedAndLineFeedLayouts) {
  CQuarnRep& rep = Build(u"<B>id=title</B>");
  // Four lines of 30 in an item 60 high keep their top whatever the vertical alignment.
  for (int valign = 0; valign < 3; ++valign) {
    recording_.Clear();
    rep.DrawTextItem(dc_, RECT{0, 0, 106, -60}, u"aaaa bbbb cccc dddd", 1, valign, true, false);
    auto calls = Calls(recording_, {"DrawTextW"});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "DrawTextW(dc1, \"aaaa bbbb cccc dddd\", (3,-3,103,-57), 2065)");
  }
  // One line in a taller item: placed by the vertical alignment.
  const char* kShort[] = {"(3,-3,103,-197)", "(3,-85,103,-115)", "(3,-167,103,-197)"};
  for (int valign = 0; valign < 3; ++valign) {
    recording_.Clear();
    rep.DrawTextItem(dc_, RECT{0, 0, 106, -200}, u"ab", 0, valign, true, false);
    EXPECT_EQ(Calls(recording_, {"DrawTextW"}).back(),
              std::string("DrawTextW(dc1, \"ab\", ") + kShort[valign] + ", 2064)");
  }
  // Line-feed lines: the third would end below the item and is dropped.
  recording_.Clear();
  rep.DrawTextItem(dc_, RECT{0, 0, 106, -70}, u"a\r\nb\nc\n", 2, 0, false, true);
  EXPECT_EQ(Calls(recording_, {"DrawTextW"}),
            (std::vector<std::string>{"DrawTextW(dc1, \"a\", (3,0,103,-70), 1024)",
                                      "DrawTextW(dc1, \"a\", (3,-3,103,-33), 2)",
                                      "DrawTextW(dc1, \"b\", (3,-33,103,-63), 2)"}));
}

TEST_F(DrawTest, VerticalTextWrapsIntoColumnsPushedRight) {
  CQuarnRep& rep = Build(u"<B>id=title</B>");
  // Cells 30 high in an item 100 high: three characters a column, the columns 15 + 3 wide
  // against the right edge.
  rep.DrawVerticalText(dc_, RECT{0, 0, 200, -100}, u"abcde", 2, 0);
  EXPECT_EQ(Calls(recording_, {"DrawTextW"}),
            (std::vector<std::string>{"DrawTextW(dc1, \"a\", (161,-3,179,-97), 1)",
                                      "DrawTextW(dc1, \"b\", (161,-33,179,-97), 1)",
                                      "DrawTextW(dc1, \"c\", (161,-63,179,-97), 1)",
                                      "DrawTextW(dc1, \"d\", (179,-3,197,-97), 1)",
                                      "DrawTextW(dc1, \"e\", (179,-33,197,-97), 1)"}));
}

TEST(RepBackground, ParseBackground) {
  CRepBackground bg;
  EXPECT_EQ(bg.colour, u"black");
  bg.Parse(u"Type=T, Src=Draft, Pos=Center, FontSize=30, Color=red, FontName=Serif");
  EXPECT_EQ(bg.kind, kBackgroundText);
  EXPECT_EQ(bg.position, kPosCenter);
  EXPECT_EQ(bg.height, 100);
  EXPECT_EQ(bg.colour, u"red");
  // The empty text keeps everything; Src alone resets the kind to none; the face stays.
  bg.Parse(u"");
  EXPECT_EQ(bg.kind, kBackgroundText);
  bg.Parse(u"Src=Other");
  EXPECT_EQ(bg.kind, kBackgroundNone);
  EXPECT_EQ(bg.face, u"Serif");
  EXPECT_EQ(bg.colour, u"black");
  EXPECT_EQ(bg.height, 66);
  struct Case {
    std::u16string_view text;
    LONG kind, position, height;
    std::u16string_view source;
  };
  constexpr Case kCases[] = {
      {u"type=t, pos=center", kBackgroundText, kPosCenter, 66, u"Other"},
      {u"Type=I, Pos=bottomright", kBackgroundImage, kPosBottomRight, 66, u"Other"},
      {u"Type=X, Pos=Nowhere", kBackgroundImage, kPosCenter, 66, u"Other"},
      {u"Pos=TopLeft, Src=, FontSize=-5", kBackgroundNone, kPosTopLeft, 66, u"Other"},
      {u"Src=a=b, Pos = Left , Src = logo.bmp", kBackgroundNone, kPosLeft, 66, u"logo.bmp"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text));
    bg.Parse(c.text);
    EXPECT_EQ(bg.kind, c.kind);
    EXPECT_EQ(bg.position, c.position);
    EXPECT_EQ(bg.height, c.height);
    EXPECT_EQ(bg.source, c.source);
  }
}

TEST_F(DrawTest, BackgroundPlacesAndImageSize) {
  CRepBackground bg;
  CRepOutputOptions options;
  options.background = &bg;
  // A4 landscape, margins 50, a box 400 x 300.
  CQuarnRep& rep = Build(u"<B>id=title</B>", options);
  const RECT kPlaces[9] = {
      {2420, -1650, 2820, -1950}, {1235, -850, 1635, -1150}, {1235, -50, 1635, -350},
      {1235, -1650, 1635, -1950}, {50, -850, 450, -1150},    {2420, -850, 2820, -1150},
      {50, -50, 450, -350},       {2420, -50, 2820, -350},   {50, -1650, 450, -1950}};
  CPageState s;
  for (LONG pos = 0; pos < 9; ++pos) {
    SCOPED_TRACE(pos);
    bg.position = pos;
    RECT box;
    rep.PlaceBackground(&box, 400, 300, s);
    EXPECT_EQ(box, kPlaces[pos]);
  }
  // A 400 x 300 pixel image is a box of 40 x 30 mm: 151 x 113 pixels at 96 dpi.
  bg.Parse(u"Type=I, Src=http://host/bg.bmp, Pos=TopLeft");
  images_.SetData(images_.Add(u"http://host/bg.bmp"), Bmp(400, 300));
  recording_.Clear();
  EXPECT_EQ(rep.DrawBackground(dc_, s), 1);
  auto blits = Calls(recording_, {"StretchBlt"});
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_NE(blits[0].find("StretchBlt(dc1, 19, 19, 151, 113"), std::string::npos) << blits[0];
  // Text: the face of message 903 when none is named, at the Background's height.
  bg.Parse(u"Type=T, Src=Draft, FontSize=30, Color=#FF0000");
  recording_.Clear();
  EXPECT_EQ(rep.DrawBackground(dc_, s), 1);
  const std::string log = recording_.Text();
  EXPECT_NE(log.find("font2{\"Arial\" 100 0 charset 1}"), std::string::npos) << log;
  EXPECT_NE(log.find("SetTextColor(dc1, #FF0000)"), std::string::npos);
  EXPECT_NE(log.find("DrawTextW(dc1, \"Draft\", (1310,-950,1560,-1050), 2053)"), std::string::npos)
      << log;
}

TEST_F(DrawTest, PensBoxesAndAggregates) {
  CRepOutputOptions transparent;
  transparent.transparent = true;
  const std::u16string_view format =
      u"<B>id=default, left=0, top=0, right=1000, bottom=100"
      u"<L>left=0, top=10, right=100, bottom=10, penstyle=dot, penwidth=3</L>"
      u"<X>left=200, top=0, right=300, bottom=50, bgcolor=#00FF00</X>"
      u"<S>id=total(amount), left=400, top=20, right=500, bottom=60</S>"
      u"<S>id=avg(nosuch), left=600, top=20, right=700, bottom=60</S></B>";
  {
    CQuarnRep& rep = Build(format);
    DrawFirstBand(rep);
    EXPECT_EQ(Calls(recording_, {"MoveToEx", "LineTo"}),
              (std::vector<std::string>{"MoveToEx(dc1, 0, -10)", "LineTo(dc1, 100, -10)",
                                        "MoveToEx(dc1, 0, -9)", "LineTo(dc1, 100, -9)",
                                        "MoveToEx(dc1, 0, -8)", "LineTo(dc1, 100, -8)",
                                        "MoveToEx(dc1, 0, -7)", "LineTo(dc1, 100, -7)"}));
    EXPECT_EQ(Calls(recording_, {"Rectangle"}),
              std::vector<std::string>{"Rectangle(dc1, 200, 0, 300, -50)"});
    EXPECT_EQ(Calls(recording_, {"TextOutW", "ExtTextOutW"}),
              std::vector<std::string>{"TextOutW(dc1, 400, -20, \"#####\")"});
  }
  recording_.Clear();
  CQuarnRep& rep = Build(format, transparent);
  DrawFirstBand(rep);
  EXPECT_TRUE(Calls(recording_, {"Rectangle"}).empty());
  EXPECT_EQ(Calls(recording_, {"LineTo"}).size(), 4u + 4u);
}

TEST_F(DrawTest, CrosstabRepetitionsMoveTheItemsToTheirRight) {
  const std::u16string_view format =
      u"<B>id=default, left=0, top=0, right=1900, bottom=50"
      u"<O>left=100, top=0, right=400, bottom=50"
      u"<C>id=amt_$$, left=100, top=0, right=400, bottom=50, align=left</C></O>"
      u"<T>id=after, left=500, top=0, right=600, bottom=50, align=left</T></B>";
  struct Case {
    const char* data;
    std::vector<std::string> texts;
  };
  const Case kCases[] = {
      // The repeated C item keeps the band's font (the DC's, 30 high); the T item gets the
      // default one (33 high); both centred vertically.
      {"crosstab3.xml",
       {"ExtTextOutW(dc1, 103, -10, 4, (103,3,397,-53), \"10\")",
        "ExtTextOutW(dc1, 403, -10, 4, (403,3,697,-53), \"20\")",
        "ExtTextOutW(dc1, 703, -10, 4, (703,3,997,-53), \"30\")",
        "ExtTextOutW(dc1, 1103, -8, 4, (1103,3,1197,-53), \"after\")"}},
      {"rows25.xml", {"ExtTextOutW(dc1, 203, -8, 4, (203,3,297,-53), \"after\")"}},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.data);
    const std::u16string id = u"d" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
    page_.AddDataSet(id, c.data);
    def_.m_Main.DetailDataID = id;
    recording_.Clear();
    CQuarnRep& rep = Build(format);
    DrawFirstBand(rep);
    EXPECT_EQ(Calls(recording_, {"ExtTextOutW"}), c.texts);
  }
}

TEST_F(DrawTest, FontsCharsetFallbackAndTahoma) {
  const std::u16string_view format =
      u"<B>id=title, left=0, top=0, right=1000, bottom=100"
      u"<T>id=one, face='NoSuchFace', left=0, top=0, right=500, bottom=50</T>"
      u"<T>id=two, face='3 of 9 Barcode', left=500, top=0, right=1000, bottom=50</T></B>";
  struct Case {
    UINT code_page;
    bool enable_face;
    std::vector<std::string> fonts;
  };
  const Case kCases[] = {
      // A face missing in the page's charset falls back to DEFAULT_CHARSET.
      {949,
       false,
       {"SelectObject(dc1, font{\"NoSuchFace\" 33 400 charset 1})",
        "SelectObject(dc1, font{\"3 of 9 Barcode\" 33 400 charset 1})"}},
      // A UTF-8 page draws every face but the bar-code one in Tahoma, for the output only.
      {65001,
       false,
       {"SelectObject(dc1, font{\"NoSuchFace\" 33 400 charset 1})",
        "SelectObject(dc1, font{\"Tahoma\" 33 400 charset 1})", "SelectObject(dc1, font)",
        "SelectObject(dc1, font{\"3 of 9 Barcode\" 33 400 charset 1})"}},
      {65001,
       true,
       {"SelectObject(dc1, font{\"NoSuchFace\" 33 400 charset 1})",
        "SelectObject(dc1, font{\"3 of 9 Barcode\" 33 400 charset 1})"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code_page);
    owner_.code_page = c.code_page;
    CRepOutputOptions options;
    options.enable_font_face = c.enable_face;
    recording_.Clear();
    CQuarnRep& rep = Build(format, options);
    DrawFirstBand(rep);
    std::vector<std::string> fonts;
    for (const std::string& call : Calls(recording_, {"SelectObject"}))
      if (call.find("font") != std::string::npos && call.find("font1") == std::string::npos)
        fonts.push_back(WithoutFontNumbers(call));
    EXPECT_EQ(fonts, c.fonts);
    EXPECT_EQ(Calls(recording_, {"ExtTextOutW"}).size(), 2u);
  }
}

TEST_F(DrawTest, PageMarkersImagesAndBandErrors) {
  CQuarnRep& rep = Build(
      u"<B>id=default, left=0, top=0, right=1000, bottom=100"
      u"<T>id='Page #P of #T', left=0, top=0, right=500, bottom=50, align=left</T>"
      u"<I>id='http://host/a.bmp', left=500, top=0, right=600, bottom=100</I>"
      u"<I>id='http://host/missing.bmp', left=600, top=0, right=700, bottom=100</I></B>");
  LONG pages = 0;
  ASSERT_EQ(rep.Paginate(&pages), 1);
  images_.SetData(images_.Find(u"http://host/a.bmp"), Bmp(4, 4));
  recording_.Clear();
  DrawFirstBand(rep, 1, 1);
  const std::string page = "\"Page 2 of " + std::to_string(pages) + "\"";
  ASSERT_EQ(Calls(recording_, {"ExtTextOutW"}).size(), 1u);
  EXPECT_NE(Calls(recording_, {"ExtTextOutW"})[0].find(page), std::string::npos);
  // One image drawn; the one without bytes draws nothing.
  EXPECT_EQ(Calls(recording_, {"StretchBlt"}).size(), 1u);
  // A blank row leaves the image out.
  recording_.Clear();
  CPageState blank = rep.DrawState();
  blank.blank = 1;
  rep.DrawBand(dc_, 0, def_.m_Bands[0]->m_EndIndex, 0, 0, -100, blank);
  EXPECT_TRUE(Calls(recording_, {"StretchBlt"}).empty());
  rep.DrawBand(dc_, -1, 3, 0, 0, -100, blank);
  ASSERT_FALSE(owner_.errors.empty());
  EXPECT_EQ(owner_.errors.back().id, kErrBandWithoutItem);
}

}  // namespace

namespace {

TEST_F(DrawTest, PageObjectImages) {
  CQuarnRep& rep = Build(
      u"<B>id=default, left=0, top=0, right=1000, bottom=100"
      u"<I>id='@logo', left=0, top=0, right=100, bottom=100</I></B>");
  owner_.object_id = u"logo";
  owner_.object = plat::CComPtr<IDispatch>(plat::MakeComObject<PageObject>(S_OK).get());
  DrawFirstBand(rep);
  EXPECT_EQ(Calls(recording_, {"StretchBlt"}).size(), 1u);
  EXPECT_TRUE(owner_.errors.empty());
  // A property that cannot be read is error 50044 with the dispatch error's text.
  recording_.Clear();
  owner_.object =
      plat::CComPtr<IDispatch>(plat::MakeComObject<PageObject>(DISP_E_MEMBERNOTFOUND).get());
  DrawFirstBand(rep);
  EXPECT_TRUE(Calls(recording_, {"StretchBlt"}).empty());
  ASSERT_EQ(owner_.errors.size(), 1u);
  EXPECT_EQ(owner_.errors[0].id, 50044);
  EXPECT_TRUE(owner_.errors[0].detail && !owner_.errors[0].detail->empty());
  // A page object that is not on the page draws nothing and reports nothing.
  owner_.object_id = u"other";
  DrawFirstBand(rep);
  EXPECT_EQ(owner_.errors.size(), 1u);
}

}  // namespace
