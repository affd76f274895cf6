// Path compaction: a path shortened in place with "..." so that it fits a width measured
// with a device context's font, as the shell's helper does: the file name is kept whole
// where it can be and the folders give way in the middle.
#pragma once

#include "platform/win/defs.h"

// Shortens path (NUL-terminated, modified in place) to at most `width` pixels in dc's font.
// Answers TRUE when the result fits.
BOOL PathCompactPathW(HDC dc, LPWSTR path, UINT width);
