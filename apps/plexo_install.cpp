// plexo-install: the component installer, headless. It reads the components' cabinet files
// from the "cabfiles" folder beside it (or the setting cabfiles_folder), runs the installer's
// main dialog over them as a user would see it - removing the earlier installation, then
// placing each component's files in the components folder and recording them in the
// registry - and prints the run's report. A dialog left
// waiting for a user (waiting for Install, the Close-only state, an empty scan) is closed as
// a user pressing Close would once nothing else is pending; message boxes go to standard
// error and take the setting prompt_answer.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "apps/cli_options.h"
#include "apps/download_end.h"
#include "installer/component_steps.h"
#include "installer/component_table.h"
#include "installer/installer_dialog.h"
#include "installer/installer_strings.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/web/url_loader.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

constexpr char kHelp[] =
    "Usage:\n"
    "  plexo-install [MODE]\n"
    "      Installs the components whose cabinet files are in the cabfiles folder beside\n"
    "      the program (or the folder of the setting PLEXO_CABFILES_FOLDER), after removing\n"
    "      their earlier installation. Each component's files go to the components folder\n"
    "      (the setting PLEXO_COMPONENTS_FOLDER, else \"components\" in the configuration\n"
    "      folder) and are recorded in the registry file (PLEXO_REGISTRY_FILE, else\n"
    "      plexos/registry in $XDG_DATA_HOME or ~/.local/share). MODE is one\n"
    "      digit: empty, 2, 4 or 6 starts at once, any other but 0 waits for Install, which\n"
    "      no one presses here (nothing is installed); bit 1 asks before closing a browser\n"
    "      window, bit 2 confirms at the end; \"0\" only removes. Prints one line a row: the\n"
    "      cabinet and its outcome; a failed row's cause goes to standard error.\n"
    "  plexo-install --list\n"
    "      Prints the component table: index, cabinet, module, .inf, class id, present (0 or\n"
    "      1) and the version the registry records as installed (\"-\" when none).\n"
    "  plexo-install --help | --version\n"
    "The exit status is 0 when the run completed, 1 otherwise, with the cause on standard error\n"
    "(2 for a wrong command line).\n";

const cli::Program kProgram{"plexo-install", "plexo-install [MODE] | --list | --help | --version",
                            kHelp};

int List() {
  installer::CComponentTable table;
  table.Fill(nullptr, true);
  for (int i = 0; i < table.Count(); ++i) {
    const installer::ComponentRow& row = table.Row(i);
    std::string version = installer::InstalledVersion(row.classIdText);
    std::printf("%d %s %s %s %s %d %s\n", i, row.cabName.c_str(), row.moduleName.c_str(),
                row.infName.c_str(), row.classIdText.c_str(), row.present ? 1 : 0,
                version.empty() ? "-" : version.c_str());
  }
  return 0;
}

// Plays the user who closes whatever waits for him once nothing else is pending. Notes in
// *closed_at_install when the main dialog was closed while it offered Install: nothing ran.
bool CloseWaitingDialog(installer::CInstallerDlg& dialog, bool* closed_at_install) {
  if (HWND report = FindWindowW(nullptr, u"Report")) {
    PostMessageW(report, WM_COMMAND, IDOK, 0);
    return true;
  }
  if (HWND about = FindWindowW(nullptr, u"About Instalio")) {
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    return true;
  }
  if (dialog.WaitingForUser()) {
    HWND install = GetDlgItem(dialog.Window(), installer::IDC_INSTALL);
    *closed_at_install = install && IsWindowVisible(install) && IsWindowEnabled(install);
    PostMessageW(dialog.Window(), WM_COMMAND, IDCANCEL, 0);
    return true;
  }
  return false;
}

// The registry file the installer records into when the setting names none: "plexos/registry"
// in the user's data folder ($XDG_DATA_HOME, else ~/.local/share), so that what one run
// installs the next run and --list see. The registry writes it with mode 0600. Empty when
// neither folder is known.
std::string DefaultRegistryFile() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/plexos/registry";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/plexos/registry";
  return {};
}

// Settles the registry file before the registry is first used. A file the caller names
// (PLEXO_REGISTRY_FILE; a relative name lives in the configuration folder) is used in every
// mode: the registry on its own honours only a name set in code under the test runner, so the
// name is set in code here. Without one the user's own file is used, except under the test
// runner, which keeps the user's files untouched (the registry then stays in memory).
void SettleRegistryFile() {
  std::optional<std::string> file = plat::settings::Find("registry_file");
  if (file && !file->empty()) {
    if (file->front() != '/') {
      const std::string folder = plat::settings::ConfigFolder();
      if (folder.empty()) {
        std::fprintf(stderr,
                     "plexo-install: [%s] a relative registry file lives in the configuration "
                     "folder, and none is known (set PLEXO_CONFIG_FOLDER, or name the file "
                     "with an absolute path): nothing is recorded\n",
                     file->c_str());
        return;
      }
      *file = folder + "/" + *file;
    }
    plat::settings::Set("registry_file", *file);
    return;
  }
  if (plat::settings::Testing()) return;
  const std::string fallback = DefaultRegistryFile();
  if (fallback.empty()) {
    std::fprintf(stderr,
                 "plexo-install: no registry file (neither XDG_DATA_HOME nor HOME is set): "
                 "set PLEXO_REGISTRY_FILE, or nothing is recorded\n");
    return;
  }
  plat::settings::Set("registry_file", fallback);
}

// Why a run did not complete, for the user.
std::string WhyIncomplete(installer::CInstallerDlg& dialog, const std::string& mode,
                          const std::string& folder, bool closed_at_install) {
  if (closed_at_install) {
    return "MODE " + mode +
           " waits for a user to press Install, and a headless run has none: the dialog was "
           "closed and nothing was installed (no MODE, or 2, 4 or 6, installs at once)";
  }
  if (dialog.PresentCount() == 0 && !dialog.RemoveOnly())
    return "[" + folder + "] holds none of the components' cabinet files: nothing was installed";
  if (dialog.AnyRowFailed()) return "a component failed to install (see its line)";
  return "the run was cancelled before it completed";
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Message boxes go to standard error as the prompt service prints them, except the
// installer's box for a missing cabfiles folder: it tells the user to make a "cabfiles" sub
// folder, which is not where a setting may have put it, and the program names the folder
// itself once the dialog has ended.
void EchoBoxesButMissingFolder() {
  plat::PromptService::SetEcho(false);
  plat::PromptService::SetAnswerer([](const plat::PromptRecord& box) {
    if (box.text != installer::Widen(installer::InstallerString(installer::IDS_NO_CABFILES))) {
      std::fprintf(stderr, "[%s] %s\n", plat::PromptService::OneLine(box.caption).c_str(),
                   plat::PromptService::OneLine(box.text).c_str());
    }
    return plat::PromptService::DefaultAnswer(box.type);
  });
}

}  // namespace

int main(int argc, char** argv) {
  cli::FollowUserLocale();
  static const option kOptions[] = {{"list", no_argument, nullptr, 'l'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  bool list = false;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, "+:", kOptions, nullptr)) != -1) {
    if (c == 'l') {
      list = true;
      continue;
    }
    return cli::OtherOption(kProgram, c, argv);
  }
  SettleRegistryFile();
  if (list) {
    if (optind < argc) return cli::UsageError(kProgram, "--list takes no mode");
    return List();
  }
  if (argc - optind > 1) return cli::UsageError(kProgram, "one MODE at most");
  const std::string mode = optind < argc ? argv[optind] : "";
  if (mode.size() > 1 || (mode.size() == 1 && (mode[0] < '0' || mode[0] > '9')))
    return cli::UsageError(kProgram, "bad MODE " + mode + " (one digit, or none)");

  EchoBoxesButMissingFolder();
  plat::MessageLoop loop;  // the cabinet downloads report through it
  installer::CInstallerDlg dialog(mode, std::make_unique<installer::ComponentSteps>());
  bool closed_at_install = false;
  plat::win::SetIdleHandler(
      [&dialog, &closed_at_install] { return CloseWaitingDialog(dialog, &closed_at_install); });
  const INT_PTR result = dialog.DoModal();
  plat::win::SetIdleHandler(nullptr);
  // A download the dialog stopped, or left running, ends or is stopped before the program
  // goes on: its thread reads the settings, which the exit takes down.
  const plat::web::DownloadsEnd downloads =
      cli::StopDownloads("plexo-install", plat::web::DownloadWait());
  if (result == -1) {
    std::fprintf(stderr, "plexo-install: the installer's dialog could not be made\n");
    return cli::ExitAfterDownloads("plexo-install", downloads, 1);
  }
  for (const auto& entry : dialog.Report()) {
    std::printf("%s %s\n", entry.name.c_str(), entry.text.c_str());
  }
  const std::string folder = installer::CabfilesFolder();
  const bool folder_missing = mode != "0" && !IsFolder(folder);
  if (folder_missing) {
    struct stat st {};
    std::fprintf(stderr,
                 "plexo-install: [%s] %s, or name their folder with PLEXO_CABFILES_FOLDER "
                 "(setting cabfiles_folder)\n",
                 folder.c_str(),
                 ::stat(folder.c_str(), &st) == 0
                     ? "not a folder: the cabinet files go in a folder"
                     : "the cabfiles folder does not exist: put the cabinet files there");
  }
  const bool completed = result == IDOK || (dialog.RemoveOnly() && !dialog.Cancelled());
  // A run that did not complete says why, unless the missing folder said it already.
  if (!completed && !folder_missing) {
    std::fprintf(stderr, "plexo-install: %s\n",
                 WhyIncomplete(dialog, mode, folder, closed_at_install).c_str());
  }
  return cli::ExitAfterDownloads("plexo-install", downloads, completed ? 0 : 1);
}
