// The file input on a page: the filter lists, the dialog's settings, single and multiple
// choices, a cancel, the growing file buffer, FileInfo for chosen files only, the bag, and the
// button that only a mouse press opens.
#include "inputctl/filecontrol/file_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/sys/prompt.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/prompt_capture.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::web::Element;

std::u16string U(const std::string& s) { return plat::utf8::ToUtf16(s); }

TEST(FileFilterTest, Lists) {
  auto all = FileFilterList(0);
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all[0].first, u"All Files (*.*)");
  EXPECT_EQ(all[9].second, u"*.avi;*.asf;*.mov;*.mpeg;*.mpg");
  auto two = FileFilterList(0x102);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].first, u"PDF Files (*.pdf)");
  EXPECT_EQ(two[1].first, u"Image Files (*.jpg,*.jpeg,*.gif,*.bmp,*.png,*.tif)");
  EXPECT_TRUE(FileFilterList(0x400).empty());
  EXPECT_EQ(MultiSelectionList(std::u16string_view(u"dir\0a.txt\0b.txt\0\0", 17)),
            u"dir\\a.txt|dir\\b.txt");
}

class FileControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuFileControlU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"FileTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"FileTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    plat::PromptService::ClearFileDialogs();
  }
  void TearDown() override {
    plat::PromptService::SetFileAnswerer(nullptr);
    plat::PromptService::ClearFileDialogs();
    plat::web::ClosePage(&page_);
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }

  CLuFileControlU* Make(std::vector<std::pair<std::u16string, std::u16string>> params = {}) {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", u"file"}});
    ctl_ = plat::MakeComObject<CLuFileControlU>();
    e.SetObject(static_cast<IFileControlU*>(ctl_.get()));
    ctl_->SetClientSite(&e.Site());
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IFileControlUEvents);
    CComPtr<IConnectionPoint> point;
    ctl_->FindConnectionPoint(DIID__IFileControlUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(ctl_.get())->Load(bag.get(), nullptr), S_OK);
    RECT r{0, 0, 68, 30};
    EXPECT_EQ(ctl_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
    plat::win::PumpPending();
    return ctl_.get();
  }
  void Answer(std::vector<std::u16string> files) {
    plat::PromptService::SetFileAnswerer([files](const plat::FileDialogRequest&) {
      plat::FileDialogAnswer a;
      a.ok = !files.empty();
      a.files = files;
      return a;
    });
  }
  std::u16string Value() {
    CComBSTR v;
    ctl_->get_Value(&v);
    return std::u16string(plat::BstrView(v));
  }
  LONG State() {
    LONG s = -1;
    ctl_->get_SelectState(&s);
    return s;
  }
  CComVariant Info(const char16_t* type) {
    CComVariant v;
    ctl_->get_FileInfo(CComBSTR(type), &v);
    return v;
  }
  void Press() { SendMessageW(ctl_->ButtonWindow(), WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5)); }

  plat::web::Document page_;
  HWND parent_ = nullptr;
  CComPtr<CLuFileControlU> ctl_;
  CComPtr<testkit::RecordingScriptSink> sink_;
  testkit::TempDir dir_;
};

TEST_F(FileControlTest, ButtonAndDialogSettings) {
  Make({{u"FileFilterString", u"258"}, {u"OpenFileName", u"start.txt"}});
  WCHAR caption[32] = {};
  GetWindowTextW(ctl_->ButtonWindow(), caption, 32);
  EXPECT_EQ(std::u16string(caption), u"inputfile");
  Answer({});
  Press();
  auto dialogs = plat::PromptService::FileDialogRecords();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].initial_file, u"start.txt");
  EXPECT_EQ(dialogs[0].default_extension, u"*");
  EXPECT_EQ(dialogs[0].flags, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
  ASSERT_EQ(dialogs[0].filters.size(), 2u);
  EXPECT_EQ(dialogs[0].filters[1].second, u"*.jpg;*.jpeg;*.gif;*.bmp;*.png;*.tif");
  // A cancel: SelectState 0, Value kept, OnClick still fired.
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(Value(), u"");
  EXPECT_EQ(sink_->ids(), (std::vector<DISPID>{DISPID_FILEEVT_OnClick}));
  // The custom list wins; Open fires no OnClick; Space on the button opens nothing.
  ctl_->SetFileFilterString(CComBSTR(std::u16string(u"Mine\0*.my\0\0", 11)));
  sink_->Clear();
  ctl_->Open();
  dialogs = plat::PromptService::FileDialogRecords();
  ASSERT_EQ(dialogs.size(), 2u);
  ASSERT_EQ(dialogs[1].filters.size(), 1u);
  EXPECT_EQ(dialogs[1].filters[0].first, u"Mine");
  SendMessageW(ctl_->ButtonWindow(), WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(ctl_->ButtonWindow(), WM_KEYUP, VK_SPACE, 0);
  SendMessageW(ctl_->ButtonWindow(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(plat::PromptService::FileDialogRecords().size(), 2u);
  EXPECT_TRUE(sink_->ids().empty());
}

TEST_F(FileControlTest, SingleAndMultipleChoices) {
  Make();
  const std::string a = dir_ / "a.txt", b = dir_ / "b.txt";
  std::ofstream(a) << "12345";
  std::ofstream(b) << "x";
  Answer({U(a)});
  Press();
  EXPECT_EQ(Value(), U(a));
  EXPECT_EQ(State(), 1);
  ctl_->put_MultiSelect(VARIANT_TRUE);
  Answer({U(a), U(b)});
  Press();
  EXPECT_EQ(Value(), U(dir_.path()) + u"\\a.txt|" + U(dir_.path()) + u"\\b.txt");
  EXPECT_EQ(plat::PromptService::FileDialogRecords().back().flags,
            OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_EXPLORER);
  // A choice longer than the first buffer: the buffer grows and the choice is kept whole.
  std::vector<std::u16string> many;
  for (int i = 0; i < 40; ++i)
    many.push_back(U(dir_ / ("file_with_a_long_name_" + std::to_string(i))));
  Answer(many);
  Press();
  EXPECT_EQ(State(), 1);
  const std::u16string list = Value();
  EXPECT_EQ(std::count(list.begin(), list.end(), u'|'), 39);
}

TEST_F(FileControlTest, FileInfoForChosenFilesOnly) {
  Make();
  const std::string a = dir_ / "a.txt", hidden = dir_ / ".h";
  std::ofstream(a) << "12345";
  std::ofstream(hidden) << "";
  // A path the user never chose is not described.
  ctl_->put_Value(CComBSTR(U(a)));
  EXPECT_EQ(Info(u"size").vt, VT_BSTR);
  Answer({U(a)});
  Press();
  CComVariant size = Info(u"SIZE");
  ASSERT_EQ(size.vt, VT_I4);
  EXPECT_EQ(size.lVal, 5);
  EXPECT_EQ(Info(u"readonly").lVal, 0);
  EXPECT_EQ(Info(u"hidden").lVal, 0);
  CComVariant day = Info(u"modify"), time = Info(u"createtime"), other = Info(u"owner");
  EXPECT_EQ(SysStringLen(day.bstrVal), 8u);
  EXPECT_EQ(SysStringLen(time.bstrVal), 6u);
  EXPECT_EQ(plat::BstrView(other.bstrVal), u"");
  // FileInfo2 answers for its own path and leaves Value in use.
  Answer({U(hidden)});
  ctl_->Open();
  ctl_->put_Value(CComBSTR(U(a)));
  CComVariant h;
  ctl_->FileInfo2(CComBSTR(U(hidden)), CComBSTR(u"hidden"), &h);
  EXPECT_EQ(h.lVal, 1);
  EXPECT_EQ(Info(u"size").lVal, 5);
  CComVariant missing;
  ctl_->FileInfo2(CComBSTR(U(dir_ / "none")), CComBSTR(u"size"), &missing);
  EXPECT_EQ(missing.vt, VT_BSTR);
}

TEST_F(FileControlTest, BagAndSizeBox) {
  Make();
  testkit::PromptCapture prompts;
  ctl_->put_Value(CComBSTR(u"x"));
  ctl_->put_OpenFileName(CComBSTR(std::u16string(261, u'n')));
  EXPECT_EQ(prompts.Count(), 1u);
  CComBSTR name;
  ctl_->get_OpenFileName(&name);
  EXPECT_EQ(SysStringLen(name), 0u);
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  static_cast<IPersistPropertyBag*>(ctl_.get())->Save(bag.get(), TRUE, TRUE);
  ASSERT_EQ(bag->items().size(), 1u);
  EXPECT_EQ(bag->items()[0].first, u"Value");
}

}  // namespace
