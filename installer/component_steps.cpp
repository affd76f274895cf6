// Installing a component from its cabinet, the browser check and the removal step.
#include "installer/component_steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "installer/cabinet.h"
#include "installer/installer_helpers.h"
#include "installer/installer_strings.h"
#include "platform/sys/prompt.h"
#include "platform/sys/registry.h"
#include "platform/sys/settings.h"
#include "platform/sys/thread.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace installer {
namespace {

constexpr ULONG kStatusBeginDownload = 4;        // BINDSTATUS_BEGINDOWNLOADDATA
constexpr ULONG kStatusEndDownload = 6;          // BINDSTATUS_ENDDOWNLOADDATA
constexpr ULONG kStatusInstallingComponents = 8; // BINDSTATUS_INSTALLINGCOMPONENTS
constexpr size_t kMaxInfBytes = 64 * 1024;

// Stands for the class object in the completion notice: the dialog only tells it from 0.
int class_object_marker = 0;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Upper(a) == Upper(b);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t VersionNumber(const std::string& text, bool* ok) {
  DWORD ms = 0, ls = 0;
  *ok = VersionValues(text, &ms, &ls);
  return (uint64_t{ms} << 32) | ls;
}

// Deletes a registry key with everything under it.
void DeleteKeyTree(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<std::u16string> children;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD size = 256;
    if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    children.emplace_back(name, size);
  }
  RegCloseKey(key);
  for (const auto& child : children) DeleteKeyTree(root, path + u"\\" + child);
  RegDeleteKeyW(root, path.c_str());
}

void DeleteValue(HKEY root, const std::u16string& path, const std::u16string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
}

void RecordComponent(const ComponentRow& row, const std::string& folder,
                     const std::vector<std::string>& files, const std::string& version) {
  namespace reg = plat::registry;
  const std::u16string unit = Widen(std::string(kDistributionUnitsKey) + row.classIdText);
  DeleteKeyTree(HKEY_LOCAL_MACHINE, unit);
  reg::WriteString(HKEY_LOCAL_MACHINE, unit + u"\\InstalledVersion", u"", Widen(version));
  for (const auto& file : files) {
    const std::u16string path = Widen(folder + "/" + file);
    reg::WriteString(HKEY_LOCAL_MACHINE, unit + u"\\Contains\\Files", path, u"");
  }
  const std::string module_path = folder + "/" + row.moduleName;
  reg::WriteDword(HKEY_LOCAL_MACHINE, Widen(kSharedDllsKey), Widen(module_path), 1);
  reg::WriteString(HKEY_LOCAL_MACHINE, Widen(kModuleUsageKey + module_path), u".Owner",
                   Widen(row.classIdText));
  reg::WriteString(HKEY_CLASSES_ROOT, Widen("CLSID\\" + row.classIdText + "\\InprocServer32"),
                   u"", Widen(module_path));
}

// Removes what RecordComponent wrote for a row's module.
void ForgetComponent(const ComponentRow& row, const std::string& folder) {
  const std::string module_path = folder + "/" + row.moduleName;
  DeleteValue(HKEY_LOCAL_MACHINE, Widen(kSharedDllsKey), Widen(module_path));
  DeleteKeyTree(HKEY_LOCAL_MACHINE, Widen(std::string(kDistributionUnitsKey) + row.classIdText));
  DeleteKeyTree(HKEY_LOCAL_MACHINE, Widen(kModuleUsageKey + module_path));
  // The class's registration goes directly, no outside tool runs against the module.
  const std::u16string clsid = Widen("CLSID\\" + row.classIdText);
  DeleteKeyTree(HKEY_CLASSES_ROOT, clsid + u"\\InprocServer32");
  RegDeleteKeyW(HKEY_CLASSES_ROOT, clsid.c_str());  // only when nothing else is under it
}

class StagingFolder {
 public:
  explicit StagingFolder(const std::string& parent) {
    std::string pattern = parent + "/.staging-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~StagingFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string ComponentsFolder() {
  std::string setting = plat::settings::Get("components_folder");
  if (!setting.empty()) return setting;
  return plat::settings::ConfigFolder() + "/components";
}

bool MakeComponentsFolder(const std::string& folder, std::string* error) {
  std::error_code ec;
  const std::filesystem::path path(folder);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = folder + ": the components folder could not be made (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = folder + ": the components folder is not a folder";
    return false;
  }
  return true;
}

std::string InstalledVersion(const std::string& class_id) {
  auto text = plat::registry::ReadString(
      HKEY_LOCAL_MACHINE, Widen(std::string(kDistributionUnitsKey) + class_id + "\\InstalledVersion"),
      u"");
  return text ? Narrow(*text) : std::string();
}

HRESULT InstallComponent(const ComponentRow& row, DWORD version_ms, DWORD version_ls,
                         const InstallProgress& progress, std::string* error) {
  const bool any_version = version_ms == 0xFFFFFFFF && version_ls == 0xFFFFFFFF;
  const uint64_t wanted = (uint64_t{version_ms} << 32) | version_ls;
  const std::string folder = ComponentsFolder();
  bool installed_ok = false;
  const uint64_t installed = VersionNumber(InstalledVersion(row.classIdText), &installed_ok);
  if (!any_version && installed_ok && installed >= wanted &&
      FileExists(folder + "/" + row.moduleName)) {
    return S_OK;
  }
  if (!MakeComponentsFolder(folder, error)) return E_FAIL;
  StagingFolder staging(folder);
  if (staging.path().empty()) {
    *error = folder + ": no staging folder could be made";
    return E_FAIL;
  }
  progress(kStatusBeginDownload, row.cabPath);
  std::vector<std::string> names;
  if (!ExtractCabinet(row.cabPath, staging.path(), &names, error)) return E_FAIL;
  progress(kStatusEndDownload, row.cabPath);

  std::string inf_name;
  for (const auto& name : names) {
    if (SameNoCase(name, row.infName)) inf_name = name;
  }
  if (inf_name.empty()) {
    *error = row.cabPath + ": the cabinet holds no " + row.infName;
    return E_FAIL;
  }
  std::ifstream in(staging.path() + "/" + inf_name, std::ios::binary);
  std::string text(kMaxInfBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxInfBytes) {
    *error = row.cabPath + ": " + inf_name + " is too large";
    return E_FAIL;
  }
  std::vector<InfFileEntry> entries;
  if (!ReadInf(text, &entries, error)) {
    *error = row.cabPath + ": " + *error;
    return E_FAIL;
  }
  std::string module_version;
  std::vector<std::string> files;
  for (const auto& entry : entries) {
    std::string stored;
    for (const auto& name : names) {
      if (SameNoCase(name, entry.file_name)) stored = name;
    }
    if (stored.empty()) {
      *error = row.cabPath + ": the cabinet lacks " + entry.file_name;
      return E_FAIL;
    }
    if (SameNoCase(entry.file_name, row.moduleName)) module_version = entry.version;
    bool listed = false;
    for (const auto& file : files) listed = listed || file == stored;
    if (!listed) files.push_back(stored);
  }
  bool version_ok = false;
  const uint64_t offered = VersionNumber(module_version, &version_ok);
  if (!version_ok) {
    *error = row.cabPath + ": " + inf_name + " names no version of " + row.moduleName;
    return E_FAIL;
  }
  if (any_version && installed_ok && installed >= offered &&
      FileExists(folder + "/" + row.moduleName)) {
    return S_OK;
  }
  if (!any_version && offered < wanted) {
    *error = row.cabPath + ": the cabinet holds version " + module_version + " of " +
             row.moduleName + ", older than requested";
    return E_FAIL;
  }
  progress(kStatusInstallingComponents, row.moduleName);
  bool inf_listed = false;
  for (const auto& file : files) inf_listed = inf_listed || file == inf_name;
  if (!inf_listed) files.push_back(inf_name);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string target = folder + "/" + files[i];
    if (std::rename((staging.path() + "/" + files[i]).c_str(), target.c_str()) != 0) {
      *error = target + ": could not be placed (" + std::strerror(errno) + ")";
      // The files placed so far go again: no component is left half placed.
      for (size_t j = 0; j < i; ++j) ::unlink((folder + "/" + files[j]).c_str());
      return E_FAIL;
    }
  }
  RecordComponent(row, folder, files, module_version);
  return S_OK;
}

bool ModuleNameMatches(std::string_view path, std::string_view module_name) {
  const size_t cut = path.find_last_of('/');
  const std::string_view file = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return !module_name.empty() && SameNoCase(file, module_name);
}

bool CProcessModuleLister::ListModules(pid_t process_id, std::vector<std::string>* modules) const {
  modules->clear();
  const std::string maps =
      "/proc/" + (process_id == 0 ? std::string("self") : std::to_string(process_id)) + "/maps";
  std::ifstream in(maps);
  std::string line;
  while (std::getline(in, line)) {
    // address perms offset dev inode path
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = Upper(line.substr(slash));
    bool seen = false;
    for (const auto& m : *modules) seen = seen || m == path;
    if (!seen) modules->push_back(std::move(path));
  }
  return !modules->empty();
}

bool InstalledAtVersion(const ComponentRow& row, DWORD version_ms, DWORD version_ls) {
  if (version_ms == 0xFFFFFFFF && version_ls == 0xFFFFFFFF) return false;
  bool ok = false;
  const uint64_t installed = VersionNumber(InstalledVersion(row.classIdText), &ok);
  return ok && installed >= ((uint64_t{version_ms} << 32) | version_ls) &&
         FileExists(ComponentsFolder() + "/" + row.moduleName);
}

std::u16string FileUrl(const std::string& path) {
  std::error_code ec;
  const std::string full = std::filesystem::absolute(path, ec).string();
  std::string url = "file://";
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : full) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return std::u16string(url.begin(), url.end());
}

void ComponentSteps::StartInstall(HWND host, const ComponentRow& row, DWORD version_ms,
                                  DWORD version_ls) {
  last_error_.clear();
  if (InstalledAtVersion(row, version_ms, version_ls)) {
    PostMessageW(host, WM_DOWNLOAD_DONE, reinterpret_cast<WPARAM>(&class_object_marker), 0);
    PostMessageW(host, WM_DOWNLOAD_DONE, 0, 0);
    return;
  }
  download_ = plat::MakeComObject<CDownload>(host);
  const CabinetLimits limits;
  download_->KeepData(
      static_cast<size_t>(limits.max_total_bytes),
      [this, host, row, version_ms, version_ls](HRESULT stop, const std::string& data) -> HRESULT {
        if (FAILED(stop)) {
          last_error_ = row.cabPath + ": the cabinet could not be read";
        } else {
          // The fetched bytes go to a private temporary folder and are installed from there.
          std::string folder = ComponentsFolder();
          if (!MakeComponentsFolder(folder, &last_error_)) return E_FAIL;
          StagingFolder fetched(folder);
          if (fetched.path().empty()) {
            last_error_ = folder + ": no staging folder could be made";
            return E_FAIL;
          }
          ComponentRow local = row;
          local.cabPath = fetched.path() + "/" + row.cabName;
          std::ofstream(local.cabPath, std::ios::binary) << data;
          const HRESULT hr = InstallComponent(
              local, version_ms, version_ls,
              [host](ULONG status, const std::string&) {
                PostMessageW(host, WM_DOWNLOAD_PROGRESS, status, 0);
              },
              &last_error_);
          if (SUCCEEDED(hr)) return hr;
          stop = hr;
        }
        std::fprintf(stderr, "plexo-install: %s\n", last_error_.c_str());
        return stop;
      });
  plat::web::BindRequest request;
  request.url = FileUrl(row.cabPath);
  request.max_bytes = limits.max_total_bytes + 1;
  const HRESULT hr = plat::web::BindToUrl(request, download_.get());
  if (FAILED(hr)) {
    std::fprintf(stderr, "plexo-install: %s: the download could not start\n",
                 row.cabPath.c_str());
    download_ = nullptr;
    PostMessageW(host, WM_DOWNLOAD_DONE, 0, static_cast<LPARAM>(hr));
  }
}

void ComponentSteps::AbortInstall() {
  if (download_) download_->Abort();
}

namespace {

struct BrowserTest {
  CInstallerDlg* dialog;
  bool refused = false;
};

BOOL BrowserWindowTest(HWND window, LPARAM param) {
  auto* test = reinterpret_cast<BrowserTest*>(param);
  char16_t class_name[128] = {};
  GetClassNameW(window, class_name, 128);
  if (std::u16string_view(class_name) != u"IEFrame") return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == 0) return TRUE;
  std::vector<std::string> modules;
  if (!CProcessModuleLister().ListModules(static_cast<pid_t>(pid), &modules)) return TRUE;
  CComponentTable& table = test->dialog->Table();
  bool match = false;
  for (int i = 0; i < table.Count() && !match; ++i) {
    if (!table.Row(i).present) continue;
    for (const auto& path : modules) {
      if (ModuleNameMatches(path, table.Row(i).moduleName)) {
        match = true;
        break;
      }
    }
  }
  if (!match) return TRUE;
  if (test->dialog->AskBeforeClose()) {
    const int answer = plat::PromptService::Show(
        test->dialog->Window(), Widen(InstallerString(IDS_CLOSE_BROWSER)), kInstallerCaption,
        MB_YESNO);
    if (answer != IDYES) {
      test->refused = true;
      return FALSE;
    }
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  for (int i = 0; i < 100; ++i) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
  return TRUE;
}

}  // namespace

bool ComponentSteps::CloseBrowsers(CInstallerDlg& dialog) {
  BrowserTest test{&dialog};
  EnumWindows(&BrowserWindowTest, reinterpret_cast<LPARAM>(&test));
  return !test.refused;
}

void ComponentSteps::RemoveComponents(CInstallerDlg& dialog) {
  const std::string folder = ComponentsFolder();
  CComponentTable& table = dialog.Table();
  const bool remove_only = dialog.RemoveOnly();
  auto exists = [&](const std::string& name) { return FileExists(folder + "/" + name); };

  for (int i = 0; i < table.Count(); ++i) {
    const ComponentRow& row = table.Row(i);
    if (row.present && (exists(row.moduleName) || exists(row.infName))) ++removal_total_;
  }
  CPercentProgressCtrl& total = dialog.TotalBar();
  total.SetShowText(true);
  SetWindowTextW(total.Window(),
                 Widen(FormatCounts(InstallerString(IDS_TOTAL_DELETED), 0, removal_total_)).c_str());
  total.SetPos(0);
  total.SetStep(1);
  total.SetRange(0, removal_total_);

  std::vector<std::string> removal_list;
  for (int i = 0; i < table.Count(); ++i) {
    ComponentRow& row = table.Row(i);
    if (remove_only) row.present = true;
    if (!row.present) continue;
    removal_list.push_back(row.moduleName);
    removal_list.push_back(row.infName);
    for (const auto& extra : table.Attributes(i).extra_removal_files) removal_list.push_back(extra);
    dialog.SetRemoving(true);
  }
  if (removal_list.empty()) return;
  auto in_list = [&](const std::string& name) {
    for (const auto& entry : removal_list) {
      if (SameNoCase(entry, name)) return true;
    }
    return false;
  };

  for (int i = 0; i < table.Count(); ++i) {
    if (in_list(table.Row(i).moduleName)) ForgetComponent(table.Row(i), folder);
  }

  auto process_conflict_folders = [&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (!entry.is_directory() || entry.is_symlink()) continue;
      const std::string name = entry.path().filename().string();
      if (!ContainsNoCase(name, "conflict")) continue;
      std::error_code inner;
      for (const auto& file : std::filesystem::directory_iterator(entry.path(), inner)) {
        if (in_list(file.path().filename().string())) std::filesystem::remove(file.path(), inner);
      }
      ::rmdir(entry.path().c_str());  // only when empty
    }
  };

  for (int i = 0; i < table.Count(); ++i) {
    if (dialog.Cancelled()) break;
    const ComponentRow& row = table.Row(i);
    const std::string module_path = folder + "/" + row.moduleName;
    const std::string inf_path = folder + "/" + row.infName;
    const bool has_module = FileExists(module_path);
    const bool has_inf = FileExists(inf_path);
    bool passed_over = remove_only && !(has_module || has_inf);
    if (!passed_over && row.present && (has_module || has_inf)) {
      if (has_module) ::unlink(module_path.c_str());
      if (has_inf) ::unlink(inf_path.c_str());
      process_conflict_folders();
      dialog.ShowFileRemoved(row.displayName);
      ++removed_count_;
      SetWindowTextW(total.Window(), Widen(FormatCounts(InstallerString(IDS_TOTAL_DELETED),
                                                        removed_count_, removal_total_))
                                         .c_str());
      total.StepIt();
    }
    if (!remove_only) {
      MSG msg;
      bool quit = false;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          quit = true;
          break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (quit) break;
    }
  }
  dialog.SetRemoving(false);
  dialog.pace(500);
  SetWindowTextW(dialog.CurrentBar().Window(), u"");
  dialog.CurrentBar().SetPos(0);
}

}  // namespace installer
