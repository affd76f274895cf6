// Installing components from cabinets gcab made, the module lister, and a whole run of the
// dialog with the real steps: install into the components folder, then remove again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "installer/component_steps.h"
#include "installer/installer_strings.h"
#include "platform/sys/clock.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/registry.h"
#include "platform/sys/settings.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/prompt_capture.h"
#include "testing/temp_dir.h"

namespace installer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

std::string ClassId(char letter) {
  return std::string("{00000000-0000-0000-0000-0000000000") + std::to_string(10 + letter - 'A') +
         "}";
}

ComponentEntry Entry(char letter) {
  const std::string name(1, letter);
  ComponentEntry entry;
  entry.class_id = ClassId(letter);
  entry.cab_name = name + ".cab";
  entry.version = "-1,-1,-1,-1";
  entry.module_name = name + ".dll";
  entry.inf_name = name + ".inf";
  entry.display_name = "Product " + name;
  return entry;
}

std::string Inf(char letter, const std::string& version) {
  const std::string name(1, letter);
  return "[version]\r\nsignature=\"$CHICAGO$\"\r\n[Add.Code]\r\n" + name + ".dll=" + name +
         ".dll\r\n[" + name + ".dll]\r\nfile-win32-x86=thiscab\r\nclsid=" + ClassId(letter) +
         "\r\nFileVersion=" + version + "\r\n";
}

// Writes a cabinet of the given files with gcab into folder/cab_name.
void MakeCabinet(const std::string& folder, const std::string& cab_name,
                 const std::vector<std::pair<std::string, std::string>>& files) {
  testkit::TempDir source;
  std::string command = "cd '" + source.path() + "' && gcab -c '" + folder + "/" + cab_name + "'";
  for (const auto& [name, content] : files) {
    std::ofstream(source / name, std::ios::binary) << content;
    command += " '" + name + "'";
  }
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void MakeComponentCabinet(const std::string& folder, char letter, const std::string& version) {
  const std::string name(1, letter);
  MakeCabinet(folder, name + ".cab",
              {{name + ".dll", "module " + version}, {name + ".inf", Inf(letter, version)}});
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ComponentInstall : public ::testing::Test {
 protected:
  void SetUp() override { plat::registry::Reset(); }
  void TearDown() override { plat::registry::Reset(); }

  ComponentRow Row(char letter) {
    const ComponentEntry entry = Entry(letter);
    ComponentRow row;
    row.classIdText = entry.class_id;
    row.cabPath = cabfiles_ / entry.cab_name;
    row.versionText = entry.version;
    row.cabName = entry.cab_name;
    row.moduleName = entry.module_name;
    row.infName = entry.inf_name;
    row.displayName = entry.display_name;
    row.present = true;
    return row;
  }

  HRESULT Install(const ComponentRow& row, DWORD ms, DWORD ls, std::vector<ULONG>* statuses,
                  std::string* error) {
    return InstallComponent(
        row, ms, ls, [statuses](ULONG status, const std::string&) { statuses->push_back(status); },
        error);
  }

  std::string Components() const { return config_ / "components"; }

  testkit::TempDir cabfiles_;
  testkit::TempDir config_;
  plat::settings::ScopedSetting cab_setting_{"cabfiles_folder", cabfiles_.path()};
  plat::settings::ScopedSetting config_setting_{"config_folder", config_.path()};
};

TEST_F(ComponentInstall, PlacesTheFilesAndRecordsThemThenAnswersFromTheRecord) {
  MakeComponentCabinet(cabfiles_.path(), 'A', "1,0,0,2");
  const ComponentRow row = Row('A');
  std::vector<ULONG> statuses;
  std::string error;
  ASSERT_EQ(Install(row, 0xFFFFFFFF, 0xFFFFFFFF, &statuses, &error), S_OK) << error;
  EXPECT_THAT(statuses, ElementsAre(4u, 6u, 8u));
  EXPECT_THAT(FolderNames(Components()), ElementsAre("A.dll", "A.inf"));
  EXPECT_EQ(ReadAll(Components() + "/A.dll"), "module 1,0,0,2");
  struct stat st;
  ASSERT_EQ(::stat(Components().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(InstalledVersion(row.classIdText), "1,0,0,2");
  const std::string module_path = Components() + "/A.dll";
  EXPECT_EQ(plat::registry::ReadString(HKEY_CLASSES_ROOT,
                                       Widen("CLSID\\" + row.classIdText + "\\InprocServer32"),
                                       u""),
            Widen(module_path));
  EXPECT_EQ(plat::registry::ReadDword(HKEY_LOCAL_MACHINE, Widen(kSharedDllsKey),
                                      Widen(module_path)),
            1u);

  // The record holds the requested version: no fetch, no progress.
  statuses.clear();
  EXPECT_EQ(Install(row, 0x00010000, 0x00000002, &statuses, &error), S_OK);
  EXPECT_TRUE(statuses.empty());

  // A newer version is fetched again; this cabinet cannot give it.
  EXPECT_EQ(Install(row, 0x00010000, 0x00000003, &statuses, &error), E_FAIL);
  EXPECT_THAT(statuses, ElementsAre(4u, 6u));
  EXPECT_THAT(error, HasSubstr("older than requested"));
  MakeComponentCabinet(cabfiles_.path(), 'A', "1,0,0,3");
  statuses.clear();
  ASSERT_EQ(Install(row, 0x00010000, 0x00000003, &statuses, &error), S_OK) << error;
  EXPECT_THAT(statuses, ElementsAre(4u, 6u, 8u));
  EXPECT_EQ(InstalledVersion(row.classIdText), "1,0,0,3");
  EXPECT_THAT(FolderNames(Components()), ElementsAre("A.dll", "A.inf"));

  // An .inf that lists itself and a file twice still places each file once.
  MakeCabinet(cabfiles_.path(), "A.cab",
              {{"A.dll", "m"},
               {"A.inf", Inf('A', "1,0,0,4") + "[Add.Code]\r\nA.inf=A.dll\r\nA.dll=A.dll\r\n"}});
  statuses.clear();
  ASSERT_EQ(Install(row, 0xFFFFFFFF, 0xFFFFFFFF, &statuses, &error), S_OK) << error;
  EXPECT_EQ(InstalledVersion(row.classIdText), "1,0,0,4");
  EXPECT_THAT(FolderNames(Components()), ElementsAre("A.dll", "A.inf"));
}

TEST_F(ComponentInstall, ABadCabinetFailsAndPlacesNothing) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* patch_from;
    const char* patch_to;
    const char* cause;
  };
  const Case cases[] = {
      {"parent entry", {{"A.inf", Inf('A', "1,0,0,1")}, {"A.dll", "m"}, {"aax", "x"}}, "aax",
       "../x", "refused entry name"},
      {"absolute entry", {{"A.inf", Inf('A', "1,0,0,1")}, {"A.dll", "m"}, {"aetcx", "x"}}, "aetcx",
       "/etcx", "refused entry name"},
      {"no .inf", {{"A.dll", "m"}}, nullptr, nullptr, "holds no A.inf"},
      {"listed file missing", {{"A.inf", Inf('A', "1,0,0,1")}}, nullptr, nullptr, "lacks A.dll"},
      {"no version", {{"A.inf", "[Add.Code]\nA.dll=A.dll\n[A.dll]\n"}, {"A.dll", "m"}}, nullptr,
       nullptr, "names no version"},
  };
  for (const Case& c : cases) {
    MakeCabinet(cabfiles_.path(), "A.cab", c.files);
    if (c.patch_from) {
      std::string bytes = ReadAll(cabfiles_ / "A.cab");
      const size_t at = bytes.find(std::string(c.patch_from) + '\0');
      ASSERT_NE(at, std::string::npos);
      bytes.replace(at, std::string(c.patch_from).size(), c.patch_to);
      std::ofstream(cabfiles_ / "A.cab", std::ios::binary) << bytes;
    }
    std::vector<ULONG> statuses;
    std::string error;
    EXPECT_EQ(Install(Row('A'), 0xFFFFFFFF, 0xFFFFFFFF, &statuses, &error), E_FAIL) << c.what;
    EXPECT_THAT(error, HasSubstr(c.cause)) << c.what;
    EXPECT_TRUE(FolderNames(Components()).empty()) << c.what;
    EXPECT_EQ(InstalledVersion(ClassId('A')), "") << c.what;
    EXPECT_FALSE(fs::exists(cabfiles_ / "x"));
  }
}

TEST_F(ComponentInstall, APlacementThatFailsTakesBackTheFilesPlaced) {
  MakeComponentCabinet(cabfiles_.path(), 'A', "1,0,0,1");
  fs::create_directories(Components() + "/A.inf/inside");  // A.inf cannot be placed
  std::vector<ULONG> statuses;
  std::string error;
  EXPECT_EQ(Install(Row('A'), 0xFFFFFFFF, 0xFFFFFFFF, &statuses, &error), E_FAIL);
  EXPECT_THAT(error, HasSubstr("could not be placed"));
  EXPECT_THAT(FolderNames(Components()), ElementsAre("A.inf"));
  EXPECT_EQ(InstalledVersion(ClassId('A')), "");
}

TEST_F(ComponentInstall, AClassInstalledAtTheVersionGivesTwoDoneNoticesAndNoProgress) {
  MakeComponentCabinet(cabfiles_.path(), 'A', "1,0,0,2");
  std::vector<ULONG> statuses;
  std::string error;
  ASSERT_EQ(Install(Row('A'), 0xFFFFFFFF, 0xFFFFFFFF, &statuses, &error), S_OK) << error;
  HWND host = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  ComponentSteps steps;
  steps.StartInstall(host, Row('A'), 0x00010000, 0x00000001);
  std::vector<std::pair<UINT, bool>> posted;  // message, wParam set
  MSG msg;
  while (PeekMessageW(&msg, host, 0, 0, PM_REMOVE)) posted.emplace_back(msg.message, msg.wParam != 0);
  EXPECT_THAT(posted, ElementsAre(std::make_pair(WM_DOWNLOAD_DONE, true),
                                  std::make_pair(WM_DOWNLOAD_DONE, false)));
  DestroyWindow(host);
}

TEST(ModuleLister, MatchesWholeFileNamesWithoutCase) {
  EXPECT_FALSE(ModuleNameMatches("/OPT/ABCGRID.DLL", "grid.dll"));
  EXPECT_TRUE(ModuleNameMatches("/OPT/GRID.DLL", "grid.dll"));
  EXPECT_FALSE(ModuleNameMatches("/OPT/GRID.DLL.BAK", "grid.dll"));
  EXPECT_FALSE(ModuleNameMatches("/OPT/GRID.DLL", ""));
  std::vector<std::string> modules;
  ASSERT_TRUE(CProcessModuleLister().ListModules(0, &modules));
  bool libc = false;
  for (const auto& path : modules) libc = libc || ModuleNameMatches(path, "libc.so.6");
  EXPECT_TRUE(libc);
  EXPECT_FALSE(CProcessModuleLister().ListModules(-5, &modules));
}

// A whole run of the dialog with the real steps, a user closing whatever waits for him.
class ComponentRun : public ComponentInstall {
 protected:
  struct Outcome {
    INT_PTR result = 0;
    std::vector<ReportEntry> report;
    int removal_total = 0;
    int removed = 0;
    int shown_removed = 0;
    std::vector<std::u16string> boxes;
  };

  Outcome Run(const std::string& command, bool cancel_on_first_removal = false) {
    plat::MessageLoop loop;  // the downloads report through it
    plat::ManualClock clock;
    plat::ScopedClock scoped(clock);
    testkit::PromptCapture prompts;
    auto steps = std::make_unique<ComponentSteps>();
    ComponentSteps* real = steps.get();
    CInstallerDlg dialog(command, std::move(steps),
                         CComponentTable({Entry('A'), Entry('B'), Entry('C')}));
    Outcome out;
    dialog.pace = [&](DWORD ms) {
      out.shown_removed += ms == 50 ? 1 : 0;
      // The user presses Cancel while the first row's removal is shown.
      if (cancel_on_first_removal && out.shown_removed == 1) {
        PostMessageW(dialog.Window(), WM_COMMAND, IDCANCEL, 0);
      }
    };
    int idles = 0;
    plat::win::SetIdleHandler([&] {
      if (++idles > 20000) {
        ADD_FAILURE() << "the dialog never ended";
        EndDialog(dialog.Window(), -2);
        return true;
      }
      if (HWND report = FindWindowW(nullptr, u"Report")) {
        PostMessageW(report, WM_COMMAND, IDOK, 0);
        return true;
      }
      if (dialog.WaitingForUser()) {
        PostMessageW(dialog.Window(), WM_COMMAND, IDCANCEL, 0);
        return true;
      }
      clock.Advance(100);
      // The download runs on its worker thread: give it real time.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return true;
    });
    out.result = dialog.DoModal();
    plat::win::SetIdleHandler(nullptr);
    out.report = dialog.Report();
    out.removal_total = real->RemovalTotal();
    out.removed = real->RemovedCount();
    for (const auto& r : prompts.Records()) out.boxes.push_back(r.text);
    return out;
  }
};

TEST_F(ComponentRun, InstallsTheCabinetsThenRemoveOnlyTakesThemAway) {
  MakeComponentCabinet(cabfiles_.path(), 'A', "1,0,0,1");
  MakeComponentCabinet(cabfiles_.path(), 'C', "2,0,0,0");
  Outcome run = Run("");
  EXPECT_EQ(run.result, IDOK);
  ASSERT_EQ(run.report.size(), 3u);
  EXPECT_EQ(run.report[0].name, "A.cab");
  EXPECT_EQ(run.report[0].text, InstallerString(IDS_COMPLETED));
  EXPECT_EQ(run.report[1].text, InstallerString(IDS_NO_FILES));
  EXPECT_EQ(run.report[2].text, InstallerString(IDS_COMPLETED));
  EXPECT_THAT(FolderNames(Components()), ElementsAre("A.dll", "A.inf", "C.dll", "C.inf"));
  EXPECT_EQ(InstalledVersion(ClassId('C')), "2,0,0,0");
  EXPECT_EQ(run.removal_total, 0);  // nothing was installed before

  // A second run removes the earlier installation first, then installs again.
  run = Run("");
  EXPECT_EQ(run.result, IDOK);
  EXPECT_EQ(run.removal_total, 2);
  EXPECT_EQ(run.removed, 2);
  EXPECT_THAT(FolderNames(Components()), ElementsAre("A.dll", "A.inf", "C.dll", "C.inf"));

  // Remove-only: a conflict folder keeps its foreign file; a row whose files are gone still
  // loses its records and moves no bar.
  fs::remove(Components() + "/C.dll");
  fs::remove(Components() + "/C.inf");
  fs::create_directory(Components() + "/Conflict.1");
  std::ofstream(Components() + "/Conflict.1/a.DLL") << "old";
  std::ofstream(Components() + "/Conflict.1/notes.txt") << "mine";
  fs::create_directory(Components() + "/CONFLICT.2");
  std::ofstream(Components() + "/CONFLICT.2/C.inf") << "old";
  fs::remove(cabfiles_ / "C.cab");
  run = Run("0");
  EXPECT_EQ(run.result, IDCANCEL);
  EXPECT_EQ(run.removed, 1);
  EXPECT_EQ(run.shown_removed, 10);
  EXPECT_THAT(FolderNames(Components()), ElementsAre("Conflict.1"));
  EXPECT_THAT(FolderNames(Components() + "/Conflict.1"), ElementsAre("notes.txt"));
  for (char letter : {'A', 'C'}) {
    EXPECT_EQ(InstalledVersion(ClassId(letter)), "") << letter;
    EXPECT_FALSE(plat::registry::ReadString(HKEY_CLASSES_ROOT,
                                            Widen("CLSID\\" + ClassId(letter) + "\\InprocServer32"),
                                            u""))
        << letter;
    EXPECT_FALSE(plat::registry::ReadDword(HKEY_LOCAL_MACHINE, Widen(kSharedDllsKey),
                                           Widen(Components() + "/" + letter + ".dll")))
        << letter;
  }
}

TEST_F(ComponentRun, CancelDuringRemovalStopsBeforeTheNextRow) {
  MakeComponentCabinet(cabfiles_.path(), 'A', "1,0,0,1");
  MakeComponentCabinet(cabfiles_.path(), 'C', "1,0,0,1");
  ASSERT_EQ(Run("").result, IDOK);
  const Outcome run = Run("", true);
  EXPECT_EQ(run.result, IDCANCEL);
  EXPECT_EQ(run.removed, 1);
  EXPECT_THAT(run.boxes, ElementsAre(Widen(InstallerString(IDS_INSTALLED_INCORRECTLY))));
  // Row A went; row C's files stay, though its records went with the whole list's.
  EXPECT_THAT(FolderNames(Components()), ElementsAre("C.dll", "C.inf"));
}

}  // namespace
}  // namespace installer
