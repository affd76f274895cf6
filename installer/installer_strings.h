// The installer's string table. Its texts are narrow, in the system code page, and stay with
// the installer rather than in the controls' message catalogues; most messages carry a
// bracketed "QNI-" code.
#pragma once

#include <string>
#include <string_view>

namespace installer {

constexpr int IDS_ABOUTBOX = 101;
constexpr int IDS_SOCKETS_INIT_FAILED = 103;
constexpr int IDS_FOLDER_MISSING = 104;
constexpr int IDS_FILE_MISSING = 105;
constexpr int IDS_FINISHED = 106;
constexpr int IDS_OLE_INIT_FAILED = 107;
constexpr int IDS_INSTALLED_INCORRECTLY = 108;
constexpr int IDS_ROW_INSTALLED = 110;
constexpr int IDS_FILE_INSTALLED = 111;
constexpr int IDS_FILE_FAILED = 112;
constexpr int IDS_CANCEL = 113;
constexpr int IDS_CLOSE = 114;
constexpr int IDS_SELECT_INSTALL = 115;
constexpr int IDS_SELECT_DELETE = 116;
constexpr int IDS_ASK_DELETE = 117;
constexpr int IDS_NOT_SELECTED = 118;
constexpr int IDS_NO_FILES = 119;
constexpr int IDS_COMPLETED = 120;
constexpr int IDS_COLUMN_COMPONENT = 121;
constexpr int IDS_COLUMN_RESULT = 122;
constexpr int IDS_DELETED_OK = 123;
constexpr int IDS_NOTHING_TO_DELETE = 124;
constexpr int IDS_CLOSE_BROWSER = 125;
constexpr int IDS_ROW_DELETED = 126;
constexpr int IDS_TOTAL_INSTALLED = 127;
constexpr int IDS_TOTAL_DELETED = 128;
constexpr int IDS_COMPLETED_BOX = 129;
constexpr int IDS_NO_CABFILES = 130;

// The text of a string id; empty for an id the table does not hold.
std::string_view InstallerString(int id);

// The platform's message formatting of the inserts the table uses: "%1" and "%2" replaced by
// the arguments (once each, wherever they stand), nothing else interpreted.
std::string FormatInserts(std::string_view text, std::string_view first,
                          std::string_view second = {});
// "%d/%d" texts (strings 127 and 128).
std::string FormatCounts(std::string_view text, int first, int second);

// Narrow text of the system code page to UTF-16 and back.
std::u16string Widen(std::string_view text);
std::string Narrow(std::u16string_view text);

}  // namespace installer
