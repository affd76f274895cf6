// The compound document container written front to back (version 3, 512-byte sectors): the
// header, each stream's sectors in turn, the directory, the FAT and, past 109 FAT sectors, the
// DIFAT sectors. Streams are kept out of the mini stream: each must be at least the cutoff of
// 4096 bytes (a workbook pads its stream to that size), so the file needs no mini FAT.
//
// Header written (the fields compound_doc.h reads, and the rest):
//   offset width field
//   0      8     signature D0 CF 11 E0 A1 B1 1A E1
//   8      16    class id (zeros)
//   24     2     minor version 0x003E
//   26     2     major version 3
//   28     2     byte order FE FF
//   30     2     sector size exponent 9
//   32     2     mini sector size exponent 6
//   34     10    reserved (zeros; the directory sector count is 0 in version 3)
//   44     4     number of FAT sectors
//   48     4     first directory sector
//   52     4     transaction number 0
//   56     4     mini stream cutoff 4096
//   60     4     first mini FAT sector FFFFFFFE (none), 64: count 0
//   68     4     first DIFAT sector (FFFFFFFE when none), 72: DIFAT sector count
//   76     436   the first 109 FAT sector numbers (FFFFFFFF when unused)
// A DIFAT sector holds 127 further FAT sector numbers and the next DIFAT sector's number.
// FAT entries: the next sector of a chain, FFFFFFFE end of chain, FFFFFFFD a FAT sector,
// FFFFFFFC a DIFAT sector, FFFFFFFF free.
// Directory entries (128 bytes, layout in compound_doc.h): the root "Root Entry" (type 5, no
// mini stream), then the streams (type 2), linked from the root's child through right
// siblings in the container's name order (shorter names first, then by upper-case units).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class CCompoundDocWriter {
 public:
  static constexpr int kOk = 0;
  static constexpr int kErrSink = -1;
  static constexpr int kErrStreamTooSmall = -2;  // below the 4096-byte cutoff
  static constexpr int kErrTooLarge = -3;        // a stream of 2 GiB or more
  static constexpr int kErrBadName = -4;         // empty, or 32 units or more

  static constexpr uint32_t kSectorSize = 512;
  static constexpr uint32_t kMinStreamSize = 4096;
  static constexpr uint64_t kMaxStreamSize = 0x7FFFFFFF;

  struct Stream {
    std::u16string name;
    // The stream's bytes, in order.
    std::vector<std::span<const uint8_t>> parts;
  };
  using Sink = std::function<bool(std::span<const uint8_t>)>;

  // Writes the container with the streams under its root.
  static int Write(const std::vector<Stream>& streams, const Sink& sink);
};
