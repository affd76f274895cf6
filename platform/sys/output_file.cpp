// The programs' and controls' output files (see output_file.h).
#include "platform/sys/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "platform/sys/files.h"

namespace plat {
namespace {

// The descriptor a path of the process's own open files names (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1), or -1. Such a path is written through the descriptor the process already
// holds, at its offset and with its flags, as a shell's redirection set it up.
int OwnDescriptor(std::string_view path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.substr(0, prefix.size()) != prefix) continue;
    std::string_view digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 6) return -1;
    int fd = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return -1;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return -1;
}

std::string Reason() { return std::strerror(errno); }

// The temporary files open in the process, for the handler of a stopping signal to remove.
// A fixed table that the handler reads without locks or allocation; zero before any code
// runs, so that its pages are touched only when a slot is used.
constexpr int kLiveSlots = 64;
enum SlotState : int { kSlotFree, kSlotFilling, kSlotReady };
struct LiveTemp {
  std::atomic<int> state{kSlotFree};
  char path[PATH_MAX] = {};
};
constinit LiveTemp g_live[kLiveSlots];
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int sig) {
  const int saved = errno;
  for (LiveTemp& slot : g_live) {
    if (slot.state.load() == kSlotReady) ::unlink(slot.path);
  }
  errno = saved;
  // The handler was installed with SA_RESETHAND: the signal now stops the process as it
  // would have without us.
  ::raise(sig);
}

// Installed once, and only for signals the program leaves at their default: a program that
// handles a signal itself stops cooperatively and its outputs' destructors remove the files.
void InstallStopHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kStopSignals) {
      struct sigaction current {};
      if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = OnStopSignal;
      action.sa_flags = SA_RESETHAND;
      sigemptyset(&action.sa_mask);
      ::sigaction(sig, &action, nullptr);
    }
  });
}

int HoldTemp(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  InstallStopHandlers();
  for (int i = 0; i < kLiveSlots; ++i) {
    int expected = kSlotFree;
    if (!g_live[i].state.compare_exchange_strong(expected, kSlotFilling)) continue;
    std::memcpy(g_live[i].path, path.c_str(), path.size() + 1);
    g_live[i].state.store(kSlotReady);
    return i;
  }
  return -1;  // more outputs open at once than the table holds: removed on normal paths only
}

void ReleaseTemp(int* slot) {
  if (*slot >= 0) g_live[*slot].state.store(kSlotFree);
  *slot = -1;
}

// Forgets an output's temporary file and its slot, removing the file first when `remove`.
void DropTemp(std::string* temp, int* slot, bool remove) {
  if (remove && !temp->empty()) ::unlink(temp->c_str());
  temp->clear();
  ReleaseTemp(slot);
}

// The journal of input files: device and inode of each file noted while it is on.
struct InputJournal {
  std::atomic<bool> on{false};
  std::mutex lock;
  std::set<std::pair<dev_t, ino_t>> files;
};

InputJournal& Journal() {
  static InputJournal journal;
  return journal;
}

void NoteStat(const struct stat& st) {
  InputJournal& journal = Journal();
  std::lock_guard hold(journal.lock);
  journal.files.emplace(st.st_dev, st.st_ino);
}

bool IsNoted(const struct stat& st) {
  InputJournal& journal = Journal();
  if (!journal.on.load()) return false;
  std::lock_guard hold(journal.lock);
  return journal.files.count({st.st_dev, st.st_ino}) != 0;
}

// Whether the existing file st describes is one of the inputs named or noted.
bool IsAnInput(const struct stat& st, std::span<const std::string> inputs) {
  for (const std::string& input : inputs) {
    struct stat in {};
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
      return true;
  }
  return IsNoted(st);
}

}  // namespace

void RecordInputFiles() { Journal().on.store(true); }

void NoteInputFile(int fd) {
  struct stat st {};
  if (Journal().on.load() && fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) NoteStat(st);
}

void NoteInputPath(const std::string& path) {
  struct stat st {};
  if (Journal().on.load() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) NoteStat(st);
}

bool IsNotedInput(const std::string& path) {
  struct stat st {};
  return Journal().on.load() && ::stat(path.c_str(), &st) == 0 && IsNoted(st);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  DropTemp(&temp_, &live_, true);
}

bool OutputFile::OpenInPlace(const std::string& path, std::string* error) {
  in_place_ = true;
  if (int own = OwnDescriptor(path); own >= 0) {
    int flags = ::fcntl(own, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      *error = "not open for writing";
      return false;
    }
    fd_ = ::fcntl(own, F_DUPFD_CLOEXEC, 3);
  } else {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  }
  if (fd_ < 0) {
    *error = Reason();
    return false;
  }
  return true;
}

bool OutputFile::Open(const std::string& target, std::string* error,
                      std::span<const std::string> inputs) {
  // The target is looked at once: for the inputs, and for what kind of file it is.
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  const int stat_error = errno;
  if (exists && IsAnInput(st, inputs)) {
    *error = "The output is an input";
    return false;
  }
  target_ = target;
  if (OwnDescriptor(target) >= 0) return OpenInPlace(target, error);
  if (!exists && stat_error != ENOENT) {
    *error = std::strerror(stat_error);
    return false;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    *error = "a folder, not a file";
    return false;
  }
  // A device, FIFO, terminal or socket is written where it is: replacing it would turn it
  // into a regular file for every other program.
  if (exists && !S_ISREG(st.st_mode)) return OpenInPlace(target, error);
  if (exists) {
    // A link to a regular file: the file is replaced, the link stays.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  size_t slash = target_.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  // A stopping signal between the file's making and its entry in the table would leave the
  // file behind: this thread takes the signals only once the file is entered (a signal that
  // came meanwhile then finds it there).
  InstallStopHandlers();
  sigset_t stop, before;
  sigemptyset(&stop);
  for (int sig : kStopSignals) sigaddset(&stop, sig);
  ::pthread_sigmask(SIG_BLOCK, &stop, &before);
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  const int made = errno;
  if (fd_ >= 0) {
    temp_ = pattern;
    live_ = HoldTemp(temp_);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd_ < 0) {
    *error = std::string("cannot create a file beside it: ") + std::strerror(made);
    return false;
  }
  replaces_ = exists;
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;  // a replaced file keeps its mode
  } else {
    // The mode a new file would get (0666 less the umask), not mkstemp's 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);
  return true;
}

bool OutputFile::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) {
    *error = "no output file";
    return false;
  }
  if (!files::WriteAll(fd_, bytes)) {
    *error = Reason();
    return false;
  }
  written_ += bytes.size();
  constexpr unsigned long long kWriteBehindBytes = 8ull << 20;
  // Only a file that replaces another is flushed at Commit, so only its bytes are sent to the
  // disk early; a new file's are left to the system's write-back (sent early they would make
  // this writer, and a removal of the file, wait for the disk).
  if (replaces_ && !in_place_ && written_ - flushing_ >= kWriteBehindBytes) {
    // Only a hint: Commit's fsync still decides whether the bytes reached the disk.
    ::sync_file_range(fd_, static_cast<off_t>(flushing_), 0, SYNC_FILE_RANGE_WRITE);
    flushing_ = written_;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (fd_ < 0) {
    *error = "no output file";
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (in_place_) {
    if (::close(fd) != 0) {
      *error = Reason();
      return false;
    }
    return true;
  }
  // A file that replaces another reaches the disk before the rename, so that a crash of the
  // machine cannot leave an empty or partial file where a whole one stood. A new file has
  // nothing to lose and is left to the system's own write-back, as any program's output is.
  bool ok = !replaces_ || ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // A file read after the output was opened (a nested document, a picture) is kept too.
  if (ok && IsNotedInput(target_)) {
    *error = "The output is an input";
    ok = false;
  } else if (!ok || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    *error = Reason();
    ok = false;
  }
  DropTemp(&temp_, &live_, !ok);
  return ok;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool WriteOutput(const std::string& path, std::string_view bytes, std::string* error,
                 std::span<const std::string> inputs) {
  OutputFile out;
  return out.Open(path, error, inputs) && out.Write(bytes, error) && out.Commit(error);
}

}  // namespace plat
