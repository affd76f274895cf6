// The prompt service: a locked list of shown boxes, an optional answerer and an echo of
// each box to standard error as one line "[caption] text", so an unattended run still
// shows what it would have asked.
#include "platform/sys/prompt.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"

namespace plat {
namespace {

struct State {
  std::mutex mutex;
  std::vector<PromptRecord> records;
  std::function<int(const PromptRecord&)> answerer;
  bool echo = true;
  std::vector<FileDialogRecord> file_dialogs;
  std::function<std::optional<std::u16string>(const FileDialogRecord&)> file_answerer;
};

State& GetState() {
  static State state;
  return state;
}

// The buttons of a box type, first button first.
std::vector<int> Buttons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {IDOK};
  }
}

void EchoLine(const PromptRecord& r) {
  std::string line = "[" + utf8::FromUtf16(r.caption) + "] " + utf8::FromUtf16(r.text);
  // One line per box: line breaks inside the text become spaces.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') line.erase(i + 1, 1);
    if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::vector<PromptRecord> PromptService::Records() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return s.records;
}

void PromptService::ClearRecords() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.records.clear();
}

void PromptService::SetAnswerer(std::function<int(const PromptRecord&)> answerer) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.answerer = std::move(answerer);
}

void PromptService::SetEcho(bool echo) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.echo = echo;
}

bool PromptService::Echo() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return s.echo;
}

std::function<int(const PromptRecord&)> PromptService::Answerer() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return s.answerer;
}

int PromptService::DefaultAnswer(UINT type) {
  std::vector<int> buttons = Buttons(type);
  std::string setting = settings::Get("prompt_answer");
  if (!setting.empty()) {
    char* end = nullptr;
    long answer = std::strtol(setting.c_str(), &end, 10);
    if (*end == '\0') {
      for (int b : buttons) {
        if (b == answer) return b;
      }
    }
  }
  return buttons.front();
}

int PromptService::Show(HWND owner, std::u16string_view text, std::u16string_view caption,
                        UINT type) {
  PromptRecord record{owner, std::u16string(text), std::u16string(caption), type};
  std::function<int(const PromptRecord&)> answerer;
  bool echo = false;
  {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.records.push_back(record);
    answerer = s.answerer;
    echo = s.echo;
  }
  if (echo) EchoLine(record);
  // The answerer runs outside the lock: it may look at the records or show a box itself.
  return answerer ? answerer(record) : DefaultAnswer(type);
}

std::optional<std::u16string> PromptService::ShowOpenFile(const FileDialogRecord& dialog) {
  std::function<std::optional<std::u16string>(const FileDialogRecord&)> answerer;
  {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.file_dialogs.push_back(dialog);
    answerer = s.file_answerer;
  }
  std::optional<std::u16string> chosen;
  if (answerer) {
    chosen = answerer(dialog);
  } else {
    const std::string setting = settings::Get("open_file_answer");
    if (!setting.empty()) chosen = utf8::ToUtf16(setting);
  }
  if (chosen && static_cast<int>(chosen->size()) >= dialog.buffer_chars) return std::nullopt;
  return chosen;
}

void PromptService::SetFileAnswerer(
    std::function<std::optional<std::u16string>(const FileDialogRecord&)> answerer) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.file_answerer = std::move(answerer);
}

std::vector<FileDialogRecord> PromptService::FileDialogs() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return s.file_dialogs;
}

void PromptService::ClearFileDialogs() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.file_dialogs.clear();
}

}  // namespace plat

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return plat::PromptService::Show(owner, text ? text : u"", caption ? caption : u"Error", type);
}
