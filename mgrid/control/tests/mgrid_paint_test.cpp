// The grid painted on the recording backend: what the paint driver draws with and without a
// dataset, the indicator's numbers and pictures, the selection's alpha, the primitives' clip
// edge and shared border lines, header lines, check boxes, and the picture cache of image
// columns filled from the landed image set.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "datactl/imageset/image_set_control.h"
#include "mgrid/control/tests/mgrid_fixture.h"
#include "mgrid/engine/cell_draw.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/settings.h"
#include "platform/win/input.h"
#include "testing/app_server_double.h"
#include "testing/picture_bytes.h"

namespace mgridtest {
namespace {

// The calls a paint of the grid makes on the recording backend.
std::vector<std::string> PaintCalls(CLuMGridU* grid, int* result = nullptr) {
  plat::gdi::Recording recording;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 400, 300);
  HGDIOBJ old = SelectObject(dc, bitmap);
  recording.Clear();
  const int painted = grid->Paint(dc);
  if (result) *result = painted;
  std::vector<std::string> calls = recording.Calls();
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return calls;
}

size_t CountContaining(const std::vector<std::string>& calls, const std::string& text) {
  return std::count_if(calls.begin(), calls.end(),
                       [&](const std::string& c) { return c.find(text) != std::string::npos; });
}

using MGridPainting = MGridPage;

TEST_F(MGridPainting, NothingWithoutLayoutOrWithDrawOff) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}});
  int painted = -1;
  PaintCalls(grid, &painted);
  EXPECT_EQ(painted, 0);
  Put(grid, u"ColumnInfo", CComVariant(kTwoLineLayout));
  PaintCalls(grid, &painted);
  EXPECT_EQ(painted, 1);
  Put(grid, u"Draw", CComVariant(LONG{0}));
  PaintCalls(grid, &painted);
  EXPECT_EQ(painted, 0);
}

TEST_F(MGridPainting, WithoutADatasetTheHeaderAndTheUnboundCornerAreDrawn) {
  CLuMGridU* grid = Make({{u"ColumnInfo", kTwoLineLayout}});
  const auto calls = PaintCalls(grid);
  EXPECT_EQ(CountContaining(calls, "\"Code\""), 1u);
  EXPECT_EQ(CountContaining(calls, "\"Qty\""), 1u);
  EXPECT_EQ(CountContaining(calls, "\"a\""), 0u);  // no records
  // The corner picture is the unbound one (213); only one picture is drawn.
  EXPECT_EQ(CountContaining(calls, "TransparentBlt"), 1u);
  EXPECT_EQ(grid->GetPicture(213) != nullptr, true);
}

TEST_F(MGridPainting, RecordsTheirTextsAndIndexNumbers) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  auto calls = PaintCalls(grid);
  for (const char* text : {"\"a\"", "\"Pear\"", "\"24\"", "\"40\"", "\"Kiwi\""})
    EXPECT_EQ(CountContaining(calls, text), 1u) << text;
  Put(grid, u"IndicatorInfo", CComVariant(u"<INDICATOR width='30' indexnumber='true'/>"));
  Put(grid, u"ViewSummary", CComVariant(LONG{1}));
  calls = PaintCalls(grid);
  EXPECT_EQ(CountContaining(calls, "\"3\")"), 1u);
  EXPECT_EQ(CountContaining(calls, "\"S\")"), 1u);
  EXPECT_EQ(CountContaining(calls, "\"43\")"), 1u);  // the summary GFSUM(QTY)
}

TEST_F(MGridPainting, TheSelectionIsFainterWithoutTheFocus) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  ds_->put_RowPosition(2);
  ASSERT_EQ(grid->FocusState(), 1);
  EXPECT_EQ(grid->SelectionAlpha(), 20);
  const auto calls = PaintCalls(grid);
  EXPECT_GE(CountContaining(calls, "AlphaBlend"), 2u);  // the record band and its indicator
  EXPECT_EQ(CountContaining(calls, "DrawFocusRect"), 1u);
  Put(grid, u"SelectedColorRate", CComVariant(LONG{40}));
  EXPECT_EQ(grid->SelectionAlpha(), 40);
}

// What a person sees of the current row: its row mark in the indicator (the plus sign of an
// inserted row) stands out from the ground it is drawn on, the default selection's blend, as
// much as another row's mark stands out from the plain indicator, with and without the
// focus. A mark is read as the largest difference of a colour channel between the cell's
// ground (its most common colour) and any pixel of the cell, on the raster backend.
TEST_F(MGridPainting, RowMarksStandOutOnTheSelection) {
  ds_->Table().AppendRow(u"f,Lime,3", CDataTable::kRowInserted, 0);
  ds_->Table().AppendRow(u"g,Date,4", CDataTable::kRowInserted, 0);
  CLuMGridU* grid = Make({{u"DataID", u"ds"},
                          {u"ColumnInfo", kTwoLineLayout},
                          {u"IndicatorInfo", u"<INDICATOR width='18'/>"}});
  ds_->put_RowPosition(6);
  auto contrast = [&](int row) {
    plat::gdi::Surface surface(300, 400, plat::gdi::Backend::kRaster);
    HDC dc = surface.CreateDC();
    grid->Paint(dc);
    std::map<COLORREF, int> counts;
    std::vector<COLORREF> cell;
    for (int y = 40 + (row - 1) * 40 + 3; y < 40 + row * 40 - 3; ++y)
      for (int x = 3; x < 15; ++x) cell.push_back(GetPixel(dc, x, y));
    ReleaseDC(nullptr, dc);
    for (COLORREF c : cell) ++counts[c];
    const COLORREF ground =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
    int most = 0;
    for (COLORREF c : cell)
      most = std::max({most, std::abs(GetRValue(c) - GetRValue(ground)),
                       std::abs(GetGValue(c) - GetGValue(ground)),
                       std::abs(GetBValue(c) - GetBValue(ground))});
    return most;
  };
  for (const bool focused : {false, true}) {
    SCOPED_TRACE(focused ? "focused" : "not focused");
    if (focused) SetFocus(grid->EngineWindow());
    EXPECT_EQ(grid->FocusState(), focused ? kFocusGrid : kFocusNone);
    EXPECT_GE(contrast(7), 128);  // another row's dark mark on the plain indicator
    EXPECT_GE(contrast(6), 128);  // the current row's mark on the selection
  }
}

TEST(MGridCellPrimitives, ClipEdgeBorderAndLines) {
  plat::gdi::Recording recording;
  HDC dc = CreateCompatibleDC(nullptr);
  CMGridCellFormat f;
  recording.Clear();
  DrawCellText(f, dc, RECT{0, 0, 40, 20}, u"x", 40);  // wholly left of the clip edge
  EXPECT_TRUE(recording.Calls().empty());
  DrawCellText(f, dc, RECT{0, 0, 40, 20}, u"", -1);
  const auto calls = recording.Calls();
  EXPECT_EQ(CountContaining(calls, "[0,0 39,0 39,19 0,19 0,0]"), 1u) << recording.Text();
  recording.Clear();
  DrawCellText(f, dc, RECT{10, 10, 40, 30}, u"", -1);
  EXPECT_EQ(CountContaining(recording.Calls(), "[9,9 39,9 39,29 9,29 9,9]"), 1u);
  // Two header lines centred as a block around the cell's middle.
  recording.Clear();
  f.SetAlign(18);
  f.SetBorderStyle(0);
  DrawCellTextLines(f, dc, RECT{0, 0, 100, 100}, u"Unit;Price", -1);
  std::vector<std::string> texts;
  for (const auto& c : recording.Calls())
    if (c.rfind("ExtTextOutW", 0) == 0) texts.push_back(c);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("\"Unit\""), std::string::npos);
  EXPECT_NE(texts[1].find("\"Price\""), std::string::npos);
  SIZE size{};
  GetTextExtentPoint32W(dc, u"Unit;Price", 10, &size);
  const int top = 50 - size.cy;  // the block of two lines is centred
  EXPECT_NE(texts[0].find(", " + std::to_string(top) + ", 4, ("), std::string::npos) << texts[0];
  DeleteDC(dc);
}

// The landed image set answering every key with a small picture, recording the keys.
class KeyedImages : public CLuImageSetU {
 public:
  std::vector<std::u16string> asked;
  HRESULT GetPicture(LPCWSTR key, IPicture** pic) override {
    asked.emplace_back(key);
    // A 2 x 2 24-bit bottom-up bitmap file.
    static const uint8_t bmp[] = {
        'B', 'M', 70, 0, 0,  0, 0,   0, 0, 0, 54,  0, 0, 0, 40,  0, 0, 0, 2, 0, 0,   0, 2, 0,
        0,   0,   1,  0, 24, 0, 0,   0, 0, 0, 16,  0, 0, 0, 0,   0, 0, 0, 0, 0, 0,   0, 0, 0,
        0,   0,   0,  0, 0,  0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0};
    return plat::gdi::LoadPicture(bmp, pic);
  }
};

TEST_F(MGridPage, ImageColumnsFetchEachKeyOnceAndRefreshByRange) {
  ASSERT_EQ(RegisterLuImageSetU(), S_OK);
  plat::web::Element& e = page_.AddElement(u"OBJECT", {{u"id", u"img"}});
  auto images = plat::MakeComObject<KeyedImages>();
  e.SetObject(static_cast<IImageSetU*>(images.get()));
  images->SetClientSite(&e.Site());
  // Rows 1 and 3 share a key.
  ds_->put_NameString(3, CComBSTR(u"CODE"), CComBSTR(u"a"));
  // Without a window, so that changed values are not fetched by their notices.
  CLuMGridU* grid = Make({{u"DataID", u"ds"},
                          {u"ImageDataID", u"img"},
                          {u"ColumnInfo",
                           u"<L><COLUMN id='pic' refcolid='CODE'><VIEW left='0' top='0' right='20' "
                           u"bottom='20'/><CHILD type='image'/></COLUMN></L>"}},
                         false);
  ASSERT_EQ(grid->ImageSet(), static_cast<IImageSetU*>(images.get()));
  grid->LoadImageColumns();
  EXPECT_EQ(grid->CachedPictureCount(), 4u);
  EXPECT_EQ(std::count(images->asked.begin(), images->asked.end(), u"a"), 1);
  EXPECT_TRUE(grid->CachedPicture(u"d"));
  // A sub-total row is never asked for a picture.
  ds_->levels = {0, 0, 0, 1};
  images->asked.clear();
  grid->LoadImageColumns();
  EXPECT_EQ(images->asked, (std::vector<std::u16string>{u"a", u"b", u"e"}));
  // A changed key of row 2 is fetched by UpdateImageSet over rows 1 and 2 (3 is left out).
  ds_->put_NameString(2, CComBSTR(u"CODE"), CComBSTR(u"new"));
  ds_->put_NameString(3, CComBSTR(u"CODE"), CComBSTR(u"late"));
  images->asked.clear();
  Call(grid, u"UpdateImageSet", {CComVariant(u"CODE"), CComVariant(LONG{1}), CComVariant(LONG{3})});
  EXPECT_TRUE(grid->CachedPicture(u"new"));
  EXPECT_FALSE(grid->CachedPicture(u"late"));
  EXPECT_EQ(images->asked, (std::vector<std::u16string>{u"new"}));
}

}  // namespace
}  // namespace mgridtest

namespace mgridtest {
namespace {

TEST_F(MGridPage, LayoutPicturesComeFromThePagesOriginWithinBounds) {
  plat::MessageLoop loop;
  testkit::AppServerDouble server;
  page_.SetUrl(plat::utf8::ToUtf16(server.Url("/page.html")));
  const std::string bmp = testkit::OneRedPixelBmp();
  testkit::AppServerDouble::Reply picture;
  picture.body = bmp;
  server.Script("/pic.bmp", picture);
  testkit::AppServerDouble::Reply large;
  large.body = bmp + std::string(4096, '\0');
  server.Script("/large.bmp", large);
  CLuMGridU* grid = Make({}, false);
  HBITMAP got = grid->DownloadImage(u"pic.bmp");
  ASSERT_TRUE(got);
  EXPECT_EQ(BitmapSize(got).cx, 1);
  DeleteObject(got);
  EXPECT_FALSE(grid->DownloadImage(u"/missing.bmp"));  // 404
  const std::string other = "http://localhost:" + std::to_string(server.Port()) + "/pic.bmp";
  EXPECT_FALSE(grid->DownloadImage(plat::utf8::ToUtf16(other)));  // another origin
  // Another origin reached by a redirect.
  testkit::AppServerDouble::Reply moved;
  moved.location = other;
  server.Script("/moved.bmp", moved);
  EXPECT_FALSE(grid->DownloadImage(u"/moved.bmp"));
  plat::settings::Set("mgrid_image_max_bytes", "1024");
  EXPECT_FALSE(grid->DownloadImage(u"/large.bmp"));
  plat::settings::Unset("mgrid_image_max_bytes");
  got = grid->DownloadImage(u"/large.bmp");
  EXPECT_TRUE(got);
  DeleteObject(got);
  grids_.clear();
  plat::web::ClosePage(&page_);
}

}  // namespace
}  // namespace mgridtest

namespace mgridtest {
namespace {

std::u16string OneLine(std::u16string_view id, std::u16string_view ref, int left, int right,
                       std::u16string_view child, std::u16string_view inner = {}) {
  auto n = [](int v) { return plat::utf8::ToUtf16(std::to_string(v)); };
  return u"<COLUMN id='" + std::u16string(id) + u"' refcolid='" + std::u16string(ref) +
         u"'><HEADER left='" + n(left) + u"' top='0' right='" + n(right) +
         u"' bottom='20'/><VIEW left='" + n(left) + u"' top='0' right='" + n(right) +
         u"' bottom='20'/>" + std::u16string(child) + std::u16string(inner) + u"</COLUMN>";
}

TEST_F(MGridPainting, BarsPasswordsBoxesAndMergedRuns) {
  // Rows 1-3 share their code; QTY is 3, 12, 1, 20, 7.
  for (LONG row : {2, 3}) ds_->put_NameString(row, CComBSTR(u"CODE"), CComBSTR(u"a"));
  CLuMGridU* grid = Make(
      {{u"DataID", u"ds"},
       {u"ColumnInfo",
        u"<L>" +
            OneLine(u"code", u"CODE", 0, 60, u"",
                    u"<SUPPRESS><REFCOLID>CODE</REFCOLID></SUPPRESS>") +
            OneLine(u"bar", u"QTY", 60, 260, u"<CHILD type='bar' min='5' max='10' align='left'/>") +
            OneLine(u"pw", u"NAME", 260, 320, u"<CHILD type='edit' inputtype='password'/>") +
            OneLine(u"ok", u"CODE", 320, 350, u"<CHILD type='check'/>") + u"</L>"}});
  auto calls = PaintCalls(grid);
  // One cell three records high for the three equal codes (indicator 16, header 20).
  EXPECT_EQ(CountContaining(calls, "(16,20,76,80)"), 1u);
  EXPECT_EQ(CountContaining(calls, "\"a\""), 1u);
  // Bars: 12 and 20 fill the inner width (79..273), 7 two fifths (rounded), 3 and 1 none.
  std::vector<std::string> blits;
  for (const auto& c : calls)
    if (c.rfind("BitBlt", 0) == 0) blits.push_back(c);
  ASSERT_EQ(blits.size(), 3u);
  EXPECT_NE(blits[0].find(", 79, 43, 194, 14,"), std::string::npos) << blits[0];
  EXPECT_NE(blits[2].find(", 79, 103, 78, 14,"), std::string::npos) << blits[2];
  EXPECT_EQ(CountContaining(calls, "\"*****\""), 1u);  // Apple
  EXPECT_EQ(CountContaining(calls, "\"Apple\""), 0u);
  // Check boxes sit on the window colour while the grid is enabled, on the button face when not.
  auto colour_text = [](COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "{#%02X%02X%02X}", c & 0xFF, (c >> 8) & 0xFF,
                  (c >> 16) & 0xFF);
    return std::string(text);
  };
  const std::string face = colour_text(GetSysColor(COLOR_BTNFACE));
  // The fills with the button-face brush (named at its first use in a recording).
  auto face_fills = [&](const std::vector<std::string>& list) {
    std::string brush;
    for (const auto& c : list) {
      const size_t at = c.find(face);
      if (at == std::string::npos) continue;
      const size_t start = c.rfind("brush", at);
      if (start != std::string::npos) brush = c.substr(start, at - start);
      break;
    }
    if (brush.empty()) return size_t{0};
    return static_cast<size_t>(std::count_if(list.begin(), list.end(), [&](const std::string& c) {
      return c.rfind("FillRect", 0) == 0 &&
             (c.find(brush + ")") != std::string::npos || c.find(brush + "{") != std::string::npos);
    }));
  };
  const size_t before = face_fills(calls);  // the header cells
  Put(grid, u"Enable", CComVariant(false));
  calls = PaintCalls(grid);
  EXPECT_EQ(face_fills(calls), before + 5);  // and the five boxes
}

TEST_F(MGridPage, BestFitWidthTakesTheWidestText) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  plat::gdi::Recording recording;  // fixed text metrics
  HDC dc = CreateCompatibleDC(nullptr);
  const CMGridColumn* name = grid->FindColumn(u"name");
  SIZE widest{};
  LOGFONTW lf = name->view.GetLogFont();
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, u"Apple", 5, &widest);
  SelectObject(dc, old);
  DeleteObject(font);
  EXPECT_EQ(grid->BestFitWidth(*name, dc, false), widest.cx + 6);
  EXPECT_GE(grid->BestFitWidth(*name, dc, true), widest.cx + 6);
  DeleteDC(dc);
}

}  // namespace
}  // namespace mgridtest

namespace mgridtest {
namespace {

TEST_F(MGridPainting, RowModeDrawsOneFocusRectangleForSeveralRows) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  grid->SelectedRows() = {grid->Tree().FindByRow(4), grid->Tree().FindByRow(2),
                          grid->Tree().FindByRow(3)};
  const auto calls = PaintCalls(grid);
  EXPECT_EQ(CountContaining(calls, "DrawFocusRect"), 1u);
  // Three record bands and their three indicator cells.
  EXPECT_EQ(CountContaining(calls, "AlphaBlend"), 6u);
  // Around the first selected row, row 4: the fourth record (header 40, records 40 high),
  // from the indicator to the widest view cell.
  EXPECT_EQ(CountContaining(calls, "DrawFocusRect(dc1, (16,160,215,199))"), 1u);
}

}  // namespace
}  // namespace mgridtest

namespace mgridtest {
namespace {

TEST(MGridCellPrimitives, ASortIconInANarrowCellSitsAtTheRightEdge) {
  plat::gdi::Recording recording;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP up = CreateBitmap(8, 7, 1, 32, nullptr);
  CMGridCellFormat f;
  f.SetBorderStyle(0);
  f.SetAlign(17);  // left, middle
  f.SetIconState(1);
  const MGridIcons icons{up, nullptr};
  recording.Clear();
  DrawCellText(f, dc, RECT{0, 0, 40, 20}, u"Quantity", -1, &icons);
  std::string blit, text;
  for (const auto& c : recording.Calls()) {
    if (c.rfind("TransparentBlt", 0) == 0) blit = c;
    if (c.rfind("ExtTextOutW", 0) == 0) text = c;
  }
  EXPECT_NE(blit.find(", 30, 7, 8, 7,"), std::string::npos) << blit;  // 2 from the right
  EXPECT_NE(text.find(", (3,"), std::string::npos) << text;
  EXPECT_NE(text.find(",28,"), std::string::npos) << text;  // the text stops 4 before it
  DeleteObject(up);
  DeleteDC(dc);
}

}  // namespace
}  // namespace mgridtest
