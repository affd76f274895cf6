// Feeds arbitrary replies to the envelope readers: the kind test, the result part and its
// part (whole and as a block), and the block count at the end of a reply and before it.
// Every span they hand back must lie inside the input, and the kind test, once it no longer
// waits for bytes, answers for a reply's first bytes what it answers for the whole reply. The
// image body that a block's first bytes point to is the one its part gives once it is whole.
#include "dataset/io/envelope.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  envelope::IsEnvelopeBlock(bytes);
  for (bool whole : {true, false}) {
    envelope::Result result;
    if (envelope::ReadResult(bytes, whole, &result) != envelope::Error::kNone) continue;
    if (result.BlockSize() > size || result.message.size() > envelope::kMessageRegionMax) {
      __builtin_trap();
    }
    envelope::Part part;
    if (envelope::ReadPart(bytes, result, whole ? "G" : "SFX", &part) != envelope::Error::kNone) {
      continue;
    }
    if (part.end > result.BlockSize() || part.prefixed.data() < data ||
        part.prefixed.data() + part.prefixed.size() > data + size) {
      __builtin_trap();
    }
    size_t at = 0, length = 0;
    if (!envelope::PartBodyAhead(bytes, whole ? "G" : "SF", &at, &length)) {
      if (part.letter != 'X') __builtin_trap();
    } else if (data + at != part.prefixed.data() + 13 || length + 13 != part.prefixed.size()) {
      __builtin_trap();
    }
  }
  for (bool at_end : {true, false}) {
    envelope::Error error;
    const int count = envelope::CountBlocks(bytes, at_end, &error);
    if (count < 0 || static_cast<size_t>(count) * envelope::kResultPartMin > size + 4)
      __builtin_trap();
  }
  size_t at = 0, length = 0;
  if (envelope::PartBodyAhead(bytes, "GSF", &at, &length) &&
      (at > size || length > envelope::ClaimedBlockSize(bytes) - at)) {
    __builtin_trap();
  }
  if (size >= 48 && size <= 4096) {
    size_t n = 48;
    while (n < size && envelope::BlockTestWaits(bytes.first(n))) ++n;
    if (envelope::IsEnvelopeBlock(bytes.first(n)) != envelope::IsEnvelopeBlock(bytes)) {
      __builtin_trap();
    }
  }
  return 0;
}
