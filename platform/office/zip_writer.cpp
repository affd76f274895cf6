// The zip writer: entries deflated in memory, then written with their sizes and CRC known.
#include "platform/office/zip_writer.h"

#include <zlib.h>

#include "support/endian.h"

namespace {
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kUtf8Name = 0x0800;
// 1980-01-01 00:00 in DOS form: time 0, date (0 << 9) | (1 << 5) | 1.
constexpr uint32_t kDosTimeDate = uint32_t{0x0021} << 16;

// Raw deflate of the parts; false when zlib fails.
bool Deflate(std::span<const std::span<const uint8_t>> parts, std::vector<uint8_t>& out) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  uint8_t chunk[65536];
  bool ok = true;
  for (size_t i = 0; ok && i <= parts.size(); ++i) {
    const bool last = i == parts.size();
    std::span<const uint8_t> in = last ? std::span<const uint8_t>() : parts[i];
    // Feed in pieces that fit zlib's 32-bit counters.
    size_t at = 0;
    do {
      const size_t take = std::min<size_t>(in.size() - at, 1u << 30);
      z.next_in = const_cast<Bytef*>(in.data() + at);
      z.avail_in = static_cast<uInt>(take);
      at += take;
      const int flush = last ? Z_FINISH : Z_NO_FLUSH;
      int rc;
      do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) {
          ok = false;
          break;
        }
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
      } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
    } while (ok && at < in.size());
  }
  deflateEnd(&z);
  return ok;
}
}  // namespace

int CZipWriter::Emit(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return kOk;
  if (!sink_(bytes)) return kErrSink;
  offset_ += bytes.size();
  return kOk;
}

int CZipWriter::AddEntry(std::string_view name, std::string_view data, uint16_t method) {
  const std::span<const uint8_t> part(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  return AddEntry(name, std::span<const std::span<const uint8_t>>(&part, 1), method);
}

int CZipWriter::AddEntry(std::string_view name, std::span<const std::span<const uint8_t>> parts,
                         uint16_t method) {
  if (finished_) return kErrClosed;
  if (name.empty() || name.size() > 0xFFFF) return kErrBadName;
  if (central_.size() >= kMaxEntries) return kErrTooManyEntries;
  uint64_t total = 0;
  uLong crc = crc32(0, Z_NULL, 0);
  for (const auto& p : parts) {
    total += p.size();
    for (size_t at = 0; at < p.size();) {
      const size_t take = std::min<size_t>(p.size() - at, 1u << 30);
      crc = crc32(crc, p.data() + at, static_cast<uInt>(take));
      at += take;
    }
  }
  if (total > kMaxBytes || offset_ > kMaxBytes) return kErrTooLarge;
  std::vector<uint8_t> packed;
  if (method == kDeflated && !Deflate(parts, packed)) return kErrDeflate;
  const uint64_t compressed = method == kDeflated ? packed.size() : total;
  if (compressed > kMaxBytes || offset_ + 30 + name.size() + compressed > kMaxBytes)
    return kErrTooLarge;

  Central c{std::string(name),
            method,
            static_cast<uint32_t>(crc),
            static_cast<uint32_t>(compressed),
            static_cast<uint32_t>(total),
            static_cast<uint32_t>(offset_)};
  if (method == kDeflated) {
    const std::span<const uint8_t> packed_part(packed);
    return WriteEntry(std::move(c), std::span<const std::span<const uint8_t>>(&packed_part, 1));
  }
  return WriteEntry(std::move(c), parts);
}

int CZipWriter::AddRawEntry(std::string_view name, uint16_t method, uint32_t crc,
                            uint64_t uncompressed, std::span<const uint8_t> compressed) {
  if (finished_) return kErrClosed;
  if (name.empty() || name.size() > 0xFFFF) return kErrBadName;
  if (central_.size() >= kMaxEntries) return kErrTooManyEntries;
  if (uncompressed > kMaxBytes || offset_ + 30 + name.size() + compressed.size() > kMaxBytes)
    return kErrTooLarge;
  Central c{std::string(name),
            method,
            crc,
            static_cast<uint32_t>(compressed.size()),
            static_cast<uint32_t>(uncompressed),
            static_cast<uint32_t>(offset_)};
  return WriteEntry(std::move(c), std::span<const std::span<const uint8_t>>(&compressed, 1));
}

int CZipWriter::WriteEntry(Central c, std::span<const std::span<const uint8_t>> data) {
  std::vector<uint8_t> header;
  support::AppendLE32(header, kLocalSignature);
  support::AppendLE16(header, kVersion);
  support::AppendLE16(header, kUtf8Name);
  support::AppendLE16(header, c.method);
  support::AppendLE32(header, kDosTimeDate);
  support::AppendLE32(header, c.crc);
  support::AppendLE32(header, c.compressed);
  support::AppendLE32(header, c.uncompressed);
  support::AppendLE16(header, static_cast<uint16_t>(c.name.size()));
  support::AppendLE16(header, 0);
  header.insert(header.end(), c.name.begin(), c.name.end());
  int rc = Emit(header);
  for (const auto& p : data)
    if (rc == kOk) rc = Emit(p);
  if (rc != kOk) return rc;
  central_.push_back(std::move(c));
  return kOk;
}

int CZipWriter::Finish() {
  if (finished_) return kErrClosed;
  finished_ = true;
  const uint64_t directory_start = offset_;
  std::vector<uint8_t> dir;
  for (const Central& c : central_) {
    support::AppendLE32(dir, kCentralSignature);
    support::AppendLE16(dir, kVersion);
    support::AppendLE16(dir, kVersion);
    support::AppendLE16(dir, kUtf8Name);
    support::AppendLE16(dir, c.method);
    support::AppendLE32(dir, kDosTimeDate);
    support::AppendLE32(dir, c.crc);
    support::AppendLE32(dir, c.compressed);
    support::AppendLE32(dir, c.uncompressed);
    support::AppendLE16(dir, static_cast<uint16_t>(c.name.size()));
    support::AppendLE16(dir, 0);  // extra field
    support::AppendLE16(dir, 0);  // comment
    support::AppendLE16(dir, 0);  // disk
    support::AppendLE16(dir, 0);  // internal attributes
    support::AppendLE32(dir, 0);  // external attributes
    support::AppendLE32(dir, c.offset);
    dir.insert(dir.end(), c.name.begin(), c.name.end());
  }
  if (directory_start + dir.size() > kMaxBytes) return kErrTooLarge;
  const auto directory_size = static_cast<uint32_t>(dir.size());
  support::AppendLE32(dir, kEndSignature);
  support::AppendLE16(dir, 0);
  support::AppendLE16(dir, 0);
  support::AppendLE16(dir, static_cast<uint16_t>(central_.size()));
  support::AppendLE16(dir, static_cast<uint16_t>(central_.size()));
  support::AppendLE32(dir, directory_size);
  support::AppendLE32(dir, static_cast<uint32_t>(directory_start));
  support::AppendLE16(dir, 0);  // comment
  return Emit(dir);
}
