// The zip archive reader: the end record is searched from the end of the file, the central
// directory is read entry by entry through a bounds-checked cursor, and an entry's data is
// inflated (raw deflate) in 64 KiB chunks, its size and CRC checked against the directory.
#include "platform/office/zip_archive.h"

#include <zlib.h>

#include <array>

#include "support/ascii.h"
#include "support/byte_cursor.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kEntrySignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr size_t kEndSize = 22;
constexpr size_t kEntrySize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMaxComment = 65535;
constexpr size_t kChunk = 64 * 1024;

uint32_t Le32(std::span<const uint8_t> b, size_t at) { return support::LoadLE32(b.data() + at); }
uint16_t Le16(std::span<const uint8_t> b, size_t at) { return support::LoadLE16(b.data() + at); }

}  // namespace

int CZipArchive::Open(std::span<const uint8_t> bytes) {
  bytes_ = bytes;
  entries_.clear();
  if (bytes.size() < kEndSize) return kErrNotZip;
  // The last end record: searched backwards over the longest comment there can be.
  size_t end = bytes.size() - kEndSize + 1;
  const size_t lowest =
      bytes.size() - kEndSize > kMaxComment ? bytes.size() - kEndSize - kMaxComment : 0;
  bool found = false;
  while (end-- > lowest) {
    if (Le32(bytes, end) == kEndSignature &&
        end + kEndSize + Le16(bytes, end + 20) == bytes.size()) {
      found = true;
      break;
    }
  }
  if (!found) return kErrNotZip;
  if (end >= kZip64LocatorSize && Le32(bytes, end - kZip64LocatorSize) == kZip64LocatorSignature)
    return kErrZip64;
  const uint16_t disk = Le16(bytes, end + 4), directory_disk = Le16(bytes, end + 6);
  const uint16_t here = Le16(bytes, end + 8), total = Le16(bytes, end + 10);
  const uint32_t size = Le32(bytes, end + 12), offset = Le32(bytes, end + 16);
  if (total == 0xFFFF || here == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF)
    return kErrZip64;
  if (disk != 0 || directory_disk != 0 || here != total) return kErrMultiDisk;
  // The directory lies before the end record.
  if (offset > end || size > end - offset) return kErrDirectory;
  if (total > kMaxEntries) return kErrTooManyEntries;
  entries_.reserve(total);
  size_t pos = offset;
  for (uint32_t i = 0; i < total; ++i) {
    const int rc = ReadEntry(&pos, offset + size);
    if (rc != kOk) {
      entries_.clear();
      return rc;
    }
  }
  return kOk;
}

int CZipArchive::ReadEntry(size_t* pos, size_t directory_end) {
  support::ByteCursor cursor(bytes_.first(directory_end));
  std::span<const uint8_t> fixed;
  if (!cursor.Seek(*pos) || !cursor.Take(kEntrySize, &fixed) || Le32(fixed, 0) != kEntrySignature)
    return kErrDirectory;
  Entry e;
  e.flags = Le16(fixed, 8);
  e.method = Le16(fixed, 10);
  e.crc = Le32(fixed, 16);
  const uint32_t compressed = Le32(fixed, 20), uncompressed = Le32(fixed, 24);
  const uint16_t name_size = Le16(fixed, 28), extra_size = Le16(fixed, 30),
                 comment_size = Le16(fixed, 32);
  const uint32_t local = Le32(fixed, 42);
  if (compressed == 0xFFFFFFFF || uncompressed == 0xFFFFFFFF || local == 0xFFFFFFFF)
    return kErrZip64;
  std::span<const uint8_t> name;
  if (!cursor.Take(name_size, &name) || !cursor.Skip(size_t{extra_size} + comment_size))
    return kErrDirectory;
  e.name.assign(name.begin(), name.end());
  e.compressed = compressed;
  e.uncompressed = uncompressed;
  // The local header, and the data after it, lie inside the archive.
  support::ByteCursor local_cursor(bytes_);
  std::span<const uint8_t> header;
  if (!local_cursor.Seek(local) || !local_cursor.Take(kLocalSize, &header) ||
      Le32(header, 0) != kLocalSignature ||
      !local_cursor.Skip(size_t{Le16(header, 26)} + Le16(header, 28)) ||
      !local_cursor.Has(compressed))
    return kErrDirectory;
  e.data_offset = local_cursor.Position();
  entries_.push_back(std::move(e));
  *pos = cursor.Position();
  return kOk;
}

const CZipArchive::Entry* CZipArchive::Find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e;
  for (const Entry& e : entries_)
    if (support::EqualNoCaseAscii(std::string_view(e.name), name)) return &e;
  return nullptr;
}

int CZipArchive::Extract(std::string_view name, const Sink& sink) const {
  const Entry* e = Find(name);
  return e == nullptr ? kErrNoEntry : Extract(*e, sink);
}

int CZipArchive::Extract(const Entry& e, const Sink& sink) const {
  if ((e.flags & 1) != 0 || (e.method != 0 && e.method != 8)) return kErrUnsupported;
  if (e.uncompressed > kMaxEntryBytes) return kErrTooLarge;
  if (e.uncompressed > kRatioFloor && e.uncompressed / kMaxRatio > e.compressed)
    return kErrTooLarge;
  const std::span<const uint8_t> data = bytes_.subspan(e.data_offset, e.compressed);
  uLong crc = crc32(0, nullptr, 0);
  if (e.method == 0) {
    if (e.compressed != e.uncompressed) return kErrCorrupt;
    for (size_t at = 0; at < data.size(); at += kChunk) {
      const auto chunk = data.subspan(at, std::min(kChunk, data.size() - at));
      crc = crc32(crc, chunk.data(), static_cast<uInt>(chunk.size()));
      if (!sink(chunk)) return kErrStopped;
    }
    return crc == e.crc ? kOk : kErrCorrupt;
  }
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return kErrCorrupt;
  struct Closer {
    z_stream* z;
    ~Closer() { inflateEnd(z); }
  } closer{&z};
  std::array<uint8_t, kChunk> out;
  uint64_t produced = 0;
  size_t consumed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Input is given in pieces so that the counters stay within zlib's 32-bit fields.
    if (z.avail_in == 0 && consumed < data.size()) {
      const size_t piece = std::min<size_t>(data.size() - consumed, 1u << 30);
      z.next_in = const_cast<Bytef*>(data.data() + consumed);
      z.avail_in = static_cast<uInt>(piece);
      consumed += piece;
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) return kErrCorrupt;
    const size_t got = out.size() - z.avail_out;
    // The stored size is a promise: more output than it is a damaged or hostile entry.
    produced += got;
    if (produced > e.uncompressed) return kErrCorrupt;
    if (got != 0) {
      crc = crc32(crc, out.data(), static_cast<uInt>(got));
      if (!sink(std::span<const uint8_t>(out.data(), got))) return kErrStopped;
    } else if (rc != Z_STREAM_END && z.avail_in == 0 && consumed == data.size()) {
      return kErrCorrupt;  // the data ended before the deflate stream did
    }
  }
  return produced == e.uncompressed && crc == e.crc ? kOk : kErrCorrupt;
}
