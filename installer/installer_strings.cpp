// The installer's string table and the small formatting helpers over it.
#include "installer/installer_strings.h"

#include <cstdio>
#include <vector>

#include "platform/text/code_page.h"

namespace installer {
namespace {

struct StringEntry {
  int id;
  const char* text;
};

constexpr StringEntry kStrings[] = {
    {IDS_ABOUTBOX, "About Instalio(&A)..."},
    {IDS_SOCKETS_INIT_FAILED, "Failed to initialize window sockets."},
    {IDS_FOLDER_MISSING, "[QNI-73001] %1 folder does not exist."},
    {IDS_FILE_MISSING, "[QNI-73006] %1 file does not exist."},
    {IDS_FINISHED, "[QNI-73011] Finished installation."},
    {IDS_OLE_INIT_FAILED,
     "[QNI-73016] Failed to initialize OLE. Please make sure that the OLE libraries are the "
     "correct version."},
    {IDS_INSTALLED_INCORRECTLY, "[QNI-73021] Installation has been performed incorrectly."},
    {IDS_ROW_INSTALLED, "%1 is installed."},
    {IDS_FILE_INSTALLED, "[QNI-73031]  %1[%2]file has been installed successfully."},
    {IDS_FILE_FAILED, "[QNI-73036]  %1[%2]file installation failed."},
    {IDS_CANCEL, "Cancel"},
    {IDS_CLOSE, "Close"},
    {IDS_SELECT_INSTALL, "Select components to be installed."},
    {IDS_SELECT_DELETE, "Select components to be deleted."},
    {IDS_ASK_DELETE, "Do you want to delete %1 selected components?"},
    {IDS_NOT_SELECTED, "[QNI-73041] No selected items."},
    {IDS_NO_FILES, "[QNI-73046] No files."},
    {IDS_COMPLETED, "[QNI-73051] Completed installation successfully."},
    {IDS_COLUMN_COMPONENT, "Component"},
    {IDS_COLUMN_RESULT, "Result"},
    {IDS_DELETED_OK, "[QNI-73056] Deleted successfully."},
    {IDS_NOTHING_TO_DELETE, "[QNI-73061] No files to delete."},
    {IDS_CLOSE_BROWSER,
     "The Internet Explore must be closed.\r\nWould you close the Internet Explore?"},
    {IDS_ROW_DELETED, "%1 is deleted."},
    {IDS_TOTAL_INSTALLED, "%d/%d is installed."},
    {IDS_TOTAL_DELETED, "%d/%d deleted."},
    {IDS_COMPLETED_BOX, "Completed installation successfully."},
    {IDS_NO_CABFILES,
     "\"cabfiles\" folder does not exist!\r\nCreate sub folder as \"cabfiles\", and copy "
     "cabinet files!"},
};

}  // namespace

std::string_view InstallerString(int id) {
  for (const auto& entry : kStrings) {
    if (entry.id == id) return entry.text;
  }
  return {};
}

std::string FormatInserts(std::string_view text, std::string_view first, std::string_view second) {
  std::string out;
  out.reserve(text.size() + first.size() + second.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out.append(text[i + 1] == '1' ? first : second);
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string FormatCounts(std::string_view text, int first, int second) {
  std::string out;
  int next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
      out.append(std::to_string(next++ == 0 ? first : second));
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::u16string Widen(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(n > 0 ? n : 0, u'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  }
  return out;
}

std::string Narrow(std::u16string_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  }
  return out;
}

}  // namespace installer
