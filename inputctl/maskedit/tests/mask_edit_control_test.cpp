// The masked edit on a page: its surface (errors through the error object, keyword tables,
// DoMethod, the select-all pair), the bag's load order and the save of what was marked, and
// the field as a person uses it: typing, Backspace, paste, undo, the read-only field, the
// click rules, the block caret, the focus period with Modified and the OnKillFocus veto,
// general mode's length rule and the keyboard protection without its driver.
#include "inputctl/maskedit/mask_edit_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "inputctl/maskedit/edit_accelerators.h"
#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/sys/settings.h"
#include "platform/web/html_page.h"
#include "platform/win/caret.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "testing/script_sink.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::web::Element;
using Params = std::vector<std::pair<std::u16string, std::u16string>>;

// Records the property-change notices; RequestEdit answers what the test says.
class NoticeSink : public plat::ComObject<IPropertyNotifySink> {
 public:
  std::vector<std::pair<char, DISPID>> log;  // 'R' request, 'C' changed
  HRESULT refuse = S_OK;
  HRESULT OnChanged(DISPID id) override {
    log.push_back({'C', id});
    return S_OK;
  }
  HRESULT OnRequestEdit(DISPID id) override {
    log.push_back({'R', id});
    return refuse;
  }
};

class MaskEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuMaskEditU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MaskEditTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"MaskEditTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200,
                              nullptr, nullptr, nullptr, nullptr);
    other_ = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE, 0, 100, 100, 20, parent_,
                             nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    plat::win::ResetInput();
    plat::web::ClosePage(&page_);
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }

  // The field "edt" loaded with the PARAMs, in place in the parent unless told not to.
  CLuMaskEditU* Make(const Params& params, bool activate = true) {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", u"edt"}});
    edit_ = plat::MakeComObject<CLuMaskEditU>();
    e.SetObject(static_cast<IMaskEditU*>(edit_.get()));
    edit_->SetClientSite(&e.Site());
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IMaskEditUEvents);
    CComPtr<IConnectionPoint> point;
    edit_->FindConnectionPoint(DIID__IMaskEditUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(edit_.get())->Load(bag.get(), nullptr), S_OK);
    if (activate) {
      RECT r{0, 0, 120, 22};
      EXPECT_EQ(edit_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
      plat::win::PumpPending();
    }
    return edit_.get();
  }

  CComVariant Get(const char16_t* name) {
    CComVariant out;
    EXPECT_EQ(plat::DispatchCallByName(static_cast<IMaskEditU*>(edit_.get()), name,
                                       DISPATCH_PROPERTYGET, {}, &out),
              S_OK);
    return out;
  }
  std::u16string Text(const char16_t* name) {
    CComVariant v = Get(name);
    if (v.vt == VT_BSTR) return std::u16string(plat::BstrView(v.bstrVal));
    return u"<not text>";
  }
  HRESULT Put(const char16_t* name, const CComVariant& value) {
    return plat::DispatchCallByName(static_cast<IMaskEditU*>(edit_.get()), name,
                                    DISPATCH_PROPERTYPUT, {value}, nullptr);
  }
  HWND Field() { return edit_->EditWindow(); }
  std::u16string Shown() {
    std::u16string text(1100, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(Field(), text.data(), 1100)));
    return text;
  }
  void Focus() {
    SetFocus(Field());
    plat::win::PumpPending();
  }
  // Characters as the keyboard gives them, to the focused field.
  void Type(std::u16string_view text) {
    for (char16_t c : text) SendMessageW(Field(), WM_CHAR, c, 1);
  }
  void Key(int vk) { SendMessageW(Field(), WM_KEYDOWN, static_cast<WPARAM>(vk), 1); }
  // A key with Ctrl as the container offers it: the accelerators, then the field.
  void CtrlKey(int vk) {
    plat::win::SetKeyDown(VK_CONTROL, true);
    MSG msg{Field(), WM_KEYDOWN, static_cast<WPARAM>(vk), 1, 0, {}};
    if (edit_->TranslateAccelerator(&msg) != S_OK) SendMessageW(Field(), WM_KEYDOWN, vk, 1);
    plat::win::SetKeyDown(VK_CONTROL, false);
  }
  std::vector<DISPID> Events() { return sink_->ids(); }
  int Count(DISPID event) {
    int n = 0;
    for (DISPID id : sink_->ids()) n += id == event;
    return n;
  }

  plat::web::Document page_;
  HWND parent_ = nullptr;
  HWND other_ = nullptr;
  CComPtr<CLuMaskEditU> edit_;
  CComPtr<testkit::RecordingScriptSink> sink_;
};

// The thread's error object after a failed put: its description and source.
std::pair<std::u16string, std::u16string> TakeErrorInfo() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR description = nullptr, source = nullptr;
  info->GetDescription(&description);
  info->GetSource(&source);
  std::pair<std::u16string, std::u16string> out{plat::BstrView(description),
                                                plat::BstrView(source)};
  SysFreeString(description);
  SysFreeString(source);
  return out;
}

TEST_F(MaskEditTest, InvalidArgumentsFailWithErrorInformation) {
  Make({{u"Format", u"YYYY-MM-DD"}});
  struct Case {
    const char16_t* name;
    CComVariant value;
    std::u16string_view description;
  };
  const Case kCases[] = {{u"MaxDecimalPlace", CComVariant(-2L), u"0, -1, positive"},
                         {u"UpperFlag", CComVariant(3L), u"0, 1, 2"},
                         // A date Format in a refused field order keeps the old one.
                         {u"Format", CComVariant(u"YYYY/DD/MM"), u"YMD, MDY, DMY"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::u16string(c.name).size());
    EXPECT_EQ(Put(c.name, c.value), DISP_E_EXCEPTION);
    auto [description, source] = TakeErrorInfo();
    EXPECT_EQ(description, c.description);
    EXPECT_EQ(source, kLuMaskEditUProgID);
  }
  EXPECT_EQ(Text(u"Format"), u"YYYY-MM-DD");
  EXPECT_EQ(Get(u"MaxDecimalPlace").lVal, 0);
  EXPECT_EQ(edit_->InterfaceSupportsErrorInfo(plat::iid_of<IMaskEditU>()), S_OK);
  EXPECT_EQ(Put(u"Format", CComVariant(u"MM/DD/YYYY")), S_OK);
}

TEST_F(MaskEditTest, KeywordsSwitchesAndSelectAllPair) {
  Make({});
  const std::pair<std::u16string_view, std::u16string_view> kCursors[] = {
      {u"HAND", u"Hand"}, {u"pointer", u"IBeam"}, {u"Starting", u"Starting"}, {u"arrow", u"Arrow"}};
  for (auto [put, read] : kCursors) {
    Put(u"Cursor", CComVariant(put));
    EXPECT_EQ(Text(u"Cursor"), read);
  }
  // DoMethod: named switches, anything else does nothing; the result is S_OK.
  CComBSTR result;
  edit_->DoMethod(CComBSTR(u"overwritemode"), CComBSTR(u"yes"), &result);
  EXPECT_TRUE(edit_->OverwriteEditing());
  edit_->DoMethod(CComBSTR(u"OverWriteMode"), CComBSTR(u"FALSE"), &result);
  EXPECT_FALSE(edit_->OverwriteEditing());
  EXPECT_EQ(edit_->DoMethod(CComBSTR(u"x"), CComBSTR(u""), &result), S_OK);
  // GetSelectAllOnClick: factor 0 answers S_FALSE with the value, 2 leaves it.
  edit_->PutSelectAllOnClick(VARIANT_TRUE, VARIANT_FALSE);
  VARIANT_BOOL b = 7;
  EXPECT_EQ(edit_->GetSelectAllOnClick(0, &b), S_FALSE);
  EXPECT_EQ(b, VARIANT_TRUE);
  EXPECT_EQ(edit_->GetSelectAllOnClick(1, &b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  b = 7;
  EXPECT_EQ(edit_->GetSelectAllOnClick(2, &b), S_FALSE);
  EXPECT_EQ(b, 7);
  // Values read back as stored.
  EXPECT_EQ(Get(u"DateModify").boolVal, 1);
  EXPECT_EQ(Text(u"SelectedYear"), u"2000");
  EXPECT_EQ(Text(u"ShowLiteral"), u"true");
  Put(u"ShowLiteral", CComVariant(u"FALSE"));
  EXPECT_EQ(Text(u"ShowLiteral"), u"false");
}

TEST_F(MaskEditTest, LoadOrderDecidesTheModeAndSaveWritesTheMarkedProperties) {
  // Numeric is loaded after Format: a page that sets both ends in numeric mode.
  Make({{u"Format", u"##-##"}, {u"Numeric", u"true"}, {u"Text", u"1234"}});
  EXPECT_EQ(Shown(), u"1,234");
  plat::web::ClosePage(&page_);

  Make({{u"Format", u"X##"},
        {u"Text", u"12"},
        {u"ClipMode", u"false"},
        {u"RightMargin", u"3"},
        {u"SelLength", u"2"},
        {u"DateModify", u"0"}});
  EXPECT_EQ(Shown(), u"X12");
  EXPECT_EQ(Text(u"Text"), u"X12");  // ClipMode FALSE reads the display
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  ASSERT_EQ(edit_->Save(bag.get(), TRUE, FALSE), S_OK);
  EXPECT_EQ(edit_->Save(nullptr, TRUE, FALSE), E_POINTER);
  std::vector<std::u16string> names;
  for (const auto& [name, value] : bag->items()) names.push_back(name);
  // Format turned Numeric off without a put of its own: Numeric is not saved.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Text", u"Format", u"ClipMode", u"SelLength",
                                                u"RightMargin"}));
  EXPECT_EQ(bag->Find(u"SelLength")->vt, VT_INT);
  EXPECT_EQ(bag->Find(u"SelLength")->intVal, 2);  // the value put, whatever the field holds
  // Text is saved as the value, so the literal X is not typed into the mask again.
  CComVariant text;
  bag->Read(u"Text", &text, nullptr);
  EXPECT_EQ(plat::BstrView(text.bstrVal), u"12");
}

TEST_F(MaskEditTest, TypingBackspaceAndOverwriteInAMask) {
  Make({{u"Format", u"##-##"}, {u"Text", u"12"}});
  Focus();
  EXPECT_EQ(Shown(), u"12-__");
  // A click after the hyphen puts the caret there.
  SendMessageW(Field(), EM_SETSEL, 3, 3);
  SendMessageW(Field(), WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(edit_->Model().Caret(), 3);
  // Backspace after the hyphen deletes nothing and moves onto the 2; again removes the 2.
  Key(VK_BACK);
  EXPECT_EQ(edit_->Model().Value(), u"12");
  EXPECT_EQ(edit_->Model().Caret(), 1);
  Key(VK_BACK);
  EXPECT_EQ(edit_->Model().Value(), u"1");
  // With overwrite editing the first Backspace after the hyphen removes the 2.
  Put(u"Text", CComVariant(u"12"));
  CComBSTR result;
  edit_->DoMethod(CComBSTR(u"OverWriteMode"), CComBSTR(u"true"), &result);
  SendMessageW(Field(), EM_SETSEL, 3, 3);
  Key(VK_BACK);
  EXPECT_EQ(edit_->Model().Value(), u"1");
  edit_->DoMethod(CComBSTR(u"OverWriteMode"), CComBSTR(u"false"), &result);
  // Typing past the end of a full mask changes nothing.
  Put(u"Text", CComVariant(u""));
  SendMessageW(Field(), EM_SETSEL, 0, 0);
  Type(u"12ab34");
  EXPECT_EQ(Shown(), u"12-ab");
  EXPECT_EQ(Count(DISPID_MASKEVT_OnChar), 6);
  // Undo (Ctrl+Z) goes back one step.
  CtrlKey('Z');
  EXPECT_EQ(Shown(), u"12-ab");  // the last step refused the 4 and changed nothing
  Key(VK_DELETE);
  EXPECT_EQ(Text(u"Text"), u"12a");
  CtrlKey('Z');
  EXPECT_EQ(Text(u"Text"), u"12ab");
}

TEST_F(MaskEditTest, TextChangesAreAnnouncedAndARefusalKeepsTheSecondNotice) {
  Make({{u"Format", u"####"}});
  auto notices = plat::MakeComObject<NoticeSink>();
  edit_->PropertyNotifySinks().Advise(notices.get());
  Focus();
  Type(u"1");
  using Log = std::vector<std::pair<char, DISPID>>;
  EXPECT_EQ(notices->log, (Log{{'R', DISPID_MASK_Text}, {'C', DISPID_MASK_Text}}));
  notices->log.clear();
  notices->refuse = S_FALSE;
  Type(u"2");
  EXPECT_EQ(notices->log, (Log{{'R', DISPID_MASK_Text}}));
  EXPECT_EQ(Text(u"Text"), u"12");  // the change itself stands
}

TEST_F(MaskEditTest, PasteTypesTheClipboardIntoTheMask) {
  struct Case {
    std::u16string_view format;
    std::u16string_view shown;
  };
  const Case kCases[] = {{u"##-##", u"12-ab"}, {u"00-00", u"12-34"}};
  for (const Case& c : kCases) {
    plat::web::ClosePage(&page_);
    Make({{u"Format", std::u16string(c.format)}});
    Focus();
    plat::win::SetClipboardText(u"12ab34");
    CtrlKey('V');
    EXPECT_EQ(Shown(), c.shown);
    // The drop-next-character flag takes only the control character a key leaves behind.
    EXPECT_TRUE(edit_->DropNextChar());
    Put(u"Text", CComVariant(u""));
    SendMessageW(Field(), EM_SETSEL, 0, 0);
    Type(u"9");
    EXPECT_EQ(Text(u"Text"), u"9");
  }
}

TEST_F(MaskEditTest, SelectionTextMethodsStayWithinTheText) {
  Make({{u"Format", u"##-##"}, {u"Text", u"1234"}});
  auto sel = [this](HRESULT (CLuMaskEditU::*get)(LONG, LONG, BSTR*), LONG s, LONG n) {
    BSTR out = nullptr;
    EXPECT_EQ((edit_.get()->*get)(s, n, &out), S_OK);
    std::u16string text(plat::BstrView(out));
    SysFreeString(out);
    return text;
  };
  EXPECT_EQ(sel(&CLuMaskEditU::GetSelText, 3, 10), u"34");
  EXPECT_EQ(sel(&CLuMaskEditU::GetSelText, -5, 2), u"12");
  EXPECT_EQ(sel(&CLuMaskEditU::GetSelText, 50, 2), u"");
  EXPECT_EQ(sel(&CLuMaskEditU::GetSelClipText, 3, 5), u"34");  // value characters
  EXPECT_EQ(edit_->PutSelText(3, 2, CComBSTR(u"99")), S_OK);
  EXPECT_EQ(Shown(), u"12-99");
  EXPECT_EQ(edit_->PutSelText(100, 5, CComBSTR(u"7")), S_OK);
  EXPECT_EQ(Shown(), u"12-99");
  // General mode overwrites the window text from SelStart on, never past its end.
  plat::web::ClosePage(&page_);
  Make({{u"GeneralEdit", u"true"}});
  Put(u"Text", CComVariant(u"abc"));
  edit_->PutSelText(2, 5, CComBSTR(u"XYZ"));
  EXPECT_EQ(Shown(), u"abX");
  edit_->PutSelText(-3, 1, CComBSTR(u"Q"));
  EXPECT_EQ(Shown(), u"QbX");
}

TEST_F(MaskEditTest, ReadOnlyFieldOnlyCopies) {
  Make({{u"Format", u"##-##"}, {u"Text", u"1234"}, {u"ReadOnly", u"true"}});
  Focus();
  sink_->Clear();
  SendMessageW(Field(), EM_SETSEL, 0, 5);
  Type(u"9");
  Key(VK_BACK);
  Key(VK_DELETE);
  CtrlKey('X');
  CtrlKey('Z');
  EXPECT_EQ(Shown(), u"12-34");
  EXPECT_EQ(Count(DISPID_MASKEVT_OnChar) + Count(DISPID_MASKEVT_OnKeyDown), 0);
  plat::win::SetClipboardText(u"");
  SendMessageW(Field(), EM_SETSEL, 0, 5);
  CtrlKey('C');
  EXPECT_EQ(plat::win::ClipboardText(), u"12-34");
}

TEST_F(MaskEditTest, ClicksSelectAllOnlyAsTheSwitchesSay) {
  struct Case {
    const char16_t* on_click;
    const char16_t* any;
    bool first_all;
    bool second_all;
  };
  const Case kCases[] = {{u"true", u"true", true, true},
                         {u"true", u"false", true, false},
                         {u"false", u"false", false, false}};
  for (const Case& c : kCases) {
    plat::web::ClosePage(&page_);
    Make({{u"Format", u"####"},
          {u"Text", u"12"},
          {u"SelectAll", u"true"},
          {u"SelectAllOnClick", c.on_click},
          {u"SelectAllOnClickAny", c.any}});
    SetFocus(other_);
    Focus();
    for (bool all : {c.first_all, c.second_all}) {
      SendMessageW(Field(), EM_SETSEL, 1, 1);
      SendMessageW(Field(), WM_LBUTTONUP, 0, 0);
      DWORD s = 9, e = 9;
      SendMessageW(Field(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
      EXPECT_EQ(e - s, all ? 4u : 0u) << (c.on_click[0] == u't') << (c.any[0] == u't');
    }
  }
}

TEST_F(MaskEditTest, BlockCaretCoversTheCharacterAtTheCaret) {
  Make({{u"Format", u"##-##"}, {u"Text", u"12"}});
  Focus();
  SendMessageW(Field(), EM_SETSEL, 3, 3);
  SendMessageW(Field(), WM_LBUTTONUP, 0, 0);
  plat::win::CaretInfo caret = plat::win::CaretState();
  EXPECT_EQ(caret.owner, Field());
  EXPECT_TRUE(caret.drawn);
  EXPECT_GT(caret.rect.right - caret.rect.left, 1);  // a block over the prompt at 3
  const LRESULT at = SendMessageW(Field(), EM_POSFROMCHAR, 3, 0);
  EXPECT_EQ(caret.rect.left, static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(at))));
  Type(u"34");
  EXPECT_EQ(plat::win::CaretState().rect.right - plat::win::CaretState().rect.left, 1);
  SetFocus(other_);
  EXPECT_EQ(plat::win::CaretState().owner, nullptr);
}

// What a person sees of the caret once the field is full: the control's one-pixel bar, as tall
// as an "A" of its font, solid after every repaint of the field, and no other ink beside it.
TEST_F(MaskEditTest, CaretAtTheEndOfAFullFieldIsTheControlsBar) {
  Make({{u"Format", u"YYYY-MM-DD"}});
  Focus();
  plat::win::TypeText(u"20240131");
  plat::win::PumpPending();
  ASSERT_EQ(Shown(), u"2024-01-31");
  for (bool repainted : {false, true}) {
    SCOPED_TRACE(repainted ? "after a repaint" : "as typed");
    if (repainted) plat::win::PaintWindowTree(parent_);
    const plat::win::CaretInfo caret = plat::win::CaretState();
    ASSERT_EQ(caret.owner, Field());
    ASSERT_TRUE(caret.drawn);
    ASSERT_EQ(caret.rect.right - caret.rect.left, 1);
    ASSERT_GT(caret.rect.bottom - caret.rect.top, 6);
    POINT at{caret.rect.left, 0};
    MapWindowPoints(Field(), parent_, &at, 1);
    HDC dc = plat::win::WindowSurface(parent_)->CreateDC();
    RECT client;
    GetClientRect(Field(), &client);
    int dark_in_bar = 0, dark_in_column = 0;
    for (int y = 0; y < client.bottom; ++y) {
      const bool dark = GetPixel(dc, at.x, at.y + y) == RGB(0, 0, 0);
      dark_in_column += dark;
      dark_in_bar += dark && y >= caret.rect.top && y < caret.rect.bottom;
    }
    // The column right of the bar is the field's background: nothing else was drawn there.
    bool blank_beside = true;
    for (int y = caret.rect.top; y < caret.rect.bottom; ++y)
      blank_beside = blank_beside && GetPixel(dc, at.x + 1, at.y + y) == RGB(255, 255, 255);
    DeleteDC(dc);
    EXPECT_EQ(dark_in_bar, caret.rect.bottom - caret.rect.top);
    EXPECT_EQ(dark_in_column, dark_in_bar);
    EXPECT_TRUE(blank_beside);
  }
}

TEST_F(MaskEditTest, FocusPeriodModifiedTabVetoAndInputMethod) {
  Make({{u"Format", u"##-##"}});
  SetFocus(other_);
  Focus();
  EXPECT_EQ(Count(DISPID_MASKEVT_OnSetFocus), 1);
  Type(u"12");
  // Tab in the field fires OnKeyDown(9, 0) as the container offers it.
  MSG tab{Field(), WM_KEYDOWN, VK_TAB, 1, 0, {}};
  edit_->TranslateAccelerator(&tab);
  const auto& last = sink_->calls().back();
  EXPECT_EQ(last.id, DISPID_MASKEVT_OnKeyDown);
  EXPECT_EQ(last.args[0].iVal, 9);
  EXPECT_EQ(last.args[1].iVal, 0);
  // A handler that answers FALSE keeps the focus, without a second OnSetFocus.
  sink_->SetAnswer(DISPID_MASKEVT_OnKillFocus, CComVariant(false));
  SetFocus(other_);
  plat::win::PumpPending();
  EXPECT_EQ(GetFocus(), Field());
  EXPECT_EQ(Count(DISPID_MASKEVT_OnSetFocus), 1);
  EXPECT_EQ(Get(u"Modified").boolVal, VARIANT_TRUE);
  // Allowed, the focus goes; the next period starts unmodified.
  sink_->SetAnswer(DISPID_MASKEVT_OnKillFocus, CComVariant());
  SetFocus(other_);
  plat::win::PumpPending();
  EXPECT_EQ(GetFocus(), other_);
  Focus();
  EXPECT_EQ(Count(DISPID_MASKEVT_OnSetFocus), 2);
  EXPECT_EQ(Get(u"Modified").boolVal, VARIANT_FALSE);

  // The input method is alphanumeric while a mask field has the focus, native again after.
  plat::web::ClosePage(&page_);
  Make({{u"Format", u"AAA"}});
  HIMC context = ImmGetContext(Field());
  ImmSetConversionStatus(context, IME_CMODE_NATIVE, IME_SMODE_NONE);
  Focus();
  DWORD conversion = 0, sentence = 0;
  ImmGetConversionStatus(context, &conversion, &sentence);
  EXPECT_EQ(conversion & IME_CMODE_NATIVE, 0u);
  SetFocus(other_);
  ImmGetConversionStatus(context, &conversion, &sentence);
  EXPECT_EQ(conversion & IME_CMODE_NATIVE, IME_CMODE_NATIVE);
  ImmReleaseContext(Field(), context);
}

TEST_F(MaskEditTest, DateFieldsAndNumbersThroughTheField) {
  Make({{u"Format", u"YYYY-MM-DD"}});
  Focus();
  Type(u"20230229");
  EXPECT_EQ(Text(u"Text"), u"2023022");
  EXPECT_EQ(Shown(), u"2023-02-2_");
  // A date put by script that no one edits survives tabbing through.
  SetFocus(other_);
  Put(u"Text", CComVariant(u"2023-02-30"));
  Focus();
  SetFocus(other_);
  EXPECT_EQ(Shown(), u"2023-02-30");

  plat::web::ClosePage(&page_);
  Make({{u"MaxDecimalPlace", u"2"}});
  Focus();
  Type(u"1234567.891");
  EXPECT_EQ(Shown(), u"1,234,567.89");
  EXPECT_EQ(Text(u"Text"), u"1234567.89");
  // 12. becomes 12.00 when the field loses the focus.
  Put(u"Text", CComVariant(u""));
  Type(u"12.");
  SetFocus(other_);
  EXPECT_EQ(Text(u"Text"), u"12.00");

  // The separators and the grouping change the shown number; Text keeps "," and ".".
  plat::web::ClosePage(&page_);
  Make({{u"MaxDecimalPlace", u"1"}});
  Put(u"Text", CComVariant(u"1234.5"));
  EXPECT_EQ(Shown(), u"1,234.5");
  Put(u"DecimalSeparator", CComVariant(u","));
  Put(u"ThousandSeparator", CComVariant(u"."));
  EXPECT_EQ(Shown(), u"1.234,5");
  EXPECT_EQ(Text(u"Text"), u"1234.5");  // script reads the canonical form
  Put(u"IsComma", CComVariant(false));
  EXPECT_EQ(Shown(), u"1234,5");
}

TEST_F(MaskEditTest, VerticalAlignmentPlacesTheTextLine) {
  for (int valign : {0, 1, 2}) {
    plat::web::ClosePage(&page_);
    Make(
        {{u"Format", u"##"}, {u"VAlign", std::u16string(1, static_cast<char16_t>(u'0' + valign))}});
    RECT window, client;
    GetWindowRect(Field(), &window);
    GetClientRect(Field(), &client);
    POINT origin{0, 0};
    ClientToScreen(Field(), &origin);
    const LONG above = origin.y - window.top;
    const LONG below = (window.bottom - window.top) - above - client.bottom;
    SCOPED_TRACE(valign);
    EXPECT_GT(client.bottom, 0);
    if (valign == 0) {
      EXPECT_TRUE(above == 0 && below > 0);
    } else if (valign == 1) {
      EXPECT_LE(std::abs(above - below), 1);
    } else {
      EXPECT_TRUE(above > 0 && below == 0);
    }
  }
}

TEST_F(MaskEditTest, GeneralModeKeepsMaxLength) {
  Make({{u"GeneralEdit", u"true"}, {u"MaxLength", u"5"}});
  Focus();
  plat::win::TypeText(u"abcdef");
  plat::win::PumpPending();
  EXPECT_EQ(Shown(), u"abcde");
  DWORD s = 0, e = 0;
  SendMessageW(Field(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(s, 5u);
  EXPECT_EQ(Text(u"Text"), u"abcde");
}

TEST_F(MaskEditTest, DrawsWithoutAWindow) {
  Make({{u"Format", u"##-##"},
        {u"Text", u"1234"},
        {u"Enable", u"false"},
        {u"DisabledBackColor", u""}},
       false);
  auto view = plat::ComQuery<IViewObject2>(static_cast<IMaskEditU*>(edit_.get()));
  plat::gdi::Surface surface(100, 20, plat::gdi::Backend::kRaster);
  HDC dc = surface.CreateDC();
  RECTL bounds{0, 0, 100, 20};
  ASSERT_EQ(
      view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0),
      S_OK);
  // Disabled without a colour: silver inside the sunken edge, the display in black.
  EXPECT_EQ(GetPixel(dc, 95, 10), RGB(192, 192, 192));
  bool ink = false;
  for (int x = 3; x < 60; ++x)
    for (int y = 3; y < 18; ++y) ink = ink || GetPixel(dc, x, y) == RGB(0, 0, 0);
  EXPECT_TRUE(ink);
  DeleteDC(dc);
}

TEST_F(MaskEditTest, KeyboardProtectionWithoutTheDriverDisablesTheControl) {
  plat::settings::ScopedSetting folder("npkcrypt_dir", "/nonexistent/npkcrypt");
  Make({{u"UseNPKCrypt", u"-1"}});
  EXPECT_EQ(Get(u"ErrorCode").lVal, kMaskErrorKeyCrypt);
  EXPECT_TRUE(Text(u"ErrorMsg").starts_with(u"[EDIT-50083] "));
  EXPECT_FALSE(IsWindowEnabled(Field()));
  EXPECT_FALSE(IsWindowEnabled(edit_->ControlWindow()));
  EXPECT_EQ(Count(DISPID_MASKEVT_OnError), 1);
}

}  // namespace
