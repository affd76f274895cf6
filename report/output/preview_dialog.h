// The preview (dialog 105): a toolbar row (total pages, zoom list, page navigation with a
// typed page, Print, Exit, the print-dialog check box and Save) above a page view that draws
// one page of the renderer at a zoom or fitted to the window, with scroll bars, centred
// when smaller than the window.
#pragma once

#include <functional>
#include <string>

#include "platform/win/defs.h"

class CQuarnRep;

// Control ids of dialog 105.
enum PreviewDialogId : int {
  kPreviewIdExit = 104,
  kPreviewIdZoom = 201,
  kPreviewIdPrintSetup = 202,
  kPreviewIdTotal = 203,
  kPreviewIdFirst = 204,
  kPreviewIdPrevious = 205,
  kPreviewIdNext = 206,
  kPreviewIdLast = 207,
  kPreviewIdPage = 208,
  kPreviewIdPrint = 209,
  kPreviewIdTotalLabel = 210,
  kPreviewIdSave = 211,
};

// The page view: one page at a zoom (percent; 0 fits the page into the window).
class CPreviewPageView {
 public:
  HWND Create(HWND parent, const RECT& rect);
  HWND Window() const { return window_; }
  void SetRenderer(CQuarnRep* renderer, bool transparent);
  void SetZoom(int zoom);
  int Zoom() const { return zoom_; }
  void SetPage(LONG index);
  LONG Page() const { return page_; }
  // Both bars for the current zoom and window size: range the paper, page the window.
  void UpdateScrollBars();
  // The page mapping on dc: 0.1 mm a unit, y upwards, at the zoom (or fitted).
  void SetupMapping(HDC dc) const;
  // A rectangle between device and logical units of the page mapping (the screen's DC when
  // dc is null).
  void ConvertRect(RECT* rect, HDC dc, bool to_device) const;
  POINT Origin() const { return {origin_x_, origin_y_}; }

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnScroll(int bar, WPARAM wParam);

  HWND window_ = nullptr;
  CQuarnRep* renderer_ = nullptr;
  bool transparent_ = false;
  LONG page_ = 0;
  int zoom_ = 100;
  int origin_x_ = 0;
  int origin_y_ = 0;
  LONG paper_width_ = 2100;
  LONG paper_height_ = 2970;
};

// What the control gives a preview when it opens one.
struct CPreviewOptions {
  int zoom = 100;               // PreviewZoom
  bool print_disabled = false;  // DisablePrintBtn
  bool show_save = false;       // SaveToFileShowButton
  long preview_option = 0;      // PreviewOption: bit 0 closes after a print, bit 1 disables Print
  bool transparent = false;
  std::u16string caption;  // PreviewCaption; empty: "Preview"
  UINT code_page = 0;      // of the labels' messages
  // A print from the dialog: true when it printed (the control counts it and fires
  // OnPrintCompleted).
  std::function<bool()> print;
  // Save: the Save to File dialog over the preview's window.
  std::function<void(HWND owner)> save;
};

class CPreviewDlg {
 public:
  // Runs the dialog modally over owner on the renderer; the result is the closing id.
  INT_PTR Run(HWND owner, CQuarnRep* renderer, CPreviewOptions options);
  HWND Window() const { return window_; }
  LONG CurrentPage() const { return current_page_; }
  const CPreviewPageView& View() const { return view_; }

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnCommand(int id, int code);
  void GoTo(LONG page);
  void OnPageTyped();
  void OnPrint();
  void Layout();
  void FitToolbar(const std::u16string& widest_page);
  static void PlaceInBar(HWND control, RECT* rect);
  SIZE TextRoom(HWND control, const std::u16string& widest_page) const;
  static SIZE TextExtent(HWND control, const std::u16string& text, UINT format);
  LONG PageCount() const;

  CPreviewOptions options_;
  CQuarnRep* renderer_ = nullptr;
  HWND window_ = nullptr;
  CPreviewPageView view_;
  LONG current_page_ = 1;
  bool typing_ = false;  // the page edit is being rewritten
};
