// Progress dialogs 103 and 104 of the grid's exports.
#include "mgrid/export/export_dialogs.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/stage_progress.h"
#include "platform/win/window.h"

namespace {

constexpr DWORD kFlatButton = 0x8000;  // BS_FLAT
// The dialogs' face; dialog 104 takes it too (its own vertical "@" form of the face would
// lay the texts on their side).
constexpr char16_t kDialogFace[] = u"\uAD74\uB9BC\uCCB4";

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

// Dialog 103's steps.
plat::win::StageProgressLayout ExcelProgressLayout() {
  return {{IDC_MGRID_STAGE_EXCEL, IDC_MGRID_STAGE_HEADER, IDC_MGRID_STAGE_ROWS,
           IDC_MGRID_STAGE_COMPLETE},
          {u"Loading Excel", u"Loading Header", u"Loading Rows", u"Completing"},
          IDC_MGRID_PROGRESS,
          IDC_MGRID_PERCENT};
}

struct DialogState {
  MGridExportDialogHost* host = nullptr;
  UINT_PTR timer = 0;
  long records = 0;
  int percent = 0;                                // dialog 104's
  std::optional<plat::win::StageProgress> steps;  // dialog 103's
  bool excel() const { return steps.has_value(); }
};

void Finish(HWND dialog, DialogState& s, INT_PTR result) {
  KillTimer(dialog, s.timer);
  EndDialog(dialog, result);
}

// Dialog 103: the worker's stage moves the steps; a rows report (stage 4) the percent.
void ExcelStage(DialogState& s, WPARAM stage, LPARAM records) {
  if (stage != 4) {
    s.steps->OnStage(static_cast<int>(stage));
    return;
  }
  s.records += records > 0 ? static_cast<long>(records) : 1;
  // An empty dataset sends no row stage; the guard keeps a total of 0 from dividing.
  s.steps->SetPercent(s.host->total > 0
                          ? static_cast<int>(std::min<long long>(
                                99, static_cast<long long>(s.records) * 97 / s.host->total + 2))
                          : 99);
}

// Dialog 104: records written since the last report; an empty dataset is complete at once.
void HtmlProgress(HWND dialog, DialogState& s, WPARAM records) {
  s.records += static_cast<long>(records);
  const long total = s.host->total;
  s.percent = total > 0 ? static_cast<int>(std::min<long long>(
                              100, static_cast<long long>(s.records) * 100 / total))
                        : 100;
  plat::win::ShowProgressPercent(dialog, IDC_MGRID_PROGRESS, IDC_MGRID_PERCENT, s.percent);
  if (s.percent == 100) Finish(dialog, s, 0);
}

int Percent(const DialogState& s) { return s.excel() ? s.steps->percent() : s.percent; }

void Tick(HWND dialog, DialogState& s) {
  if (s.host->shared->finished.load() || Percent(s) == 100) {
    Finish(dialog, s, 0);
    return;
  }
  // The marker blinks while a step is current.
  if (s.excel() && s.steps->stage() >= 1 && s.steps->stage() <= 4) s.steps->Blink();
}

INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<DialogState*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (s->excel()) {
        s->steps->Start(dialog);
      } else {
        plat::win::StartProgressPercent(dialog, IDC_MGRID_PROGRESS, IDC_MGRID_PERCENT);
      }
      s->host->shared->progress_window = dialog;
      s->host->start_worker();
      SetTimer(dialog, s->timer, kExportDialogTick, nullptr);
      return TRUE;
    }
    case WM_MGRID_EXCEL_PROGRESS:
      if (!s || !s->excel()) return FALSE;
      ExcelStage(*s, wParam, lParam);
      return TRUE;
    case WM_MGRID_HTML_PROGRESS:
      if (!s || s->excel()) return FALSE;
      HtmlProgress(dialog, *s, wParam);
      return TRUE;
    case WM_TIMER:
      if (s && wParam == s->timer) Tick(dialog, *s);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      if (!s || !s->excel()) return FALSE;
      return reinterpret_cast<INT_PTR>(s->steps->OnCtlColorStatic(reinterpret_cast<HDC>(wParam),
                                                                  reinterpret_cast<HWND>(lParam)));
    case WM_COMMAND:
      if (s && LOWORD(wParam) == IDCANCEL) {
        if (Percent(*s) != 100) s->host->shared->Cancel();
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
  const bool excel = dialog == IDD_MGRID_EXCEL_EXPORT;
  state.timer = excel ? kExcelDialogTimer : kHtmlDialogTimer;
  if (excel) state.steps.emplace(ExcelProgressLayout());
  const DialogTemplate& t = excel ? ExcelTemplate() : HtmlTemplate();
  return DialogBoxIndirectParamW(nullptr, &t, owner, Proc, reinterpret_cast<LPARAM>(&state));
}
