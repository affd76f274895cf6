// Progress dialogs 103 (GridToExcel: stages, blinking stage label, percent) and 104
// (GridToHtml: percent). Each starts the export's worker when it opens, follows the worker's
// reports, lets the user cancel, and closes itself when the run is complete or the worker
// has ended.
#pragma once

#include <functional>
#include <memory>

#include "mgrid/export/export_run.h"

struct MGridExportDialogHost {
  std::shared_ptr<MGridExportShared> shared;
  long total = 0;  // the dataset's rows when the dialog is made
  std::function<void()> start_worker;
};

// Runs dialog 103 or 104 modally over the owner; -1 when it cannot be made.
INT_PTR RunExportDialog(int dialog, HWND owner, MGridExportDialogHost& host);
