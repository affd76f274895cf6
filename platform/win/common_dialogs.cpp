// The common dialogs: requests built from the caller's structures, answers written back
// with the platform's layout and buffer rules.
#include "platform/win/common_dialogs.h"

#include <algorithm>
#include <string>

namespace {

thread_local DWORD last_error = 0;

std::u16string Text(LPCWSTR p) { return p ? std::u16string(p) : std::u16string(); }

std::vector<std::pair<std::u16string, std::u16string>> Filters(LPCWSTR list) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  // Pairs of zero-ended texts up to an empty one.
  for (const char16_t* p = list; p && *p;) {
    std::u16string description = p;
    p += description.size() + 1;
    if (!*p) break;
    std::u16string pattern = p;
    p += pattern.size() + 1;
    out.emplace_back(std::move(description), std::move(pattern));
  }
  return out;
}

size_t NameOffset(const std::u16string& path) {
  size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? 0 : slash + 1;
}

// The default extension goes on a name without one ("*" adds nothing).
std::u16string WithExtension(std::u16string path, const std::u16string& extension) {
  if (extension.empty() || extension == u"*") return path;
  if (path.find(u'.', NameOffset(path)) == std::u16string::npos) path += u"." + extension;
  return path;
}

BOOL RunFileDialog(OPENFILENAMEW* ofn, bool save) {
  last_error = 0;
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
    last_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  plat::FileDialogRequest request;
  request.owner = ofn->hwndOwner;
  request.save = save;
  request.title = Text(ofn->lpstrTitle);
  if (ofn->lpstrFile && ofn->nMaxFile) {
    request.initial_file.assign(ofn->lpstrFile,
                                std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, u'\0'));
  }
  request.initial_folder = Text(ofn->lpstrInitialDir);
  request.default_extension = Text(ofn->lpstrDefExt);
  request.filters = Filters(ofn->lpstrFilter);
  request.filter_index = static_cast<int>(ofn->nFilterIndex ? ofn->nFilterIndex : 1);
  request.flags = ofn->Flags;
  plat::FileDialogAnswer answer = plat::PromptService::ShowFileDialog(request);
  if (!answer.ok || answer.files.empty()) return FALSE;

  std::u16string out;
  bool multiple = answer.files.size() > 1 && (ofn->Flags & OFN_ALLOWMULTISELECT);
  if (multiple) {
    // The folder, then each name, each followed by a zero, and one more zero.
    std::u16string first = answer.files.front();
    std::u16string folder = first.substr(0, NameOffset(first) ? NameOffset(first) - 1 : 0);
    out = folder + u'\0';
    for (const auto& f : answer.files) out += f.substr(NameOffset(f)) + u'\0';
    out += u'\0';
  } else {
    out = WithExtension(answer.files.front(), request.default_extension);
    out += u'\0';
  }
  if (!ofn->lpstrFile || out.size() > ofn->nMaxFile) {
    // Too small: the buffer's first two bytes get the size needed, as on the platform.
    if (ofn->lpstrFile && ofn->nMaxFile >= 1) ofn->lpstrFile[0] = static_cast<WCHAR>(out.size());
    last_error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::copy(out.begin(), out.end(), ofn->lpstrFile);
  std::u16string path = multiple ? out.substr(0, out.find(u'\0')) : out.substr(0, out.size() - 1);
  size_t name = multiple ? path.size() + 1 : NameOffset(path);
  size_t dot = multiple ? std::u16string::npos : path.find_last_of(u'.');
  ofn->nFileOffset = static_cast<WORD>(name);
  ofn->nFileExtension = static_cast<WORD>(dot == std::u16string::npos || dot < name ? 0 : dot + 1);
  ofn->nFilterIndex = static_cast<DWORD>(answer.filter_index);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
    std::u16string title = multiple ? std::u16string() : path.substr(name);
    size_t n = std::min(title.size(), static_cast<size_t>(ofn->nMaxFileTitle - 1));
    std::copy_n(title.begin(), n, ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[n] = 0;
  }
  return TRUE;
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return RunFileDialog(ofn, true); }

BOOL ChooseColorW(CHOOSECOLORW* cc) {
  last_error = 0;
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) {
    last_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  plat::ColorDialogRequest request;
  request.owner = cc->hwndOwner;
  request.initial = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
  request.flags = cc->Flags;
  plat::ColorDialogAnswer answer = plat::PromptService::ShowColorDialog(request);
  if (!answer.ok) return FALSE;
  cc->rgbResult = answer.color;
  return TRUE;
}

DWORD CommDlgExtendedError() { return last_error; }
