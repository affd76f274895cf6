// Output files that are never left half-written or put in place of something else. A regular
// file (or a missing one) is written to a unique temporary file beside it, which replaces it
// only when Commit succeeds; any number of writers onto one output each succeed or fail on
// their own, and readers see one whole file. Anything that is not a regular file (a device, a
// FIFO, a terminal, the process's own standard output) is opened and written in place, never
// replaced. Every file a program or control writes goes through here.
#pragma once

#include <span>
#include <string>

namespace plat {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // without Commit: the temporary file is removed, the target stays as it was
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output; false with the reason in words when it cannot, or when the target is
  // one of `inputs` (an output that is an input is refused before anything is written).
  bool Open(const std::string& target, std::string* error,
            std::span<const std::string> inputs = {});
  int Fd() const { return fd_; }
  // The path that a writer opening files by name writes to: the temporary file, or the
  // target itself when it is written in place.
  const std::string& WritePath() const { return in_place_ ? target_ : temp_; }
  bool InPlace() const { return in_place_; }
  // Writes all the bytes; false with the reason when the write fails.
  bool Write(std::string_view bytes, std::string* error);
  // Flushes and closes, then renames the temporary file over the target; false with the
  // reason when any step fails (the temporary file is then removed).
  bool Commit(std::string* error);

 private:
  bool OpenInPlace(const std::string& path, std::string* error);

  std::string target_;  // for a link to a regular file, the file it names
  std::string temp_;
  int fd_ = -1;
  bool in_place_ = false;
};

// True when both paths name the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Writes the bytes as the whole output at `path` through an OutputFile.
bool WriteOutput(const std::string& path, std::string_view bytes, std::string* error,
                 std::span<const std::string> inputs = {});

}  // namespace plat
