// A bounds-checked reader over a span of bytes: every read names how many bytes it takes and
// fails (returns false, leaves the position where it was) rather than read past the end.
// Readers of outside input go through it so that no length is trusted before it is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "support/endian.h"

namespace support {

class ByteCursor {
 public:
  ByteCursor() = default;
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ByteCursor(const void* data, size_t size)
      : bytes_(static_cast<const uint8_t*>(data), size) {}

  size_t Position() const { return pos_; }
  size_t Size() const { return bytes_.size(); }
  size_t Remaining() const { return bytes_.size() - pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  bool Has(size_t n) const { return n <= Remaining(); }
  // The bytes not read yet.
  std::span<const uint8_t> Rest() const { return bytes_.subspan(pos_); }
  const uint8_t* Here() const { return bytes_.data() + pos_; }

  bool Seek(size_t pos) {
    if (pos > bytes_.size()) return false;
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n)) return false;
    pos_ += n;
    return true;
  }
  // The next n bytes as a view, or false.
  bool Take(size_t n, std::span<const uint8_t>* out) {
    if (!Has(n)) return false;
    *out = bytes_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  bool Read(void* out, size_t n) {
    if (!Has(n)) return false;
    if (n) std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool ReadU8(uint8_t* v) {
    if (!Has(1)) return false;
    *v = bytes_[pos_++];
    return true;
  }
  bool ReadLE16(uint16_t* v) { return Fixed(2, v, LoadLE16); }
  bool ReadLE32(uint32_t* v) { return Fixed(4, v, LoadLE32); }
  bool ReadLE64(uint64_t* v) { return Fixed(8, v, LoadLE64); }
  bool ReadBE16(uint16_t* v) { return Fixed(2, v, LoadBE16); }
  bool ReadBE32(uint32_t* v) { return Fixed(4, v, LoadBE32); }
  bool ReadBE64(uint64_t* v) { return Fixed(8, v, LoadBE64); }

 private:
  template <class T, class F>
  bool Fixed(size_t n, T* v, F load) {
    if (!Has(n)) return false;
    *v = load(bytes_.data() + pos_);
    pos_ += n;
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace support
