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
  std::vector<FileDialogRequest> file_records;
  std::vector<ColorDialogRequest> color_records;
  std::function<FileDialogAnswer(const FileDialogRequest&)> file_answerer;
  std::function<ColorDialogAnswer(const ColorDialogRequest&)> color_answerer;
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
  const std::string line =
      "[" + PromptService::OneLine(r.caption) + "] " + PromptService::OneLine(r.text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string PromptService::OneLine(std::u16string_view text) {
  std::string line = utf8::FromUtf16(text);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') line.erase(i + 1, 1);
    if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
  }
  // A box's line holds no quoted field: its double quotes stay as they are, and everything
  // between them is escaped.
  std::string out;
  size_t run = 0;
  for (size_t quote; (quote = line.find('"', run)) != std::string::npos; run = quote + 1)
    out += utf8::Printable(std::string_view(line).substr(run, quote - run)) + '"';
  return out + utf8::Printable(std::string_view(line).substr(run));
}

std::vector<PromptRecord> PromptService::Records() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return s.records;
}

void PromptService::ClearRecords() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.records.clear();
  s.file_records.clear();
  s.color_records.clear();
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

FileDialogAnswer PromptService::ShowFileDialog(const FileDialogRequest& request) {
  std::function<FileDialogAnswer(const FileDialogRequest&)> answerer;
  {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.file_records.push_back(request);
    answerer = s.file_answerer;
  }
  FileDialogAnswer answer;
  if (answerer) {
    answer = answerer(request);
  } else if (!request.save) {
    const std::string setting = settings::Get("open_file_answer");
    if (!setting.empty()) {
      answer.ok = true;
      answer.files.push_back(utf8::ToUtf16(setting));
      answer.filter_index = request.filter_index;
    }
  }
  for (const auto& file : answer.files) {
    if (static_cast<int>(file.size()) >= request.buffer_chars) return FileDialogAnswer{};
  }
  return answer;
}

void PromptService::ClearFileDialogs() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.file_records.clear();
}

ColorDialogAnswer PromptService::ShowColorDialog(const ColorDialogRequest& request) {
  std::function<ColorDialogAnswer(const ColorDialogRequest&)> answerer;
  {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.color_records.push_back(request);
    answerer = s.color_answerer;
  }
  return answerer ? answerer(request) : ColorDialogAnswer{};
}

void PromptService::SetFileAnswerer(
    std::function<FileDialogAnswer(const FileDialogRequest&)> answerer) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.file_answerer = std::move(answerer);
}

void PromptService::SetColorAnswerer(
    std::function<ColorDialogAnswer(const ColorDialogRequest&)> answerer) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.color_answerer = std::move(answerer);
}

std::vector<FileDialogRequest> PromptService::FileDialogRecords() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return s.file_records;
}

std::vector<ColorDialogRequest> PromptService::ColorDialogRecords() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return s.color_records;
}

}  // namespace plat

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return plat::PromptService::Show(owner, text ? text : u"", caption ? caption : u"Error", type);
}
