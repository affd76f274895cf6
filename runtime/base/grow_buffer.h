// The runtime's growable byte or text buffer: a plain record in task-allocator memory and
// the free functions that append to it. Downloads and generated pages are collected here;
// the content is always followed by NUL bytes, so it reads as text at any time.
#pragma once

#include <cstdint>

#include "platform/com/types.h"
#include "support/owners.h"

struct CGrowBuffer {
  BYTE* data;          // the block, null until the first append
  uint32_t length;     // bytes in use
  uint32_t capacity;   // bytes reserved, not counting the terminator bytes
  uint32_t grow_step;  // least growth of the block in bytes
  uint32_t maximum;    // 0: no limit; else the most bytes the buffer may hold
};

// New empty record, null when out of memory. Negative arguments count as 0.
CGrowBuffer* GrowBufferCreate(int grow_step, int maximum);
// 1 appended; 0 refused (maximum, size overflow, bad arguments) or out of memory, and the
// buffer is unchanged.
int GrowBufferAppendBytes(CGrowBuffer* buffer, const void* bytes, int count);
int GrowBufferAppendChars(CGrowBuffer* buffer, const WCHAR* text, int char_count);
int GrowBufferAppendString(CGrowBuffer* buffer, const WCHAR* text);
// Room for `count` more bytes after the content, under the rules of an append of that many:
// null when refused, the buffer unchanged. What is written there joins the content with
// GrowBufferCommit, which takes at most the room made last (0 when asked for more).
BYTE* GrowBufferRoom(CGrowBuffer* buffer, uint32_t count);
int GrowBufferCommit(CGrowBuffer* buffer, uint32_t count);
// The block (null before the first append) and the bytes in use.
BYTE* GrowBufferGetData(CGrowBuffer* buffer, uint32_t* length);
int GrowBufferClear(CGrowBuffer* buffer);
void GrowBufferFree(CGrowBuffer* buffer);

// Owns a buffer and frees it with GrowBufferFree.
using GrowBufferPtr = support::UniqueWith<CGrowBuffer, GrowBufferFree>;
