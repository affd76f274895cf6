// The bytes of a reply received and not yet consumed. Its room grows without copying what it
// holds once it is large (a mapping of its own whose pages move), so that making room for a
// large envelope block or data frame costs no copy of the megabytes that came before.
#pragma once

#include <cstddef>
#include <cstdint>

class CReceiveBuffer {
 public:
  CReceiveBuffer() = default;
  ~CReceiveBuffer();
  CReceiveBuffer(const CReceiveBuffer&) = delete;
  CReceiveBuffer& operator=(const CReceiveBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }

  // Adds the bytes at the end; false (nothing added) when memory runs out.
  bool Append(const void* bytes, size_t count);
  // Makes room for `count` bytes in all; false when memory runs out.
  bool Reserve(size_t count);
  // Drops the first `count` bytes.
  void EraseFront(size_t count);
  void Clear() { size_ = 0; }
  // Clears and gives the room back.
  void Release();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
