// The prompt service: every message box the system shows goes through here. It records
// each box (owner, text, caption, buttons), prints it to standard error by default, and
// answers with the button a setting or a test chose.
#pragma once

#include <functional>
#include <optional>
#include <string>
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

// An open-file dialog as it was asked for: filters as (description, pattern) pairs, the
// 1-based filter shown first, and the characters the caller's file buffer holds (NUL included).
struct FileDialogRecord {
  HWND owner = nullptr;
  std::vector<std::pair<std::u16string, std::u16string>> filters;
  int filter_index = 1;
  int buffer_chars = 260;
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

  // The open-file dialog: records it and answers with the file chosen, or nothing when the
  // user cancels. Without a file answerer the setting "open_file_answer" is the choice (none:
  // cancel). A path that does not fit the caller's buffer fails the dialog, as a cancel.
  static std::optional<std::u16string> ShowOpenFile(const FileDialogRecord& dialog);
  static void SetFileAnswerer(
      std::function<std::optional<std::u16string>(const FileDialogRecord&)> answerer);
  static std::vector<FileDialogRecord> FileDialogs();
  static void ClearFileDialogs();
};

}  // namespace plat
