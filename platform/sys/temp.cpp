// Private temporary folder and temporary file names. The folder check uses lstat so a
// symbolic link planted at the folder's name is refused rather than followed.
#include "platform/sys/temp.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sys/files.h"
#include "platform/sys/last_error.h"
#include "platform/sys/settings.h"
#include "platform/sys/thread.h"
#include "platform/sys/utf8.h"

namespace plat {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;

bool IsPrivateFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

UINT RandomStart() {
  uint16_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != sizeof value)
    value = static_cast<uint16_t>(::getpid());
  return value == 0 ? 1 : value;
}

}  // namespace

std::string PrivateTempFolder() {
  std::string folder = settings::TempFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 &&
      !files::MakeFolders(folder.substr(0, slash), kPrivateFolderMode)) {
    SetLastError(ErrorFromErrno(errno));
    return {};
  }
  if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) {
    // The umask may have taken bits away; the folder must be usable by its owner.
    ::chmod(folder.c_str(), kPrivateFolderMode);
  } else if (errno != EEXIST) {
    SetLastError(ErrorFromErrno(errno));
    return {};
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return {};
  }
  if (!IsPrivateFolder(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return folder;
}

}  // namespace plat

DWORD GetTempPathW(DWORD buffer_len, LPWSTR buffer) {
  std::string folder = plat::PrivateTempFolder();
  if (folder.empty()) return 0;
  std::u16string path = plat::utf8::ToUtf16(folder);
  path.push_back(u'/');
  if (!buffer || buffer_len < path.size() + 1) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(buffer, path.data(), path.size() * sizeof(char16_t));
  buffer[path.size()] = u'\0';
  return static_cast<DWORD>(path.size());
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR temp_file_name) {
  if (!path || !temp_file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Paths accept "\" as well as "/" between names.
  std::u16string folder(path);
  for (char16_t& c : folder) {
    if (c == u'\\') c = u'/';
  }
  if (folder.empty() || folder.back() != u'/') folder.push_back(u'/');
  std::u16string stem = folder + std::u16string(prefix ? std::u16string_view(prefix).substr(0, 3)
                                                       : std::u16string_view());
  auto name_for = [&](UINT number) { return stem + plat::HexText(number, true) + u".TMP"; };
  auto store = [&](const std::u16string& name) {
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return false;
    }
    std::memcpy(temp_file_name, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    return true;
  };

  if (unique != 0) return store(name_for(unique)) ? unique : 0;

  // Try the 16-bit numbers from a random start until one can be created exclusively.
  UINT number = plat::RandomStart();
  for (UINT tries = 0; tries < 0xFFFF; ++tries, number = number % 0xFFFF + 1) {
    std::u16string name = name_for(number);
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    std::string file = plat::utf8::FromUtf16(name);
    int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return store(name) ? number : 0;
    }
    if (errno != EEXIST) {
      SetLastError(plat::ErrorFromErrno(errno));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
