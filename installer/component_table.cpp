// The component table: the row list of the system's deliverables and its fill from the
// cabfiles folder.
#include "installer/component_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "installer/installer_strings.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"

namespace installer {
namespace {

bool EntryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

ComponentEntry Deliverable(const char* class_id, const char* name, const char* extension,
                          const char* product) {
  ComponentEntry entry;
  entry.class_id = class_id;
  entry.cab_name = std::string(name) + ".cab";
  entry.version = "-1,-1,-1,-1";
  entry.module_name = std::string(name) + extension;
  entry.inf_name = std::string(name) + ".inf";
  entry.display_name = product;
  return entry;
}

std::vector<ComponentEntry> BuildSystemComponents() {
  std::vector<ComponentEntry> rows = {
      Deliverable("{1C18220D-EC23-48C8-B35E-857ADE9D1465}", "Nimbrel", ".dll",
                  "Plexos form runtime"),
      Deliverable("{1C18220D-EC23-48C8-B35E-857ADE9D1465}", "NimbrelDev", ".dll",
                  "Plexos form runtime (development)"),
      Deliverable("{AF989B7C-8AC3-40BC-B749-EB335BDFD190}", "LuDataSetU", ".dll", "Plexos dataset"),
      Deliverable("{B4D2E6F8-0A1C-4E3B-8D5F-7A9C1E3B5D70}", "LuLogicalTRU", ".dll",
                  "Plexos transaction"),
      Deliverable("{435AF13B-56F6-422E-944B-74ECC15D2372}", "LuSecurity", ".dll",
                  "Plexos security"),
      Deliverable("{46DE705F-D294-4688-A12D-5E06FEFDEE2C}", "LuLocalDB", ".dll",
                  "Plexos local database"),
      Deliverable("{2F98EA90-EAE1-4AB5-AE89-DA073D824589}", "LuBinderU", ".dll", "Plexos binder"),
      Deliverable("{9F0AA341-1D10-4B18-B70B-6AA49CE7F5D6}", "LuImageSetU", ".dll",
                  "Plexos image set"),
      Deliverable("{98D193AD-51B4-4503-80F5-EB953C47DB47}", "LuRSSAdaptor", ".dll",
                  "Plexos RSS adaptor"),
      Deliverable("{84168FE7-B960-402B-BC0E-E7214D2CFC10}", "LuResourceMngU", ".dll",
                  "Plexos resource manager"),
      Deliverable("{71E7ACA0-EF63-4055-9894-229B056E9C31}", "LuGridU", ".ocx", "Plexos grid"),
      Deliverable("{B1405FE9-DEF8-4679-A3BC-C05F1330CDDD}", "LuMGridU", ".ocx",
                  "Plexos multi-row grid"),
      Deliverable("{BB4533A0-85E0-4657-9BF2-E8E7B100D47E}", "LuComboU", ".ocx", "Plexos combo"),
      Deliverable("{C1781C5C-0C32-40F2-8927-46FE4BCB5B87}", "LuTreeU", ".ocx", "Plexos tree"),
      Deliverable("{D7779973-9954-464E-9708-DA774CA50E13}", "LuMaskEditU", ".ocx",
                  "Plexos masked edit"),
      Deliverable("{1455BE02-C41B-4115-B21C-32380507DC8F}", "LuTextAreaU", ".ocx",
                  "Plexos text area"),
      Deliverable("{31538FAB-8051-4CFA-ACA4-B2668718B6F8}", "LuMenuU", ".ocx", "Plexos menu"),
      Deliverable("{F73C0958-D8FE-43A5-9BB0-0F651C5A2BCC}", "LuRadioU", ".ocx",
                  "Plexos radio group"),
      Deliverable("{90CAA259-71ED-42CB-BEB8-95281CCF9E58}", "LuTabU", ".ocx", "Plexos tab"),
      Deliverable("{5C32688E-CEBE-419D-9C63-0704A2331EEC}", "LuFileControlU", ".ocx",
                  "Plexos file input"),
      Deliverable("{9683681E-FAD6-45F1-86B3-FD60C7101BC9}", "LuReportU", ".ocx", "Plexos report"),
  };
  rows[0].attributes.raises_connection_limit = true;
  rows[1].attributes.raises_connection_limit = true;
  return rows;
}

}  // namespace

const std::vector<ComponentEntry>& SystemComponents() {
  static const std::vector<ComponentEntry> rows = BuildSystemComponents();
  return rows;
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string full(path, static_cast<size_t>(n));
  const size_t cut = full.find_last_of('/');
  return cut == std::string::npos ? std::string(".") : full.substr(0, cut);
}

std::string CabfilesFolder() {
  std::string setting = plat::settings::Get("cabfiles_folder");
  if (!setting.empty()) return setting;
  return ProgramFolder() + "/cabfiles";
}

CComponentTable::CComponentTable(std::vector<ComponentEntry> entries)
    : entries_(std::move(entries)), rows_(entries_.size()) {}

bool CComponentTable::Fill(HWND owner, bool remove_only) {
  folder_ = CabfilesFolder();
  if (!remove_only && !EntryExists(folder_)) {
    plat::PromptService::Show(owner, Widen(InstallerString(IDS_NO_CABFILES)), kInstallerCaption,
                              MB_OK);
    return false;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ComponentEntry& entry = entries_[i];
    ComponentRow& row = rows_[i];
    row.classIdText = entry.class_id;
    row.cabPath = folder_ + "/" + entry.cab_name;
    row.versionText = entry.version;
    row.cabName = entry.cab_name;
    row.moduleName = entry.module_name;
    row.infName = entry.inf_name;
    row.displayName = entry.display_name;
    row.present = EntryExists(row.cabPath);
    if (entry.attributes.needs_registration_tool) {
      tool_program_ = folder_ + "/" + kRegistrationToolProgram;
      tool_control_ = folder_ + "/" + kRegistrationToolControl;
      row.present = row.present && EntryExists(tool_program_) && EntryExists(tool_control_);
    }
  }
  return true;
}

int CComponentTable::PresentCount() const {
  int n = 0;
  for (const auto& row : rows_) n += row.present ? 1 : 0;
  return n;
}

bool VersionValues(const std::string& version_text, DWORD* most, DWORD* least) {
  long parts[4];
  const char* p = version_text.c_str();
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    parts[i] = std::strtol(p, &end, 10);
    if (end == p) return false;
    p = end;
    if (i < 3) {
      if (*p != ',') return false;
      ++p;
    }
  }
  if (*p != '\0') return false;
  auto word = [](long hi, long lo) {
    return (static_cast<DWORD>(hi & 0xFFFF) << 16) | static_cast<DWORD>(lo & 0xFFFF);
  };
  *most = word(parts[0], parts[1]);
  *least = word(parts[2], parts[3]);
  return true;
}

}  // namespace installer
