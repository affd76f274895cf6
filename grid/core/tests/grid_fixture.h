// A page for grid tests: a dataset control "ds" (columns ID, NAME, QTY, AMT with 2
// decimals, FLAG) filled in place, a grid on its own OBJECT element with the page's site,
// and a recording script sink advised on the grid's events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/variant_type.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/core/lugrid_control.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "testing/same_value.h"
#include "testing/script_sink.h"

namespace gridtest {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

// Dataset columns, 1-based.
constexpr LONG kId = 1, kName = 2, kQty = 3, kAmt = 4, kFlag = 5;

inline CGridColumn Col(std::u16string id, std::u16string value = {}) {
  CGridColumn c;
  c.m_id = id;
  c.m_valueSource = value.empty() ? id : value;
  c.m_title = id;
  c.m_width = 60;
  return c;
}

class GridPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuGridU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    ds_ = plat::MakeComObject<CLuDataSetU>();
    plat::web::Element& ds_element = page_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_element.SetObject(static_cast<IDataSetU*>(ds_.get()));
    ds_->SetClientSite(&ds_element.Site());
    auto& t = ds_->Table();
    struct Column {
      const char16_t* name;
      int32_t type, size, dec;
    };
    for (const Column& c : {Column{u"ID", CDataTable::kTypeString, 10, 0},
                            Column{u"NAME", CDataTable::kTypeString, 20, 0},
                            Column{u"QTY", CDataTable::kTypeInt, 10, 0},
                            Column{u"AMT", CDataTable::kTypeDecimal, 12, 2},
                            Column{u"FLAG", CDataTable::kTypeString, 5, 0}}) {
      CComBSTR id(c.name);
      t.AddColumn(id, c.type, CDataTable::kKindNormal, c.size, c.dec);
    }
    for (const char16_t* line : {u"a,Kim,1,12.34,T", u"b,Lee,2,3,F", u"c,Park,3,0.5,T"})
      t.AppendRow(line, CDataTable::kRowNormal, 0);
  }
  void TearDown() override {
    grid_.Release();
    if (parent_) DestroyWindow(parent_);
    plat::web::ClosePage(&page_);
  }

  // A grid on the page, sited, with a script sink on its events.
  CLuGridU* MakeGrid() {
    grid_element_ = &page_.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid_ = plat::MakeComObject<CLuGridU>();
    grid_->SetClientSite(&grid_element_->Site());
    grid_element_->SetObject(static_cast<IGridU*>(grid_.get()));
    script_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IGridUEvents);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(grid_->FindConnectionPoint(DIID__IGridUEvents, &point), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(static_cast<IDispatch*>(script_.get()), &cookie), S_OK);
    return grid_.get();
  }

  CComVariant Get(std::u16string_view name, std::initializer_list<CComVariant> args = {}) {
    CComVariant v;
    std::vector<VARIANT> plain(args.begin(), args.end());
    EXPECT_EQ(plat::DispatchCallByName(static_cast<IGridU*>(grid_.get()), name,
                                       DISPATCH_PROPERTYGET, std::span<const VARIANT>(plain), &v),
              S_OK)
        << plat::utf8::FromUtf16(name);
    return v;
  }
  HRESULT Put(std::u16string_view name, const CComVariant& value) {
    VARIANT plain = value;
    return plat::DispatchCallByName(static_cast<IGridU*>(grid_.get()), name, DISPATCH_PROPERTYPUT,
                                    std::span<const VARIANT>(&plain, 1), nullptr);
  }
  CComVariant Call(std::u16string_view name, std::initializer_list<CComVariant> args) {
    CComVariant v;
    std::vector<VARIANT> plain(args.begin(), args.end());
    EXPECT_EQ(plat::DispatchCallByName(static_cast<IGridU*>(grid_.get()), name, DISPATCH_METHOD,
                                       std::span<const VARIANT>(plain), &v),
              S_OK);
    return v;
  }
  // The grid's window, made as the page's in-place activation makes it (on a parent window
  // of the test's), painted once.
  HWND OpenWindow() {
    static const bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"GridCoreParent";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    parent_ = CreateWindowExW(0, u"GridCoreParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    RECT place{10, 10, 310, 210};
    EXPECT_EQ(grid_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &place), S_OK);
    HWND window = grid_->Window();
    EXPECT_NE(window, nullptr);
    UpdateWindow(window);
    return window;
  }

  plat::web::Document page_;
  CComPtr<CLuDataSetU> ds_;
  plat::web::Element* grid_element_ = nullptr;
  CComPtr<CLuGridU> grid_;
  CComPtr<testkit::RecordingScriptSink> script_;
  HWND parent_ = nullptr;
};

using testkit::SameValue;

inline std::u16string Text(const CComVariant& v) {
  return v.vt == VT_BSTR ? std::u16string(plat::BstrView(v.bstrVal)) : u"<not text>";
}

}  // namespace gridtest
