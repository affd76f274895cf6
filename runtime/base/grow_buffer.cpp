// The growable buffer record and its append rules. Every size is 32-bit and checked before
// it is added to; the maximum limits the bytes in use.
#include "runtime/base/grow_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/com/bstr.h"

namespace {

// Two NUL bytes always follow the content, so it reads as narrow or as UTF-16 text
// whichever append wrote last.
constexpr uint32_t kTerminatorBytes = 2;
constexpr uint64_t kMaxBlock = std::numeric_limits<uint32_t>::max();

// Makes room for `n` more bytes after the content; the room's start, or null when refused
// (the buffer unchanged).
BYTE* Room(CGrowBuffer* b, uint32_t n) {
  // The limit is on the bytes in use; the capacity is free to run ahead by a step.
  if (b->maximum != 0 && uint64_t{b->length} + n > b->maximum) return nullptr;
  if (!b->data) {
    uint64_t cap = std::max(b->grow_step, n);
    if (cap + kTerminatorBytes > kMaxBlock) return nullptr;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(cap + kTerminatorBytes));
    if (!block) return nullptr;
    b->data = block;
    b->capacity = static_cast<uint32_t>(cap);
    b->length = 0;
  } else if (b->capacity - b->length < n) {
    uint64_t cap = uint64_t{b->capacity} + std::max(b->grow_step, n);
    if (cap + kTerminatorBytes > kMaxBlock) return nullptr;
    auto* block = static_cast<BYTE*>(CoTaskMemRealloc(b->data, cap + kTerminatorBytes));
    if (!block) return nullptr;  // the old block is still the buffer's
    b->data = block;
    b->capacity = static_cast<uint32_t>(cap);
  }
  return b->data + b->length;
}

// The next `n` bytes after the content join it; the terminator follows them.
void Commit(CGrowBuffer* b, uint32_t n) {
  b->length += n;
  b->data[b->length] = 0;
  b->data[b->length + 1] = 0;
}

int Append(CGrowBuffer* b, const void* bytes, uint32_t n) {
  BYTE* room = Room(b, n);
  if (!room) return 0;
  if (n > 0) std::memcpy(room, bytes, n);
  Commit(b, n);
  return 1;
}

// Zeroes the first grow-step bytes (at least the terminator, at most the block).
void ZeroHead(CGrowBuffer* b) {
  if (!b->data) return;
  uint64_t n = std::max<uint64_t>(b->grow_step, kTerminatorBytes);
  n = std::min<uint64_t>(n, uint64_t{b->capacity} + kTerminatorBytes);
  std::memset(b->data, 0, static_cast<size_t>(n));
}

size_t WideLen(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

CGrowBuffer* GrowBufferCreate(int grow_step, int maximum) {
  auto* b = static_cast<CGrowBuffer*>(CoTaskMemAlloc(sizeof(CGrowBuffer)));
  if (!b) return nullptr;
  b->data = nullptr;
  b->length = 0;
  b->capacity = 0;
  b->grow_step = static_cast<uint32_t>(std::max(grow_step, 0));
  b->maximum = static_cast<uint32_t>(std::max(maximum, 0));
  return b;
}

int GrowBufferAppendBytes(CGrowBuffer* buffer, const void* bytes, int count) {
  if (!buffer || count < 0 || (!bytes && count > 0)) return 0;
  return Append(buffer, bytes, static_cast<uint32_t>(count));
}

int GrowBufferAppendChars(CGrowBuffer* buffer, const WCHAR* text, int char_count) {
  if (!buffer || char_count < 0 || (!text && char_count > 0)) return 0;
  return Append(buffer, text, static_cast<uint32_t>(char_count) * 2u);
}

int GrowBufferAppendString(CGrowBuffer* buffer, const WCHAR* text) {
  if (!text) return GrowBufferAppendChars(buffer, nullptr, 0);
  size_t n = WideLen(text);
  if (n > static_cast<size_t>(std::numeric_limits<int>::max())) return 0;
  return GrowBufferAppendChars(buffer, text, static_cast<int>(n));
}

BYTE* GrowBufferRoom(CGrowBuffer* buffer, uint32_t count) {
  return buffer ? Room(buffer, count) : nullptr;
}

int GrowBufferCommit(CGrowBuffer* buffer, uint32_t count) {
  if (!buffer || !buffer->data || count > buffer->capacity - buffer->length) return 0;
  Commit(buffer, count);
  return 1;
}

BYTE* GrowBufferGetData(CGrowBuffer* buffer, uint32_t* length) {
  if (length) *length = buffer ? buffer->length : 0;
  if (!buffer) return nullptr;
  if (buffer->length == 0) ZeroHead(buffer);
  return buffer->data;
}

int GrowBufferClear(CGrowBuffer* buffer) {
  if (!buffer) return 0;
  ZeroHead(buffer);
  buffer->length = 0;
  return 1;
}

void GrowBufferFree(CGrowBuffer* buffer) {
  if (!buffer) return;
  CoTaskMemFree(buffer->data);
  CoTaskMemFree(buffer);
}
