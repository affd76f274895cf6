// A small window tree driven through creation, sizing, activation, a modal dialog built from
// a template and a message box, read back from the message log in order.
#include "platform/win/dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "testing/prompt_capture.h"

namespace {

constexpr int kNameEdit = 101;
constexpr int kRemember = 102;
constexpr int kDialogId = 211;

struct DialogRun {
  std::u16string name;
  bool remember = false;
  int boxes_answer = 0;
};

INT_PTR CALLBACK_NameDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* run = reinterpret_cast<DialogRun*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetDlgItemTextW(dialog, kNameEdit, u"guest");
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        run->name = plat::win::WindowText(GetDlgItem(dialog, kNameEdit));
        run->remember = IsDlgButtonChecked(dialog, kRemember) == BST_CHECKED;
        run->boxes_answer = MessageBoxW(dialog, u"Save the name?", u"Plexo", MB_YESNO);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

plat::win::DialogTemplate NameTemplate() {
  plat::win::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 200;
  t.cy = 100;
  t.caption = u"Modal Dialog";
  t.font_face = u"Tahoma";
  t.items = {
      {u"Static", u"Name:", -1, WS_VISIBLE, 0, 7, 7, 40, 10, {}},
      {u"Edit",
       u"",
       kNameEdit,
       WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
       0,
       50,
       7,
       140,
       12,
       {}},
      {u"Button",
       u"Remember",
       kRemember,
       WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
       0,
       50,
       25,
       80,
       10,
       {}},
      {u"Button", u"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 90, 80, 50, 14, {}},
      {u"Button", u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 145, 80, 50, 14, {}},
  };
  return t;
}

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The user's steps, played one per idle turn of the message loop.
class Script {
 public:
  explicit Script(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
    plat::win::SetIdleHandler([this] {
      if (next_ >= steps_.size()) return false;
      steps_[next_++]();
      return true;
    });
  }
  ~Script() { plat::win::SetIdleHandler(nullptr); }
  size_t done() const { return next_; }

 private:
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
};

TEST(DialogTest, WindowTreeModalDialogAndMessageBox) {
  testkit::PromptCapture prompts;
  prompts.AnswerAlways(IDNO);
  WNDCLASSEXW wc;
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = u"TestFrame";
  RegisterClassExW(&wc);
  plat::win::RegisterDialogTemplate(nullptr, kDialogId, NameTemplate());

  plat::win::MessageLog log;
  // Creation and sizing of a frame with a child.
  HWND frame = CreateWindowExW(0, u"TestFrame", u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               640, 480, nullptr, nullptr, nullptr, nullptr);
  HWND view = CreateWindowExW(0, u"TestFrame", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, frame,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(frame && view);
  EXPECT_EQ(GetActiveWindow(), frame);
  MoveWindow(frame, 10, 10, 800, 600, TRUE);
  plat::win::PumpPending();
  std::vector<UINT> frame_messages = log.Messages(frame);
  std::vector<UINT> created = {
      WM_GETMINMAXINFO, WM_NCCREATE,   WM_NCCALCSIZE,        WM_CREATE,          WM_SIZE,
      WM_MOVE,          WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED};
  ASSERT_GE(frame_messages.size(), created.size());
  EXPECT_EQ(std::vector<UINT>(frame_messages.begin(), frame_messages.begin() + created.size()),
            created);

  // A modal dialog: the user types a name, ticks the box and presses Enter; the dialog asks
  // a question in a message box, which the recorded prompt answers.
  log.Clear();
  HWND dialog = nullptr;
  DialogRun run;
  Script script({
      [&] {
        dialog = GetActiveWindow();
        EXPECT_TRUE(IsModalDialogRunning(dialog));
        EXPECT_FALSE(IsModalDialogRunning(frame));
        EXPECT_FALSE(IsWindowEnabled(frame));  // the owner is disabled while the dialog runs
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kNameEdit));
        SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
        plat::win::TypeText(u"kim");
      },
      [&] { plat::win::KeyPress(VK_TAB); },
      [&] { plat::win::KeyPress(VK_SPACE); },
      [&] { plat::win::KeyPress(VK_RETURN); },
  });
  INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kDialogId), view, CALLBACK_NameDialog,
                                   reinterpret_cast<LPARAM>(&run));
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(run.name, u"kim");
  EXPECT_TRUE(run.remember);
  EXPECT_EQ(run.boxes_answer, IDNO);
  ASSERT_EQ(prompts.Count(), 1u);
  EXPECT_EQ(prompts.Records()[0].text, u"Save the name?");
  EXPECT_EQ(prompts.Records()[0].caption, u"Plexo");
  EXPECT_EQ(prompts.Records()[0].owner, dialog);
  EXPECT_TRUE(IsWindowEnabled(frame));
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(IsModalDialogRunning(dialog));
  EXPECT_EQ(GetActiveWindow(), frame);

  // The dialog's own messages in order: made, initialised, shown and activated, the OK
  // command, then hidden and destroyed.
  std::vector<plat::win::LoggedMessage> all = log.Entries();
  auto first = [&](HWND h, UINT m, WPARAM w) {
    return std::find_if(
               all.begin(), all.end(),
               [&](const auto& e) { return e.hwnd == h && e.message == m && e.wParam == w; }) -
           all.begin();
  };
  auto first_any = [&](HWND h, UINT m) {
    return std::find_if(all.begin(), all.end(),
                        [&](const auto& e) { return e.hwnd == h && e.message == m; }) -
           all.begin();
  };
  EXPECT_LT(first_any(dialog, WM_CREATE), first_any(dialog, WM_SETFONT));
  EXPECT_LT(first_any(dialog, WM_SETFONT), first_any(dialog, WM_INITDIALOG));
  EXPECT_LT(first_any(dialog, WM_INITDIALOG), first(dialog, WM_SHOWWINDOW, TRUE));
  EXPECT_LT(first(dialog, WM_SHOWWINDOW, TRUE), first(dialog, WM_ACTIVATE, WA_ACTIVE));
  EXPECT_LT(first(dialog, WM_ACTIVATE, WA_ACTIVE),
            first(GetDlgItem(dialog, kNameEdit), WM_SETFOCUS, 0) + 1);
  auto ok = first(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
  EXPECT_LT(first(dialog, WM_ACTIVATE, WA_ACTIVE), ok);
  EXPECT_LT(ok, first_any(dialog, WM_DESTROY));
  EXPECT_EQ(log.Messages(dialog).back(), WM_NCDESTROY);
  // The owner was disabled before the dialog showed and enabled before it went.
  auto dialog_shown = first(dialog, WM_SHOWWINDOW, TRUE);
  auto dialog_hidden = first(dialog, WM_SHOWWINDOW, FALSE);
  EXPECT_LT(first(frame, WM_ENABLE, FALSE), dialog_shown);
  EXPECT_LT(first(frame, WM_ENABLE, TRUE), dialog_hidden);
  EXPECT_LT(dialog_hidden, first(frame, WM_ACTIVATE, WA_ACTIVE));

  DestroyWindow(frame);
  plat::win::UnregisterDialogTemplate(nullptr, kDialogId);
  EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
}

TEST(DialogTest, EscapeCancelsAndATemplateThatIsMissingFails) {
  plat::win::RegisterDialogTemplate(nullptr, kDialogId, NameTemplate());
  DialogRun run;
  Script script({[] { plat::win::KeyPress(VK_ESCAPE); }});
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kDialogId), nullptr, CALLBACK_NameDialog,
                            reinterpret_cast<LPARAM>(&run)),
            IDCANCEL);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, CALLBACK_NameDialog, 0), -1);
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, CALLBACK_NameDialog, 0),
            nullptr);
  plat::win::UnregisterDialogTemplate(nullptr, kDialogId);
  EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
}

TEST(DialogTest, ModelessDialogItemsAndUnits) {
  plat::win::DialogTemplate t = NameTemplate();
  t.style |= WS_VISIBLE;
  t.items.push_back({u"ComboBox",
                     u"",
                     103,
                     WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                     0,
                     7,
                     40,
                     60,
                     60,
                     {u"one", u"two", u"three"}});
  DialogRun run;
  HWND dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, CALLBACK_NameDialog,
                                           reinterpret_cast<LPARAM>(&run));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_FALSE(IsModalDialogRunning(dialog));  // modeless
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, 300);   // 200 units × 6 / 4
  EXPECT_EQ(client.bottom, 163);  // 100 units × 13 / 8, rounded
  HWND edit = GetDlgItem(dialog, kNameEdit);
  RECT r;
  GetWindowRect(edit, &r);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  EXPECT_EQ(r.left - origin.x, 75);
  EXPECT_EQ(plat::win::WindowText(edit), u"guest");  // set in WM_INITDIALOG
  EXPECT_EQ(SendDlgItemMessageW(dialog, 103, CB_GETCOUNT, 0, 0), 3);
  // Tab order is the template's order.
  EXPECT_EQ(GetNextDlgTabItem(dialog, edit, FALSE), GetDlgItem(dialog, kRemember));
  EXPECT_EQ(GetNextDlgTabItem(dialog, edit, TRUE), GetDlgItem(dialog, 103));
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
  BOOL ok = FALSE;
  SetDlgItemInt(dialog, kNameEdit, static_cast<UINT>(-42), TRUE);
  EXPECT_EQ(static_cast<INT>(GetDlgItemInt(dialog, kNameEdit, &ok, TRUE)), -42);
  EXPECT_TRUE(ok);
  DestroyWindow(dialog);
  EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
}

// How a modal dialog's set-up asks to be shown, and the brush it answers for its face.
struct LookRun {
  int show = -1;          // ShowWindow in WM_INITDIALOG; -1: none (the dialog shows it normally)
  HBRUSH face = nullptr;  // answered for WM_CTLCOLORDLG; null: the default
  bool zoomed = false;
  RECT place{};
  LONG width = 0;                 // of the client area
  COLORREF corner = CLR_INVALID;  // the client's top-left pixel, where no control stands
  HWND dialog = nullptr;
};

INT_PTR CALLBACK_LookDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* run = reinterpret_cast<LookRun*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      run = reinterpret_cast<LookRun*>(lParam);
      run->dialog = dialog;
      if (run->show >= 0) ShowWindow(dialog, run->show);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
      return TRUE;
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(run ? run->face : nullptr);
    default:
      return FALSE;
  }
}

// A modal dialog that showed itself while it set up (maximized) is not shown again as
// normal, and one left hidden is shown at its template's size; what it paints is its face,
// the brush its procedure answers for WM_CTLCOLORDLG or the face colour.
TEST(DialogTest, ShownAsItsSetupShowedItOnItsFace) {
  HBRUSH own = CreateSolidBrush(RGB(10, 120, 200));
  const plat::win::DialogTemplate t = NameTemplate();
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  struct Case {
    int show;
    HBRUSH face;
    bool zoomed;
    LONG width;  // of the client area
    COLORREF corner;
  };
  const Case kCases[] = {
      {SW_SHOWMAXIMIZED, nullptr, true, area.right - area.left, GetSysColor(COLOR_BTNFACE)},
      {-1, nullptr, false, 300, GetSysColor(COLOR_BTNFACE)},
      {-1, own, false, 300, RGB(10, 120, 200)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.show);
    LookRun run;
    run.show = c.show;
    run.face = c.face;
    Script script({[&] {
      HWND shown = run.dialog;
      run.zoomed = IsZoomed(shown);
      GetWindowRect(shown, &run.place);
      RECT client;
      GetClientRect(shown, &client);
      run.width = client.right;
      plat::win::PaintWindowTree(shown);
      POINT origin{0, 0};
      ClientToScreen(shown, &origin);
      HDC dc = plat::win::WindowSurface(shown)->CreateDC();
      run.corner = GetPixel(dc, origin.x - run.place.left, origin.y - run.place.top);
      ReleaseDC(nullptr, dc);
      PostMessageW(shown, WM_COMMAND, IDOK, 0);
    }});
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, nullptr, CALLBACK_LookDialog,
                                      reinterpret_cast<LPARAM>(&run)),
              IDOK);
    EXPECT_EQ(run.zoomed, c.zoomed);
    EXPECT_EQ(run.width, c.width);
    EXPECT_EQ(run.corner, c.corner);
  }
  DeleteObject(own);
  EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
}

}  // namespace
