// An output file that is never left half-written: bytes go to a temporary file beside the
// target, which replaces the target only when Commit succeeds; otherwise the temporary file
// is removed and an old target stays as it was.
#pragma once

#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file; false with the reason when it cannot.
  bool Open(const std::string& target, std::string* error);
  int Fd() const { return fd_; }
  const std::string& TempPath() const { return temp_; }
  // Flushes, closes and renames over the target; false with the reason when any step fails
  // (the temporary file is then removed).
  bool Commit(std::string* error);

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

// True when both paths name the same existing file (same device and inode): an output that
// is an input is refused before anything is opened for writing.
bool SameFile(const std::string& a, const std::string& b);
