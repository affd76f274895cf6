// The export's target file: dialogs, the replace question and the folder.
#include "mgrid/export/export_target.h"

#include <filesystem>
#include <system_error>

#include "platform/sys/local_path.h"
#include "platform/sys/prompt.h"
#include "platform/sys/utf8.h"
#include "platform/win/common_dialogs.h"
#include "support/ascii.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kReplaceText[] = u"%s already exists.   \nDo you want to replace it?";
constexpr char16_t kReplaceCaption[] = u"Save As";
// Filters as pairs of zero-ended texts with a final zero.
constexpr char16_t kHtmlFilter[] = u"Html File(*.html)\0*.html\0All Files(*.*)\0*.*\0";
constexpr char16_t kExcelFilter[] = u"Excel Text File(*.xls)\0*.xls\0All Files(*.*)\0*.*\0";

size_t LastSeparator(std::u16string_view path) { return path.find_last_of(u"\\/"); }

bool FileExists(std::u16string_view path) {
  std::error_code ec;
  const fs::path p(plat::LocalPath(path));
  return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

// The replace question; true for OK.
bool AskReplace(std::u16string_view path) {
  std::u16string text = kReplaceText;
  text.replace(text.find(u"%s"), 2, path);
  return MessageBoxW(nullptr, text.c_str(), kReplaceCaption, MB_OKCANCEL | MB_ICONINFORMATION) ==
         IDOK;
}

// The file dialog; true with the chosen path, false when cancelled.
bool AskFile(HWND owner, std::u16string* path, const char16_t* filter, bool open) {
  char16_t buffer[kMaxExportPath] = {};
  const std::u16string initial = InitialDialogFile(*path);
  initial.copy(buffer, std::min(initial.size(), kMaxExportPath - 1));
  OPENFILENAMEW ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = kMaxExportPath;
  ofn.Flags = OFN_OVERWRITEPROMPT;
  if (!(open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn))) return false;
  *path = buffer;
  return true;
}

}  // namespace

bool HasExportExtension(std::u16string_view path,
                        std::initializer_list<std::u16string_view> extensions) {
  const size_t sep = LastSeparator(path);
  const std::u16string_view name = sep == std::u16string_view::npos ? path : path.substr(sep + 1);
  for (std::u16string_view e : extensions) {
    if (name.size() > e.size() && support::EqualNoCaseAscii(name.substr(name.size() - e.size()), e))
      return true;
  }
  return false;
}

bool EnsureDirectory(std::u16string_view path) {
  const size_t sep = LastSeparator(path);
  if (sep == std::u16string_view::npos || sep == 0) return true;
  std::error_code ec;
  const fs::path folder = fs::absolute(fs::path(plat::LocalPath(path.substr(0, sep))), ec);
  if (ec) return false;
  if (fs::is_directory(folder, ec)) return true;
  fs::create_directories(folder, ec);
  return !ec && fs::is_directory(folder, ec);
}

std::u16string InitialDialogFile(std::u16string_view path) {
  const size_t sep = LastSeparator(path);
  if (sep == std::u16string_view::npos) return std::u16string(path);
  std::error_code ec;
  if (fs::is_directory(fs::path(plat::LocalPath(path.substr(0, sep))), ec))
    return std::u16string(path);
  return std::u16string(path.substr(sep + 1));
}

bool PrepareHtmlFile(HWND owner, std::u16string* path, bool ask) {
  if (path->size() >= kMaxExportPath) return false;
  if (!ask && !HasExportExtension(*path, {u".html", u".htm"})) ask = true;
  if (ask) return AskFile(owner, path, kHtmlFilter, false);
  if (!EnsureDirectory(*path)) return false;
  return !FileExists(*path) || AskReplace(*path);
}

bool PrepareSaveFile(HWND owner, std::u16string* path, bool quit, bool save, bool ask,
                     bool open_existing, bool abort_on_cancel) {
  if (!save) return !quit;
  if (path->size() >= kMaxExportPath) return false;
  if (!ask && !HasExportExtension(*path, {u".xls", u".xlsx"})) ask = true;
  if (ask) {
    if (AskFile(owner, path, kExcelFilter, open_existing)) return true;
    if (quit || abort_on_cancel) return false;
    path->clear();
    return true;
  }
  if (open_existing || !FileExists(*path) || AskReplace(*path)) return true;
  if (quit) return false;
  path->clear();
  return true;
}
