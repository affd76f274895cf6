// Sets the thread's key state the way the message loop leaves it: keys down or up.
#pragma once

#include <array>
#include <initializer_list>

#include "platform/win/input.h"

class HeldKeys {
 public:
  HeldKeys() { SetKeyboardState(keys_.data()); }
  ~HeldKeys() {
    keys_.fill(0);
    SetKeyboardState(keys_.data());
  }
  void Down(std::initializer_list<int> codes) { Set(codes, 0x80); }
  void Up(std::initializer_list<int> codes) { Set(codes, 0); }

 private:
  void Set(std::initializer_list<int> codes, BYTE value) {
    for (int c : codes) keys_[static_cast<size_t>(c)] = value;
    SetKeyboardState(keys_.data());
  }
  std::array<BYTE, 256> keys_{};
};
