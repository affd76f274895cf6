// A zip archive written front to back to a byte sink: each entry's local header and data, then
// the central directory and its end record (the layouts are those read by zip_archive.h).
// Entries are stored or deflated (zlib, raw deflate); an entry's sizes and CRC are known before
// its local header goes out, so no data descriptor is written. No zip64: an archive or entry
// past 4 GiB, or past 65535 entries, is refused.
//
// Local header written
//   offset width field
//   0      4     signature 50 4B 03 04
//   4      2     version needed (20)
//   6      2     flags (bit 11: the name is UTF-8)
//   8      2     method (0 stored, 8 deflated)
//   10     4     time and date (DOS form; fixed at 1980-01-01 00:00 so output is reproducible)
//   14     4     CRC-32 of the uncompressed data
//   18     4     compressed size
//   22     4     uncompressed size
//   26     2     name length n
//   28     2     extra field length (0)
//   30     n     name; the data follows
// Central directory entry: signature 50 4B 01 02, version made by (20), then the local header's
// fields from "version needed" to "extra field length", comment length 0, disk 0, internal
// attributes 0, external attributes 0, local header offset, name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CZipWriter {
 public:
  static constexpr int kOk = 0;
  static constexpr int kErrSink = -1;      // the sink refused bytes
  static constexpr int kErrTooLarge = -2;  // the entry or archive would need zip64
  static constexpr int kErrTooManyEntries = -3;
  static constexpr int kErrDeflate = -4;
  static constexpr int kErrClosed = -5;   // an entry added after Finish
  static constexpr int kErrBadName = -6;  // an empty name, or one longer than 65535 bytes

  static constexpr size_t kMaxEntries = 65535;
  static constexpr uint64_t kMaxBytes = 0xFFFFFFFEull;

  static constexpr uint16_t kStored = 0;
  static constexpr uint16_t kDeflated = 8;

  using Sink = std::function<bool(std::span<const uint8_t>)>;
  explicit CZipWriter(Sink sink) : sink_(std::move(sink)) {}

  // Adds one entry whose data is the concatenation of `parts`.
  int AddEntry(std::string_view name, std::span<const std::span<const uint8_t>> parts,
               uint16_t method = kDeflated);
  int AddEntry(std::string_view name, std::string_view data, uint16_t method = kDeflated);
  // Adds an entry of another archive as it is stored there (its compressed bytes, CRC and
  // sizes), so that the part stays byte for byte.
  int AddRawEntry(std::string_view name, uint16_t method, uint32_t crc, uint64_t uncompressed,
                  std::span<const uint8_t> compressed);
  // Writes the central directory and the end record; no entry may follow.
  int Finish();

  uint64_t bytes_written() const { return offset_; }

 private:
  struct Central {
    std::string name;
    uint16_t method;
    uint32_t crc, compressed, uncompressed, offset;
  };
  int Emit(std::span<const uint8_t> bytes);
  int WriteEntry(Central c, std::span<const std::span<const uint8_t>> data);

  Sink sink_;
  std::vector<Central> central_;
  uint64_t offset_ = 0;
  bool finished_ = false;
};
