// Cabinet extraction and the .inf reader over arbitrary bytes: no crash, nothing written
// outside the target folder, and every .inf extracted is read.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/cabinet.h"

namespace {

int CountEntries(const std::string& folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "cabfuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<installer::InfFileEntry> files;
  std::string error;
  installer::ReadInf(input, &files, &error);

  const std::string cab = root + "/in.cab";
  const std::string out = root + "/out";
  std::ofstream(cab, std::ios::binary) << input;
  std::filesystem::create_directory(out);
  installer::CabinetLimits limits;
  limits.max_file_bytes = 1 << 20;
  limits.max_total_bytes = 4 << 20;
  std::vector<std::string> names;
  installer::ExtractCabinet(cab, out, &names, &error, limits);
  for (const std::string& name : names) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".inf") == 0) {
      std::ifstream in(out + "/" + name, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      installer::ReadInf(text, &files, &error);
    }
  }
  // Only in.cab and out/ may exist beside each other.
  if (CountEntries(root) != 2) std::abort();
  std::filesystem::remove_all(out);
  return 0;
}
