// Reading an attached file, refusing anything that is not a regular file before it is
// opened (a device may act on open) and again after (the name may have changed meanwhile).
#include "dataset/table/attached_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/text/code_page.h"

namespace {

constexpr size_t kMaxAttachedBytes = INT_MAX / 2;  // room for the field around the content

std::string PosixPath(LPCWSTR path) {
  std::string narrow = plat::text::FromUtf16(path ? std::u16string_view(path) : u"", CP_UTF8);
  for (char& ch : narrow) {
    if (ch == '\\') ch = '/';
  }
  return narrow;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int ReadAttachedFile(LPCWSTR path, bool share_write, std::vector<BYTE>* content) {
  content->clear();
  std::string name = PosixPath(path);
  if (name.empty()) return kAttachedFileCannotOpen;
  struct stat st;
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kAttachedFileCannotOpen;
  Fd fd(open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return kAttachedFileCannotOpen;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kAttachedFileCannotOpen;
  if (!share_write && flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return kAttachedFileCannotOpen;
  if (static_cast<size_t>(st.st_size) > kMaxAttachedBytes) return kAttachedFileTooLarge;
  content->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < content->size()) {
    ssize_t n = read(fd.get(), content->data() + got, content->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // A file that changed size while it was read gives what was there.
  content->resize(got);
  if (got == 0 && st.st_size > 0) return kAttachedFileReadFailed;
  return kAttachedFileRead;
}
