// Output files that are never left half-written or put in place of something else. A regular
// file (or a missing one) is written to a unique temporary file beside it, which replaces it
// only when Commit succeeds; any number of writers onto one output each succeed or fail on
// their own, and readers see one whole file. Anything that is not a regular file (a device, a
// FIFO, a terminal, the process's own standard output) is opened and written in place, never
// replaced. Every file a program or control writes goes through here. A temporary file is
// also removed when the process is stopped by SIGINT, SIGTERM or SIGHUP (unless the program
// handles the signal itself), and an output is refused when it is a file the process noted
// as one of its inputs (see NoteInputFile).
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
  // Closes and renames the temporary file over the target (flushed to the disk first when it
  // replaces an existing file); false with the reason when any step fails (the temporary
  // file is then removed).
  bool Commit(std::string* error);

 private:
  bool OpenInPlace(const std::string& path, std::string* error);

  std::string target_;  // for a link to a regular file, the file it names
  std::string temp_;
  int live_ = -1;  // the temporary file's slot in the table a stopping signal clears
  int fd_ = -1;
  bool in_place_ = false;
  bool replaces_ = false;  // an existing regular file is to be replaced
  // The bytes written so far, and how many of them the disk was asked to start writing: a
  // large output that replaces a file goes to the disk while it is being made, so that
  // Commit's flush waits for the last part only.
  unsigned long long written_ = 0;
  unsigned long long flushing_ = 0;
};

// Files the process read: a program turns the journal on (RecordInputFiles) and from then on
// every file opened through NoteInputFile (the document, frames' and nested documents,
// mapping tables, data files, pictures) is refused as an output, compared by device and inode
// so that links and other names of the file are refused too. Off by default.
void RecordInputFiles();
void NoteInputFile(int fd);
void NoteInputPath(const std::string& path);
// True when the path names a file the journal holds.
bool IsNotedInput(const std::string& path);

// True when both paths name the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Writes the bytes as the whole output at `path` through an OutputFile.
bool WriteOutput(const std::string& path, std::string_view bytes, std::string* error,
                 std::span<const std::string> inputs = {});

}  // namespace plat
