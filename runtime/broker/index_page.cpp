// The broker's index page (see index_page.h).
#include "runtime/broker/index_page.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "runtime/broker/frame_page.h"
#include "support/ascii.h"

namespace fs = std::filesystem;

namespace {

bool IsFormDocument(const fs::path& path) {
  const std::string ext = path.extension().string();
  return support::EqualNoCaseAscii(ext, ".pxm") || support::EqualNoCaseAscii(ext, ".pxd");
}

}  // namespace

std::vector<std::string> FormDocuments(const std::string& root, bool* cut) {
  std::vector<std::string> found;
  if (cut) *cut = false;
  std::error_code error;
  const fs::path folder = fs::canonical(root, error);
  if (error) return found;
  size_t entries = 0;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (++entries > kIndexEntriesMax || found.size() >= kIndexDocumentsMax) {
      if (cut) *cut = true;
      break;
    }
    // The entry's own type: a link is neither followed nor listed.
    const fs::file_status status = it->symlink_status(error);
    if (error) break;
    if (fs::is_directory(status)) {
      if (it.depth() >= kIndexDepthMax) {
        it.disable_recursion_pending();
        if (cut) *cut = true;
      }
    } else if (fs::is_regular_file(status) && IsFormDocument(it->path())) {
      found.push_back(it->path().string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string EncodePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    if (support::IsAlpha(c) || support::IsDigit(c) || c == '/' || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string FormPageUrl(std::string_view base, std::string_view path) {
  return std::string(base) + "file://" + EncodePath(path);
}

std::string FormFramePageUrl(std::string_view base, std::string_view path) {
  return std::string(base) + "?cmd=PLEXO;wnd=" + std::to_string(kIndexFrame) + ";url=file://" +
         EncodePath(path);
}

std::string IndexPage(const std::string& root, std::string_view base) {
  std::string page =
      "<html><head><meta charset=\"UTF-8\"><title>Plexos broker</title></head><body>\r\n"
      "<h1>Plexos broker</h1>\r\n";
  if (root.empty()) {
    page +=
        "<p>No folder is served. Start the broker with <code>--root DIR</code> (or set "
        "<code>PLEXO_BROKER_ROOT</code>) to serve the form documents of DIR; documents of "
        "origin servers open as <code>" +
        HtmlEscape(base) + "http://server/form.pxm</code>.</p>\r\n</body></html>\r\n";
    return page;
  }
  bool cut = false;
  const std::vector<std::string> forms = FormDocuments(root, &cut);
  page += "<p>Form documents of <code>" + HtmlEscape(root) +
          "</code>: " + std::to_string(forms.size()) + (cut ? " (the list is cut short)" : "") +
          "</p>\r\n";
  page += "<ul>\r\n";
  const std::string prefix = root.ends_with('/') ? root : root + "/";
  for (const std::string& path : forms) {
    std::string_view name(path);
    if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    page += "<li><a href=\"" + HtmlEscape(FormPageUrl(base, path)) + "\">" + HtmlEscape(name) +
            "</a> (<a href=\"" + HtmlEscape(FormFramePageUrl(base, path)) +
            "\">in the frame page</a>)</li>\r\n";
  }
  page += "</ul>\r\n</body></html>\r\n";
  return page;
}
