// Placement of frames in pixels and percent, child frames following their parent's size,
// docking and snapping, the child list and window order, cascade and tiling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win/messages.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "runtime/frames/tests/provider_fixture.h"

namespace {

struct Box {
  LONG x, y, cx, cy;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.x << ", " << b.y << ", " << b.cx << ", " << b.cy << ")";
}

// The window's rectangle in its parent's client coordinates.
Box BoxOf(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  POINT origin{0, 0};
  ClientToScreen(GetParent(h), &origin);
  return {r.left - origin.x, r.top - origin.y, r.right - r.left, r.bottom - r.top};
}

std::u16string Text(const VARIANT& v) {
  return v.vt == VT_BSTR && v.bstrVal ? std::u16string(v.bstrVal) : u"<not text>";
}

class ArrangementTest : public framestest::ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    // The control's client area: 1000 x 600.
    MoveWindow(control_, 0, 0, 1000, 600, TRUE);
  }

  CFrameProvider* CreateAt(CFrameProvider* parent, const std::u16string& id,
                           plat::CComVariant x, plat::CComVariant y, plat::CComVariant cx,
                           plat::CComVariant cy) {
    plat::CComBSTR bid(id), src(u"page.pxm"), title(id);
    EXPECT_EQ(parent->CreateFrame(bid, src, title, &x, &y, &cx, &cy, nullptr, nullptr, nullptr, 0),
              S_OK);
    return Find(parent, id);
  }

  // The children of `parent` in the order of its child list.
  std::vector<CFrameProvider*> ChildList(CFrameProvider* parent) {
    std::vector<CFrameProvider*> out;
    EXPECT_EQ(parent->ChildWndCollection(), S_OK);
    LONG n = 0;
    parent->get_CollectionLength(&n);
    for (LONG i = 0; i < n; ++i) {
      plat::CComPtr<IDispatch> d;
      EXPECT_EQ(parent->get_item(i, &d.p), S_OK);
      out.push_back(static_cast<CFrameProvider*>(plat::ComQuery<IFrameProvider>(d.p).p));
    }
    parent->DeleteCollection();
    return out;
  }

  plat::win::ScopedSystemMetric frame_{SM_CYFRAME, 4};
  plat::win::ScopedSystemMetric caption_{SM_CYCAPTION, 20};  // cascade step 24
  plat::win::ScopedSystemMetric min_cx_{SM_CXMINIMIZED, 160};
  plat::win::ScopedSystemMetric min_cy_{SM_CYMINIMIZED, 30};
};

TEST_F(ArrangementTest, PositionAndSizeInPixelsAndPercent) {
  CFrameProvider* a = CreateAt(root_, u"a", plat::CComVariant(LONG{10}), plat::CComVariant(LONG{20}),
                               plat::CComVariant(LONG{300}), plat::CComVariant(LONG{100}));
  ASSERT_NE(a, nullptr);
  HWND h = a->FrameWindowHandle();
  EXPECT_EQ(BoxOf(h), (Box{10, 20, 300, 100}));

  // 50 % of 801 pixels: 400, plus one.
  MoveWindow(control_, 0, 0, 801, 600, TRUE);
  plat::CComVariant half(u"50%");
  EXPECT_EQ(a->put_Width(&half), S_OK);
  EXPECT_EQ(BoxOf(h), (Box{10, 20, 401, 100}));
  plat::CComVariant out;
  a->get_Width(&out);
  EXPECT_EQ(Text(out), u"50%");

  // Null is read as 0 and left as VT_I4 0 in the caller's value.
  VARIANT null_x;
  VariantInit(&null_x);
  null_x.vt = VT_NULL;
  EXPECT_EQ(a->put_XPos(&null_x), S_OK);
  EXPECT_EQ(null_x.vt, VT_I4);
  EXPECT_EQ(null_x.lVal, 0);
  EXPECT_EQ(BoxOf(h).x, 0);
  out.Clear();
  a->get_XPos(&out);
  EXPECT_EQ(out.vt, VT_I4);

  // Script reaches the same members by name.
  ASSERT_EQ(plat::DispatchCallByName(a, u"Height", DISPATCH_PROPERTYPUT,
                                     {plat::CComVariant(u"25%")}, nullptr),
            S_OK);
  EXPECT_EQ(BoxOf(h).cy, 151);

  // SetPlacement moves in pixels; the window's move is recorded as usual, a percentage
  // staying a percentage.
  EXPECT_EQ(a->SetPlacement(5, 6, 70, 120), S_OK);
  EXPECT_EQ(BoxOf(h), (Box{5, 6, 70, 120}));
  out.Clear();
  a->get_Height(&out);
  EXPECT_EQ(Text(out), u"20%");
  // A provider without a frame window answers S_OK and keeps its record.
  auto lone = plat::MakeComObject<CFrameProvider>();
  EXPECT_EQ(lone->SetPlacement(1, 2, 3, 4), S_OK);
  plat::CComVariant w(u"30%");
  EXPECT_EQ(lone->put_Width(&w), S_OK);
  out.Clear();
  lone->get_Width(&out);
  EXPECT_EQ(Text(out), u"30%");
}

TEST_F(ArrangementTest, PercentPlacementsFollowTheParentsSize) {
  CFrameProvider* a = CreateAt(root_, u"a", plat::CComVariant(u"10%"), plat::CComVariant(LONG{0}),
                               plat::CComVariant(u"50%"), plat::CComVariant(u"50%"));
  CFrameProvider* fixed = CreateAt(root_, u"fixed", plat::CComVariant(LONG{7}),
                                   plat::CComVariant(LONG{8}), plat::CComVariant(LONG{90}),
                                   plat::CComVariant(LONG{90}));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(fixed, nullptr);
  // A grandchild in percent of a: it follows when a's window changes size.
  CFrameProvider* inner = CreateAt(a, u"inner", plat::CComVariant(LONG{0}), plat::CComVariant(LONG{0}),
                                   plat::CComVariant(u"50%"), plat::CComVariant(u"100%"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(BoxOf(a->FrameWindowHandle()), (Box{101, 0, 501, 301}));

  MoveWindow(control_, 0, 0, 600, 400, TRUE);
  EXPECT_EQ(root_->_OnSizeFrame(0, 0, 600, 400), S_OK);
  EXPECT_EQ(BoxOf(a->FrameWindowHandle()), (Box{61, 0, 301, 201}));
  RECT client{};
  GetClientRect(a->FrameWindowHandle(), &client);
  Box in = BoxOf(inner->FrameWindowHandle());
  EXPECT_EQ(in.cx, client.right / 2 + 1);
  EXPECT_EQ(in.cy, client.bottom + 1);
  EXPECT_EQ(BoxOf(fixed->FrameWindowHandle()), (Box{7, 8, 90, 90}));
  // The root's record holds the control's rectangle in pixels.
  plat::CComVariant w;
  root_->get_Width(&w);
  EXPECT_EQ(w.vt, VT_I4);
  EXPECT_EQ(w.lVal, 600);

  // A minimised frame is not moved.
  ShowWindow(a->FrameWindowHandle(), SW_SHOWMINIMIZED);
  Box before = BoxOf(a->FrameWindowHandle());
  MoveWindow(control_, 0, 0, 900, 500, TRUE);
  root_->_OnSizeFrame(0, 0, 900, 500);
  EXPECT_EQ(BoxOf(a->FrameWindowHandle()), before);
  ShowWindow(a->FrameWindowHandle(), SW_SHOWNORMAL);

  // A parent without width or height divides nothing by zero: percentages of nothing.
  MoveWindow(control_, 0, 0, 0, 0, TRUE);
  EXPECT_EQ(root_->_OnSizeFrame(0, 0, 0, 0), S_OK);
  EXPECT_EQ(BoxOf(a->FrameWindowHandle()), (Box{1, 0, 1, 1}));
  EXPECT_EQ(root_->SortFrame(plat::CComBSTR(u"HORIZON")), S_OK);
  EXPECT_EQ(root_->SortFrame(plat::CComBSTR(u"CASCADE")), S_OK);
}

TEST_F(ArrangementTest, MaximisedChildrenCoverTheClientAreaWithBordersOutside) {
  CFrameProvider* a = Create(root_, u"a");
  ASSERT_NE(a, nullptr);
  HWND h = a->FrameWindowHandle();
  ShowWindow(h, SW_SHOWMAXIMIZED);
  root_->_OnSizeFrame(0, 0, 1000, 600);
  int fx = GetSystemMetrics(SM_CXFRAME);
  EXPECT_EQ(BoxOf(h), (Box{-fx, -4, 1000 + 2 * fx, 600 + 8}));

  // The caption of a maximised frame comes and goes with ShowMaxCaption.
  EXPECT_EQ(a->put_ShowMaxCaption(VARIANT_FALSE), S_OK);
  EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_CAPTION);
  VARIANT_BOOL shown = -1;
  EXPECT_EQ(a->get_ShowMaxCaption(&shown), S_OK);
  EXPECT_EQ(shown, VARIANT_FALSE);
  EXPECT_EQ(a->put_ShowMaxCaption(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_CAPTION);
  // The root provider has no frame window object.
  EXPECT_EQ(root_->put_ShowMaxCaption(VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(root_->get_ShowMaxCaption(&shown), E_FAIL);
}

TEST_F(ArrangementTest, DockingAtTheParentsEdges) {
  CFrameProvider* a = CreateAt(root_, u"a", plat::CComVariant(LONG{100}), plat::CComVariant(LONG{50}),
                               plat::CComVariant(LONG{200}), plat::CComVariant(LONG{100}));
  ASSERT_NE(a, nullptr);
  HWND h = a->FrameWindowHandle();
  EXPECT_EQ(a->DockingRight(), S_OK);
  EXPECT_EQ(BoxOf(h), (Box{800, 50, 200, 100}));
  EXPECT_EQ(a->DockingBottom(), S_OK);
  EXPECT_EQ(BoxOf(h), (Box{800, 500, 200, 100}));
  // The docked edges are applied again when the parent changes size.
  MoveWindow(control_, 0, 0, 700, 400, TRUE);
  root_->_OnSizeFrame(0, 0, 700, 400);
  EXPECT_EQ(BoxOf(h), (Box{500, 300, 200, 100}));
  // Left replaces right, top replaces bottom.
  a->DockingLeft();
  a->DockingTop();
  a->SetPlacement(30, 40, 200, 100);
  a->_ModifyDocking();
  EXPECT_EQ(BoxOf(h), (Box{0, 0, 200, 100}));
  // A press on the caption undocks every edge.
  SendMessageW(h, WM_NCLBUTTONDOWN, 0, 0);
  a->SetPlacement(30, 40, 200, 100);
  a->_ModifyDocking();
  EXPECT_EQ(BoxOf(h), (Box{30, 40, 200, 100}));
  // Without a frame window object nothing happens.
  EXPECT_EQ(root_->DockingLeft(), S_OK);
  EXPECT_EQ(root_->put_DockingSizeLeft(5), S_OK);
  LONG size = -1;
  EXPECT_EQ(root_->get_DockingSizeLeft(&size), S_OK);
  EXPECT_EQ(size, 0);
}

TEST_F(ArrangementTest, DraggingSnapsWithinTheDistanceAndReleasesBeyondIt) {
  CFrameProvider* a = CreateAt(root_, u"a", plat::CComVariant(LONG{100}), plat::CComVariant(LONG{100}),
                               plat::CComVariant(LONG{200}), plat::CComVariant(LONG{100}));
  ASSERT_NE(a, nullptr);
  HWND h = a->FrameWindowHandle();
  EXPECT_EQ(a->put_DockingSizeLeft(20), S_OK);
  LONG size = 0;
  a->get_DockingSizeLeft(&size);
  EXPECT_EQ(size, 20);
  RECT p{};
  GetWindowRect(control_, &p);
  // Each proposal is the last rectangle moved by the pointer's step.
  RECT r{p.left + 50, p.top + 100, p.left + 250, p.top + 200};
  auto drag = [&](LONG dx) {
    OffsetRect(&r, dx, 0);
    EXPECT_EQ(SendMessageW(h, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r)), 0);
    return r.left - p.left;
  };
  EXPECT_EQ(drag(0), 50);
  EXPECT_EQ(drag(-30), 20);   // 20 away: no snap
  EXPECT_EQ(drag(-1), 0);     // 19 away: snapped to the edge
  EXPECT_EQ(drag(-5), 0);     // held while the free position stays within 20
  EXPECT_EQ(drag(+6), 0);     // free position 20 away: still held
  EXPECT_EQ(drag(+1), 21);    // 21 away: released at the free position
  EXPECT_EQ(r.right - r.left, 200);
  // Top has no distance: it never snaps, however close.
  RECT t{p.left + 300, p.top + 1, p.left + 500, p.top + 101};
  SendMessageW(h, WM_MOVING, 0, reinterpret_cast<LPARAM>(&t));
  EXPECT_EQ(t.top - p.top, 1);
}

TEST_F(ArrangementTest, ChildListActiveFrameAndWindowOrder) {
  CFrameProvider* a = Create(root_, u"a");
  CFrameProvider* b = Create(root_, u"b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(Create(a, u"grandchild"), nullptr);
  std::vector<CFrameProvider*> list = ChildList(root_);
  ASSERT_EQ(list.size(), 2u);  // direct children only
  EXPECT_TRUE((list[0] == a && list[1] == b) || (list[0] == b && list[1] == a));

  root_->ChildWndCollection();
  plat::CComPtr<IDispatch> d;
  EXPECT_EQ(root_->get_item(2, &d.p), S_FALSE);
  EXPECT_EQ(root_->get_item(-1, &d.p), S_FALSE);
  EXPECT_EQ(d.p, nullptr);
  root_->DeleteCollection();
  LONG n = -1;
  root_->get_CollectionLength(&n);
  EXPECT_EQ(n, 0);

  manager_->ActivateWindow(a->FrameWindowHandle());
  plat::CComPtr<IDispatch> active;
  EXPECT_EQ(root_->get_ActiveFrame(&active.p), S_OK);
  EXPECT_EQ(active.p, static_cast<IDispatch*>(static_cast<IFrameProvider*>(a)));
  active.Release();
  EXPECT_EQ(b->get_ActiveFrame(&active.p), S_OK);  // b has no children
  EXPECT_EQ(active.p, nullptr);

  // Z order among the root's children: the frontmost first; past the last: null.
  BSTR id = nullptr;
  EXPECT_EQ(root_->get_ZIndex(0, &id), S_OK);
  EXPECT_EQ(std::u16string(id), u"a");
  SysFreeString(id);
  manager_->ActivateWindow(b->FrameWindowHandle());
  EXPECT_EQ(root_->get_ZIndex(0, &id), S_OK);
  EXPECT_EQ(std::u16string(id), u"b");
  SysFreeString(id);
  EXPECT_EQ(root_->get_ZIndex(1, &id), S_OK);
  EXPECT_EQ(std::u16string(id), u"a");
  SysFreeString(id);
  EXPECT_EQ(root_->get_ZIndex(2, &id), S_OK);
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(root_->get_ZIndex(0, nullptr), E_INVALIDARG);
}

// Cascade and tiling of 3 and 5 children in a 1000 x 600 client area. Positions are by the
// child list's order; `active` is the list position activated before, -1 for the last one.
TEST_F(ArrangementTest, CascadeAndTiling) {
  struct Case {
    const char16_t* method;
    const char16_t* option;  // SortFrameEx's option, or null for SortFrame
    int count;
    int active;
    std::vector<Box> expected;
  };
  const Box seventy{0, 0, 700, 420};
  auto cascade_at = [&](LONG offset) { return Box{offset, offset, 700, 420}; };
  const std::vector<Case> cases = {
      // The active window (second) is arranged last and so ends on top.
      {u"CASCADE", nullptr, 3, 1, {cascade_at(0), cascade_at(48), cascade_at(24)}},
      {u"CASCADE", nullptr, 5, -1,
       {seventy, cascade_at(24), cascade_at(48), cascade_at(72), cascade_at(96)}},
      // An unknown method cascades.
      {u"SPIRAL", nullptr, 3, -1, {cascade_at(0), cascade_at(24), cascade_at(48)}},
      // noresize keeps each window's size (200 x 200 at creation).
      {u"CASCADE", u"NoResize", 3, -1, {{0, 0, 200, 200}, {24, 24, 200, 200}, {48, 48, 200, 200}}},
      {u"HORIZON", nullptr, 3, -1, {{0, 0, 1000, 200}, {0, 200, 1000, 200}, {0, 400, 1000, 200}}},
      {u"VERTICAL", nullptr, 3, -1, {{0, 0, 333, 600}, {333, 0, 333, 600}, {666, 0, 333, 600}}},
      // Two columns: positions 0, 2, 4 in thirds of the height, 1 and 3 in halves.
      {u"HORIZON", nullptr, 5, -1,
       {{0, 0, 500, 200}, {500, 0, 500, 300}, {0, 200, 500, 200}, {500, 300, 500, 300},
        {0, 400, 500, 200}}},
      {u"VERTICAL", nullptr, 5, -1,
       {{0, 0, 500, 200}, {500, 0, 500, 300}, {0, 200, 500, 200}, {500, 300, 500, 300},
        {0, 400, 500, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method, c.method + std::char_traits<char16_t>::length(c.method)) +
                 " x" + std::to_string(c.count));
    std::vector<CFrameProvider*> made;
    for (int i = 0; i < c.count; ++i) {
      made.push_back(Create(root_, u"w" + std::u16string(1, u'0' + i)));
      ASSERT_NE(made.back(), nullptr);
    }
    std::vector<CFrameProvider*> list = ChildList(root_);
    ASSERT_EQ(list.size(), static_cast<size_t>(c.count));
    CFrameProvider* active = list[static_cast<size_t>(c.active < 0 ? c.count - 1 : c.active)];
    manager_->ActivateWindow(active->FrameWindowHandle());
    HRESULT hr = c.option ? root_->SortFrameEx(plat::CComBSTR(c.method),
                                               plat::CComBSTR(c.option), 0, 0)
                          : root_->SortFrame(plat::CComBSTR(c.method));
    EXPECT_EQ(hr, S_OK);
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(BoxOf(list[i]->FrameWindowHandle()), c.expected[i]) << "position " << i;
    }
    // The window that was active stays in front.
    EXPECT_EQ(manager_->GetTopWindow(), active->FrameWindowHandle());
    root_->CloseFrameAll();
    plat::win::PumpPending();
    ASSERT_TRUE(ChildList(root_).empty());
  }
}

TEST_F(ArrangementTest, MinimisedChildrenLineUpInAnIconRow) {
  for (const char16_t* id : {u"a", u"b", u"c"}) ASSERT_NE(Create(root_, id), nullptr);
  std::vector<CFrameProvider*> list = ChildList(root_);
  ShowWindow(list[0]->FrameWindowHandle(), SW_SHOWMINIMIZED);
  EXPECT_EQ(root_->SortFrame(plat::CComBSTR(u"HORIZON")), S_OK);
  // The icon sits at the bottom; the two others share the height above the icon row.
  EXPECT_EQ(BoxOf(list[0]->FrameWindowHandle()).y, 600 - 30);
  EXPECT_EQ(BoxOf(list[1]->FrameWindowHandle()), (Box{0, 0, 1000, 285}));
  EXPECT_EQ(BoxOf(list[2]->FrameWindowHandle()), (Box{0, 285, 1000, 285}));
}

TEST_F(ArrangementTest, SortMethodIsCheckedBeforeAnythingMoves) {
  EXPECT_EQ(root_->SortFrame(nullptr), E_INVALIDARG);
  EXPECT_EQ(root_->SortFrameEx(plat::CComBSTR(u"CASCADE"), nullptr, 0, 0), E_INVALIDARG);
  EXPECT_EQ(root_->SortFrame(plat::CComBSTR(u"CASCADE;VERTICAL")), S_FALSE);  // 16 characters
  ASSERT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(prompts_.Records()[0].caption, u"SortFrame-SortMethod SizeOver");
}

}  // namespace
