// The combo page opened by the property frame on a combo of a page with two datasets:
// loading, change-only Apply, the Index spinner, the colour swatch and column picks.
#include "listctl/proppage/combo_prop_page.h"

#include <gtest/gtest.h>

#include "dataset/control/dataset_control.h"
#include "listctl/combo/combo_control.h"
#include "platform/com/bstr.h"
#include "platform/sys/prompt.h"
#include "platform/web/html_page.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/controls.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/property_frame.h"
#include "platform/win/window.h"

namespace {

using plat::CComBSTR;
using plat::win::WindowText;
using namespace combo_page;

class ComboPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    ASSERT_EQ(RegisterLuComboU(), S_OK);
    ASSERT_EQ(RegisterLuComboUPropPage(), S_OK);
  }
  void TearDown() override {
    plat::PromptService::SetColorAnswerer(nullptr);
    frame_.Close();
    plat::web::ClosePage(&page_);
    plat::win::PumpPending();
  }
  CLuComboU* Load(const std::string& params) {
    EXPECT_EQ(plat::web::ParsePageInto(
                  "<object id=dsOrders classid=\"Data.LuDataSetU.1\"><param name=DataID "
                  "value=\"http://h/a?svc=Orders\"></object>"
                  "<object id=dsCust classid=\"Data.LuDataSetU.1\"><param name=DataID "
                  "value=\"http://h/a?svc=Customers\"></object>"
                  "<object id=cbo classid=\"Combo.LuComboU.1\">" +
                      params + "</object>",
                  "utf-8", &page_),
              0);
    plat::web::PageBuildReport report;
    plat::web::CreatePageObjects(&page_, 65001, &report);
    return dynamic_cast<CLuComboU*>(page_.GetElementById(u"cbo")->Object());
  }
  HWND Open(CLuComboU* combo) {
    IUnknown* objects[] = {static_cast<IComboU*>(combo)};
    EXPECT_EQ(frame_.Open(objects), S_OK);
    return frame_.PageWindow();
  }
  static std::u16string Field(HWND page, int id) { return WindowText(GetDlgItem(page, id)); }
  static void Command(HWND page, int id, WORD code) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }
  static std::u16string Get(CLuComboU* combo, HRESULT (IComboU::*get)(BSTR*)) {
    CComBSTR value;
    (combo->*get)(&value);
    return std::u16string(value.view());
  }

  plat::web::Document page_;
  plat::win::PropertyFrame frame_;
};

TEST_F(ComboPageTest, LoadsAndAppliesOnlyWhatChanged) {
  CLuComboU* combo = Load(
      "<param name=CBData value=\"a,b\"><param name=DisableBackColor value=\"#0A0B0C\">"
      "<param name=MaxLength value=10><param name=ComboStyle value=4>"
      "<param name=SearchColumn value=CODE>");
  HWND page = Open(combo);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(frame_.AnyDirty());
  EXPECT_EQ(Field(page, kCBData), u"a,b");
  EXPECT_EQ(Field(page, kDisableBackColor), u"#0A0B0C");
  EXPECT_EQ(static_cast<CLuComboUPropPage*>(frame_.Page(0))->SwatchColour(), 0x0C0B0Au);
  EXPECT_EQ(Field(page, kMaxLength), u"10");
  EXPECT_EQ(SendDlgItemMessageW(page, kComboStyle, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Field(page, kSearchColumn), u"CODE");
  // The page's datasets, in the sorted box.
  ASSERT_EQ(SendDlgItemMessageW(page, kComboDataId, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Field(page, kComboDataId), u"");

  // Only the Sync box changes; a text edited back in other letters is no change.
  VARIANT_BOOL sync_before = VARIANT_FALSE;
  combo->get_SyncComboData(&sync_before);
  SendMessageW(GetDlgItem(page, kSyncComboData), BM_CLICK, 0, 0);
  EXPECT_TRUE(frame_.AnyDirty());
  SetDlgItemTextW(page, kCBData, u"A,B");
  SetDlgItemTextW(page, kDisableBackColor, u"#0a0b0c");
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_FALSE(frame_.AnyDirty());
  VARIANT_BOOL sync = VARIANT_FALSE;
  combo->get_SyncComboData(&sync);
  EXPECT_EQ(sync, sync_before ? VARIANT_FALSE : VARIANT_TRUE);
  EXPECT_TRUE(combo->WasSet(DISPID_COMBO_SyncComboData));
  EXPECT_EQ(Get(combo, &IComboU::get_CBData), u"a,b");
  EXPECT_EQ(Get(combo, &IComboU::get_DisableBackColor), u"#0A0B0C");
  // Index (-1: no selection, shown as 0 by its spinner), Enable and the rest stay unwritten.
  EXPECT_EQ(combo->StoredIndex(), -1);
  for (DISPID id : {DISPID_COMBO_Index, DISPID_COMBO_Enable, DISPID_COMBO_ComboDataID,
                    DISPID_COMBO_EditExprFormat, DISPID_COMBO_UpperCase, DISPID_COMBO_Sort}) {
    EXPECT_FALSE(combo->WasSet(id)) << id;
  }
}

TEST_F(ComboPageTest, NumberEditsAndTheirSpinners) {
  CLuComboU* combo = Load("<param name=Index value=3>");
  HWND page = Open(combo);
  // 150 is past the Index range: the spinner moves to its end, the page stays clean.
  SetDlgItemTextW(page, kIndex, u"150");
  EXPECT_FALSE(frame_.AnyDirty());
  EXPECT_EQ(SendDlgItemMessageW(page, kIndexSpin, UDM_GETPOS32, 0, 0), kIndexMax);
  EXPECT_EQ(Field(page, kIndex), u"99");
  // The spinner takes the low 16 bits of the number: 40000 reads as -25536, so 0.
  SetDlgItemTextW(page, kMaxLength, u"40000");
  EXPECT_FALSE(frame_.AnyDirty());
  EXPECT_EQ(Field(page, kMaxLength), u"0");
  // A number in range marks the page; Apply writes the numbers that differ from the loaded.
  SetDlgItemTextW(page, kIndex, u"7");
  EXPECT_TRUE(frame_.AnyDirty());
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(combo->StoredIndex(), 7);
  EXPECT_FALSE(combo->WasSet(DISPID_COMBO_MaxLength));
}

TEST_F(ComboPageTest, SwatchChoosesTheDisableBackColor) {
  CLuComboU* combo = Load("");
  HWND page = Open(combo);
  plat::PromptService::SetColorAnswerer([](const plat::ColorDialogRequest&) {
    return plat::ColorDialogAnswer{true, 0x0A0B0C};
  });
  const size_t asked = plat::PromptService::ColorDialogRecords().size();
  Command(page, kSwatch, STN_CLICKED);
  EXPECT_EQ(Field(page, kDisableBackColor), u"#0C0B0A");
  EXPECT_TRUE(frame_.AnyDirty());
  // The next chooser starts on the colour chosen last, fully open.
  Command(page, kSwatch, STN_CLICKED);
  auto records = plat::PromptService::ColorDialogRecords();
  ASSERT_EQ(records.size(), asked + 2);
  EXPECT_EQ(records.back().initial, 0x0A0B0Cu);
  EXPECT_TRUE(records.back().flags & CC_FULLOPEN);
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(Get(combo, &IComboU::get_DisableBackColor), u"#0C0B0A");

  EXPECT_EQ(DlgItemColorText(0x0A0B0C), u"#0C0B0A");
  EXPECT_EQ(DlgItemColorText(0xFF0000), u"#0000FF");
  SetDlgItemColor(page, kDisableBackColor, 0x1000000);  // no colour: the text stays
  EXPECT_EQ(Field(page, kDisableBackColor), u"#0C0B0A");
}

TEST_F(ComboPageTest, ColumnPickFillsTheLastColumnField) {
  CLuComboU* combo = Load("");
  HWND page = Open(combo);
  ColumnPick pick;
  pick.data_source = u"customers";  // a part of the DataID, letters folded
  pick.columns = {u"CODE", u"NAME"};
  pick.picked = 1;

  // No column field sent a command yet: the pick changes nothing.
  EXPECT_EQ(frame_.SendDesignToolRecord(pick), S_OK);
  EXPECT_EQ(Field(page, kSortColumn), u"");
  EXPECT_FALSE(frame_.AnyDirty());

  Command(page, kSortColumn, CBN_SETFOCUS);
  struct Case {
    std::u16string_view source;
    bool cleared;
    LONG picked;
    bool taken;
  };
  const Case kCases[] = {{u"customers", true, 1, false},   // cleared
                         {u"customers", false, 2, false},  // past the column list
                         {u"customers", false, -1, false},
                         {u"Invoices", false, 1, false},  // no such dataset
                         {u"customers", false, 1, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.picked);
    pick.data_source = c.source;
    pick.cleared = c.cleared;
    pick.picked = c.picked;
    EXPECT_EQ(frame_.SendDesignToolRecord(pick), S_OK);
    EXPECT_EQ(Field(page, kSortColumn), c.taken ? u"NAME" : u"");
    EXPECT_EQ(Field(page, kComboDataId), c.taken ? u"dsCust" : u"");
  }
  EXPECT_TRUE(frame_.AnyDirty());
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(Get(combo, &IComboU::get_SortColumn), u"NAME");
  EXPECT_EQ(Get(combo, &IComboU::get_ComboDataID), u"dsCust");
  EXPECT_FALSE(combo->WasSet(DISPID_COMBO_SearchColumn));

  // A command from another field forgets the target.
  Command(page, kCBData, EN_SETFOCUS);
  pick.columns = {u"X"};
  pick.picked = 0;
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(page, kSortColumn), u"NAME");
  EXPECT_EQ(Field(page, kSearchColumn), u"");
}

}  // namespace
