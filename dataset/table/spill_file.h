// The spill file of Huge mode: where it lives, what it is called, and positioned reads and
// writes that count after its 13-byte header. Every call completes before it returns and
// every write is checked; the layout of what goes into the file is the row store's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/owners.h"

class CSpillFile {
 public:
  // The header every spill file begins with: _\_DATAFRAME\ (13 ASCII bytes).
  static constexpr std::string_view kHeader = "_\\_DATAFRAME\\";
  static constexpr size_t kHeaderSize = 13;
  static_assert(kHeader.size() == kHeaderSize);

  // kCreateNew fails when a file of that name exists.
  enum class Disposition { kCreateNew, kOpenExisting };

  // The setting that names the folder under which a page may name spill-file folders; without
  // it a page-named folder is refused.
  static constexpr std::string_view kDataFolderSetting = "huge_data_folder";

  // The folder for the spill file: the private temporary folder without configured text, else
  // the configured folder's components (separated by "\" or "/", a drive part "X:" dropped,
  // "%NAME%" replaced by the environment variable NAME when it exists) below the configured
  // data folder, created (mode 0700) as needed. A component that would leave the data folder
  // ("..", or an environment value holding a separator) makes it fail. Empty on failure.
  static std::string BuildFolder(std::u16string_view configured);
  // folder + "/" + the configured name with "*/:<>?\| and NUL replaced by "."; without a name,
  // "LuD" + the thread id in hexadecimal + ".TMP". Empty on failure.
  static std::string BuildFileName(const std::string& folder, std::u16string_view name);

  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return fd_.Valid(); }

  // Opens the file for reading and writing (never through a link); kOpenExisting creates a
  // missing file. A file
  // created (or found empty) receives the header. False without a path, when already open,
  // or on any failure.
  bool Open(Disposition disposition);
  void Close() { fd_.Reset(); }
  // Deletes the file at the path when it is empty or begins with the header (closing it
  // first); anything else is left alone.
  bool Delete();

  // Reads or writes at `position` counted after the header; the number of bytes transferred
  // (short only at the end of the file for reads; a write gives bytes or fails with -1).
  int64_t Read(void* buffer, size_t bytes, uint64_t position);
  int64_t Write(const void* buffer, size_t bytes, uint64_t position);
  // The file's size in bytes, or -1.
  int64_t Size() const;
  // Reads at a file offset (not after the header): for the trailer and tables at the end.
  int64_t ReadAt(void* buffer, size_t bytes, uint64_t offset);
  // Cuts the file to `size` bytes (a file offset).
  bool Truncate(uint64_t size);
  // Flushes the file's data to the disk.
  bool Sync();

 private:
  std::string path_;
  support::UniqueFd fd_;
};
