// A zip archive read from memory: the central directory, and entries inflated in chunks to a
// callback, so that a large entry is never held whole. Workbook packages (.xlsx) are such
// archives.
//
// Every number in the archive is outside input: the directory must lie inside the file, each
// entry's header and data must lie inside the file, sizes are checked against named limits and
// against the stored size and CRC while inflating, and archives that need zip64, span disks or
// are encrypted are refused.
//
// End of central directory (the last one in the file, at most 65535 comment bytes from the end)
//   offset width field
//   0      4     signature 50 4B 05 06
//   4      2     number of this disk (0)
//   6      2     disk of the central directory (0)
//   8      2     entries on this disk
//   10     2     entries in all (equal to the above)
//   12     4     central directory size
//   16     4     central directory offset
//   20     2     comment length
// Central directory entry
//   0      4     signature 50 4B 01 02
//   8      2     flags (bit 0 encrypted; bit 3 sizes in a data descriptor)
//   10     2     method (0 stored, 8 deflated)
//   16     4     CRC-32 of the uncompressed data
//   20     4     compressed size
//   24     4     uncompressed size
//   28     2     name length n
//   30     2     extra field length e
//   32     2     comment length k
//   42     4     offset of the local header
//   46     n+e+k name, extra field, comment
// Local header
//   0      4     signature 50 4B 03 04
//   26     2     name length n
//   28     2     extra field length e
//   30     n+e   name, extra field; the data follows
// A size or offset of FFFFFFFF (or an entry count of FFFF) means zip64: refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CZipArchive {
 public:
  // Result codes.
  static constexpr int kOk = 0;
  static constexpr int kErrNotZip = -1;     // no end of central directory record
  static constexpr int kErrZip64 = -2;      // the archive needs zip64
  static constexpr int kErrMultiDisk = -3;  // the archive spans disks
  static constexpr int kErrDirectory = -4;  // the directory or an entry header is damaged
  static constexpr int kErrTooManyEntries = -5;
  static constexpr int kErrNoEntry = -6;      // no entry of that name
  static constexpr int kErrUnsupported = -7;  // encrypted, or a method other than 0 and 8
  static constexpr int kErrTooLarge = -8;     // an entry past the size or ratio limits
  static constexpr int kErrCorrupt = -9;      // inflate failed, or size or CRC differ
  static constexpr int kErrStopped = -10;     // the callback asked to stop

  // Entries an archive may list.
  static constexpr size_t kMaxEntries = 65535;
  // Uncompressed bytes of one entry: the largest worksheet part a workbook needs.
  static constexpr uint64_t kMaxEntryBytes = uint64_t{1} << 30;
  // Uncompressed bytes over compressed bytes of an entry larger than kRatioFloor: workbook
  // XML packs to a twentieth or so; a thousandfold entry is a bomb.
  static constexpr uint64_t kMaxRatio = 250;
  static constexpr uint64_t kRatioFloor = uint64_t{1} << 20;

  struct Entry {
    std::string name;
    uint16_t flags = 0, method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0, uncompressed = 0;
    uint64_t data_offset = 0;  // where the entry's data starts in the archive
  };

  // Reads the directory of the archive held in `bytes`, which must outlive this object.
  int Open(std::span<const uint8_t> bytes);
  const std::vector<Entry>& entries() const { return entries_; }
  // The entry with that name (exactly, else ASCII letters without case); null when none.
  const Entry* Find(std::string_view name) const;

  // Inflates the entry to `sink` in chunks; the sink returns false to stop (kErrStopped).
  using Sink = std::function<bool(std::span<const uint8_t>)>;
  int Extract(const Entry& entry, const Sink& sink) const;
  int Extract(std::string_view name, const Sink& sink) const;

 private:
  int ReadEntry(size_t* pos, size_t directory_end);

  std::span<const uint8_t> bytes_;
  std::vector<Entry> entries_;
};
