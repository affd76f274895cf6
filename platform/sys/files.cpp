// POSIX file helpers shared by the registry store, the temporary folder and the converters
// that write pages and compressed documents.
#include "platform/sys/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace plat::files {
namespace {

// Closes a descriptor on scope exit, keeping errno of the failure being reported.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) {
      int saved = errno;
      ::close(fd);
      errno = saved;
    }
  }
};

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> ReadWhole(const std::string& path, size_t max_size) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[16384];
  for (;;) {
    ssize_t n = ::read(f.fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > max_size) {
      errno = EFBIG;
      return std::nullopt;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  return bytes;
}

bool WriteWhole(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string temp = path + ".XXXXXX";
  Fd f{::mkostemp(temp.data(), O_CLOEXEC)};
  if (f.fd < 0) return false;
  bool ok = ::fchmod(f.fd, mode) == 0 && WriteAll(f.fd, bytes) && ::fsync(f.fd) == 0;
  if (ok) {
    int fd = f.fd;
    f.fd = -1;
    ok = ::close(fd) == 0 && ::rename(temp.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
  }
  return ok;
}

bool MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode)) {
    return false;
  }
  if (::mkdir(path.c_str(), mode) == 0) return true;
  // Lost a race with another creator: fine when what exists is a folder.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HeldByOtherProcess(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!held) {
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  }
  ::close(fd);  // also drops the probe's own lock
  return held;
}

}  // namespace plat::files
