// The staged progress of an export's dialog: four step labels ("-  Loading Excel" ...), a
// progress bar with its percentage label, and the Cancel button that becomes OK. A worker's
// stage report (0 the application is loading, 1 it is loaded, 3 the header is written, 5 the
// rows are written, 6 all is complete) marks the steps: "->  " the current one (in green),
// "v  ... (Complete)" the steps done (the last one done in black), "v  Completed" at the end.
// A tick blinks the current step's marker. The dialog owning it keeps its template, its
// timer and what a row report means for the percentage.
#pragma once

#include <array>
#include <string>

#include "platform/gdi/types.h"
#include "platform/win/defs.h"

namespace plat::win {

// A progress bar and its percentage label: the range 0..100 and "0%"; then the bar at
// `percent` and the label "n%", set only when the bar's position differs.
void StartProgressPercent(HWND dialog, int bar, int label);
void ShowProgressPercent(HWND dialog, int bar, int label, int percent);

struct StageProgressLayout {
  std::array<int, 4> labels;            // the four steps' label ids, in order
  std::array<std::u16string, 4> steps;  // the four steps' words ("Loading Excel", ...)
  int bar = 0;                          // the progress bar
  int percent_label = 0;                // "n%"
  COLORREF current_colour = 0x0A780A;   // the current step's text (red 10, green 120, blue 10)
};

class StageProgress {
 public:
  explicit StageProgress(StageProgressLayout layout);
  ~StageProgress();
  StageProgress(const StageProgress&) = delete;
  StageProgress& operator=(const StageProgress&) = delete;

  // WM_INITDIALOG: the bar's range 0..100 and "0%".
  void Start(HWND dialog);
  // A stage report other than the rows' (0, 1, 3, 5, 6; others change nothing): the labels,
  // the Cancel button and the percentage. True when the stage was one of these.
  bool OnStage(int stage);
  // The bar and the label show `percent` (set only when the bar's position differs).
  void SetPercent(int percent);
  // One blink of the current step's marker (while a step is current; the phase turns on
  // every call).
  void Blink();
  // WM_CTLCOLORSTATIC: the current step's colour, black for the step just done (for the last
  // one at the end); the dialog face's brush, or null for a label it leaves as it is.
  HBRUSH OnCtlColorStatic(HDC dc, HWND label);

  // 0 before the first report, 1..4 the current step, 5 complete.
  int stage() const { return stage_; }
  int percent() const { return percent_; }

 private:
  void SetLabel(int id, const std::u16string& text);

  const StageProgressLayout layout_;
  HWND dialog_ = nullptr;
  int stage_ = 0;
  int percent_ = 0;
  bool blink_ = false;
  HBRUSH face_ = nullptr;
};

}  // namespace plat::win
