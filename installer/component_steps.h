// The installer's real steps: installing one component from its cabinet into the per-user
// components folder with its registry records, the browser check over the frame windows'
// mapped modules, and the removal step over the components folder and the registry.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/download.h"
#include "installer/installer_dialog.h"

namespace installer {

// The registry keys of an installed component (under HKEY_LOCAL_MACHINE unless noted).
inline constexpr const char* kDistributionUnitsKey =
    "SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\";
inline constexpr const char* kSharedDllsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
inline constexpr const char* kModuleUsageKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ModuleUsage\\";

// The components folder: the setting "components_folder", else "components" in the
// configuration folder.
std::string ComponentsFolder();
// Makes the components folder (mode 0700) and its parents when missing; false with the cause
// when it cannot, or when the name is a link or not a folder.
bool MakeComponentsFolder(const std::string& folder, std::string* error);

// The version the registry records as installed for a class ("a,b,c,d"), else empty.
std::string InstalledVersion(const std::string& class_id);

// Progress of one installation: bind status and its text.
using InstallProgress = std::function<void(ULONG status, const std::string& text)>;

// Installs one row: S_OK at once (without progress) when the registry records the class at
// the requested version or newer; otherwise extracts the cabinet, reads the row's .inf,
// places the files it lists in the components folder and records them. For 0xFFFFFFFF in
// both words the version the .inf names for the row's module is the one requested. Any
// failure answers an error with the cause in *error and leaves nothing placed.
HRESULT InstallComponent(const ComponentRow& row, DWORD version_ms, DWORD version_ls,
                         const InstallProgress& progress, std::string* error);

// Whether the registry records the class at the requested version or newer, with its module
// in the components folder (never for 0xFFFFFFFF in both words: the cabinet names that one).
bool InstalledAtVersion(const ComponentRow& row, DWORD version_ms, DWORD version_ls);

// The file: URL of a local path (made absolute, unsafe bytes percent-escaped).
std::u16string FileUrl(const std::string& path);

// Whether a mapped file's path names module_name as its whole file name (case ignored).
bool ModuleNameMatches(std::string_view path, std::string_view module_name);

// The files a process maps, read from /proc/<pid>/maps (0: the own process), upper-cased.
class CProcessModuleLister {
 public:
  bool ListModules(pid_t process_id, std::vector<std::string>* modules) const;
};

// The steps plexo-install uses by default.
class ComponentSteps : public InstallSteps {
 public:
  // Answers at once for a class installed at the requested version; otherwise fetches the
  // cabinet through the loader (file: URL), and installs it when the download stops.
  void StartInstall(HWND host, const ComponentRow& row, DWORD version_ms,
                    DWORD version_ls) override;
  void AbortInstall() override;
  bool CloseBrowsers(CInstallerDlg& dialog) override;
  void RemoveComponents(CInstallerDlg& dialog) override;

  int RemovalTotal() const { return removal_total_; }
  int RemovedCount() const { return removed_count_; }
  const std::string& LastError() const { return last_error_; }

 private:
  int removal_total_ = 0;
  int removed_count_ = 0;
  std::string last_error_;
  plat::CComPtr<CDownload> download_;
};

}  // namespace installer
