// A page for the grid window's tests: the grid's view installed, the dataset "ds" of the
// grid fixture with ten rows, a lookup dataset "codes" (CODE, NAME, GRP), and a parent window
// for the grid's own window.
#pragma once

#include <algorithm>

#include "grid/core/tests/grid_fixture.h"
#include "grid/view/grid_view.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace gridtest {

class GridWindowPage : public GridPage {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    static const bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"GridListParent";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    // A lookup dataset "codes": CODE, NAME, GRP.
    codes_ = plat::MakeComObject<CLuDataSetU>();
    plat::web::Element& element = page_.AddElement(u"OBJECT", {{u"id", u"codes"}});
    element.SetObject(static_cast<IDataSetU*>(codes_.get()));
    codes_->SetClientSite(&element.Site());
    for (const char16_t* name : {u"CODE", u"NAME", u"GRP"}) {
      codes_->Table().AddColumn(CComBSTR(name), CDataTable::kTypeString, CDataTable::kKindNormal,
                                10, 0);
    }
    for (const char16_t* line : {u"k1,Seoul,A", u"k2,Busan,B", u"k3,Incheon,A", u"k4,Daegu,B",
                                 u"k5,Gwangju,A", u"k6,Suwon,A"}) {
      codes_->Table().AppendRow(line, CDataTable::kRowNormal, 0);
    }
    for (int i = 0; i < 7; ++i) ds_->Table().AppendRow(u"x,X,1,1,F", CDataTable::kRowNormal, 0);
    parent_ = CreateWindowExW(0, u"GridListParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    if (parent_) DestroyWindow(parent_);
    plat::win::SetSystemMetric(SM_CYSCREEN, std::nullopt);
    plat::win::ResetInput();
    GridPage::TearDown();
    codes_.Release();
  }

  // A grid over ds (editable unless told) with the format, its window at 10,10 and the focus in it,
  // the current cell at row 1 (0-based 0) in column `col`.
  void Open(std::u16string_view format, int col, bool editable = true) {
    MakeGrid();
    Put(u"Format", CComVariant(format));
    Put(u"DataID", CComVariant(u"ds"));
    Put(u"Editable", CComVariant(editable));
    RECT place{10, 10, 310, 210};
    window_ = grid_->CreateControlWindow(parent_, &place);
    UpdateWindow(window_);
    SetFocus(window_);
    SendMessageW(window_, 0x861, 0, col);
    script_->Clear();
  }
  CGridView& View() { return *static_cast<CGridView*>(grid_->View()); }
  CDropDownList& List() { return View().List(); }
  std::u16string Cell(LONG row, LONG col) {
    CComBSTR text;
    ds_->get_ColumnString(row, col, &text);
    return std::u16string(text.view());
  }
  int Count(DISPID id) {
    return static_cast<int>(std::count_if(script_->calls().begin(), script_->calls().end(),
                                          [&](const auto& c) { return c.id == id; }));
  }
  const testkit::RecordingScriptSink::Call* Last(DISPID id) {
    const auto& calls = script_->calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->id == id) return &*it;
    }
    return nullptr;
  }
  void ListKey(WPARAM key) { SendMessageW(List().Window(), WM_KEYDOWN, key, 0); }
  RECT ListRect() {
    RECT r{};
    GetWindowRect(List().Window(), &r);
    return r;
  }

  plat::CComPtr<CLuDataSetU> codes_;
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
};

}  // namespace gridtest
