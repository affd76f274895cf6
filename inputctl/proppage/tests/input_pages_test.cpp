// The input controls' pages opened by the property frame on controls of a page: loading,
// change-only Apply, the writers, the swatches, column and service picks, and a failing put.
#include <gtest/gtest.h>

#include "datactl/imageset/image_set_control.h"
#include "dataset/control/dataset_control.h"
#include "inputctl/filecontrol/file_control.h"
#include "inputctl/maskedit/mask_edit_control.h"
#include "inputctl/menu/menu_control.h"
#include "inputctl/proppage/file_control_prop_page.h"
#include "inputctl/proppage/mask_edit_prop_page.h"
#include "inputctl/proppage/menu_prop_page.h"
#include "inputctl/proppage/radio_prop_page.h"
#include "inputctl/proppage/tab_prop_page.h"
#include "inputctl/proppage/text_area_prop_page.h"
#include "inputctl/radio/radio_control.h"
#include "inputctl/tab/tab_control.h"
#include "inputctl/textarea/text_area_control.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/sys/prompt.h"
#include "platform/web/html_page.h"
#include "platform/win/controls.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/property_frame.h"
#include "platform/win/window.h"
#include "testing/prompt_capture.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::win::WindowText;

class InputPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    ASSERT_EQ(RegisterLuImageSetU(), S_OK);
    for (auto reg : {RegisterLuMaskEditU, RegisterLuTabU, RegisterLuMenuU, RegisterLuRadioU,
                     RegisterLuTextAreaU, RegisterLuFileControlU, RegisterLuMaskEditUPropPage,
                     RegisterLuTabUPropPage, RegisterLuMenuUPropPage, RegisterLuRadioUPropPage,
                     RegisterLuTextAreaUPropPage, RegisterLuFileControlUProp}) {
      ASSERT_EQ(reg(), S_OK);
    }
  }
  void TearDown() override {
    plat::PromptService::SetColorAnswerer(nullptr);
    frame_.Close();
    plat::web::ClosePage(&page_);
    plat::win::PumpPending();
  }
  // A page with two datasets (DataIDs ending in "ListA" and "ListB"), an image set and the
  // control "ctl" of the ProgID with the PARAMs.
  template <class T>
  T* Load(const std::string& progid, const std::string& params) {
    EXPECT_EQ(plat::web::ParsePageInto(
                  "<object id=dsA classid=\"Data.LuDataSetU.1\"><param name=DataID "
                  "value=\"http://h/q?svc=ListA\"></object>"
                  "<object id=dsB classid=\"Data.LuDataSetU.1\"><param name=DataID "
                  "value=\"http://h/q?svc=ListB\"></object>"
                  "<object id=pics classid=\"ImageData.LuImageSetU.1\"><param name=DataID "
                  "value=\"http://h/img?svc=Pics\"></object>"
                  "<object id=ctl classid=\"" +
                      progid + "\">" + params + "</object>",
                  "utf-8", &page_),
              0);
    plat::web::PageBuildReport report;
    plat::web::CreatePageObjects(&page_, 65001, &report);
    return dynamic_cast<T*>(page_.GetElementById(u"ctl")->Object());
  }
  HWND Open(IUnknown* control, IUnknown* second = nullptr) {
    std::vector<IUnknown*> objects{control};
    if (second) objects.push_back(second);
    EXPECT_EQ(frame_.Open(objects), S_OK);
    return frame_.PageWindow();
  }
  HWND page() const { return frame_.PageWindow(); }
  std::u16string Field(int id) const { return WindowText(GetDlgItem(page(), id)); }
  void SetField(int id, std::u16string_view text) const {
    std::u16string copy(text);
    SetDlgItemTextW(page(), id, copy.c_str());
  }
  void Click(int id) const { SendMessageW(GetDlgItem(page(), id), BM_CLICK, 0, 0); }
  void Command(int id, WORD code) const {
    SendMessageW(page(), WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(page(), id)));
  }
  void SelectBox(int id, int index) const {
    SendDlgItemMessageW(page(), id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Command(id, CBN_SELCHANGE);
  }
  static void AnswerColour(COLORREF colour) {
    plat::PromptService::SetColorAnswerer([colour](const plat::ColorDialogRequest&) {
      return plat::ColorDialogAnswer{true, colour};
    });
  }
  template <class I>
  static std::u16string Get(I* control, HRESULT (I::*get)(BSTR*)) {
    CComBSTR value;
    (control->*get)(&value);
    return std::u16string(value.view());
  }

  plat::web::Document page_;
  plat::win::PropertyFrame frame_;
};

// ---- Masked edit ----

TEST_F(InputPageTest, MaskedEditOpensAndAppliesNothingUntouched) {
  using namespace mask_page;
  auto* edit = Load<CLuMaskEditU>("MaskEdit.LuMaskEditU.1",
                                  "<param name=MaxLength value=500><param name=Text value=ab>");
  Open(static_cast<IMaskEditU*>(edit));
  EXPECT_EQ(frame_.PageTitle(0), u"EMEdit Property");
  EXPECT_EQ(Field(kMaxLength), u"500");  // the control's own range, not 0 to 100
  EXPECT_FALSE(frame_.AnyDirty());
  // Touch one switch and apply: only that switch is written.
  Click(kClipMode);
  ASSERT_EQ(frame_.Apply(), S_OK);
  ULONG max_length = 0;
  edit->get_MaxLength(&max_length);
  EXPECT_EQ(max_length, 500u);
  EXPECT_TRUE(edit->WasSet(DISPID_MASK_ClipMode));
  for (DISPID id : {DISPID_MASK_Enable, DISPID_MASK_Format, DISPID_MASK_Numeric,
                    DISPID_MASK_Alignment, DISPID_MASK_DisabledBackColor, DISPID_MASK_ShowLiteral,
                    DISPID_MASK_Language, DISPID_MASK_MaxDecimalPlace}) {
    EXPECT_FALSE(edit->WasSet(id)) << id;
  }
  // Past the ranges the spinners bring the numbers back without an edit.
  SetField(kMaxLength, u"2000");
  EXPECT_EQ(Field(kMaxLength), u"1023");
  SetField(kMaxDecimalPlace, u"-7");
  EXPECT_EQ(Field(kMaxDecimalPlace), u"-1");
  EXPECT_FALSE(frame_.AnyDirty());
}

TEST_F(InputPageTest, MaskedEditAppliesInItsOrder) {
  using namespace mask_page;
  auto* edit = Load<CLuMaskEditU>("MaskEdit.LuMaskEditU.1", "");
  Open(static_cast<IMaskEditU*>(edit));
  // Numeric goes in before Format, whose put switches numeric mode off again.
  Click(kNumeric);
  SetField(kFormat, u"###-###");
  SetField(kMaxLength, u"300");
  AnswerColour(0x0000FF);
  Command(kDisabledSwatch, STN_CLICKED);
  EXPECT_EQ(Field(kDisabledBackColor), u"#ff0000");  // this page writes lower-case letters
  SelectBox(kLanguage, 2);
  ASSERT_EQ(frame_.Apply(), S_OK);
  VARIANT_BOOL numeric = VARIANT_TRUE;
  edit->get_Numeric(&numeric);
  EXPECT_EQ(numeric, VARIANT_FALSE);
  EXPECT_EQ(Get<IMaskEditU>(edit, &IMaskEditU::get_Format), u"###-###");
  EXPECT_EQ(Get<IMaskEditU>(edit, &IMaskEditU::get_DisabledBackColor), u"#ff0000");
  ULONG max_length = 0;
  edit->get_MaxLength(&max_length);
  EXPECT_EQ(max_length, 300u);
  LONG language = 0;
  edit->get_Language(&language);
  EXPECT_EQ(language, 1);
}

// ---- Tab strip ----

// A tab strip whose Format put fails with an error description.
class FailingTab : public plat::ComObject<ITabU> {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT get_Format(BSTR*) override { return S_OK; }
  HRESULT put_Format(BSTR) override {
    return plat::ReportError(plat::iid_of<ITabU>(), u"Tab", u"Format refused", DISP_E_EXCEPTION);
  }
  HRESULT get_BackColor(BSTR*) override { return S_OK; }
  HRESULT put_BackColor(BSTR) override { return S_OK; }
  HRESULT get_TextColor(BSTR*) override { return S_OK; }
  HRESULT put_TextColor(BSTR) override { return S_OK; }
  HRESULT get_FontName(BSTR*) override { return S_OK; }
  HRESULT put_FontName(BSTR) override { return S_OK; }
  HRESULT get_ErrorCode(LONG*) override { return S_OK; }
  HRESULT get_ErrorMsg(BSTR*) override { return S_OK; }
  HRESULT get_TabItemCount(LONG*) override { return S_OK; }
  HRESULT get_FontSize(FLOAT*) override { return S_OK; }
  HRESULT put_FontSize(FLOAT) override { return S_OK; }
  HRESULT get_Enable(VARIANT_BOOL*) override { return S_OK; }
  HRESULT put_Enable(VARIANT_BOOL) override { return S_OK; }
  HRESULT get_DisableBackColor(BSTR*) override { return S_OK; }
  HRESULT put_DisableBackColor(BSTR) override { return S_OK; }
  HRESULT get_DisableTextColor(BSTR*) override { return S_OK; }
  HRESULT put_DisableTextColor(BSTR) override { return S_OK; }
  HRESULT get_ActiveIndex(LONG*) override { return S_OK; }
  HRESULT put_ActiveIndex(LONG) override { return S_OK; }
  HRESULT get_Version(BSTR*) override { return S_OK; }
  HRESULT get_DisplayTabBottomLine(VARIANT_BOOL*) override { return S_OK; }
  HRESULT put_DisplayTabBottomLine(VARIANT_BOOL) override { return S_OK; }
  HRESULT get_ShowFocus(VARIANT_BOOL*) override { return S_OK; }
  HRESULT put_ShowFocus(VARIANT_BOOL) override { return S_OK; }
  HRESULT get_TabTitle(LONG, BSTR*) override { return S_OK; }
  HRESULT put_TabTitle(LONG, BSTR) override { return S_OK; }
};

TEST_F(InputPageTest, TabPageEditsTheTabTable) {
  using namespace tab_page;
  auto* tab = Load<CLuTabU>("Tab.LuTabU.1", "");
  Open(static_cast<ITabU*>(tab));
  HWND list = GetDlgItem(page(), kList);
  auto* tab_page = static_cast<CLuTabUPropPage*>(frame_.Page(0));
  EXPECT_EQ(plat::win::ListViewRowCount(list), 0);  // the default Format shows no tabs
  SetField(kDivId, u"divA");
  SetField(kTitle, u"My Orders");
  Click(kAdd);
  SetField(kDivId, u"");
  SetField(kTitle, u"Two");
  Click(kAdd);
  SetField(kTitle, u"Three");
  Click(kAdd);
  EXPECT_EQ(tab_page->FormatText(),
            u"<T>divid=divA title=\"My Orders\"</T><T>title=Two</T><T>title=Three</T>");
  EXPECT_EQ(tab_page->CurrentRow(), 2);
  // A click on a row shows it; Modify rewrites it; Delete of the last row moves back.
  plat::win::ListViewClickRow(list, 1);
  EXPECT_EQ(Field(kTitle), u"Two");
  SetField(kTitle, u"Second");
  Click(kModify);
  EXPECT_EQ(plat::win::ListViewCellText(list, 1, 2), u"Second");
  plat::win::ListViewClickRow(list, 2);
  Click(kDelete);
  EXPECT_EQ(plat::win::ListViewRowCount(list), 2);
  EXPECT_EQ(tab_page->CurrentRow(), 1);
  EXPECT_EQ(tab_page->FormatText(), u"<T>divid=divA title=\"My Orders\"</T><T>title=Second</T>");

  AnswerColour(0x0A0B0C);
  Command(kTextSwatch, STN_CLICKED);
  EXPECT_EQ(Field(kTextColor), u"#0C0B0A");
  ASSERT_EQ(frame_.Apply(), S_OK);
  CComBSTR title;
  tab->get_TabTitle(0, &title);
  EXPECT_EQ(title.view(), u"My Orders");  // the title with a blank read back whole
  EXPECT_EQ(Get<ITabU>(tab, &ITabU::get_TextColor), u"#0C0B0A");
  EXPECT_FALSE(tab->Changed(DISPID_TAB_BackColor));
  EXPECT_FALSE(tab->Changed(DISPID_TAB_ActiveIndex));
}

TEST_F(InputPageTest, TabPageReadsAFormatAndStopsAtAFailingPut) {
  using namespace tab_page;
  auto* tab = Load<CLuTabU>(
      "Tab.LuTabU.1", "<param name=Format value='<T>divid=d1 title=\"A b\"</T><T>title=C</T>'>");
  auto failing = plat::MakeComObject<FailingTab>();
  Open(static_cast<ITabU*>(tab), static_cast<ITabU*>(failing.get()));
  HWND list = GetDlgItem(page(), kList);
  ASSERT_EQ(plat::win::ListViewRowCount(list), 2);
  EXPECT_EQ(plat::win::ListViewCellText(list, 0, 0), u"1");
  EXPECT_EQ(plat::win::ListViewCellText(list, 0, 1), u"d1");
  EXPECT_EQ(plat::win::ListViewCellText(list, 0, 2), u"A b");
  plat::win::ListViewClickRow(list, 1);
  Click(kDelete);
  testkit::PromptCapture prompts;
  EXPECT_EQ(frame_.Apply(), E_FAIL);
  ASSERT_EQ(prompts.Count(), 1u);
  EXPECT_EQ(prompts.Records()[0].caption, u"Error");
  EXPECT_EQ(prompts.Records()[0].text, u"Format refused");
  EXPECT_TRUE(frame_.AnyDirty());
  EXPECT_EQ(Get<ITabU>(tab, &ITabU::get_Format), u"<T>divid=d1 title=\"A b\"</T>");
}

// ---- Menu ----

TEST_F(InputPageTest, MenuPageListsPeersAndRoutesPicks) {
  using namespace menu_page;
  auto* menu = Load<CLuMenuU>("Menu.LuMenuU.1",
                              "<param name=TextColumn value=Name><param name=DataID value=dsB>");
  Open(static_cast<IMenuU*>(menu));
  auto* menu_page = static_cast<LuMenuUPropPage*>(frame_.Page(0));
  ASSERT_EQ(menu_page->DataSets().size(), 2u);
  ASSERT_EQ(menu_page->ImageSets().size(), 1u);  // the image set box lists the image sets
  EXPECT_EQ(SendDlgItemMessageW(page(), kDataId, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendDlgItemMessageW(page(), kImgDataId, CB_GETCOUNT, 0, 0), 1);

  ColumnPick pick;
  pick.data_source = u"B";
  pick.columns = {u"CODE", u"LABEL"};
  pick.picked = 1;
  frame_.SendDesignToolRecord(pick);  // no last field: nothing
  EXPECT_EQ(Field(kLevelColumn), u"");

  SelectBox(kDataId, 0);
  Command(kTextColumn, EN_SETFOCUS);
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(SendDlgItemMessageW(page(), kDataId, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Field(kTextColumn), u"LABEL");
  // The level column pairs with the image sets; none matches, so the label shows the name.
  Command(kLevelColumn, EN_SETFOCUS);
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(kLevelColumn), u"LABEL");
  EXPECT_EQ(Field(kImgDataIdLabel), u"ImgDataID(B)");

  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(Get<IMenuU>(menu, &IMenuU::get_TextColumn), u"LABEL");
  EXPECT_EQ(Get<IMenuU>(menu, &IMenuU::get_DataID), u"dsB");
  EXPECT_FALSE(menu->WasSet(DISPID_MENU_ImgDataID));
}

TEST_F(InputPageTest, MenuPageWritesChangesOnly) {
  using namespace menu_page;
  auto* menu = Load<CLuMenuU>("Menu.LuMenuU.1",
                              "<param name=TextColumn value=Name><param name=DataID value=dsA>");
  Open(static_cast<IMenuU*>(menu));
  SetField(kTextColumn, u"NAME");  // another letter case only
  // The DataID box touched and put back is still written.
  SelectBox(kDataId, 1);
  SelectBox(kDataId, 0);
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(Get<IMenuU>(menu, &IMenuU::get_TextColumn), u"Name");
  EXPECT_TRUE(menu->WasSet(DISPID_MENU_DataID));
  EXPECT_FALSE(menu->WasSet(DISPID_MENU_InheritColor));
}

// ---- Radio group ----

TEST_F(InputPageTest, RadioPageKeepsCodesAndDisabledItems) {
  using namespace radio_page;
  auto* radio = Load<CLuRadioU>(
      "Radio.LuRadioU.1",
      "<param name=Format value=\"A^Apple,B^Banana^disabled,C^Cherry\"><param name=Cols value=3>");
  Open(static_cast<IRadioU*>(radio));
  auto* radio_page = static_cast<LuRadioUPropPage*>(frame_.Page(0));
  HWND list = GetDlgItem(page(), kList);
  ASSERT_EQ(plat::win::ListViewRowCount(list), 3);
  EXPECT_EQ(plat::win::ListViewCellText(list, 1, 1), u"Banana");

  SetField(kTitle, u"Date");
  Click(kAdd);
  EXPECT_EQ(radio_page->FormatText(), u"A^Apple,B^Banana^disabled,C^Cherry,1^Date");
  plat::win::ListViewClickRow(list, 0);
  EXPECT_EQ(Field(kTitle), u"Apple");
  SetField(kTitle, u"Apricot");
  Click(kModify);
  EXPECT_EQ(radio_page->FormatText(), u"A^Apricot,B^Banana^disabled,C^Cherry,1^Date");
  plat::win::ListViewClickRow(list, 3);
  Click(kDelete);
  EXPECT_EQ(plat::win::ListViewRowCount(list), 3);
  EXPECT_EQ(radio_page->CurrentRow(), 2);

  // 12 columns: the spinner moves to its end, 9.
  SetField(kCols, u"12");
  EXPECT_EQ(Field(kCols), u"9");
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(Get<IRadioU>(radio, &IRadioU::get_Format), u"A^Apricot,B^Banana^disabled,C^Cherry");
  LONG cols = 0;
  radio->get_Cols(&cols);
  EXPECT_EQ(cols, 9);
  EXPECT_FALSE(radio->WasSet(DISPID_RADIO_DataID));
}

TEST_F(InputPageTest, RadioPagePicksFillTheLastColumnBox) {
  using namespace radio_page;
  auto* radio = Load<CLuRadioU>("Radio.LuRadioU.1", "<param name=RadioDataID value=dsA>");
  Open(static_cast<IRadioU*>(radio));
  EXPECT_EQ(SendDlgItemMessageW(page(), kDataId, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Field(kDataId), u"");
  EXPECT_EQ(Field(kRadioDataId), u"dsA");

  ColumnPick pick;
  pick.data_source = u"ListB";
  pick.columns = {u"CODE", u"TEXT"};
  pick.picked = 0;
  frame_.SendDesignToolRecord(pick);  // no last field: nothing
  EXPECT_EQ(Field(kCodeColumn), u"");
  EXPECT_FALSE(frame_.AnyDirty());

  Command(kCodeColumn, CBN_SETFOCUS);
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(kCodeColumn), u"CODE");
  EXPECT_EQ(Field(kDataId), u"dsB");
  // A cleared pick empties the last field.
  pick.cleared = true;
  Command(kDataRColumn, CBN_SETFOCUS);
  SetField(kDataRColumn, u"OLD");
  Command(kDataRColumn, CBN_SETFOCUS);
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(kDataRColumn), u"");
  EXPECT_EQ(Field(kRadioDataId), u"dsA");

  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(Get<IRadioU>(radio, &IRadioU::get_CodeColumn), u"CODE");
  EXPECT_EQ(Get<IRadioU>(radio, &IRadioU::get_DataID), u"dsB");
}

// ---- Text area and file input ----

TEST_F(InputPageTest, TextAreaPageAppliesEveryFieldAndTakesAService) {
  using namespace text_area_page;
  auto* text = Load<CLuTextAreaU>("TextArea.LuTextAreaU.1",
                                  "<param name=Text value=abc><param name=Language value=1>");
  Open(static_cast<ITextAreaU*>(text));
  EXPECT_EQ(frame_.PageTitle(0), u"TextArea Property");
  EXPECT_EQ(Field(kText), u"abc");
  EXPECT_EQ(SendDlgItemMessageW(page(), kLanguage, CB_GETCURSEL, 0, 0), 2);

  plat::win::ServiceDescription service;
  service.service_name = u"/orders/";
  service.server_address = u"host:8080/";
  service.context_path = u"/app";
  service.module = u"";
  frame_.SendDesignToolRecord(service);  // Src did not send the last command
  EXPECT_EQ(Field(kSrc), u"");
  Command(kSrc, EN_SETFOCUS);
  EXPECT_EQ(frame_.SendDesignToolRecord(service), S_OK);
  EXPECT_EQ(Field(kSrc), u"http://host:8080/app/orders");
  EXPECT_TRUE(frame_.AnyDirty());
  Click(kReadOnly);
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(Get<ITextAreaU>(text, &ITextAreaU::get_Src), u"http://host:8080/app/orders");
  VARIANT_BOOL read_only = VARIANT_FALSE;
  text->get_ReadOnly(&read_only);
  EXPECT_EQ(read_only, VARIANT_TRUE);
}

TEST_F(InputPageTest, FileControlPageIsRegisteredButNotOffered) {
  using namespace file_control_page;
  auto* file =
      Load<CLuFileControlU>("FileControl.LuFileControlU.1", "<param name=Text value=Pick>");
  IUnknown* objects[] = {static_cast<IFileControlU*>(file)};
  EXPECT_EQ(frame_.Open(objects), E_NOINTERFACE);

  CComPtr<IPropertyPage> file_page;
  ASSERT_EQ(CoCreateInstance(CLSID_LuFileControlUProp, nullptr, CLSCTX_INPROC_SERVER,
                             plat::iid_of<IPropertyPage>(), reinterpret_cast<void**>(&file_page)),
            S_OK);
  ASSERT_EQ(file_page->SetObjects(1, objects), S_OK);
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 320, 140, nullptr, nullptr,
                                nullptr, nullptr);
  RECT rect{0, 0, 300, 120};
  ASSERT_EQ(file_page->Activate(parent, &rect, FALSE), S_OK);
  HWND dialog = static_cast<LuFileControlUProp*>(file_page.p)->Dialog();
  EXPECT_EQ(WindowText(GetDlgItem(dialog, kText)), u"Pick");
  EXPECT_EQ(file_page->IsPageDirty(), S_FALSE);
  SetDlgItemTextW(dialog, kText, u"Browse");
  EXPECT_EQ(file_page->IsPageDirty(), S_OK);
  ASSERT_EQ(file_page->Apply(), S_OK);
  EXPECT_EQ(Get<IFileControlU>(file, &IFileControlU::get_Text), u"Browse");
  file_page->Deactivate();
  file_page->SetObjects(0, nullptr);
  DestroyWindow(parent);
}

}  // namespace
