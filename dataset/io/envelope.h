// The 0xFF envelopes of server replies, read as the dataset reads them. Numbers are ten
// ASCII digits read as the run time's atol reads them (blanks, a sign, digits); offsets are
// from the block's first byte.
//
// Result part (both forms):
//   offset  width   content
//        0      1   0xFF
//        1     10   L: bytes of the block after these first 11 bytes
//       11      1   0xFF
//       12      1   'E'
//       13     10   d: bytes of code and message, at least 10
//       23      1   0xFF
//       24     10   result code (signed)
//       34  d - 10  message region: up to two prefixes ended by ':', then the text
// Part (at d + 24):
//   d + 24      1   0xFF
//   d + 25     10   part count, above 0
//   d + 35      1   0xFF     the prefixed buffer image (d + 35 to d + 48 + h):
//   d + 36      1   letter   'G' in the buffer-image envelope; 'S' or 'F' (an image
//   d + 37     10   h        body) or 'X' (nothing) in a block
//   d + 47      1   0xFF
//   d + 48      h   body
// A well-formed block is L + 11 = d + 48 + h bytes. Every length is checked against the
// block and the bytes present before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace envelope {

// Why a read failed; the dataset reports 50014 for kLayout and 50012 for the others (with
// the request URL as detail for kNoParts and kPartBeyond).
enum class Error { kNone, kLayout, kNoParts, kPartPrefix, kPartBeyond };

inline constexpr size_t kResultPartMin = 44;  // the shortest readable result part
inline constexpr size_t kMessageRegionMax = 2047;

struct Result {
  int64_t length = 0;  // L
  int64_t d = 0;
  int64_t code = 0;
  std::string message;  // the text after the prefixes, narrow
  size_t BlockSize() const { return static_cast<size_t>(length) + 11; }
};

struct Part {
  char letter = 0;
  std::span<const uint8_t> prefixed;  // 13 + h bytes from d + 35
  size_t end = 0;                     // d + 48 + h: the bytes the block occupies
};

// True when the bytes start a block envelope: 0xFF at 0, 11, 23, d + 24 and d + 35, 'E' at
// 12, d above 9 and at most n - 37, and 'S' at d + 36.
bool IsEnvelopeBlock(std::span<const uint8_t> bytes);

// True while more bytes of the reply may still make IsEnvelopeBlock true: the bytes at fixed
// places fit a block and d is above 9, but the bytes do not reach d + 37 yet.
bool BlockTestWaits(std::span<const uint8_t> bytes);

// The size the block at the front claims (L + 11), from its first 12 bytes; 0 when they are
// not there yet or do not start a block. A claim only: nothing behind it is checked.
size_t ClaimedBlockSize(std::span<const uint8_t> bytes);
// Reads the result part of the block at the front. `whole`: the bytes must be exactly the
// block (the buffer-image envelope); otherwise they must hold at least the block.
Error ReadResult(std::span<const uint8_t> bytes, bool whole, Result* result);

// Reads the part after the result part; its letter must be one of `letters`.
Error ReadPart(std::span<const uint8_t> bytes, const Result& result, std::string_view letters,
               Part* part);

// Where the image body of the part of the block at the front lies (`at`, `length`), told by
// the block's first bytes before it is whole: false while they do not reach the part's head,
// or when they do not begin a block whose part letter is one of `letters`. The block is read
// as ever once it is whole; this only lets its rows be read as they come.
bool PartBodyAhead(std::span<const uint8_t> bytes, std::string_view letters, size_t* at,
                   size_t* length);

// Counts the complete blocks at the front of the buffer, at most `limit`. A block counts
// when at least one byte follows it, or (`at_end`, the reply is complete) when it ends
// exactly at the end of the buffer. Counting stops without error at an incomplete block or
// an unknown letter; a block whose delimiters are wrong, or (`at_end`) one that claims more
// bytes than the reply holds, gives kLayout.
int CountBlocks(std::span<const uint8_t> bytes, bool at_end, Error* error);

}  // namespace envelope
