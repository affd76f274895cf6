// CBase64: the codec of the dataset's encrypted frames and wrapped session keys: the
// RFC 4648 alphabet with "=" padding and no line breaks. Decoding skips line ends silently
// and any other character outside the alphabet with a note in the illegal-character flag.
// The dataset's reading ends at a NUL; the packet cipher's reading skips NULs, because a
// decrypted text is followed by its zero padding and may be read past its end.
#pragma once

#include <memory>

#include "platform/com/types.h"

class CBase64 {
 public:
  CBase64() = default;

  // A new zero-filled buffer of count * 4 / 3 + 10 bytes holding the text of the bytes.
  std::unique_ptr<char[]> Encode(const BYTE* data, int count);
  enum class Nul { kEnds, kSkipped };

  // Decodes at most *length characters of text, stopping at the first "=" or NUL, into a
  // new zero-filled buffer of *length + 1 bytes; *length becomes the number of bytes
  // decoded. With Nul::kSkipped a NUL is skipped like a line end. Every four characters
  // give three bytes, a last group of two or three gives one or two.
  std::unique_ptr<BYTE[]> Decode(const char* text, int* length, Nul nul = Nul::kEnds);

  // Decodes n characters of text into out, which may be the text itself (the bytes never
  // overtake the characters); returns the number of bytes written. Same rules as Decode.
  size_t DecodeTo(const char* text, size_t n, BYTE* out, Nul nul);

  bool HasIllegalCharacter() const { return illegal_; }

 private:
  bool illegal_ = false;
};
