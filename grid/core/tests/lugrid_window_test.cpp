// The grid control on its live window: Enable ends the edit and disables the window, Language
// and the column's language set the input mode of the current cell, BorderStyle, Focus and a
// refused OnKillFocus make the grid UI-active with the focus in its window, and the editor
// hides without writing back when a row is deleted (DoMethod "HideEditor" writes back).
#include <algorithm>

#include "grid/core/tests/grid_fixture.h"
#include "platform/win/imm.h"

namespace gridtest {
namespace {

class GridWindowProps : public GridPage {
 protected:
  // A grid over ds with its window, the focus in it and the current cell at row 1, ID.
  HWND Open(bool editable) {
    MakeGrid();
    EXPECT_EQ(Put(u"Format", CComVariant(u"<C>id=ID</C><C>id=NAME</C><C>id=QTY</C>")), S_OK);
    EXPECT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
    EXPECT_EQ(Put(u"Editable", CComVariant(editable)), S_OK);
    ds_->put_RowPosition(1);
    window_ = OpenWindow();
    SetFocus(window_);
    return window_;
  }
  // The editor open on the current cell with text typed over the cell's.
  HWND EditTo(std::u16string_view text) {
    grid_->ShowEditor(TRUE, FALSE);
    EXPECT_TRUE(grid_->EditorVisible());
    HWND editor = GetFocus();
    EXPECT_NE(editor, window_);
    SetWindowTextW(editor, std::u16string(text).c_str());
    return editor;
  }
  std::u16string Cell(LONG row, LONG col) {
    CComBSTR text;
    ds_->get_ColumnString(row, col, &text);
    return std::u16string(text.view());
  }
  void SetColumnLanguage(LONG language) {
    const CComVariant id(u"ID"), key(u"language"), value(language);
    const VARIANT args[3] = {id, key, value};
    ASSERT_EQ(
        plat::DispatchCallByName(static_cast<IGridU*>(grid_.get()), u"ColumnProp",
                                 DISPATCH_PROPERTYPUT, std::span<const VARIANT>(args, 3), nullptr),
        S_OK);
  }
  HWND window_ = nullptr;
};

TEST_F(GridWindowProps, EnableEndsTheEditThenDisablesTheWindow) {
  HWND window = Open(true);
  ASSERT_TRUE(IsWindowEnabled(window));
  EditTo(u"z");
  EXPECT_EQ(Put(u"Enable", CComVariant(false)), S_OK);
  EXPECT_FALSE(grid_->EditorVisible());
  EXPECT_EQ(Cell(1, kId), u"z");  // the edit ended with its text written
  EXPECT_FALSE(IsWindowEnabled(window));
  EXPECT_TRUE(SameValue(Get(u"Enable"), CComVariant(false)));
  EXPECT_EQ(Put(u"Enable", CComVariant(true)), S_OK);
  EXPECT_TRUE(IsWindowEnabled(window));
}

TEST_F(GridWindowProps, LanguageSetsTheInputModeOfTheCurrentCell) {
  HWND window = Open(true);
  constexpr DWORD kNative = IME_CMODE_NATIVE, kKatakana = IME_CMODE_KATAKANA,
                  kFull = IME_CMODE_FULLSHAPE, kSentence = 0x0008;
  struct Case {
    LONG grid;
    LONG column;
    bool editable;
    DWORD before;
    DWORD after;
  };
  const Case cases[] = {
      {-1, -1, true, kNative | kFull, kNative | kFull},  // neither set: left alone
      {1, -1, true, kFull, kNative | kFull},
      {0, -1, true, kNative | kKatakana | kFull, kFull},
      {0, 1, true, 0, kNative},  // the column's value wins
      {1, 0, true, kNative, 0},
      {1, -1, false, 0, 0},  // a cell that takes no edits: left alone
  };
  HIMC context = ImmGetContext(window);
  ASSERT_NE(context, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grid << "," << c.column << "," << c.editable);
    Put(u"Editable", CComVariant(c.editable));
    SetColumnLanguage(c.column);
    ImmSetConversionStatus(context, c.before, kSentence);
    EXPECT_EQ(Put(u"Language", CComVariant(c.grid)), S_OK);
    DWORD conversion = 0, sentence = 0;
    ImmGetConversionStatus(context, &conversion, &sentence);
    EXPECT_EQ(conversion, c.after);
    EXPECT_EQ(sentence, kSentence);
  }
  ImmReleaseContext(window, context);
}

// BorderStyle sets the window's border styles, then the grid takes the focus; Focus and a
// SetColumn that moves nowhere take it too.
TEST_F(GridWindowProps, BorderStyleAndFocusMakeTheGridActiveWithTheFocus) {
  HWND window = Open(false);
  auto leave = [&] {
    grid_->UIDeactivate();
    SetFocus(parent_);
    ASSERT_NE(GetFocus(), window);
    ASSERT_FALSE(grid_->UIActive());
  };
  struct Case {
    LONG border;
    bool ws_border;
    DWORD ex;
  };
  const Case cases[] = {{1, true, 0},
                        {0, false, 0},
                        {3, false, WS_EX_DLGMODALFRAME},
                        {4, false, WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME},
                        {5, false, 0},
                        {2, false, WS_EX_CLIENTEDGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.border);
    leave();
    EXPECT_EQ(Put(u"BorderStyle", CComVariant(c.border)), S_OK);
    EXPECT_EQ((GetWindowLongW(window, GWL_STYLE) & WS_BORDER) != 0, c.ws_border);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), c.ex);
    EXPECT_TRUE(grid_->UIActive());
    EXPECT_EQ(GetFocus(), window);
  }
  leave();
  Call(u"Focus", {CComVariant(false)});
  EXPECT_TRUE(grid_->UIActive());
  EXPECT_EQ(GetFocus(), window);
  leave();
  Call(u"SetColumn", {CComVariant(u"NOPE")});
  EXPECT_TRUE(grid_->UIActive());
  EXPECT_EQ(GetFocus(), window);
}

// OnKillFocus answered FALSE: the grid takes the focus back, UI-active again, firing once.
TEST_F(GridWindowProps, KillFocusAnsweredFalseTakesTheFocusBack) {
  HWND window = Open(false);
  script_->Clear();
  script_->SetAnswer(GRIDEVENT_OnKillFocus, CComVariant(false));
  grid_->UIDeactivate();
  SetFocus(parent_);
  EXPECT_EQ(GetFocus(), window);
  EXPECT_TRUE(grid_->UIActive());
  const std::vector<DISPID> ids = script_->ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), GRIDEVENT_OnKillFocus), 1);
  script_->SetAnswer(GRIDEVENT_OnKillFocus, CComVariant());
  SetFocus(parent_);
  EXPECT_EQ(GetFocus(), parent_);
}

TEST_F(GridWindowProps, ARowDeleteHidesTheEditorWithoutWritingBack) {
  HWND window = Open(true);
  HWND editor = EditTo(u"z");
  ASSERT_EQ(ds_->DeleteRow(3), S_OK);
  EXPECT_FALSE(grid_->EditorVisible());
  EXPECT_FALSE(IsWindowVisible(editor));
  EXPECT_EQ(GetWindowTextLengthW(editor), 0);
  EXPECT_EQ(Cell(1, kId), u"a");
  EXPECT_EQ(GetFocus(), window);  // the editor had it
}

TEST_F(GridWindowProps, DoMethodHideEditorWritesBack) {
  Open(true);
  EditTo(u"z");
  Call(u"DoMethod", {CComVariant(u"hideeditor"), CComVariant(u"")});
  EXPECT_FALSE(grid_->EditorVisible());
  EXPECT_EQ(Cell(1, kId), u"z");
}

}  // namespace
}  // namespace gridtest
