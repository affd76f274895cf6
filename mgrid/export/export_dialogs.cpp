// Progress dialogs 103 and 104 of the grid's exports.
#include "mgrid/export/export_dialogs.h"

#include <algorithm>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

constexpr DWORD kFlatButton = 0x8000;  // BS_FLAT
// The dialogs' face; dialog 104 takes it too (its own vertical "@" form of the face would
// lay the texts on their side).
constexpr char16_t kDialogFace[] = u"\uAD74\uB9BC\uCCB4";
constexpr COLORREF kCurrentStageColour = 0x0A780A;  // RGB(10, 120, 10)
// Dialog 103's stages and what each label says.
constexpr const char16_t* kStageNames[] = {u"Loading Excel", u"Loading Header", u"Loading Rows",
                                           u"Completing"};

using plat::win::DialogItem;
using plat::win::DialogTemplate;

DialogItem Item(const char16_t* cls, const char16_t* text, int id, DWORD style, short x, short y,
                short cx, short cy) {
  return DialogItem{cls, text, id, style | WS_VISIBLE, 0, x, y, cx, cy, {}};
}

const DialogTemplate& ExcelTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    d.cx = 198;
    d.cy = 117;
    d.caption = u"GridToExcel";
    d.font_face = kDialogFace;
    d.items = {
        Item(u"Button", u"Cancel", IDCANCEL, kFlatButton | WS_TABSTOP, 74, 93, 50, 14),
        Item(u"Static", u"-  Loading Excel", IDC_MGRID_STAGE_EXCEL, SS_LEFT, 38, 9, 121, 8),
        Item(u"Static", u"-  Loading Header", IDC_MGRID_STAGE_HEADER, SS_LEFT, 38, 22, 121, 8),
        Item(u"Static", u"-  Loading Rows", IDC_MGRID_STAGE_ROWS, SS_LEFT, 38, 35, 121, 8),
        Item(u"Static", u"-  Completing", IDC_MGRID_STAGE_COMPLETE, SS_LEFT, 38, 49, 121, 8),
        Item(u"Static", u"", IDC_MGRID_PERCENT, SS_LEFT, 163, 68, 26, 8),
        Item(PROGRESS_CLASSW, u"", IDC_MGRID_PROGRESS, WS_BORDER, 12, 66, 146, 14)};
    return d;
  }();
  return t;
}

const DialogTemplate& HtmlTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    d.cx = 200;
    d.cy = 71;
    d.caption = u"GridToHtml";
    d.font_face = kDialogFace;
    d.items = {Item(PROGRESS_CLASSW, u"", IDC_MGRID_PROGRESS, WS_BORDER, 10, 21, 147, 14),
               Item(u"Static", u"", IDC_MGRID_PERCENT, SS_LEFT, 162, 24, 26, 8),
               Item(u"Button", u"Cancel", IDCANCEL, kFlatButton | WS_TABSTOP, 74, 48, 50, 14)};
    return d;
  }();
  return t;
}

struct DialogState {
  MGridExportDialogHost* host = nullptr;
  bool excel = false;
  UINT_PTR timer = 0;
  long records = 0;
  int stage = 0;
  int percent = 0;
  bool blink = false;
  HBRUSH face_brush = nullptr;
  ~DialogState() {
    if (face_brush) DeleteObject(face_brush);
  }
};

void SetText(HWND dialog, int id, const std::u16string& text) {
  SetDlgItemTextW(dialog, id, text.c_str());
}

// The label and the bar follow the percent.
void ShowPercent(HWND dialog, const DialogState& s) {
  if (SendDlgItemMessageW(dialog, IDC_MGRID_PROGRESS, PBM_GETPOS, 0, 0) == s.percent) return;
  const std::string n = std::to_string(s.percent) + "%";
  SetText(dialog, IDC_MGRID_PERCENT, std::u16string(n.begin(), n.end()));
  SendDlgItemMessageW(dialog, IDC_MGRID_PROGRESS, PBM_SETPOS, s.percent, 0);
}

void Finish(HWND dialog, DialogState& s, INT_PTR result) {
  KillTimer(dialog, s.timer);
  EndDialog(dialog, result);
}

// Dialog 103: the worker's stage moves the labels and the percent.
void ExcelStage(HWND dialog, DialogState& s, WPARAM stage, LPARAM records) {
  auto label = [&](int id, const char16_t* mark, int name, const char16_t* tail = u"") {
    SetText(dialog, id, std::u16string(mark) + kStageNames[name] + tail);
  };
  const int before = s.stage;
  switch (stage) {
    case 0:
      s.stage = 1;
      label(IDC_MGRID_STAGE_EXCEL, u"->  ", 0);
      break;
    case 1:
      s.stage = 2;
      label(IDC_MGRID_STAGE_EXCEL, u"v  ", 0, u" (Complete)");
      label(IDC_MGRID_STAGE_HEADER, u"->  ", 1);
      s.percent = 1;
      break;
    case 3:
      s.stage = 3;
      label(IDC_MGRID_STAGE_HEADER, u"v  ", 1, u" (Complete)");
      label(IDC_MGRID_STAGE_ROWS, u"->  ", 2);
      s.percent = 2;
      break;
    case 4:
      s.records += records > 0 ? static_cast<long>(records) : 1;
      // An empty dataset sends no row stage; the guard keeps a total of 0 from dividing.
      s.percent = s.host->total > 0
                      ? static_cast<int>(std::min<long long>(
                            99, static_cast<long long>(s.records) * 97 / s.host->total + 2))
                      : 99;
      break;
    case 5:
      s.stage = 4;
      label(IDC_MGRID_STAGE_ROWS, u"v  ", 2, u" (Complete)");
      label(IDC_MGRID_STAGE_COMPLETE, u"->  ", 3);
      s.percent = 99;
      EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
      break;
    case 6:
      s.stage = 5;
      SetText(dialog, IDC_MGRID_STAGE_COMPLETE, u"v  Completed");
      s.percent = 100;
      EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
      SetText(dialog, IDCANCEL, u"OK");
      break;
    default:
      break;
  }
  if (s.stage != before) InvalidateRect(dialog, nullptr, TRUE);
}

// Dialog 104: records written since the last report; an empty dataset is complete at once.
void HtmlProgress(HWND dialog, DialogState& s, WPARAM records) {
  s.records += static_cast<long>(records);
  const long total = s.host->total;
  s.percent = total > 0 ? static_cast<int>(std::min<long long>(
                              100, static_cast<long long>(s.records) * 100 / total))
                        : 100;
  ShowPercent(dialog, s);
  if (s.percent == 100) Finish(dialog, s, 0);
}

void Tick(HWND dialog, DialogState& s) {
  if (s.host->shared->finished.load() || s.percent == 100) {
    Finish(dialog, s, 0);
    return;
  }
  if (!s.excel || s.stage < 1 || s.stage > 4) return;
  s.blink = !s.blink;
  const int id = IDC_MGRID_STAGE_EXCEL + s.stage - 1;
  SetText(dialog, id, std::u16string(s.blink ? u"    " : u"->  ") + kStageNames[s.stage - 1]);
}

INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<DialogState*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SendDlgItemMessageW(dialog, IDC_MGRID_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
      SetText(dialog, IDC_MGRID_PERCENT, u"0%");
      s->host->shared->progress_window = dialog;
      s->host->start_worker();
      SetTimer(dialog, s->timer, kExportDialogTick, nullptr);
      return TRUE;
    }
    case WM_MGRID_EXCEL_PROGRESS:
      if (!s || !s->excel) return FALSE;
      ExcelStage(dialog, *s, wParam, lParam);
      ShowPercent(dialog, *s);
      return TRUE;
    case WM_MGRID_HTML_PROGRESS:
      if (!s || s->excel) return FALSE;
      HtmlProgress(dialog, *s, wParam);
      return TRUE;
    case WM_TIMER:
      if (s && wParam == s->timer) Tick(dialog, *s);
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      if (!s || !s->excel) return FALSE;
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      const int current = IDC_MGRID_STAGE_EXCEL + std::min(s->stage, 4) - 1;
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (s->stage >= 1 && id == current && s->stage < 5) {
        SetTextColor(dc, kCurrentStageColour);
      } else if ((s->stage < 5 && id == current - 1) || (s->stage == 5 && id == current)) {
        SetTextColor(dc, 0);
      } else {
        return FALSE;
      }
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<INT_PTR>(s->face_brush);
    }
    case WM_COMMAND:
      if (s && LOWORD(wParam) == IDCANCEL) {
        if (s->percent != 100) s->host->shared->Cancel();
        Finish(dialog, *s, IDCANCEL);
      }
      return TRUE;
    case WM_DESTROY:
      if (s) s->host->shared->progress_window = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR RunExportDialog(int dialog, HWND owner, MGridExportDialogHost& host) {
  DialogState state;
  state.host = &host;
  state.excel = dialog == IDD_MGRID_EXCEL_EXPORT;
  state.timer = state.excel ? kExcelDialogTimer : kHtmlDialogTimer;
  if (state.excel) state.face_brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  const DialogTemplate& t = state.excel ? ExcelTemplate() : HtmlTemplate();
  return DialogBoxIndirectParamW(nullptr, &t, owner, Proc, reinterpret_cast<LPARAM>(&state));
}
