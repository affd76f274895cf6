// The compound document writer: sector numbers are settled from the stream sizes first, so
// the header can go out before the streams.
#include "platform/office/compound_doc_writer.h"

#include <algorithm>

#include "support/endian.h"

namespace {
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kEntriesPerSector = 128;  // FAT entries of 4 bytes
constexpr uint32_t kDifatPerSector = 127;    // and the link to the next DIFAT sector
constexpr uint32_t kHeaderDifat = 109;
constexpr uint32_t kDirEntriesPerSector = 4;
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

uint32_t Sectors(uint64_t bytes) {
  return static_cast<uint32_t>((bytes + CCompoundDocWriter::kSectorSize - 1) /
                               CCompoundDocWriter::kSectorSize);
}

// The container's order of names: shorter first, then by upper-cased units.
bool NameBefore(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x -= 0x20;
    if (y >= u'a' && y <= u'z') y -= 0x20;
    if (x != y) return x < y;
  }
  return false;
}

void DirEntry(std::vector<uint8_t>& out, const std::u16string& name, uint8_t type, uint32_t right,
              uint32_t child, uint32_t start, uint32_t size) {
  const size_t at = out.size();
  out.resize(at + 128, 0);
  uint8_t* e = out.data() + at;
  for (size_t i = 0; i < name.size(); ++i) support::StoreLE16(e + 2 * i, name[i]);
  if (type != 0) support::StoreLE16(e + 64, static_cast<uint16_t>(2 * (name.size() + 1)));
  e[66] = type;
  e[67] = 1;  // black
  support::StoreLE32(e + 68, kFree);
  support::StoreLE32(e + 72, right);
  support::StoreLE32(e + 76, child);
  support::StoreLE32(e + 116, start);
  support::StoreLE32(e + 120, size);
}
}  // namespace

int CCompoundDocWriter::Write(const std::vector<Stream>& streams, const Sink& sink) {
  std::vector<uint64_t> sizes;
  uint32_t data_sectors = 0;
  for (const Stream& s : streams) {
    if (s.name.empty() || s.name.size() >= 32) return kErrBadName;
    uint64_t size = 0;
    for (const auto& p : s.parts) size += p.size();
    if (size < kMinStreamSize) return kErrStreamTooSmall;
    if (size > kMaxStreamSize) return kErrTooLarge;
    sizes.push_back(size);
    data_sectors += Sectors(size);
  }
  const uint32_t dir_sectors =
      static_cast<uint32_t>((streams.size() + 1 + kDirEntriesPerSector - 1) / kDirEntriesPerSector);
  // FAT and DIFAT counts depend on the total, which includes them: settle by iteration.
  uint32_t fat = 0, difat = 0;
  for (;;) {
    const uint64_t total = uint64_t{data_sectors} + dir_sectors + fat + difat;
    const auto need_fat =
        static_cast<uint32_t>((total + kEntriesPerSector - 1) / kEntriesPerSector);
    const uint32_t need_difat =
        need_fat > kHeaderDifat ? (need_fat - kHeaderDifat + kDifatPerSector - 1) / kDifatPerSector
                                : 0;
    if (need_fat == fat && need_difat == difat) break;
    fat = need_fat;
    difat = need_difat;
  }
  const uint32_t dir_start = data_sectors;
  const uint32_t fat_start = dir_start + dir_sectors;
  const uint32_t difat_start = fat_start + fat;
  const uint32_t total = difat_start + difat;

  // Header.
  std::vector<uint8_t> header(kSectorSize, 0);
  std::copy(std::begin(kSignature), std::end(kSignature), header.begin());
  support::StoreLE16(&header[24], 0x003E);
  support::StoreLE16(&header[26], 3);
  support::StoreLE16(&header[28], 0xFFFE);
  support::StoreLE16(&header[30], 9);
  support::StoreLE16(&header[32], 6);
  support::StoreLE32(&header[44], fat);
  support::StoreLE32(&header[48], dir_start);
  support::StoreLE32(&header[56], kMinStreamSize);
  support::StoreLE32(&header[60], kEndOfChain);
  support::StoreLE32(&header[68], difat ? difat_start : kEndOfChain);
  support::StoreLE32(&header[72], difat);
  for (uint32_t i = 0; i < kHeaderDifat; ++i)
    support::StoreLE32(&header[76 + 4 * i], i < fat ? fat_start + i : kFree);
  if (!sink(header)) return kErrSink;

  // Streams, each padded to whole sectors.
  static const uint8_t kZeros[kSectorSize] = {};
  for (size_t i = 0; i < streams.size(); ++i) {
    for (const auto& p : streams[i].parts)
      if (!p.empty() && !sink(p)) return kErrSink;
    const uint32_t tail = static_cast<uint32_t>(sizes[i] % kSectorSize);
    if (tail && !sink(std::span<const uint8_t>(kZeros, kSectorSize - tail))) return kErrSink;
  }

  // Directory: the root, then the streams in name order linked by right siblings.
  std::vector<size_t> order(streams.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return NameBefore(streams[a].name, streams[b].name); });
  std::vector<uint32_t> starts(streams.size());
  uint32_t next = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    starts[i] = next;
    next += Sectors(sizes[i]);
  }
  std::vector<uint8_t> dir;
  DirEntry(dir, u"Root Entry", 5, kFree, streams.empty() ? kFree : 1, kEndOfChain, 0);
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    const uint32_t right = k + 1 < order.size() ? static_cast<uint32_t>(k + 2) : kFree;
    DirEntry(dir, streams[i].name, 2, right, kFree, starts[i], static_cast<uint32_t>(sizes[i]));
  }
  while (dir.size() < size_t{dir_sectors} * kSectorSize) DirEntry(dir, u"", 0, kFree, kFree, 0, 0);
  if (!sink(dir)) return kErrSink;

  // FAT.
  std::vector<uint8_t> table;
  table.reserve(size_t{fat} * kSectorSize);
  for (size_t i = 0; i < streams.size(); ++i) {
    const uint32_t n = Sectors(sizes[i]);
    for (uint32_t k = 0; k < n; ++k)
      support::AppendLE32(table, k + 1 < n ? starts[i] + k + 1 : kEndOfChain);
  }
  for (uint32_t k = 0; k < dir_sectors; ++k)
    support::AppendLE32(table, k + 1 < dir_sectors ? dir_start + k + 1 : kEndOfChain);
  for (uint32_t k = 0; k < fat; ++k) support::AppendLE32(table, kFatSector);
  for (uint32_t k = 0; k < difat; ++k) support::AppendLE32(table, kDifatSector);
  while (table.size() < size_t{fat} * kSectorSize) support::AppendLE32(table, kFree);
  if (total > 0 && !sink(table)) return kErrSink;

  // DIFAT sectors: the FAT sector numbers past the header's 109.
  uint32_t listed = std::min(fat, kHeaderDifat);
  for (uint32_t d = 0; d < difat; ++d) {
    std::vector<uint8_t> sector;
    for (uint32_t k = 0; k < kDifatPerSector; ++k)
      support::AppendLE32(sector, listed < fat ? fat_start + listed++ : kFree);
    support::AppendLE32(sector, d + 1 < difat ? difat_start + d + 1 : kEndOfChain);
    if (!sink(sector)) return kErrSink;
  }
  return kOk;
}
