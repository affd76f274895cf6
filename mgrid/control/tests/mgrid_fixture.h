// A page for the multi-row grid's tests: the dataset control "ds" (CODE, NAME, QTY, five
// rows) wrapped so that the grid's RowPosition and RowMark puts are recorded, grids on their
// own OBJECT elements loaded with PARAMs and activated in a parent window, and a recording
// script sink on each grid's events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "mgrid/control/mgrid_control.h"
#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/gdi/surface.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/script_sink.h"

namespace mgridtest {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

// The landed dataset, recording the puts that move its current row and marks.
class RecordingDataSet : public CLuDataSetU {
 public:
  std::vector<LONG> positions;
  std::vector<std::pair<LONG, LONG>> marks;
  // Levels the test gives rows (sub-total rows above 0); rows beyond the list are level 0.
  std::vector<LONG> levels;
  // A SubsumExpr the test gives the grid to read, in place of the dataset's own.
  std::u16string subsum;
  HRESULT get_SubsumExpr(BSTR* value) override {
    if (subsum.empty()) return CLuDataSetU::get_SubsumExpr(value);
    *value = SysAllocStringLen(subsum.data(), static_cast<UINT>(subsum.size()));
    return S_OK;
  }
  HRESULT get_RowLevel(LONG row, LONG* value) override {
    if (row < 1 || row > static_cast<LONG>(levels.size()))
      return CLuDataSetU::get_RowLevel(row, value);
    *value = levels[row - 1];
    return S_OK;
  }
  // Value puts are counted; a SortExpr the test gives is read in place of the dataset's.
  int value_puts = 0;
  std::u16string sort_expr;
  HRESULT put_ColumnValue(LONG row, LONG col, VARIANT value) override {
    ++value_puts;
    return CLuDataSetU::put_ColumnValue(row, col, value);
  }
  HRESULT get_SortExpr(BSTR* value) override {
    if (sort_expr.empty()) return CLuDataSetU::get_SortExpr(value);
    *value = SysAllocStringLen(sort_expr.data(), static_cast<UINT>(sort_expr.size()));
    return S_OK;
  }
  // The given levels move with inserted and deleted rows; ResetSubsum is counted.
  int reset_subsum = 0;
  HRESULT ResetSubsum() override {
    ++reset_subsum;
    return S_OK;
  }
  HRESULT InsertRow(LONG row) override {
    if (row >= 1 && row <= static_cast<LONG>(levels.size()))
      levels.insert(levels.begin() + (row - 1), 0);
    return CLuDataSetU::InsertRow(row);
  }
  HRESULT DeleteRow(LONG row) override {
    if (row >= 1 && row <= static_cast<LONG>(levels.size()))
      levels.erase(levels.begin() + (row - 1));
    return CLuDataSetU::DeleteRow(row);
  }
  HRESULT put_RowPosition(LONG row) override {
    positions.push_back(row);
    return CLuDataSetU::put_RowPosition(row);
  }
  HRESULT put_RowMark(LONG row, LONG mark) override {
    marks.emplace_back(row, mark);
    return CLuDataSetU::put_RowMark(row, mark);
  }
};

// Two lines per record: CODE beside NAME, QTY below both.
inline constexpr char16_t kTwoLineLayout[] =
    u"<COLUMNINFO>"
    u"<COLUMN id='code' refcolid='CODE' index='0'>"
    u"<HEADER left='0' top='0' right='60' bottom='20' text='Code'/>"
    u"<VIEW left='0' top='0' right='60' bottom='20'/></COLUMN>"
    u"<COLUMN id='name' refcolid='NAME' index='1'>"
    u"<HEADER left='60' top='0' right='200' bottom='20' text='Name'/>"
    u"<VIEW left='60' top='0' right='200' bottom='20'/>"
    u"<VIEWSUMMARY text='@GFSUM(QTY)'/></COLUMN>"
    u"<COLUMN id='qty' refcolid='QTY'>"
    u"<HEADER left='0' top='20' right='200' bottom='40' text='Qty'/>"
    u"<VIEW left='0' top='20' right='200' bottom='40' text='@QTY * 2'/></COLUMN>"
    u"</COLUMNINFO>";

// One line per record, wider than a grid's window: the horizontal bar shows.
inline constexpr char16_t kWideLayout[] =
    u"<COLUMNINFO>"
    u"<COLUMN id='code' refcolid='CODE' index='0'>"
    u"<HEADER left='0' top='0' right='300' bottom='20' text='Code'/>"
    u"<VIEW left='0' top='0' right='300' bottom='20'/></COLUMN>"
    u"<COLUMN id='name' refcolid='NAME' index='1'>"
    u"<HEADER left='300' top='0' right='600' bottom='20' text='Name'/>"
    u"<VIEW left='300' top='0' right='600' bottom='20'/></COLUMN>"
    u"<COLUMN id='qty' refcolid='QTY' index='2'>"
    u"<HEADER left='600' top='0' right='900' bottom='20' text='Qty'/>"
    u"<VIEW left='600' top='0' right='900' bottom='20'/></COLUMN>"
    u"</COLUMNINFO>";

class MGridPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows draw on the recording backend: no pixels, fixed text metrics.
    recording_ = std::make_unique<plat::gdi::Recording>();
    ASSERT_EQ(RegisterLuMGridU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MGridTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"MGridTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400,
                              nullptr, nullptr, nullptr, nullptr);
    plat::web::Element& e = page_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_ = plat::MakeComObject<RecordingDataSet>();
    e.SetObject(static_cast<IDataSetU*>(ds_.get()));
    ds_->SetClientSite(&e.Site());
    auto& t = ds_->Table();
    t.AddColumn(CComBSTR(u"CODE"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
    t.AddColumn(CComBSTR(u"NAME"), CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
    t.AddColumn(CComBSTR(u"QTY"), CDataTable::kTypeInt, CDataTable::kKindNormal, 8, 0);
    for (const char16_t* line : {u"a,Apple,3", u"b,Pear,12", u"c,Plum,1", u"d,Fig,20", u"e,Kiwi,7"})
      t.AppendRow(line, CDataTable::kRowNormal, 0);
  }
  void TearDown() override {
    grids_.clear();
    sinks_.clear();
    plat::web::ClosePage(&page_);
    ds_.Release();
    DestroyWindow(parent_);
    plat::win::PumpPending();
    recording_.reset();
  }

  // A grid on the page loaded with the PARAMs (in the given order), activated unless told.
  CLuMGridU* Make(std::vector<std::pair<std::u16string, std::u16string>> params = {},
                  bool activate = true) {
    const std::u16string id = u"grid" + std::u16string(1, char16_t(u'0' + grids_.size()));
    plat::web::Element& e = page_.AddElement(u"OBJECT", {{u"id", id}});
    auto grid = plat::MakeComObject<CLuMGridU>();
    e.SetObject(static_cast<IMGridU*>(grid.get()));
    grid->SetClientSite(&e.Site());
    auto sink = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IMGridUEvents);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(grid->FindConnectionPoint(DIID__IMGridUEvents, &point), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(grid.get())->Load(bag.get(), nullptr), S_OK);
    if (activate) {
      RECT r{10, 10 + static_cast<LONG>(grids_.size()) * 10, 410, 310};
      EXPECT_EQ(grid->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
      plat::win::PumpPending();
    }
    grids_.push_back(grid);
    sinks_.push_back(sink);
    return grid.get();
  }
  testkit::RecordingScriptSink& Sink(size_t i = 0) { return *sinks_[i]; }

  // Whether `change` applies the layout of a live grid on kWideLayout: the horizontal bar's
  // range, set aside here by hand, is computed again by the scroll-bar pass of an
  // application, and stays when nothing is applied.
  template <class Change>
  static bool AppliesLayout(CLuMGridU* grid, Change change) {
    HWND window = grid->EngineWindow();
    constexpr int kMark = 99;
    SCROLLINFO mark{sizeof(SCROLLINFO), SIF_RANGE, 1, kMark, 0, 0, 0};
    SetScrollInfo(window, SB_HORZ, &mark, FALSE);
    change();
    SCROLLINFO now{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    GetScrollInfo(window, SB_HORZ, &now);
    return now.nMax != kMark;
  }

  CComVariant Get(CLuMGridU* grid, std::u16string_view name, std::vector<CComVariant> args = {}) {
    CComVariant v;
    std::vector<VARIANT> raw(args.begin(), args.end());
    EXPECT_EQ(plat::DispatchCallByName(static_cast<IMGridU*>(grid), name,
                                       DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                                       std::span<const VARIANT>(raw), &v),
              S_OK)
        << plat::utf8::FromUtf16(name);
    return v;
  }
  HRESULT Put(CLuMGridU* grid, std::u16string_view name, const CComVariant& value,
              std::vector<CComVariant> args = {}) {
    args.push_back(value);
    std::vector<VARIANT> raw(args.begin(), args.end());
    return plat::DispatchCallByName(static_cast<IMGridU*>(grid), name, DISPATCH_PROPERTYPUT,
                                    std::span<const VARIANT>(raw), nullptr);
  }
  HRESULT Call(CLuMGridU* grid, std::u16string_view name, std::vector<CComVariant> args) {
    std::vector<VARIANT> raw(args.begin(), args.end());
    CComVariant out;
    return plat::DispatchCallByName(static_cast<IMGridU*>(grid), name, DISPATCH_METHOD,
                                    std::span<const VARIANT>(raw), &out);
  }
  static long Long(const CComVariant& v) {
    CComVariant n;
    if (FAILED(VariantChangeType(&n, &v, 0, VT_I4))) return -999;
    return n.lVal;
  }
  static std::u16string Text(const CComVariant& v) {
    return v.vt == VT_BSTR ? std::u16string(plat::BstrView(v.bstrVal)) : u"<not text>";
  }
  // The events a sink heard, by dispatch id.
  static size_t Count(const testkit::RecordingScriptSink& sink, DISPID id) {
    size_t n = 0;
    for (const auto& c : sink.calls()) n += c.id == id;
    return n;
  }

  std::unique_ptr<plat::gdi::Recording> recording_;
  plat::web::Document page_;
  HWND parent_ = nullptr;
  CComPtr<RecordingDataSet> ds_;
  std::vector<CComPtr<CLuMGridU>> grids_;
  std::vector<CComPtr<testkit::RecordingScriptSink>> sinks_;
};

}  // namespace mgridtest
