// The grid's text export: ExportFile, ExportFileEx and ExportFile2 write the column titles,
// the header bands, the summary line and one line per row as comma, tab, fixed-width or
// custom-delimited text, in the control's code page or as UTF-16 with a byte-order mark;
// the save dialogs of the text export and the SummaryString property.
#pragma once

#include <string>

#include "grid/core/lugrid_control.h"

namespace gridexport {

// Option bits of ExportFile2 (ExportFileEx builds them).
constexpr LONG TEXT_EXPORT_HIDDEN = 0x1;         // columns not shown go out too
constexpr LONG TEXT_EXPORT_APPEND = 0x2;         // append to an existing file
constexpr LONG TEXT_EXPORT_CSV = 0x4;            // "," gives mode 3, tab or none mode 4
constexpr LONG TEXT_EXPORT_NO_HEADER = 0x8;      // no header lines
constexpr LONG TEXT_EXPORT_EMPTY_FILLER = 0x10;  // spanned header cells get "" for "*"
constexpr LONG TEXT_EXPORT_NO_QUOTES = 0x20;     // mode 0 writes text cells unquoted
constexpr LONG TEXT_EXPORT_PAD = 0x40;           // cells padded to the dataset column size
constexpr LONG TEXT_EXPORT_CP949 = 0x80;         // ExportFile2: code page 949 whatever the page
constexpr LONG TEXT_EXPORT_NO_DIALOG = 0x100;    // no Save As dialog (unless 0x20)

// Modes by delimiter and bit 0x4.
constexpr int TEXT_MODE_COMMA = 0;
constexpr int TEXT_MODE_TAB = 1;
constexpr int TEXT_MODE_FIXED = 2;
constexpr int TEXT_MODE_CSV = 3;
constexpr int TEXT_MODE_CUSTOM = 4;

int TextExportMode(std::u16string_view delimiter, LONG flags);

// Writes the text file; `unicode` picks the UTF-16 writer, else the code-page writer of
// the grid's code page. 1 when the file was written (OnExportFileSuccess fired), 0
// otherwise; a failure to write sets ErrorCode and fires OnError, and the file that was
// there stays as it was.
int ExportText(CLuGridU& grid, std::u16string_view file_name, std::u16string_view delimiter,
               LONG flags, bool unicode);

// The save dialog of the text export for a file type (0 to 4): `buffer` holds the proposed
// name and receives the choice. Non-zero when the user chose a file; type 5 and above show
// nothing and answer 0.
BOOL ShowTextSaveDialog(std::u16string* buffer, int type, bool append);
// The same with a name in the ANSI code page.
BOOL ShowTextSaveDialogA(std::string* buffer, int type, bool append);

// The summary text of one column as the grid formats it; false (out untouched) when the
// column is missing or has no summary text. Bit 0 of `option` drops the thousands
// separators.
bool SummaryString(CLuGridU& grid, std::u16string_view colid, UINT option, std::u16string* out);

}  // namespace gridexport
