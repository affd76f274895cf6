// Framesets: sizes and truth values as script gives them, the layout of the cells, and the
// frames a frameset creates and places in its owner's window.
#include "runtime/frames/frameset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win/window.h"
#include "runtime/frames/tests/provider_fixture.h"

namespace {

struct Cell {
  LONG x, y, cx, cy;
  bool operator==(const Cell&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Cell& c) {
  return os << "(" << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy << ")";
}

std::vector<Cell> Cells(const std::vector<FramesetEntry>& entries) {
  std::vector<Cell> out;
  for (const FramesetEntry& e : entries) out.push_back({e.x, e.y, e.cx, e.cy});
  return out;
}

plat::CComVariant Size(const char16_t* text) {
  return text ? plat::CComVariant(text) : plat::CComVariant();
}

TEST(FramesetValues, SizesAndTruthValues) {
  struct SizeCase {
    plat::CComVariant value;
    LONG size;
    LONG percent;
  };
  const SizeCase sizes[] = {
      {plat::CComVariant(u"200"), 200, 0},     {plat::CComVariant(u"30%"), 30, 1},
      {plat::CComVariant(u"*"), -1, 0},        {plat::CComVariant(u"2*"), -1, 0},
      {plat::CComVariant(u"20%*"), 20, 1},     {plat::CComVariant(u"5*%"), -1, 0},
      {plat::CComVariant(u"px"), 0, 0},        {plat::CComVariant(), -1, 0},
      {plat::CComVariant(LONG{120}), 120, 0},  {plat::CComVariant(2.7), 3, 0},
      {plat::CComVariant(u"99999999999"), INT32_MAX, 0},
  };
  for (const SizeCase& c : sizes) {
    LONG size = 7, percent = 7;
    ParseFramesetSize(c.value, &size, &percent);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(percent, c.percent);
  }
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  LONG size = 0, percent = 0;
  ParseFramesetSize(null, &size, &percent);
  EXPECT_EQ(size, kFramesetStar);

  EXPECT_FALSE(ParseFramesetBool(plat::CComVariant(u"No thanks"), true));
  EXPECT_FALSE(ParseFramesetBool(plat::CComVariant(u"FALSE"), true));
  EXPECT_TRUE(ParseFramesetBool(plat::CComVariant(u"yes"), false));
  EXPECT_TRUE(ParseFramesetBool(plat::CComVariant(u"True!"), false));
  EXPECT_TRUE(ParseFramesetBool(plat::CComVariant(u"maybe"), true));
  EXPECT_FALSE(ParseFramesetBool(plat::CComVariant(u""), false));
  EXPECT_TRUE(ParseFramesetBool(plat::CComVariant(true), false));
  EXPECT_FALSE(ParseFramesetBool(plat::CComVariant(LONG{1}), false));
}

// The layout of cells for sizes as script gives them.
TEST(FramesetLayout, CellsForTheirSizes) {
  struct Case {
    const char* name;
    int orientation;
    FramesetBase base;
    std::vector<const char16_t*> sizes;  // null: "*" by omission
    std::vector<Cell> cells;
  };
  const FramesetBase wide{0, 0, 1000, 500};
  const std::vector<Case> cases = {
      {"pixels and two stars", kFramesetCols, wide, {u"200", u"*", u"*"},
       {{0, 0, 200, 500}, {200, 0, 400, 500}, {600, 0, 400, 500}}},
      {"percent and a star", kFramesetCols, wide, {u"30%", u"*"},
       {{0, 0, 300, 500}, {300, 0, 700, 500}}},
      {"percent only, scaled to the width", kFramesetCols, wide, {u"30%", u"20%"},
       {{0, 0, 600, 500}, {600, 0, 400, 500}}},
      {"pixels only, scaled to fill", kFramesetCols, wide, {u"100", u"300"},
       {{0, 0, 250, 500}, {250, 0, 750, 500}}},
      {"pixels beyond the width", kFramesetCols, wide, {u"1200", u"*"},
       {{0, 0, 1000, 500}, {1000, 0, 0, 500}}},
      {"stars only cover the base", kFramesetCols, wide, {u"*", nullptr, u"3*"},
       {{0, 0, 1000, 500}, {0, 0, 1000, 500}, {0, 0, 1000, 500}}},
      {"rows stretched to the bottom", kFramesetRows, wide, {u"100", u"100", u"100"},
       {{0, 0, 1000, 166}, {0, 166, 1000, 166}, {0, 332, 1000, 168}}},
      {"pixels and percent beyond the width", kFramesetCols, wide, {u"600", u"50%", u"500"},
       {{0, 0, 600, 500}, {600, 0, 0, 500}, {600, 0, 400, 500}}},
      {"pixels, percent and a star", kFramesetCols, wide, {u"200", u"50%", u"*"},
       {{0, 0, 200, 500}, {200, 0, 400, 500}, {600, 0, 400, 500}}},
      {"an offset base", kFramesetRows, {10, 20, 300, 90}, {u"30", u"*"},
       {{10, 20, 300, 30}, {10, 50, 300, 60}}},
      {"a base without width", kFramesetCols, {0, 0, 0, 0}, {u"200", u"30%", u"*"},
       {{0, 0, 200, 0}, {200, 0, 0, 0}, {200, 0, 0, 0}}},  // never a negative width
      {"a base without width, percent only", kFramesetCols, {0, 0, 0, 0}, {u"30%", u"*"},
       {{0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"huge sizes stay inside 32 bits", kFramesetCols, wide, {u"2147483647", u"2147483647"},
       {{0, 0, 500, 500}, {500, 0, 500, 500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FramesetEntry> entries(c.sizes.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      ParseFramesetSize(Size(c.sizes[i]), &entries[i].size, &entries[i].percent);
    }
    LayOutFrameset(entries, c.orientation, c.base);
    EXPECT_EQ(Cells(entries), c.cells);
  }
}

class FramesetTest : public framestest::ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    MoveWindow(control_, 0, 0, 1000, 600, TRUE);
  }
  // The frameset's frame `id`: its cell in the owner's client coordinates.
  Cell CellOf(CFrameProvider* owner, const std::u16string& id) {
    CFrameProvider* frame = Find(owner, id);
    if (!frame) return {-9, -9, -9, -9};
    HWND h = frame->FrameWindowHandle();
    RECT r{};
    GetWindowRect(h, &r);
    POINT origin{0, 0};
    ClientToScreen(GetParent(h), &origin);
    return {r.left - origin.x, r.top - origin.y, r.right - r.left, r.bottom - r.top};
  }
  plat::CComPtr<IFrameset> Make(CFrameProvider* owner, const char16_t* type) {
    plat::CComPtr<IDispatch> d;
    EXPECT_EQ(owner->get_CreateFrameset(plat::CComBSTR(type), &d.p), S_OK);
    return plat::ComQuery<IFrameset>(d.p);
  }
  HRESULT Add(IFrameset* set, const char16_t* id, const char16_t* size,
              const plat::CComVariant& show = plat::CComVariant(u"yes"),
              const plat::CComVariant& border = plat::CComVariant(u"no")) {
    return set->AddFrame(plat::CComBSTR(id), plat::CComBSTR(u"cell.pxm"), Size(size), show, border,
                         plat::CComVariant(), plat::CComVariant());
  }
};

TEST_F(FramesetTest, FramesAreCreatedAndPlacedInTheirCells) {
  plat::CComPtr<IFrameset> set = Make(root_, u"COLS");
  ASSERT_TRUE(set);
  ASSERT_EQ(Add(set, u"menu", u"200", plat::CComVariant(u"yes"), plat::CComVariant(u"yes")), S_OK);
  ASSERT_EQ(Add(set, u"a", u"*"), S_OK);
  ASSERT_EQ(set->OverlapFrame(plat::CComBSTR(u"a2"), plat::CComBSTR(u"other.pxm"),
                              plat::CComVariant(u"no"), plat::CComVariant(), plat::CComVariant()),
            S_OK);
  // A nested frameset divides the third cell in rows.
  plat::CComPtr<IDispatch> sub_disp;
  ASSERT_EQ(set->get_CreateSubFrameset(plat::CComBSTR(u"rows"), Size(u"30%"), &sub_disp.p), S_OK);
  plat::CComPtr<IFrameset> sub = plat::ComQuery<IFrameset>(sub_disp.p);
  ASSERT_TRUE(sub);
  ASSERT_EQ(Add(sub, u"top", u"100"), S_OK);
  ASSERT_EQ(Add(sub, u"bottom", u"*"), S_OK);

  // 200 pixels; the percent cell takes 30 % of what the pixels leave; "*" the rest.
  EXPECT_EQ(CellOf(root_, u"menu"), (Cell{0, 0, 200, 600}));
  EXPECT_EQ(CellOf(root_, u"a"), (Cell{200, 0, 560, 600}));
  EXPECT_EQ(CellOf(root_, u"a2"), (Cell{200, 0, 560, 600}));  // shares a's cell
  EXPECT_EQ(CellOf(root_, u"top"), (Cell{760, 0, 240, 100}));
  EXPECT_EQ(CellOf(root_, u"bottom"), (Cell{760, 100, 240, 500}));

  // Each is a SUNKEN frame titled "FrameUnit", shown or hidden, with a border when asked.
  CFrameProvider* menu = Find(root_, u"menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->FrameWindowObject()->FrameType(), kFrameTypeSunken);
  EXPECT_TRUE(GetWindowLongW(menu->FrameWindowHandle(), GWL_STYLE) & WS_BORDER);
  EXPECT_FALSE(GetWindowLongW(Find(root_, u"a")->FrameWindowHandle(), GWL_STYLE) & WS_BORDER);
  EXPECT_TRUE(IsWindowVisible(menu->FrameWindowHandle()));
  EXPECT_FALSE(IsWindowVisible(Find(root_, u"a2")->FrameWindowHandle()));
  EXPECT_TRUE(menu->FramesetMember());
  EXPECT_TRUE(Find(root_, u"a2")->FramesetMember());

  // The frameset follows its owner's size.
  MoveWindow(control_, 0, 0, 800, 400, TRUE);
  root_->_OnSizeFrame(0, 0, 800, 400);
  EXPECT_EQ(CellOf(root_, u"a"), (Cell{200, 0, 420, 400}));
  EXPECT_EQ(CellOf(root_, u"bottom"), (Cell{620, 100, 180, 300}));

  // A second frameset on the same provider is refused and the first stays.
  plat::CComPtr<IDispatch> again;
  EXPECT_EQ(root_->get_CreateFrameset(plat::CComBSTR(u"rows"), &again.p), kFramesetExists);
  plat::CComPtr<IDispatch> kept;
  EXPECT_EQ(root_->get_FramesetInterface(&kept.p), S_OK);
  EXPECT_EQ(plat::ComQuery<IFrameset>(kept.p).p, set.p);
}

TEST_F(FramesetTest, SizesAreReadAndChangedByFrameId) {
  plat::CComPtr<IFrameset> set = Make(root_, u"cols");
  ASSERT_EQ(Add(set, u"a", u"200"), S_OK);
  ASSERT_EQ(Add(set, u"b", u"*"), S_OK);
  plat::CComPtr<IDispatch> sub_disp;
  ASSERT_EQ(set->get_CreateSubFrameset(plat::CComBSTR(u"rows"), Size(u"300"), &sub_disp.p), S_OK);
  plat::CComPtr<IFrameset> sub = plat::ComQuery<IFrameset>(sub_disp.p);
  ASSERT_EQ(Add(sub, u"c", u"50%"), S_OK);
  ASSERT_EQ(Add(sub, u"d", u"*"), S_OK);

  plat::CComVariant v;
  EXPECT_EQ(set->get_size(plat::CComBSTR(u"a"), &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 200);
  v.Clear();
  set->get_size(plat::CComBSTR(u"b"), &v);
  EXPECT_EQ(std::u16string(v.bstrVal), u"*");
  v.Clear();
  set->get_size(plat::CComBSTR(u"c"), &v);  // found in the nested frameset
  EXPECT_EQ(std::u16string(v.bstrVal), u"50%");
  v.Clear();
  EXPECT_EQ(set->get_size(plat::CComBSTR(u"nobody"), &v), S_OK);
  EXPECT_EQ(v.vt, VT_NULL);

  // 50 % for a: laid out again, the frames move.
  EXPECT_EQ(set->put_size(plat::CComBSTR(u"a"), plat::CComVariant(u"50%")), S_OK);
  v.Clear();
  set->get_size(plat::CComBSTR(u"a"), &v);
  EXPECT_EQ(std::u16string(v.bstrVal), u"50%");
  EXPECT_EQ(CellOf(root_, u"a"), (Cell{0, 0, 350, 600}));
  EXPECT_EQ(CellOf(root_, u"b"), (Cell{350, 0, 350, 600}));
  EXPECT_EQ(CellOf(root_, u"c"), (Cell{700, 0, 300, 300}));
  EXPECT_EQ(set->put_size(plat::CComBSTR(u"nobody"), plat::CComVariant(LONG{5})), S_FALSE);

  // A member frame reaches its own cell through its parent's frameset; others do nothing.
  CFrameProvider* d = Find(root_, u"d");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(plat::DispatchCallByName(d, u"size", DISPATCH_PROPERTYPUT,
                                     {plat::CComVariant(LONG{100})}, nullptr),
            S_OK);
  EXPECT_EQ(CellOf(root_, u"c"), (Cell{700, 0, 300, 500}));
  EXPECT_EQ(CellOf(root_, u"d"), (Cell{700, 500, 300, 100}));
  v.Clear();
  EXPECT_EQ(d->get_size(&v), S_OK);
  EXPECT_EQ(v.lVal, 100);
  CFrameProvider* lone = Create(root_, u"lone");
  v.Clear();
  EXPECT_EQ(lone->get_size(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(lone->put_size(plat::CComVariant(LONG{1})), S_OK);
}

TEST_F(FramesetTest, RefusalsAndLimits) {
  plat::CComPtr<IDispatch> d;
  EXPECT_EQ(root_->get_CreateFrameset(nullptr, &d.p), E_INVALIDARG);
  EXPECT_EQ(root_->get_CreateFrameset(plat::CComBSTR(u"columns"), &d.p), E_FAIL);
  plat::CComPtr<IDispatch> none;
  EXPECT_EQ(root_->get_FramesetInterface(&none.p), S_FALSE);
  plat::CComPtr<IFrameset> set = Make(root_, u"rows");
  EXPECT_EQ(Add(set, nullptr, u"10"), E_INVALIDARG);
  EXPECT_EQ(set->get_CreateSubFrameset(plat::CComBSTR(u"diagonal"), Size(u"*"), &d.p), E_FAIL);
  // An overlap frame before any cell exists but has no cell.
  EXPECT_EQ(set->OverlapFrame(plat::CComBSTR(u"early"), plat::CComBSTR(u""), plat::CComVariant(),
                              plat::CComVariant(), plat::CComVariant()),
            S_OK);
  EXPECT_NE(Find(root_, u"early"), nullptr);
  // A duplicate ID: the frame is not created, no cell is added.
  ASSERT_EQ(Add(set, u"a", u"10"), S_OK);
  EXPECT_EQ(Add(set, u"a", u"10"), E_INVALIDARG);
  for (int i = 1; i < kFramesetEntryLimit; ++i) {
    const std::u16string id = u"f" + std::u16string(1, static_cast<char16_t>(u'A' + i));
    ASSERT_EQ(Add(set, id.c_str(), u"10"), S_OK);
  }
  // The 21st cell is refused before its frame is made.
  EXPECT_EQ(Add(set, u"late", u"10"), E_FAIL);
  EXPECT_EQ(Find(root_, u"late"), nullptr);
  plat::CComPtr<IDispatch> sub;
  EXPECT_EQ(set->get_CreateSubFrameset(plat::CComBSTR(u"cols"), Size(u"*"), &sub.p), E_FAIL);
}

TEST_F(FramesetTest, AFramesetOutlivingItsOwnerDoesNothing) {
  CFrameProvider* a = Create(root_, u"a");
  ASSERT_NE(a, nullptr);
  plat::CComPtr<IFrameset> set = Make(a, u"cols");
  ASSERT_EQ(Add(set, u"inner", u"*"), S_OK);
  a->CloseFrame();
  plat::win::PumpPending();
  ASSERT_EQ(Find(root_, u"a"), nullptr);
  // Script still holds the frameset: its members fail instead of reaching a frame that went.
  EXPECT_EQ(Add(set, u"more", u"*"), E_FAIL);
  plat::CComPtr<IDispatch> sub;
  EXPECT_EQ(set->get_CreateSubFrameset(plat::CComBSTR(u"rows"), Size(u"*"), &sub.p), E_FAIL);
  EXPECT_EQ(set->_OnResizeEvent(RECT{0, 0, 10, 10}), S_OK);
}

}  // namespace
