// The frame window: the dialog window (from one of the frame templates) that hosts a frame's
// browser, with the message handling of every frame window: placement tracking, activation
// through the frame manager, system commands that become frame events, and the modal loop of
// dialog frames.
#pragma once

#include <cstdint>

#include "platform/com/types.h"
#include "platform/win/defs.h"
#include "runtime/frames/docking.h"

class CFrameManager;
class CFrameProvider;

// Frame types: the numbers of their window templates.
constexpr ULONG kFrameTypeWindow = 111;
constexpr ULONG kFrameTypeBar = 103;
constexpr ULONG kFrameTypeSunken = 203;
constexpr ULONG kFrameTypeTool = 204;
constexpr ULONG kFrameTypeDialog = 211;
constexpr ULONG kFrameTypeDialogWindow = 212;
constexpr ULONG kFrameTypeDialogSunken = 213;

// Registers the frame templates with the window system (once per process).
void RegisterFrameTemplates();
bool IsDialogFrameType(ULONG type);

class CFrameWindow {
 public:
  CFrameWindow(CFrameManager* manager, CFrameProvider* provider, ULONG frame_type)
      : manager_(manager), provider_(provider), frame_type_(frame_type) {}
  ~CFrameWindow();
  CFrameWindow(const CFrameWindow&) = delete;
  CFrameWindow& operator=(const CFrameWindow&) = delete;

  // Creates the frame window from its template as a modeless dialog of the parent; null
  // when the frame type names no template.
  HWND Create(HWND parent);
  // Runs the dialog frame modally, owned by `owner`; the dialog procedure's result (-1 when
  // it could not run).
  INT_PTR RunModal(HWND owner);

  HWND Window() const { return window_; }
  void Adopt(HWND window) { window_ = window; }
  ULONG FrameType() const { return frame_type_; }
  bool Modal() const { return modal_ != 0; }
  void SetModal(bool modal) { modal_ = modal ? 1 : 0; }
  VARIANT_BOOL ShowMaxCaption() const { return show_max_caption_; }
  void SetShowMaxCaption(VARIANT_BOOL value) { show_max_caption_ = value; }
  CDocking& Docking() { return docking_; }
  // Forgets the window without destroying it (the registry destroys frame windows).
  void Detach() { window_ = nullptr; }

 private:
  static INT_PTR FrameDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  INT_PTR OnInitDialog();
  LRESULT OnNcActivate(WPARAM wParam, LPARAM lParam, bool* handled);
  // Caption buttons: drawing after the frame, the press on one, the release.
  LRESULT OnNcPaint(WPARAM wParam, LPARAM lParam, bool* handled);
  LRESULT OnNcLButton(UINT message, LPARAM lParam, bool* handled);
  LRESULT OnLButtonUp(LPARAM lParam, bool* handled);
  LRESULT OnSysCommand(WPARAM wParam, bool* handled);
  void OnSize(WPARAM wParam);

  CFrameManager* manager_;
  CFrameProvider* provider_;
  ULONG frame_type_;
  HWND window_ = nullptr;
  VARIANT_BOOL show_max_caption_ = VARIANT_TRUE;
  int32_t pressed_button_ = -1;
  int32_t capture_ = 0;
  int32_t modal_ = 0;
  CDocking docking_;
};
