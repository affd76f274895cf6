// The staged progress of an export's dialog (stage_progress.h).
#include "platform/win/stage_progress.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace plat::win {

namespace {

constexpr char16_t kCurrent[] = u"->  ";
constexpr char16_t kDone[] = u"v  ";
constexpr char16_t kComplete[] = u" (Complete)";
constexpr char16_t kBlinkOff[] = u"    ";

}  // namespace

void StartProgressPercent(HWND dialog, int bar, int label) {
  SendDlgItemMessageW(dialog, bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SetDlgItemTextW(dialog, label, u"0%");
}

void ShowProgressPercent(HWND dialog, int bar, int label, int percent) {
  if (SendDlgItemMessageW(dialog, bar, PBM_GETPOS, 0, 0) == percent) return;
  const std::string text = std::to_string(percent) + "%";
  SetDlgItemTextW(dialog, label, std::u16string(text.begin(), text.end()).c_str());
  SendDlgItemMessageW(dialog, bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

StageProgress::StageProgress(StageProgressLayout layout)
    : layout_(std::move(layout)), face_(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))) {}

StageProgress::~StageProgress() {
  if (face_) DeleteObject(face_);
}

void StageProgress::SetLabel(int id, const std::u16string& text) {
  SetDlgItemTextW(dialog_, id, text.c_str());
}

void StageProgress::Start(HWND dialog) {
  dialog_ = dialog;
  stage_ = 0;
  percent_ = 0;
  StartProgressPercent(dialog_, layout_.bar, layout_.percent_label);
}

bool StageProgress::OnStage(int stage) {
  // Step k becomes current after step k - 1 is done.
  auto advance = [&](int step, int percent) {
    if (step > 0) {
      SetLabel(layout_.labels[step - 1], kDone + layout_.steps[step - 1] + kComplete);
    }
    SetLabel(layout_.labels[step], kCurrent + layout_.steps[step]);
    stage_ = step + 1;
    if (percent >= 0) percent_ = percent;
  };
  HWND cancel = GetDlgItem(dialog_, IDCANCEL);
  switch (stage) {
    case 0:
      advance(0, -1);
      break;
    case 1:
      advance(1, 1);
      break;
    case 3:
      advance(2, 2);
      break;
    case 5:
      advance(3, 99);
      EnableWindow(cancel, FALSE);
      break;
    case 6:
      stage_ = 5;
      SetLabel(layout_.labels[3], u"v  Completed");
      percent_ = 100;
      EnableWindow(cancel, TRUE);
      SetLabel(IDCANCEL, u"OK");
      break;
    default:
      return false;
  }
  InvalidateRect(dialog_, nullptr, TRUE);
  SetPercent(percent_);
  return true;
}

void StageProgress::SetPercent(int percent) {
  percent_ = percent;
  ShowProgressPercent(dialog_, layout_.bar, layout_.percent_label, percent_);
}

void StageProgress::Blink() {
  if (stage_ >= 1 && stage_ <= 4) {
    SetLabel(layout_.labels[stage_ - 1],
             (blink_ ? kCurrent : kBlinkOff) + layout_.steps[stage_ - 1]);
  }
  blink_ = !blink_;
}

HBRUSH StageProgress::OnCtlColorStatic(HDC dc, HWND label) {
  const int id = GetDlgCtrlID(label);
  auto paint = [&](COLORREF colour) {
    SetTextColor(dc, colour);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return face_;
  };
  if (stage_ >= 1 && stage_ <= 4) {
    if (id == layout_.labels[stage_ - 1]) return paint(layout_.current_colour);
    if (stage_ >= 2 && id == layout_.labels[stage_ - 2]) return paint(RGB(0, 0, 0));
  } else if (stage_ == 5 && id == layout_.labels[3]) {
    return paint(RGB(0, 0, 0));
  }
  return nullptr;
}

}  // namespace plat::win
