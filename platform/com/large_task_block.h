// Large task-allocator blocks: blocks that CoTaskMemFree frees like any other, taken so that
// filling them whole is cheap. Kept apart from bstr.h, which nearly every file includes.
#pragma once

#include "platform/com/types.h"

namespace plat {

// As CoTaskMemAlloc, for a large block about to be filled whole (an image built for a
// caller): from 2 MiB on it starts at a 2 MiB boundary and is advised for 2 MiB pages to its
// end, so that filling it takes a page fault per 2 MiB instead of hundreds of small pages at
// its ends. Null when memory runs out.
void* TaskMemAllocLarge(SIZE_T size);

}  // namespace plat
