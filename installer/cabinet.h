// Cabinet extraction and the component .inf reader. Both read outside input: a cabinet's
// entry names are accepted only as plain file names (no folder part, no "..", nothing
// absolute), its sizes are capped, and every file is written inside the target folder only,
// through a fresh temporary file renamed into place (a link already there is replaced, never
// followed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

struct CabinetLimits {
  int max_entries = 256;
  uint64_t max_file_bytes = 64ull << 20;
  uint64_t max_total_bytes = 256ull << 20;
};

// Whether a cabinet entry name may be written into a folder as it is: a plain file name of at
// most 255 bytes without "/" or "\", not "." or "..", without control characters.
bool IsPlainEntryName(std::string_view name);

// Extracts every entry of the cabinet into folder (which must exist). On failure answers
// false with the cause in *error; files already written stay and are named in *names.
bool ExtractCabinet(const std::string& cabinet, const std::string& folder,
                    std::vector<std::string>* names, std::string* error,
                    const CabinetLimits& limits = CabinetLimits());

// One file of a component .inf: the entry of [Add.Code] and its own section.
struct InfFileEntry {
  std::string file_name;
  std::string class_id;  // "clsid=", may be empty
  std::string version;   // "FileVersion=", "a,b,c,d", may be empty
};

// Reads the .inf text of a code-download package: the [Add.Code] section lists "file=section"
// lines, each named section holds "clsid=" and "FileVersion=". Section and key names compare
// without regard to case; ";" starts a comment. False (with the cause) when there is no
// [Add.Code], a listed section is missing or a listed name is not a plain file name.
bool ReadInf(std::string_view text, std::vector<InfFileEntry>* files, std::string* error);

}  // namespace installer
