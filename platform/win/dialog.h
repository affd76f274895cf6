// Dialogs: templates written as C++ tables (controls by id, sizes in dialog units), created
// modeless (CreateDialogParam) or run modally (DialogBoxParam) with a dialog procedure, the
// dialog manager's keyboard handling (IsDialogMessage: Tab, Enter, Escape) and the dialog
// item helpers.
//
// What is modelled: a template registered under a module and a number stands for the dialog
// resource of that number. Dialog units convert to pixels with fixed base units of 6 × 13
// pixels (the 8-point dialog font at 96 dpi): x × 6 / 4, y × 13 / 8, whatever font the
// template names. The template's size is the client size. A modal dialog disables its owner,
// runs its own message loop until EndDialog, enables the owner again before the dialog is
// hidden and destroyed, and answers EndDialog's result; -1 when it could not be created.
// Message sequence of creation: WM_SETFONT to each control as it is made, then
// WM_INITDIALOG to the dialog (focus to the control in wParam when it answers TRUE).
#pragma once

#include <string>
#include <vector>

#include "platform/win/defs.h"
#include "platform/sys/prompt.h"
#include "platform/win/messages.h"

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x01;
constexpr DWORD DS_SYSMODAL = 0x02;
constexpr DWORD DS_3DLOOK = 0x04;
constexpr DWORD DS_FIXEDSYS = 0x08;
constexpr DWORD DS_NOFAILCREATE = 0x10;
constexpr DWORD DS_LOCALEDIT = 0x20;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_NOIDLEMSG = 0x100;
constexpr DWORD DS_SETFOREGROUND = 0x200;
constexpr DWORD DS_CONTROL = 0x400;
constexpr DWORD DS_CENTER = 0x800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// Pixels per 4 horizontal and 8 vertical dialog units.
constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 13;

namespace plat::win {

struct DialogItem {
  std::u16string window_class;  // "Button", "Edit", "Static", "ComboBox", ... or any class
  std::u16string text;
  int id = 0;
  DWORD style = 0;  // WS_CHILD is always added; WS_VISIBLE is taken as written
  DWORD ex_style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  // Initialisation data: strings added to a list or combo box after it is made.
  std::vector<std::u16string> init;
};

struct DialogTemplate {
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  DWORD ex_style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units; the client area's size
  std::u16string caption;
  std::u16string font_face;
  WORD font_size = 8;
  std::vector<DialogItem> items;
};

// Makes a template the dialog resource `id` of `module` (null: the process's own).
void RegisterDialogTemplate(HINSTANCE module, int id, DialogTemplate dialog_template);
void UnregisterDialogTemplate(HINSTANCE module, int id);
// The registered template, or null.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, int id);

}  // namespace plat::win

// `name` is MAKEINTRESOURCEW(id) of a registered template.
HWND CreateDialogParamW(HINSTANCE module, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM init);
HWND CreateDialogIndirectParamW(HINSTANCE module, const plat::win::DialogTemplate* dialog_template,
                                HWND parent, DLGPROC proc, LPARAM init);
INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM init);
INT_PTR DialogBoxIndirectParamW(HINSTANCE module,
                                const plat::win::DialogTemplate* dialog_template, HWND owner,
                                DLGPROC proc, LPARAM init);
BOOL EndDialog(HWND dialog, INT_PTR result);
// Whether the window is a dialog running modally (DialogBoxParam) that has not been ended:
// for a host that must answer dialogs nobody is there to answer.
bool IsModalDialogRunning(HWND dialog);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();
