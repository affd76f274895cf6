// Settling an export's target file before anything is written: the Save As or Open dialog,
// the replace question, the folder, and the extensions a script-named target may have.
// Dialogs and questions go through the prompt service; nothing changes the current folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

// The longest path an export accepts (characters), as the file dialogs' buffers hold.
constexpr size_t kMaxExportPath = 260;

// Whether the path's last name ends in one of the extensions (".html", letters folded).
bool HasExportExtension(std::u16string_view path, std::initializer_list<std::u16string_view> ext);
// Makes the folder of the path (by its absolute name) when it is missing; false when it
// cannot be made.
bool EnsureDirectory(std::u16string_view path);
// The file dialog's first file: the whole path when its folder exists, else its last name.
std::u16string InitialDialogFile(std::u16string_view path);

// The HTML file export's target: true when the file may be written; may replace the path.
// Without `ask` a target that does not end in .html or .htm is asked for all the same.
bool PrepareHtmlFile(HWND owner, std::u16string* path, bool ask);

// The Excel export's target (the option bits of GridToExcel): true to go on; may replace the
// path or empty it (the export then goes on without saving). Without `ask` a target that does
// not end in .xls or .xlsx is asked for.
bool PrepareSaveFile(HWND owner, std::u16string* path, bool quit, bool save, bool ask,
                     bool open_existing, bool abort_on_cancel);
