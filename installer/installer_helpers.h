// The installer's small helpers: opening a web page in the user's browser, the version text
// of a file, the text comparisons of the browser and cabinet tests, the registry's default
// value of a key, and the current bar's animation for one removed row.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys/registry.h"
#include "platform/win/defs.h"

namespace installer {

// Opens the url with the desktop's opener (no shell). Answers a value above 32 on success,
// else 0.
INT_PTR OpenUrlInBrowser(const std::string& url, int show_command);

// "a,b,c,d" of a module the version registry knows, else empty.
std::string FileVersionText(const std::string& module_name);

// Byte-wise, case-sensitive; a null text equals an empty one; ordered like strcmp.
int ExactCompare(const char* a, const char* b);
// Whether text contains part, ASCII letters compared without regard to case.
bool ContainsNoCase(std::string_view text, std::string_view part);

// Reads the default value of a registry key (at most 260 bytes) into value; answers the
// error of the open, or ERROR_SUCCESS.
LONG RegistryDefaultValue(HKEY root, const std::string& sub_key, std::string* value);

}  // namespace installer
