// Properties that few objects set, kept out of line: an object reads the defaults until its
// first write makes the block, so that thousands of objects that set none of them stay small.
// A copy gets a block of its own.
#pragma once

#include <memory>

namespace support {

template <class T>
class RareBlock {
 public:
  RareBlock() = default;
  RareBlock(const RareBlock& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  RareBlock& operator=(const RareBlock& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  RareBlock(RareBlock&&) noexcept = default;
  RareBlock& operator=(RareBlock&&) noexcept = default;

  // Whether a write has made the block.
  bool Made() const { return p_ != nullptr; }
  // The properties for reading: the defaults (a T as constructed) while there is no block.
  const T& Read() const {
    static const T defaults;
    return p_ ? *p_ : defaults;
  }
  // The same for writing: the block is made on first use.
  T& Write() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace support
