// The in-cell editor's kind rules: thousands grouping while typing (autocomma), the date
// check (datecheck), the cut of number texts when the cell is left and on commit
// (DecRealData), pasted text checked by kind on commit, the shown decimals (EDIT_LIMIT_DEC),
// the popup and password windows, the input-method messages, and the keyboard-protection
// driver, missing and present.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "grid/view/tests/grid_window_page.h"
#include "platform/sys/settings.h"
#include "platform/win/controls.h"
#include "testing/temp_dir.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

TEST(GridEditText, GroupThousands) {
  struct Case {
    std::u16string_view text;
    int mode;
    DWORD caret, grouped_caret;
    std::u16string_view grouped;
  };
  const Case cases[] = {
      {u"1234", kGroupTyping, 4, 5, u"1,234"},
      {u"1,2345", kGroupTyping, 6, 6, u"12,345"},
      {u"123,4567", kGroupTyping, 8, 9, u"1,234,567"},
      {u"-1234567.891", kGroupTyping, 2, 3, u"-1,234,567.891"},
      {u"1,23", kGroupDelete, 2, 1, u"123"},
      {u"-", kGroupTyping, 1, 1, u"-"},
      {u"", kGroupTyping, 0, 0, u""},
  };
  for (const Case& c : cases) {
    DWORD start = c.caret, end = c.caret;
    EXPECT_EQ(GridGroupThousands(c.text, u'.', c.mode, &start, &end), c.grouped)
        << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(start, c.grouped_caret);
  }
  EXPECT_EQ(GridRemoveCommas(u"1,234,567.5"), u"1234567.5");
}

TEST(GridEditText, DateCheck) {
  struct Case {
    std::u16string_view before, after, result;
  };
  const Case cases[] = {
      {u"2023", u"20231", u"20231"},          // month tens 1
      {u"2023", u"20232", u"2023"},           // month tens 2: removed
      {u"20231", u"202313", u"20231"},        // month 13
      {u"20230", u"202300", u"20230"},        // month 00
      {u"202302", u"2023023", u"202302"},     // day 3x in February
      {u"2023022", u"20230229", u"2023022"},  // 29 February 2023: the text before comes back
      {u"2024022", u"20240229", u"20240229"},
      {u"2100022", u"21000229", u"2100022"},
      {u"2000022", u"20000229", u"20000229"},
      {u"2024", u"2024x", u"2024"},
      {u"20240101", u"202401011", u"20240101"},
  };
  for (const Case& c : cases) {
    bool changed = false;
    EXPECT_EQ(GridCheckDateInput(c.before, c.after, &changed), c.result)
        << std::string(c.after.begin(), c.after.end());
  }
}

TEST(GridEditText, TrimAndAccept) {
  const GridEditRules dec10_2{1, 0, 10, 2, u'.'};
  const GridEditRules digits8{3, 0, 8, 0, u'.'};
  const GridEditRules int10{2, 0, 10, 0, u'.'};
  EXPECT_EQ(GridTrimOnLeave(dec10_2, u"123456789.123"), u"12345678");
  EXPECT_EQ(GridTrimOnLeave(dec10_2, u"-12.345"), u"-12.34");
  EXPECT_EQ(GridTrimOnLeave(dec10_2, u"1.2.3"), u"1.2");
  EXPECT_EQ(GridTrimOnLeave(digits8, u"2024-01-01"), u"2024");
  EXPECT_EQ(GridTrimOnLeave(digits8, u"202401019"), u"20240101");
  EXPECT_EQ(GridAcceptText(int10, u"12a3-4"), u"1234");
  EXPECT_EQ(GridAcceptText(int10, u"-0012345678901"), u"-0012345678");
  EXPECT_EQ(GridAcceptText(dec10_2, u"1.234.5"), u"1.23");
}

class GridEditRulesWindow : public gridtest::GridWindowPage {
 protected:
  void Type(std::u16string_view text) {
    for (char16_t ch : text) SendMessageW(GetFocus(), WM_CHAR, ch, 0);
  }
  std::u16string Cell(LONG row, LONG col) {
    CComBSTR text;
    ds_->get_ColumnString(row, col, &text);
    return std::u16string(text.view());
  }
  void Close() {
    DestroyWindow(window_);
    window_ = nullptr;
    grid_.Release();
  }
};

// What typing into a cell of each kind leaves in the editor and writes to the dataset.
TEST_F(GridEditRulesWindow, TypingAndCommit) {
  struct Case {
    const char* what;
    std::u16string_view format;
    int col;
    std::u16string_view typed;
    std::u16string_view shown;  // the editor's text before Enter
    LONG column;
    std::u16string_view written;
  };
  const Case cases[] = {
      {"autocomma groups an int", u"<C>id=QTY editstyle=autocomma width=80</C>", 0, u"1234567",
       u"1,234,567", gridtest::kQty, u"1234567"},
      {"datecheck refuses month 13", u"<C>id=ID editstyle=datecheck width=80</C>", 0, u"202313",
       u"20231", gridtest::kId, u"20231"},
      {"datecheck refuses 29 Feb 2023", u"<C>id=ID editstyle=datecheck width=80</C>", 0,
       u"20230229", u"2023022", gridtest::kId, u"2023022"},
      {"datecheck takes 29 Feb 2024", u"<C>id=ID editstyle=datecheck width=80</C>", 0, u"20240229",
       u"20240229", gridtest::kId, u"20240229"},
      {"shown decimals limit the input", u"<C>id=AMT dec=1 width=80</C>", 0, u"1.25", u"1.2",
       gridtest::kAmt, u"1.2"},
  };
  for (const Case& c : cases) {
    Open(c.format, c.col);
    Call(u"DoMethod", {CComVariant(u"EDIT_LIMIT_DEC"), CComVariant(u"true")});
    Type(c.typed);
    EXPECT_EQ(View().EditorText(), c.shown) << c.what;
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(Cell(1, c.column), c.written) << c.what;
    Close();
  }
}

// Text put into the editor unfiltered (a paste) is cut when a leaving key is pressed and
// keeps only what the kind takes on commit; DecRealData cuts a decimal text again.
TEST_F(GridEditRulesWindow, PastedTextIsCheckedOnCommit) {
  Open(u"<C>id=QTY width=80</C><C>id=AMT width=80</C>", 0);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(View().EditorVisible());
  SetWindowTextW(View().EditorWindow(), u"4x5y6");
  SendMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Cell(1, gridtest::kQty), u"456");
  Put(u"DecRealData", CComVariant(LONG{1}));
  SendMessageW(window_, 0x861, 0, 1);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  SetWindowTextW(View().EditorWindow(), u"1234567890123.456");
  SendMessageW(GetFocus(), WM_KEYDOWN, VK_DOWN, 0);  // leaves: TrimOnLeave cuts it first
  EXPECT_EQ(Cell(1, gridtest::kAmt), u"1234567890");
}

// A popup cell's editor is 18 pixels narrower than the cell; a password cell edits in the
// masked window and writes the plain text; Up in a single-line editor leaves the row.
TEST_F(GridEditRulesWindow, WindowsOfTheEditor) {
  Open(u"<C>id=NAME editstyle=popup width=80</C><C>id=FLAG password=true width=60</C>", 0);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  RECT r{};
  GetWindowRect(View().EditorWindow(), &r);
  EXPECT_EQ(r.right - r.left, 80 - 18);
  SendMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessageW(window_, 0x861, 1, 1);
  SetFocus(window_);
  Type(u"pw");
  EXPECT_NE(GetWindowLongW(View().EditorWindow(), GWL_STYLE) & ES_PASSWORD, 0);
  SendMessageW(GetFocus(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Cell(2, gridtest::kFlag), u"pw");
  EXPECT_EQ(grid_->CurrentRow(), 0);
}

// A row move by script while the editor is open writes the text to the cell the editor
// opened on, through the editor's commit (OnExit fires), never to the new row.
TEST_F(GridEditRulesWindow, RowMoveByScriptCommitsToTheOpenedCell) {
  Open(u"<C>id=NAME width=80</C>", 0);
  Type(u"Ra");
  ASSERT_TRUE(View().EditorVisible());
  ds_->put_RowPosition(2);
  EXPECT_FALSE(View().EditorVisible());
  EXPECT_EQ(Cell(1, gridtest::kName), u"Ra");
  EXPECT_EQ(Cell(3, gridtest::kName), u"Park");
  EXPECT_EQ(Count(GRIDEVENT_OnExit), 1);
}

// The input-method messages: composition state, and compositions dropped in numeric or
// filtered cells.
TEST_F(GridEditRulesWindow, InputMethodMessages) {
  Open(u"<C>id=QTY width=80</C>", 0);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  HWND editor = View().EditorWindow();
  SendMessageW(editor, WM_IME_STARTCOMPOSITION, 0, 0);
  Type(u"1");
  SendMessageW(editor, WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_EQ(SendMessageW(editor, WM_IME_COMPOSITION, 0, 0), 0);
  View().SkipNextChars();
  Type(u"234");
  EXPECT_EQ(View().EditorText(), u"14");
}

// UseNPKCrypt without the driver: no editor, the grid window disabled, error 50083 with the
// driver's error text.
TEST_F(GridEditRulesWindow, KeyProtectionDriverMissing) {
  plat::settings::ScopedSetting folder("npkcrypt_dir", "/nonexistent/npkcrypt");
  MakeGrid();
  Put(u"UseNPKCrypt", CComVariant(true));
  Put(u"Format", CComVariant(u"<C>id=NAME width=80</C>"));
  Put(u"DataID", CComVariant(u"ds"));
  Put(u"Editable", CComVariant(true));
  RECT place{10, 10, 310, 210};
  window_ = grid_->CreateControlWindow(parent_, &place);
  SendMessageW(window_, 0x861, 0, 0);
  SetFocus(window_);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(View().EditorVisible());
  EXPECT_FALSE(IsWindowEnabled(window_));
  EXPECT_EQ(Get(u"ErrorCode").lVal, 50083);
  EXPECT_NE(gridtest::Text(Get(u"ErrorMsg")).find(u"NPK_ERROR"), std::u16string::npos)
      << plat::utf8::FromUtf16(gridtest::Text(Get(u"ErrorMsg")));
  EXPECT_EQ(Count(GRIDEVENT_OnError), 1);
}

#ifdef NPK_DOUBLE
// UseNPKCrypt with the driver (its double) in place: the window opens the driver, every
// editor window shown is registered with it for WM_NPK_CRYPT_KEY, and the window's end closes
// it.
TEST_F(GridEditRulesWindow, KeyProtectionDriverRegistersTheEditor) {
  namespace fs = std::filesystem;
  testkit::TempDir dir;
  const fs::path folder(dir.path());
  fs::copy_file(NPK_DOUBLE, folder / "libnpkcrypt.so.2010.10.6.1");
  fs::create_symlink("libnpkcrypt.so.2010.10.6.1", folder / "libnpkcrypt.so");
  plat::settings::ScopedSetting setting("npkcrypt_dir", folder.string());
  void* library = dlopen((folder / "libnpkcrypt.so").c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr);
  reinterpret_cast<void (*)(int)>(dlsym(library, "NPKDouble_Reset"))(7);
  auto log = [&] {
    return std::string(reinterpret_cast<const char* (*)()>(dlsym(library, "NPKDouble_Log"))());
  };
  MakeGrid();
  Put(u"UseNPKCrypt", CComVariant(true));
  Put(u"Format", CComVariant(u"<C>id=NAME width=80</C><C>id=ID password=1 width=80</C>"));
  Put(u"DataID", CComVariant(u"ds"));
  Put(u"Editable", CComVariant(true));
  RECT place{10, 10, 310, 210};
  window_ = grid_->CreateControlWindow(parent_, &place);
  SendMessageW(window_, 0x861, 0, 0);
  SetFocus(window_);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(View().EditorVisible());
  EXPECT_TRUE(IsWindowEnabled(window_));
  EXPECT_EQ(Count(GRIDEVENT_OnError), 0);
  const auto registered = [&](HWND editor) {
    return "RegCryptMsg(7," + std::to_string(reinterpret_cast<unsigned long>(editor)) + "," +
           std::to_string(WM_NPK_CRYPT_KEY) + ");";
  };
  const HWND plain = View().EditorWindow();
  EXPECT_NE(log().find("OpenDriver;"), std::string::npos) << log();
  EXPECT_NE(log().find(registered(plain)), std::string::npos) << log();
  // The password column's editor is another window, registered when it is shown.
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageW(window_, 0x861, 0, 1);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(View().EditorVisible());
  EXPECT_NE(View().EditorWindow(), plain);
  EXPECT_NE(log().find(registered(View().EditorWindow())), std::string::npos) << log();
  DestroyWindow(window_);
  window_ = nullptr;
  EXPECT_NE(log().find("CloseDriver(7);"), std::string::npos) << log();
  dlclose(library);
}
#endif

}  // namespace
