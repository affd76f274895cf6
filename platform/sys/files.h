// Whole-file reads and crash-safe whole-file writes (a temporary file beside the target,
// renamed over it), and folder creation with a chosen mode.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plat::files {

// The file's bytes; nullopt when it cannot be read or is longer than max_size (errno set).
std::optional<std::string> ReadWhole(const std::string& path, size_t max_size);
// Replaces the file's content atomically: readers see the old or the new bytes, never a
// mixture. The new file gets `mode`. False on failure (errno set, target untouched).
bool WriteWhole(const std::string& path, std::string_view bytes, mode_t mode);
// Creates the folder and any missing parents with `mode`; true when it exists afterwards.
bool MakeFolders(const std::string& path, mode_t mode);
// Writes all the bytes to the descriptor, going on after short writes and interrupted calls;
// false on a write error (errno set).
bool WriteAll(int fd, std::string_view bytes);
// Whether another process holds the file: an advisory lock it took, whole-file (flock) or on
// a range (fcntl), which stands here for the sharing violation of an exclusive open. False
// for a file that cannot be opened.
bool HeldByOtherProcess(const std::string& path);

}  // namespace plat::files
