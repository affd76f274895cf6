// The grid's cell services: colour sources (with the page's OnUserColor answer), display
// texts of list columns, the separators and their neutral use by VirtualString and
// VirtualString2, suppression parsing and comparison, and the expression mask of a cell
// evaluated for the cell's own row.
#include <gtest/gtest.h>

#include <chrono>

#include "grid/core/tests/grid_fixture.h"
#include "platform/gdi/objects.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "testing/app_server_double.h"
#include "testing/picture_bytes.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

class GridCells : public gridtest::GridPage {
 protected:
  CLuGridU* Bound(std::u16string_view format) {
    CLuGridU* grid = MakeGrid();
    EXPECT_EQ(Put(u"Format", CComVariant(format)), S_OK);
    EXPECT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
    return grid;
  }
  std::u16string Text(const CComVariant& v) {
    return v.vt == VT_BSTR && v.bstrVal ? std::u16string(plat::BstrView(v.bstrVal)) : u"<null>";
  }
};

// Sources 0 to 4 of text colours: fixed, negative red, dataset column, the page's answer,
// an expression; -1 and unset fall back to the default.
TEST_F(GridCells, ColourSources) {
  CLuGridU* grid = Bound(u"<C>id=NAME color=#00ff00</C><C>id=QTY color=$$</C>"
                         u"<C>id=AMT color=@amt</C><C>id=FLAG color={\"#0000ff\"}</C>");
  script_->SetAnswer(GRIDEVENT_OnUserColor, CComVariant(u"#ff0000"));
  const COLORREF text_default = GetSysColor(COLOR_WINDOWTEXT);
  struct Case {
    int col;
    CComVariant value;
    COLORREF text;
  };
  const Case cases[] = {
      {0, CComVariant(u"Kim"), RGB(0, 255, 0)},
      {1, CComVariant(LONG{-3}), RGB(255, 0, 0)},
      {1, CComVariant(LONG{0}), text_default},
      {1, CComVariant(u"-x"), RGB(255, 0, 0)},
      {2, CComVariant(1.0), RGB(255, 0, 0)},  // the page's answer
      {3, CComVariant(u"T"), RGB(0, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    COLORREF back = 0, text = 0;
    grid->GetCellBackColor(0, 0, c.col, c.value, &back, &text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(back, GetSysColor(COLOR_WINDOW));
  }
  // The page's OnUserColor heard the 1-based row and the name.
  bool asked = false;
  for (const auto& call : script_->calls()) {
    if (call.id == GRIDEVENT_OnUserColor) asked = call.args[0].lVal == 1;
  }
  EXPECT_TRUE(asked);
  // A default colour replaces the system colour, and reads back as #rrggbb.
  Put(u"DefaultColor", CComVariant(u"#123456"));  // Property missing: nothing changes
  CComVariant name(u"BgColor"), value(u"#123456");
  VARIANT args[] = {name, value};
  plat::DispatchCallByName(static_cast<IGridU*>(grid_.get()), u"DefaultColor",
                           DISPATCH_PROPERTYPUT, std::span<const VARIANT>(args, 2), nullptr);
  EXPECT_EQ(Text(Get(u"DefaultColor", {CComVariant(u"bgcolor")})), u"#123456");
  EXPECT_EQ(Text(Get(u"DefaultColor", {CComVariant(u"TextColor")})), u"#000000");
  EXPECT_EQ(Text(Get(u"DefaultColor", {CComVariant(u"other")})), u"");
}

// List columns translate codes; lookups without a dataset and other styles do not.
TEST_F(GridCells, ListDisplayText) {
  CLuGridU* grid = Bound(u"<C>id=ID editstyle=combo data='a:Apple,b:Banana,:Nothing'</C>"
                         u"<C>id=NAME</C>");
  std::u16string out;
  EXPECT_EQ(grid->GetCellDisplayText(CComVariant(u"b"), 0, 0, true, 0, &out), 0);
  EXPECT_EQ(out, u"Banana");
  EXPECT_EQ(grid->GetCellDisplayText(CComVariant(u"z"), 0, 0, true, 0, &out), 1);
  EXPECT_EQ(grid->GetCellDisplayText(CComVariant(u""), 0, 0, true, 0, &out), 1);
  EXPECT_EQ(grid->GetCellDisplayText(CComVariant(u"a"), 0, 0, false, 0, &out), 0);
  EXPECT_EQ(out, u"");
  EXPECT_EQ(grid->GetCellDisplayText(CComVariant(u"a"), 0, 1, true, 0, &out), 1);
}

// Numbers with swapped separators on screen, neutral for script; null for a row below 1 or
// an unknown column; nOption 1 drops the grouping.
TEST_F(GridCells, SeparatorsAndVirtualStrings) {
  CLuGridU* grid = Bound(u"<C>id=ID</C><C>id=AMT dec=1</C><C>id=CALC value={AMT*1000}</C>");
  Put(u"DecimalSeparator", CComVariant(u","));
  Put(u"ThousandSeparator", CComVariant(u"."));
  EXPECT_EQ(grid->FormatCellValue(CComVariant(1234.5), 1, false, 0), u"1.234,5");
  EXPECT_EQ(Text(Get(u"VirtualString2", {CComVariant(LONG{1}), CComVariant(u"amt"),
                                         CComVariant(LONG{0})})),
            u"12.3");
  ds_->Table().AppendRow(u"d,Choi,4,1234.5,F", CDataTable::kRowNormal, 0);
  EXPECT_EQ(Text(Get(u"VirtualString2", {CComVariant(LONG{4}), CComVariant(u"AMT"),
                                         CComVariant(LONG{0})})),
            u"1,234.5");
  EXPECT_EQ(Text(Get(u"VirtualString2", {CComVariant(LONG{4}), CComVariant(u"AMT"),
                                         CComVariant(LONG{1})})),
            u"1234.5");
  EXPECT_EQ(Text(Get(u"VirtualString", {CComVariant(LONG{1}), CComVariant(u"CALC")})),
            u"12,340");
  EXPECT_EQ(Text(Get(u"VirtualString", {CComVariant(LONG{0}), CComVariant(u"AMT")})),
            u"<null>");
  EXPECT_EQ(Text(Get(u"VirtualString", {CComVariant(LONG{1}), CComVariant(u"nope")})),
            u"<null>");
  // The separators are back after the calls; an empty text changes nothing.
  EXPECT_EQ(Text(Get(u"DecimalSeparator")), u",");
  Put(u"DecimalSeparator", CComVariant(u""));
  EXPECT_EQ(Text(Get(u"DecimalSeparator")), u"");
  EXPECT_EQ(grid->FormatCellValue(CComVariant(1234.5), 1, false, 0), u"1.234.5");
}

TEST_F(GridCells, SuppressLinesAndComparison) {
  const auto lines = ParseSuppressLines(u"1,2,red;0,1,blue;2,9,#00ff00;5,1");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].group, 1);
  EXPECT_EQ(lines[0].thickness, 2);
  EXPECT_EQ(lines[0].colour, RGB(255, 0, 0));
  EXPECT_EQ(lines[1].group, 2);
  EXPECT_EQ(lines[1].thickness, 1);
  EXPECT_EQ(lines[1].colour, RGB(0, 255, 0));
  EXPECT_TRUE(ParseSuppressLines(u"1,2").empty());

  CLuGridU* grid = Bound(u"<C>id=ID</C>");
  struct Case {
    CComVariant a, b;
    COLORREF back2;
    bool types, values;
  };
  const Case cases[] = {
      {CComVariant(u"x"), CComVariant(u"x"), 0, false, false},
      {CComVariant(u""), CComVariant(u""), 0, false, true},  // empty never equals
      {CComVariant(u"x"), CComVariant(u"X"), 0, false, true},
      {CComVariant(LONG{1}), CComVariant(1.0), 0, true, false},
      {CComVariant(2.5), CComVariant(2.5), 1, false, true},  // colours differ
  };
  for (const Case& c : cases) {
    CComVariant a(c.a), b(c.b);
    bool types = false, values = false;
    grid->CellValuesEqual(0, c.back2, 0, 0, &a, &b, &types, &values);
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(values, c.values);
  }
  Put(u"SuppressOption", CComVariant(LONG{1}));  // colours ignored
  CComVariant a(2.5), b(2.5);
  bool types = false, values = false;
  grid->CellValuesEqual(0, 1, 0, 0, &a, &b, &types, &values);
  EXPECT_FALSE(values);
  EXPECT_EQ(Get(u"SuppressOption").lVal, 1);
}

// A mask from an expression is taken for the cell's own row.
TEST_F(GridCells, ExpressionMaskOfTheOwnRow) {
  CLuGridU* grid = Bound(u"<C>id=NAME mask={decode(ID,'a','X-XX','XX-X')}</C>");
  EXPECT_EQ(grid->FormatCellValue(CComVariant(u"Kim"), 0, false, 0), u"K-im");
  EXPECT_EQ(grid->FormatCellValue(CComVariant(u"Lee"), 0, false, 1), u"Le-e");
}

}  // namespace

namespace {

class GridSlots : public gridtest::GridPage {
 protected:
  std::u16string Text(const CComVariant& v) {
    return v.vt == VT_BSTR && v.bstrVal ? std::u16string(plat::BstrView(v.bstrVal)) : u"<null>";
  }
  CComVariant Get2(std::u16string_view name, const char16_t* a, const char16_t* b = nullptr) {
    return b ? Get(name, {CComVariant(a), CComVariant(b)}) : Get(name, {CComVariant(a)});
  }
  void Put3(std::u16string_view name, const char16_t* a, const char16_t* b, const char16_t* c) {
    CComVariant va(a), vb(b), vc(c);
    VARIANT args[] = {va, vb, vc};
    EXPECT_EQ(plat::DispatchCallByName(static_cast<IGridU*>(grid_.get()), name,
                                       DISPATCH_PROPERTYPUT, std::span<const VARIANT>(args, 3),
                                       nullptr),
              S_OK);
  }
};

// Slot records: a later record for a slot wins, both spellings of the button types fill
// slot 7, a record without a valid Type is dropped, and the texts read back with defaults.
// The URLs here are of schemes a picture is never loaded from, so nothing downloads.
TEST_F(GridSlots, RecordsAndSettings) {
  MakeGrid();
  Put(u"UrlImages",
      CComVariant(u"<I>Type='SortedUp', Url='ftp://h/up.gif'</I>"
                  u"<I>Type='SortedUp', Url='ftp://h/up2.gif', Fit='Fit', Flat='TRUE'</I>"
                  u"<I>Type='PopupBotton', Url='file:///a.gif'</I>"
                  u"<I>Type='Nothing', Url='ftp://h/x.gif'</I>"));
  EXPECT_EQ(Text(Get2(u"SingleUrlImage", u"sortedup")),
            u"Url='ftp://h/up2.gif', Fit='Fit', Flat='True'");
  EXPECT_EQ(Text(Get2(u"UrlImageProp", u"PopupButton", u"Url")), u"file:///a.gif");
  EXPECT_EQ(Text(Get2(u"UrlImageProp", u"PopupButton", u"Align")), u"Left");
  EXPECT_EQ(Text(Get2(u"UrlImageProp", u"PopupButton", u"Fit")), u"AutoFit");
  EXPECT_EQ(Text(Get2(u"SingleUrlImage", u"Nothing")), u"<null>");
  EXPECT_EQ(Text(Get2(u"SingleUrlImage", u"CurrentRow")), u"<null>");
  EXPECT_EQ(grid_->SlotPicture(7), nullptr);  // refused, never loaded

  Put3(u"UrlImageProp", u"CurrentRow", u"Url", u"ftp://h/c.gif");
  EXPECT_EQ(Text(Get2(u"SingleUrlImage", u"CurrentRow")),
            u"Url='ftp://h/c.gif', Fit='AutoFit', Flat='False'");
  Put3(u"UrlImageProp", u"CurrentRow", u"Align", u"Center");
  Put3(u"UrlImageProp", u"CurrentRow", u"Fit", u"Original");
  Put3(u"UrlImageProp", u"CurrentRow", u"Fit", u"Sideways");  // no change
  EXPECT_EQ(Text(Get2(u"UrlImageProp", u"CurrentRow", u"Align")), u"Center");
  EXPECT_EQ(Text(Get2(u"UrlImageProp", u"CurrentRow", u"Fit")), u"Original");
  EXPECT_EQ(Text(Get2(u"UrlImageProp", u"CurrentRow", u"Other")), u"");
  // A new Url keeps the slot's fit and alignment.
  Put3(u"UrlImageProp", u"CurrentRow", u"Url", u"ftp://h/d.gif");
  EXPECT_EQ(Text(Get2(u"UrlImageProp", u"CurrentRow", u"Fit")), u"Original");
}

// Slot pictures come from the page's origin, relative URLs against the page, within the
// grid's bound of 4 MB; a picture of another origin is never asked for, and one past the
// bound fails and keeps nothing. The slot then keeps its built-in picture.
TEST_F(GridSlots, PicturesComeFromThePagesOriginWithinTheBound) {
  using namespace std::chrono_literals;
  plat::MessageLoop loop;
  testkit::AppServerDouble server;
  page_.SetUrl(plat::utf8::ToUtf16(server.Url("/app/page.html")));
  const std::string bmp = testkit::OneRedPixelBmp();
  testkit::AppServerDouble::Reply picture;
  picture.body = bmp;
  server.Script("/app/img/up.bmp", picture);
  server.Script("/app/img/other.bmp", picture);
  testkit::AppServerDouble::Reply large;
  large.body = bmp + std::string((4u << 20) + 1 - bmp.size(), '\0');
  server.Script("/app/img/large.bmp", large);
  MakeGrid();
  auto done = [&](int slot) {
    return loop.PumpUntil([&] { return grid_->SlotHolder(slot)->IsDone(); }, 60000ms);
  };

  Put3(u"UrlImageProp", u"SortedUp", u"Url", u"img/up.bmp");
  ASSERT_TRUE(done(13));
  EXPECT_NE(grid_->SlotPicture(13), nullptr);

  const std::string other =
      "http://localhost:" + std::to_string(server.Port()) + "/app/img/other.bmp";
  Put3(u"UrlImageProp", u"SortedDown", u"Url", plat::utf8::ToUtf16(other).c_str());
  EXPECT_FALSE(grid_->SlotHolder(14)->IsActive());  // never started
  EXPECT_EQ(grid_->SlotPicture(14), nullptr);

  Put3(u"UrlImageProp", u"CurrentRow", u"Url", u"img/large.bmp");
  ASSERT_TRUE(done(6));
  EXPECT_EQ(grid_->SlotHolder(6)->GetStatus(), CUrlLoader::kFailed);
  EXPECT_TRUE(grid_->SlotHolder(6)->Data().empty());
  EXPECT_EQ(grid_->SlotPicture(6), nullptr);
  std::vector<std::string> paths;
  for (const auto& request : server.Requests()) paths.push_back(request.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/app/img/up.bmp", "/app/img/large.bmp"}));
}

// In design mode the text is only stored; ImgDataID set to its own id still forgets that
// the image set was loaded.
TEST_F(GridSlots, DesignModeAndImageSetId) {
  MakeGrid();
  grid_element_->Site().SetAmbientProperty(DISPID_AMBIENT_USERMODE, CComVariant(false));
  Put(u"UrlImages", CComVariant(u"<I>Type='Insert', Url='ftp://h/i.gif'</I>"));
  EXPECT_EQ(Text(Get(u"UrlImages")), u"<I>Type='Insert', Url='ftp://h/i.gif'</I>");
  EXPECT_EQ(Text(Get2(u"SingleUrlImage", u"Insert")), u"<null>");
  Put(u"ImgDataID", CComVariant(u"img"));
  grid_->OnLoadCompleted(2, 0);
  EXPECT_TRUE(grid_->ImageSetReady());
  Put(u"ImgDataID", CComVariant(u"IMG"));
  EXPECT_FALSE(grid_->ImageSetReady());
  EXPECT_EQ(Text(Get(u"ImgDataID")), u"img");
}

}  // namespace

namespace {

class GridFont : public gridtest::GridPage {};

// FontSize 9 at 96 pixels per inch is a height of -12; 0 keeps the height 0; without a
// FontName the face comes from the catalogue, else "Arial".
TEST_F(GridFont, HeightFromPoints) {
  struct Case {
    const char16_t* name;
    double size;
    LONG height;
  };
  const Case cases[] = {{u"Arial", 9, -12}, {u"Arial", 0, 0}, {u"Tahoma", 10.5, -14}};
  for (const Case& c : cases) {
    CLuGridU* grid = MakeGrid();
    Put(u"FontName", CComVariant(c.name));
    Put(u"FontSize", CComVariant(c.size));
    LOGFONTW lf;
    ASSERT_GT(GetObjectW(grid->GridFont(), sizeof lf, &lf), 0);
    EXPECT_EQ(lf.lfHeight, c.height) << c.size;
    EXPECT_EQ(std::u16string(lf.lfFaceName), c.name);
    grid_.Release();
  }
  CLuGridU* grid = MakeGrid();
  LOGFONTW lf;
  ASSERT_GT(GetObjectW(grid->GridFont(), sizeof lf, &lf), 0);
  EXPECT_FALSE(std::u16string(lf.lfFaceName).empty());
}

}  // namespace
