// The component table: one row per cabinet package the installer handles, in installation
// order, checked against the "cabfiles" folder. Every other step of the installer walks it:
// the run installs the present rows in order, the browser check looks for their modules, the
// removal step deletes their files and registrations.
#pragma once

#include <string>
#include <vector>

#include "platform/com/types.h"

namespace installer {

// Clean-up a row needs on removal beyond its own files and registrations.
enum class RowCleanup { kNone, kDeleteInstallFolder, kDeleteSettingsKey };

// The attributes other steps key on, marked in the row list.
struct RowAttributes {
  bool raises_connection_limit = false;  // the form runtime's control
  bool needs_registration_tool = false;  // registered by an outside tool kept beside the cabinet
  std::vector<std::string> extra_removal_files;
  std::string extra_shared_library;
  RowCleanup cleanup = RowCleanup::kNone;
};

// One entry of the row list as written in the program.
struct ComponentEntry {
  std::string class_id;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  std::string cab_name;
  std::string version;  // "a,b,c,d"; "-1,-1,-1,-1" takes whatever the cabinet holds
  std::string module_name;
  std::string inf_name;
  std::string display_name;
  RowAttributes attributes;
};

struct ComponentRow {
  std::string classIdText;
  std::string cabPath;
  std::string versionText;
  std::string cabName;
  std::string moduleName;
  std::string infName;
  std::string displayName;
  bool present = false;
};

// The system's own deliverables, the form runtime's control in two rows (a normal and a
// development package).
const std::vector<ComponentEntry>& SystemComponents();

// The caption of the installer's message boxes.
inline constexpr const char16_t* kInstallerCaption = u"Instalio";

// The outside registration tool's two files, looked for beside the cabinet of the row that
// needs it.
constexpr const char* kRegistrationToolProgram = "regtool.exe";
constexpr const char* kRegistrationToolControl = "regtool.ocx";

class CComponentTable {
 public:
  explicit CComponentTable(std::vector<ComponentEntry> entries = SystemComponents());

  // Fills the rows from the cabfiles folder (the setting "cabfiles_folder", else "cabfiles"
  // beside the program). Unless remove_only, a missing folder shows string 130 to owner and
  // answers false with every row left empty. Any file-system entry of the folder's name
  // counts as found; a row is present when an entry exists at its cabinet path (and, for the
  // registration-tool row, at both tool files too).
  bool Fill(HWND owner, bool remove_only);

  int Count() const { return static_cast<int>(rows_.size()); }
  ComponentRow& Row(int index) { return rows_[index]; }
  const ComponentRow& Row(int index) const { return rows_[index]; }
  const RowAttributes& Attributes(int index) const { return entries_[index].attributes; }
  const std::string& Folder() const { return folder_; }
  const std::string& ToolProgramPath() const { return tool_program_; }
  const std::string& ToolControlPath() const { return tool_control_; }
  int PresentCount() const;

 private:
  std::vector<ComponentEntry> entries_;
  std::vector<ComponentRow> rows_;
  std::string folder_;
  std::string tool_program_;
  std::string tool_control_;
};

// The folder of the running program (its path cut at the last separator).
std::string ProgramFolder();
// The cabfiles folder: the setting "cabfiles_folder", else "cabfiles" in the program folder.
std::string CabfilesFolder();

// The two version words of a version text "a,b,c,d" (four signed decimal numbers): (a, b) in
// the most significant word, (c, d) in the least, 16 bits each. False when the text is not
// four numbers.
bool VersionValues(const std::string& version_text, DWORD* most, DWORD* least);

}  // namespace installer
