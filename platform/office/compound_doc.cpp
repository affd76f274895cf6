// The compound document reader: FAT assembly through the header's DIFAT and the DIFAT chain,
// the mini FAT along its FAT chain, the directory cut into 128-byte entries and turned into a
// tree without recursion, and streams read whole along their chains.
#include "platform/office/compound_doc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "platform/text/code_page.h"
#include "support/large_block.h"
#include "support/le_bytes.h"

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Only the version-3 sizes are read; other exponents refuse the file.
constexpr uint16_t kSectorShift = 9;
constexpr uint32_t kMiniSectorShift = 6;
constexpr uint32_t kEntriesPerTableSector = 128;
constexpr uint32_t kDifatEntriesPerSector = 127;
constexpr char16_t kSeparator = u'\\';

}  // namespace

// --- CSectorFile ---------------------------------------------------------------------------

CSectorFile::~CSectorFile() { Close(); }

bool CSectorFile::Open(const std::string& utf8_path, int mode) {
  Close();
  const bool read = mode & kModeRead;
  const bool write = mode & kModeWrite;
  if (!read && !write) return false;
  const int flags = (read && write ? O_RDWR : read ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
  int fd;
  do fd = ::open(utf8_path.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  mode_ = mode;
  file_size_ = static_cast<uint64_t>(st.st_size);
  SetSectorSize(512);
  return true;
}

void CSectorFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  mode_ = 0;
  file_size_ = 0;
  sector_count_ = 0;
  sector_size_ = 512;
}

void CSectorFile::SetSectorSize(uint32_t size) {
  sector_size_ = size;
  sector_count_ = (file_size_ + size - 1) / size;
}

bool CSectorFile::ReadHeader(uint8_t* out) const {
  if (fd_ < 0 || !(mode_ & kModeRead) || file_size_ < CCompoundHeader::kSize) return false;
  return ::pread(fd_, out, CCompoundHeader::kSize, 0) ==
         static_cast<ssize_t>(CCompoundHeader::kSize);
}

bool CSectorFile::ReadSectors(uint32_t first, uint32_t count, uint8_t* out) const {
  if (fd_ < 0 || !(mode_ & kModeRead)) return false;
  // Sector n is file sector n + 1 (the header is file sector 0).
  const uint64_t end_sector = static_cast<uint64_t>(first) + count + 1;
  if (end_sector > sector_count_) return false;
  uint64_t offset = (static_cast<uint64_t>(first) + 1) * sector_size_;
  size_t want = static_cast<size_t>(count) * sector_size_;
  size_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(fd_, out + got, want - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // the short last sector of the file
    got += static_cast<size_t>(n);
  }
  std::memset(out + got, 0, want - got);
  return true;
}

// --- CCompoundHeader and CDirEntry ----------------------------------------------------------

bool CCompoundHeader::Parse(const uint8_t* bytes) {
  if (std::memcmp(bytes, kSignature, sizeof kSignature) != 0) return false;
  const std::span<const uint8_t> b(bytes, kSize);
  sector_shift = support::LeU16(b, 30);
  mini_sector_shift = support::LeU32(b, 32);
  fat_sectors = support::LeU32(b, 44);
  first_directory_sector = support::LeU32(b, 48);
  first_mini_fat_sector = support::LeU32(b, 60);
  mini_fat_sectors = support::LeU32(b, 64);
  first_difat_sector = support::LeU32(b, 68);
  difat_sectors = support::LeU32(b, 72);
  for (int i = 0; i < kHeaderDifatEntries; ++i) difat[i] = support::LeU32(b, 76 + 4 * i);
  if (sector_shift != kSectorShift || mini_sector_shift != kMiniSectorShift) return false;
  sector_size = 1u << sector_shift;
  mini_sector_size = 1u << mini_sector_shift;
  return true;
}

void CDirEntry::Parse(const uint8_t* bytes) {
  const std::span<const uint8_t> b(bytes, kSize);
  name.clear();
  for (int i = 0; i < 32; ++i) {
    const char16_t unit = support::LeU16(b, 2 * i);
    if (unit == 0) break;
    name.push_back(unit);
  }
  type = b[66];
  colour = b[67];
  left = support::LeU32(b, 68);
  right = support::LeU32(b, 72);
  child = support::LeU32(b, 76);
  start_sector = support::LeU32(b, 116);
  size = support::LeU32(b, 120);
}

// --- CCompoundDoc: opening ------------------------------------------------------------------

CCompoundDoc::~CCompoundDoc() { Close(); }

bool CCompoundDoc::Open(const char* path, int mode) {
  if (path == nullptr) return false;
  return Open(plat::text::ToUtf16(path, CP_ACP), mode);
}

bool CCompoundDoc::Open(std::u16string_view path, int mode) {
  Close();
  if (!file_.Open(plat::text::FromUtf16(path, CP_UTF8), mode)) return false;
  uint8_t bytes[CCompoundHeader::kSize];
  if (!file_.ReadHeader(bytes) || !header_.Parse(bytes)) return false;
  file_.SetSectorSize(header_.sector_size);
  if (!LoadFat() || !LoadMiniFat() || !LoadDirectory()) return false;
  BuildTree();
  current_ = 0;
  return true;
}

void CCompoundDoc::Close() {
  file_.Close();
  header_ = CCompoundHeader{};
  fat_.clear();
  mini_fat_.clear();
  entries_.clear();
  nodes_.clear();
  mini_stream_.clear();
  mini_stream_loaded_ = false;
  current_ = 0;
}

bool CCompoundDoc::LoadFat() {
  // Every FAT sector is a sector of the file, so a count beyond the file is refused.
  if (header_.fat_sectors >= file_.sector_count()) return false;
  std::vector<uint32_t> fat_sectors;
  fat_sectors.reserve(header_.fat_sectors);
  for (int i = 0; i < CCompoundHeader::kHeaderDifatEntries && fat_sectors.size() < header_.fat_sectors;
       ++i)
    fat_sectors.push_back(header_.difat[i]);
  // The DIFAT chain: 127 FAT sector numbers and the next DIFAT sector in each. Its length is
  // capped by the sector count, so a looping chain ends.
  uint32_t next = header_.first_difat_sector;
  std::vector<uint8_t> sector(header_.sector_size);
  for (uint64_t walked = 0; fat_sectors.size() < header_.fat_sectors && walked < header_.difat_sectors;
       ++walked) {
    if (walked >= file_.sector_count() || !file_.ReadSectors(next, 1, sector.data())) return false;
    for (uint32_t i = 0; i < kDifatEntriesPerSector && fat_sectors.size() < header_.fat_sectors; ++i)
      fat_sectors.push_back(support::LeU32(sector, 4 * i));
    next = support::LeU32(sector, 4 * kDifatEntriesPerSector);
  }
  // A DIFAT shorter than the FAT sector count gives a shorter FAT.
  fat_.resize(fat_sectors.size() * kEntriesPerTableSector);
  for (size_t k = 0; k < fat_sectors.size(); ++k) {
    if (!file_.ReadSectors(fat_sectors[k], 1, sector.data())) return false;
    for (uint32_t i = 0; i < kEntriesPerTableSector; ++i)
      fat_[k * kEntriesPerTableSector + i] = support::LeU32(sector, 4 * i);
  }
  return true;
}

bool CCompoundDoc::LoadMiniFat() {
  std::vector<uint32_t> chain;
  if (header_.mini_fat_sectors == 0) return true;
  if (!Chain(fat_, header_.first_mini_fat_sector, chain)) return false;
  if (chain.size() > header_.mini_fat_sectors) chain.resize(header_.mini_fat_sectors);
  std::vector<uint8_t> bytes;
  if (!ReadChain(chain, bytes)) return false;
  mini_fat_.resize(bytes.size() / 4);
  for (size_t i = 0; i < mini_fat_.size(); ++i) mini_fat_[i] = support::LeU32(bytes, 4 * i);
  return true;
}

bool CCompoundDoc::LoadDirectory() {
  std::vector<uint32_t> chain;
  std::vector<uint8_t> bytes;
  if (!Chain(fat_, header_.first_directory_sector, chain) || chain.empty() ||
      !ReadChain(chain, bytes))
    return false;
  entries_.resize(bytes.size() / CDirEntry::kSize);
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i].Parse(bytes.data() + i * CDirEntry::kSize);
  return true;
}

// Builds the tree with explicit stacks: the entries reachable from a node's child link through
// left and right links become its children. Each entry is placed once, so a cycle of links or
// a link back to an ancestor ends instead of looping.
void CCompoundDoc::BuildTree() {
  nodes_.clear();
  std::vector<bool> placed(entries_.size(), false);
  nodes_.push_back(CDirNode{CDirNode::kNone, 0, {}});
  placed[0] = true;
  std::vector<int> pending = {0};
  std::vector<uint32_t> walk;
  while (!pending.empty()) {
    const int parent = pending.back();
    pending.pop_back();
    walk.assign(1, entries_[nodes_[parent].entry].child);
    std::vector<int> children;
    while (!walk.empty()) {
      const uint32_t n = walk.back();
      walk.pop_back();
      if (n >= entries_.size() || placed[n]) continue;
      placed[n] = true;
      const CDirEntry& e = entries_[n];
      walk.push_back(e.right);
      walk.push_back(e.left);
      if (e.name.empty()) continue;  // an unused entry
      children.push_back(static_cast<int>(nodes_.size()));
      nodes_.push_back(CDirNode{parent, n, {}});
      pending.push_back(children.back());
    }
    std::sort(children.begin(), children.end(),
              [this](int a, int b) { return nodes_[a].entry < nodes_[b].entry; });
    nodes_[parent].children = std::move(children);
  }
}

// --- CCompoundDoc: chains and streams -------------------------------------------------------

bool CCompoundDoc::Chain(const std::vector<uint32_t>& table, uint32_t start,
                         std::vector<uint32_t>& out) {
  out.clear();
  for (uint32_t n = start; n != kEndOfChain; n = table[n]) {
    // A chain longer than its table has looped.
    if (n >= table.size() || out.size() >= table.size()) return false;
    out.push_back(n);
  }
  return true;
}

bool CCompoundDoc::ReadChain(const std::vector<uint32_t>& chain, std::vector<uint8_t>& out) const {
  const uint32_t size = header_.sector_size;
  // A chain naming more sectors than the file has cannot be read; checked before allocating.
  if (chain.size() >= file_.sector_count()) return false;
  const size_t bytes = chain.size() * size;
  if (bytes > out.capacity()) {
    // A large stream is filled in 2 MiB pages: advised before the resize first touches it.
    std::vector<uint8_t>().swap(out);
    out.reserve(bytes);
    support::AdviseHugePages(out.data(), bytes);
  }
  out.resize(bytes);
  size_t i = 0;
  while (i < chain.size()) {
    size_t run = 1;
    while (i + run < chain.size() && chain[i + run] == chain[i] + run) ++run;
    if (!file_.ReadSectors(chain[i], static_cast<uint32_t>(run), out.data() + i * size))
      return false;
    i += run;
  }
  return true;
}

int CCompoundDoc::ReadEntry(const CDirEntry& entry, std::vector<uint8_t>& out) {
  std::vector<uint32_t> chain;
  const bool is_root = &entry == &entries_[0];
  if (is_root || entry.size >= kMiniStreamCutoff) {
    if (!Chain(fat_, entry.start_sector, chain) ||
        static_cast<uint64_t>(chain.size()) * header_.sector_size < entry.size ||
        !ReadChain(chain, out))
      return kStreamDamaged;
    out.resize(entry.size);
    return kOk;
  }
  if (!mini_stream_loaded_) {
    std::vector<uint32_t> root_chain;
    if (!Chain(fat_, entries_[0].start_sector, root_chain) || !ReadChain(root_chain, mini_stream_))
      return kStreamDamaged;
    mini_stream_loaded_ = true;
  }
  const uint32_t mini = header_.mini_sector_size;
  if (!Chain(mini_fat_, entry.start_sector, chain) ||
      static_cast<uint64_t>(chain.size()) * mini < entry.size ||
      static_cast<uint64_t>(chain.size()) * mini > mini_stream_.size())
    return kStreamDamaged;
  out.resize(chain.size() * mini);
  for (size_t i = 0; i < chain.size(); ++i) {
    const uint64_t at = static_cast<uint64_t>(chain[i]) * mini;
    if (at + mini > mini_stream_.size()) {
      out.clear();
      return kStreamDamaged;
    }
    std::memcpy(out.data() + i * mini, mini_stream_.data() + at, mini);
  }
  out.resize(entry.size);
  return kOk;
}

// --- CCompoundDoc: paths --------------------------------------------------------------------

int CCompoundDoc::ChildNamed(int node, std::u16string_view name) const {
  for (int child : nodes_[node].children)
    if (entries_[nodes_[child].entry].name == name) return child;
  return CDirNode::kNone;
}

int CCompoundDoc::ChangeDirectory(std::u16string_view path) {
  if (!IsOpen()) return kStorageNotFound;
  if (path == u".") return kOk;
  if (path == u"..") {
    if (nodes_[current_].parent != CDirNode::kNone) current_ = nodes_[current_].parent;
    return kOk;
  }
  int node = current_;
  if (!path.empty() && path.front() == kSeparator) {
    node = 0;
    path.remove_prefix(1);
  }
  while (!path.empty()) {
    const size_t cut = path.find(kSeparator);
    const std::u16string_view part = path.substr(0, cut);
    node = ChildNamed(node, part);
    if (node == CDirNode::kNone) return kStorageNotFound;
    path = cut == std::u16string_view::npos ? std::u16string_view() : path.substr(cut + 1);
  }
  current_ = node;
  return kOk;
}

int CCompoundDoc::FindStream(std::u16string_view path, int* node) {
  if (!IsOpen()) return kStreamNotFound;
  const int saved = current_;
  if (path == u"\\") {
    *node = 0;
    return kOk;
  }
  const size_t last = path.size() > 1 ? path.find_last_of(kSeparator) : std::u16string_view::npos;
  std::u16string_view name = path;
  if (last != std::u16string_view::npos && last > 0) {
    if (ChangeDirectory(path.substr(0, last)) != kOk) {
      current_ = saved;
      return kStreamNotFound;
    }
    name = path.substr(last + 1);
  } else {
    if (!name.empty() && name.front() == kSeparator) {
      current_ = 0;
      name.remove_prefix(1);
    }
  }
  *node = ChildNamed(current_, name);
  current_ = saved;
  return *node == CDirNode::kNone ? kStreamNotFound : kOk;
}

int CCompoundDoc::GetStreamSize(std::u16string_view path, uint32_t* size) {
  int node;
  const int found = FindStream(path, &node);
  if (found != kOk) return found;
  *size = entries_[nodes_[node].entry].size;
  return kOk;
}

int CCompoundDoc::ReadStream(std::u16string_view path, uint8_t* out) {
  std::vector<uint8_t> bytes;
  const int result = ReadStream(path, bytes);
  if (result == kOk && !bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return result;
}

int CCompoundDoc::ReadStream(std::u16string_view path, std::vector<uint8_t>& out) {
  out.clear();
  int node;
  const int found = FindStream(path, &node);
  if (found != kOk) return found;
  const int result = ReadEntry(entries_[nodes_[node].entry], out);
  if (result != kOk) out.clear();
  return result;
}

int CCompoundDoc::ReadStream(const char* path, std::vector<uint8_t>& out) {
  out.clear();
  if (path == nullptr) return kStreamNotFound;
  return ReadStream(plat::text::ToUtf16(path, CP_ACP), out);
}
