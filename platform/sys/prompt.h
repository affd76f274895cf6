// The prompt service: every message box the system shows goes through here. It records
// each box (owner, text, caption, buttons), prints it to standard error by default, and
// answers with the button a setting or a test chose.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// A null caption shows as "Error" (the platform default caption); a null text as "".
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace plat {

struct PromptRecord {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT type = 0;
};

// A file dialog (open or save) as the caller asked for it.
struct FileDialogRequest {
  HWND owner = nullptr;
  bool save = false;
  std::u16string title;
  std::u16string initial_file;  // the file name the dialog starts with
  std::u16string initial_folder;
  std::u16string default_extension;
  std::vector<std::pair<std::u16string, std::u16string>> filters;  // (description, pattern)
  int filter_index = 1;  // 1-based, as the platform counts
  DWORD flags = 0;       // OFN_* as given
  // Characters the caller's file buffer holds (NUL included): a longer choice fails the
  // dialog, as a cancel.
  int buffer_chars = 260;
};
// What the user chose: nothing (cancelled), or the files and the filter they chose.
struct FileDialogAnswer {
  bool ok = false;
  std::vector<std::u16string> files;
  int filter_index = 1;
};

// A colour dialog: the colour it starts with, and the answer.
struct ColorDialogRequest {
  HWND owner = nullptr;
  DWORD initial = 0;  // COLORREF
  DWORD flags = 0;    // CC_* as given
};
struct ColorDialogAnswer {
  bool ok = false;
  DWORD color = 0;
};

// Process-wide prompt service. Thread-safe.
class PromptService {
 public:
  // Everything shown so far, oldest first.
  static std::vector<PromptRecord> Records();
  static void ClearRecords();
  // The next boxes are answered by this function (nullptr: the default answer, which is
  // the setting "prompt_answer" when set, else the first button of the box: IDOK, IDYES,
  // IDABORT or IDRETRY).
  static void SetAnswerer(std::function<int(const PromptRecord&)> answerer);
  // Printing to standard error; on by default, off in tests that show boxes on purpose.
  static void SetEcho(bool echo);
  // Current state, so that a fixture can restore it.
  static bool Echo();
  static std::function<int(const PromptRecord&)> Answerer();
  // The answer a box gets without an answerer: "prompt_answer" when it is one of the
  // box's buttons, else the box's first button.
  static int DefaultAnswer(UINT type);
  static int Show(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);
  // A box's text on one line for a log or a terminal: each line break a blank, and the bytes
  // of control characters and backslashes escaped (utf8::Printable); double quotes stay.
  static std::string OneLine(std::u16string_view text);

  // The common dialogs. Each one shown is recorded; without an answerer a headless run
  // answers as a user who cancels, except that an open-file dialog takes the setting
  // "open_file_answer" as the user's choice when it is set.
  static FileDialogAnswer ShowFileDialog(const FileDialogRequest& request);
  static ColorDialogAnswer ShowColorDialog(const ColorDialogRequest& request);
  static void SetFileAnswerer(std::function<FileDialogAnswer(const FileDialogRequest&)> answerer);
  static void SetColorAnswerer(
      std::function<ColorDialogAnswer(const ColorDialogRequest&)> answerer);
  static std::vector<FileDialogRequest> FileDialogRecords();
  static std::vector<ColorDialogRequest> ColorDialogRecords();
  static void ClearFileDialogs();
};

}  // namespace plat
