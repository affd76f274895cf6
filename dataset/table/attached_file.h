// Files attached to URL cells: a URL cell may name a local file whose content travels with
// the row. Only regular files are read; a name that leads to a directory, a device, a pipe
// or a socket counts as a file that cannot be opened.
#pragma once

#include <vector>

#include "platform/com/types.h"

// Results of ReadAttachedFile.
constexpr int kAttachedFileRead = 1;
constexpr int kAttachedFileReadFailed = 0;   // opened, but reading failed
constexpr int kAttachedFileCannotOpen = -1;  // missing, not a regular file, or locked
constexpr int kAttachedFileTooLarge = -100;  // larger than a block can hold

// Reads the whole file named by path ("\" counts as "/"). Unless share_write is set, a file
// that another program holds an exclusive lock on (flock) is not read, as a file opened for
// writing elsewhere is not shared for reading.
int ReadAttachedFile(LPCWSTR path, bool share_write, std::vector<BYTE>* content);
