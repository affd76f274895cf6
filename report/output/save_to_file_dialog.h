// The Save to File dialog (dialog 113): the file name and type, the quality or bit depth,
// pages per file, the pages to save and the picture size, with a progress bar. Its settings
// outlive one use; SaveToFileENV is applied over them at every opening. Saving runs a page a
// posted step on the page thread (so no dataset is read off it), the files are encoded and
// written by a writer thread, and Close (Cancel while saving) stops after the current page.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/win/defs.h"
#include "report/output/page_files.h"
#include "report/output/save_settings.h"

class CQuarnRep;

// Private messages of the dialog.
constexpr UINT kSaveProgress = 0x464;  // WM_USER+100: wParam pages done, lParam pages total
constexpr UINT kSaveDone = 0x465;      // WM_USER+101: the save has ended
constexpr UINT kSaveStep = 0x466;      // WM_USER+102: draw the next page

// Control ids of dialog 113.
enum SaveDialogId : int {
  kSaveIdDefer = 1,
  kSaveIdClose = 2,
  kSaveIdSave = 211,
  kSaveIdFileName = 219,
  kSaveIdBrowse = 220,
  kSaveIdFileType = 221,
  kSaveIdBits = 222,
  kSaveIdAllInOne = 223,
  kSaveIdSetPerFile = 224,
  kSaveIdPerFile = 225,
  kSaveIdAllPages = 226,
  kSaveIdSetPages = 227,
  kSaveIdPages = 228,
  kSaveIdResolution = 229,
  kSaveIdPreDefine = 230,
  kSaveIdUserDefine = 231,
  kSaveIdWidth = 232,
  kSaveIdHeight = 233,
  kSaveIdProgress = 234,
  kSaveIdPerFileSpin = 235,
  kSaveIdPercent = 236,
  kSaveIdCount = 237,
  kSaveIdQuality = 238,
  kSaveIdPageCount = 239,
  kSaveIdQualitySpin = 240,
};

class CSaveToFileDlg {
 public:
  CSaveToFileDlg();
  ~CSaveToFileDlg();
  CSaveToFileDlg(const CSaveToFileDlg&) = delete;
  CSaveToFileDlg& operator=(const CSaveToFileDlg&) = delete;

  // Runs the dialog modally over owner for the renderer's pages: the ENV text is applied to
  // the kept settings first; immediate starts the save at once and closes when it is done.
  INT_PTR Run(HWND owner, CQuarnRep* renderer, bool immediate, std::u16string_view env,
              bool transparent);
  const CSaveSettings& Settings() const { return settings_; }
  HWND Window() const { return window_; }
  // Pages are being drawn or files written.
  bool Running() const { return saver_ != nullptr; }
  // What the last save did.
  const CSaveResult& LastResult() const { return result_; }

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnCommand(int id, int code);
  // Reads the controls and starts drawing; false (a box said why) when nothing starts.
  bool StartSave(bool script_path);
  void OnStep();
  void EndSave(bool cancelled);
  void OnClose();
  void OnSaveDone();
  void SetRunning(bool running);
  void OnSizeEdited(int id);
  std::u16string Text(int id) const;

  CSaveSettings settings_;
  CQuarnRep* renderer_ = nullptr;
  HWND window_ = nullptr;
  bool immediate_ = false;
  bool transparent_ = false;
  bool close_when_done_ = false;
  bool cancelled_ = false;
  bool sizing_ = false;  // re-entry of the width and height coupling
  LONG paper_width_ = 0;
  LONG paper_height_ = 0;
  std::unique_ptr<CSavePages> saver_;
  CSaveResult result_;
};
