// The form runtime's growable buffer object: a small object owning a task-allocator record
// with the block and its sizes. Downloads, converter output, expanded text and the DECODE
// evaluator's text are collected here; the content is always NUL-terminated.
#pragma once

#include <cstdint>

#include "platform/com/types.h"

class CByteBuffer {
 public:
  CByteBuffer() = default;
  ~CByteBuffer() { Free(); }
  CByteBuffer(const CByteBuffer&) = delete;
  CByteBuffer& operator=(const CByteBuffer&) = delete;

  // 1, or 0 when the record cannot be allocated. A first size of 0 or less means the
  // growth step; a maximum of 0 or less means none.
  int Init(int growth_step, int maximum, int first_size);
  // Frees the block and applies new sizes; 0 without a record.
  int Reset(int growth_step, int maximum, int first_size);
  // 1 appended; 0 without a record or bytes, over the maximum, or out of memory (the
  // content is then unchanged).
  int AppendBytes(const void* bytes, int count);
  int AppendWide(const WCHAR* text, int char_count);
  // The block (null before the first append) and the bytes in use (out may be null).
  BYTE* GetData(uint32_t* used);
  // Empties the content and keeps the block; 0 without a record.
  int Clear();
  void Free();

  bool IsInitialized() const { return initialized_; }
  uint32_t Capacity() const;

 private:
  struct Record {
    BYTE* data;
    uint32_t used;
    uint32_t capacity;
    uint32_t growth_step;
    uint32_t first_size;
    uint32_t maximum;
  };
  int Append(const void* bytes, uint32_t count);

  Record* record_ = nullptr;
  bool initialized_ = false;
};
