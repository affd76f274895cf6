// Global memory blocks: the movable, lockable byte blocks that the clipboard, data
// transfer and picture streams hand around. A block is a handle to a vector of bytes;
// GlobalLock gives its address (stable until GlobalReAlloc or GlobalFree).
#pragma once

#include "platform/com/types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Blocks larger than this are refused (null), as an allocation failure would be.
constexpr SIZE_T kGlobalMemoryMaxBytes = SIZE_T{1} << 31;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// A block's bytes are always zeroed on allocation; GMEM_ZEROINIT is accepted for the record.
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Null on success, the handle itself when it is unknown.
HGLOBAL GlobalFree(HGLOBAL block);

namespace plat {
// Blocks allocated and not yet freed (for leak checks in tests).
long LiveGlobalBlocks();
}  // namespace plat
