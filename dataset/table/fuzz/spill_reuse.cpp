// Reopens arbitrary bytes as a reused spill file, as a dataset with its reuse flag finds one
// left by an earlier run (or put there by someone else): the trailer, the column table and
// the value caches are read back, then every record and cached value is touched.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dataset/table/row_store.h"
#include "platform/sys/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static const std::string folder = [] {
    char pattern[] = "/tmp/plexo-fuzz-spill-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  static plat::settings::ScopedSetting temp("temp_folder", folder);
  const std::string path = folder + "/reused.dat";  // the store's file in its temp folder
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CRowStore store;
  store.SetFileName(u"reused.dat", true);
  store.SetReuse(true);
  if (store.CacheValid() && store.OpenExisting() == 1) {
    for (int r = 0; r < store.CountRow() && r < 64; ++r) store.ReadRecord(static_cast<uint32_t>(r));
    for (size_t c = 0; c < store.Columns().size(); ++c) store.Cache(static_cast<int>(c));
  }
  store.Close();
  std::remove(path.c_str());
  return 0;
}
