// The spill file: folder and name rules, opening with the header, and synchronous positioned
// input and output (pread/pwrite), so no two files ever share a completion signal.
#include "dataset/table/spill_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/sys/settings.h"
#include "platform/sys/temp.h"
#include "platform/sys/thread.h"
#include "platform/sys/utf8.h"

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// The real path of an existing folder, or empty.
std::string RealFolder(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return {};
  return resolved;
}

// Makes one folder level; an existing folder is no error, a missing parent is.
bool MakeLevel(const std::string& path) {
  if (::mkdir(path.c_str(), kFolderMode) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string CSpillFile::BuildFolder(std::u16string_view configured) {
  if (configured.empty()) return plat::PrivateTempFolder();
  // A page may only name folders below the configured data folder.
  const std::string base = RealFolder(plat::settings::Get(kDataFolderSetting));
  if (base.empty()) return {};
  std::vector<std::u16string> parts;
  std::u16string part;
  auto end_part = [&] {
    if (!part.empty()) parts.push_back(part);
    part.clear();
  };
  for (char16_t c : configured) {
    if (c == u'\\' || c == u'/') {
      end_part();
    } else if (c == u':') {
      // A drive part names nothing here: the list starts afresh after it.
      part.clear();
      parts.clear();
    } else {
      part += c;
    }
  }
  end_part();
  std::string folder = base;
  for (std::u16string p : parts) {
    if (p.find(u'%') != std::u16string::npos) {
      std::u16string name;
      for (char16_t c : p)
        if (c != u'%') name += c;
      const char* value = ::getenv(plat::utf8::FromUtf16(name).c_str());
      p = value ? plat::utf8::ToUtf16(value) : name;
    }
    if (p.empty() || p == u"." || p == u".." || p.find_first_of(u"/\\") != std::u16string::npos ||
        p.find(u'\0') != std::u16string::npos) {
      return {};
    }
    folder += '/';
    folder += plat::utf8::FromUtf16(p);
    if (!MakeLevel(folder)) return {};
  }
  // A link inside the data folder must not lead out of it.
  const std::string real = RealFolder(folder);
  if (real != base && real.compare(0, base.size() + 1, base + "/") != 0) return {};
  return real;
}

std::string CSpillFile::BuildFileName(const std::string& folder, std::u16string_view name) {
  if (folder.empty()) return {};
  std::string dir = folder;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (name.empty()) {
    WCHAR out[MAX_PATH];
    const std::u16string wide_dir = plat::utf8::ToUtf16(dir);
    if (!GetTempFileNameW(wide_dir.c_str(), u"LuD", GetCurrentThreadId(), out)) return {};
    return plat::utf8::FromUtf16(out);
  }
  std::u16string clean(name);
  for (char16_t& c : clean) {
    if (std::u16string_view(u"\"*/:<>?\\|").find(c) != std::u16string_view::npos || c == 0)
      c = u'.';
  }
  if (clean == u"." || clean == u"..") return {};
  return dir + "/" + plat::utf8::FromUtf16(clean);
}

bool CSpillFile::Open(Disposition disposition) {
  if (path_.empty() || fd_.Valid()) return false;
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  if (disposition == Disposition::kCreateNew) flags |= O_EXCL;
  support::UniqueFd fd(::open(path_.c_str(), flags, kFileMode));
  if (!fd) return false;
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size == 0) {
    if (::pwrite(fd.Get(), kHeader.data(), kHeaderSize, 0) != static_cast<ssize_t>(kHeaderSize)) {
      return false;
    }
  }
  fd_ = std::move(fd);
  return true;
}

bool CSpillFile::Delete() {
  if (path_.empty()) return false;
  Close();
  support::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return false;
  char head[kHeaderSize];
  const ssize_t n = ::pread(fd.Get(), head, kHeaderSize, 0);
  const bool ours =
      n == 0 || (n == static_cast<ssize_t>(kHeaderSize) && kHeader == std::string_view(head, n));
  if (!ours) return false;
  return ::unlink(path_.c_str()) == 0;
}

int64_t CSpillFile::ReadAt(void* buffer, size_t bytes, uint64_t offset) {
  if (!fd_) return -1;
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < bytes) {
    const ssize_t n =
        ::pread(fd_.Get(), out + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t CSpillFile::Read(void* buffer, size_t bytes, uint64_t position) {
  return ReadAt(buffer, bytes, position + kHeaderSize);
}

int64_t CSpillFile::Write(const void* buffer, size_t bytes, uint64_t position) {
  if (!fd_) return -1;
  size_t done = 0;
  const auto* in = static_cast<const char*>(buffer);
  const uint64_t offset = position + kHeaderSize;
  while (done < bytes) {
    const ssize_t n =
        ::pwrite(fd_.Get(), in + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t CSpillFile::Size() const {
  struct stat st;
  if (!fd_ || ::fstat(fd_.Get(), &st) != 0) return -1;
  return st.st_size;
}

bool CSpillFile::Truncate(uint64_t size) {
  return fd_ && ::ftruncate(fd_.Get(), static_cast<off_t>(size)) == 0;
}

bool CSpillFile::Sync() { return fd_ && ::fdatasync(fd_.Get()) == 0; }
