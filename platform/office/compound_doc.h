// The compound document container (version 3: 512-byte sectors, 64-byte mini sectors), read
// only: the header, the FAT and mini FAT, the directory as a tree of storages and streams, and
// whole streams read by a backslash-separated path. Workbook files keep their "Workbook"
// stream in such a container.
//
// Every length, chain and link in the file is outside input: chains are capped by the size of
// their table, directory links are followed once each, and no read leaves the file or a table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The open file. Sector n lies at byte (n + 1) * sector size; the header is the first 512 bytes.
class CSectorFile {
 public:
  static constexpr int kModeRead = 1;
  static constexpr int kModeWrite = 2;

  CSectorFile() = default;
  ~CSectorFile();
  CSectorFile(const CSectorFile&) = delete;
  CSectorFile& operator=(const CSectorFile&) = delete;

  bool Open(const std::string& utf8_path, int mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  void SetSectorSize(uint32_t size);
  uint32_t sector_size() const { return sector_size_; }
  uint64_t sector_count() const { return sector_count_; }
  uint64_t file_size() const { return file_size_; }

  // Reads `count` consecutive sectors from `first` into `out`; a short last sector of the file
  // is padded with zeros. False when the file is not readable or a sector lies past its end.
  bool ReadSectors(uint32_t first, uint32_t count, uint8_t* out) const;
  // Reads the 512-byte header.
  bool ReadHeader(uint8_t* out) const;

 private:
  int fd_ = -1;
  int mode_ = 0;
  uint32_t sector_size_ = 512;
  uint64_t sector_count_ = 0;
  uint64_t file_size_ = 0;
};

// The 512-byte header.
//   offset width field
//   0      8     signature D0 CF 11 E0 A1 B1 1A E1
//   30     2     sector size exponent (9 here)
//   32     4     mini sector size exponent (6 here; read as a 32-bit word)
//   44     4     number of FAT sectors
//   48     4     first directory sector
//   60     4     first mini FAT sector
//   64     4     number of mini FAT sectors
//   68     4     first DIFAT sector
//   72     4     number of DIFAT sectors
//   76     436   the first 109 FAT sector numbers
struct CCompoundHeader {
  static constexpr size_t kSize = 512;
  static constexpr int kHeaderDifatEntries = 109;

  bool Parse(const uint8_t* bytes);

  uint16_t sector_shift = 9;
  uint32_t mini_sector_shift = 6;
  uint32_t fat_sectors = 0;
  uint32_t first_directory_sector = 0;
  uint32_t first_mini_fat_sector = 0;
  uint32_t mini_fat_sectors = 0;
  uint32_t first_difat_sector = 0;
  uint32_t difat_sectors = 0;
  uint32_t difat[kHeaderDifatEntries] = {};
  uint32_t sector_size = 512;
  uint32_t mini_sector_size = 64;
};

// One 128-byte directory entry.
//   offset width field
//   0      64    name: 32 UTF-16 units, NUL-terminated (empty = unused entry)
//   64     2     name length in bytes
//   66     1     object type
//   67     1     colour
//   68     4     left sibling (0xFFFFFFFF none)
//   72     4     right sibling
//   76     4     child
//   116    4     starting sector
//   120    4     stream size (the high half at 124 is not read)
struct CDirEntry {
  static constexpr size_t kSize = 128;
  static constexpr uint32_t kNoLink = 0xFFFFFFFF;

  void Parse(const uint8_t* bytes);

  std::u16string name;
  uint8_t type = 0;
  uint8_t colour = 0;
  uint32_t left = kNoLink;
  uint32_t right = kNoLink;
  uint32_t child = kNoLink;
  uint32_t start_sector = 0;
  uint32_t size = 0;
};

// A node of the directory tree; nodes live in the document's node array and refer to each
// other by index. Children are kept in ascending entry-number order.
struct CDirNode {
  static constexpr int kNone = -1;
  int parent = kNone;
  uint32_t entry = 0;
  std::vector<int> children;
};

class CCompoundDoc {
 public:
  static constexpr int kOk = 1;
  static constexpr int kStorageNotFound = -2;
  static constexpr int kStreamNotFound = -4;
  // A stream whose chain loops, leaves the table or the file, or is shorter than its size.
  static constexpr int kStreamDamaged = -5;

  // Streams below this size live in the mini stream.
  static constexpr uint32_t kMiniStreamCutoff = 4096;
  static constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

  CCompoundDoc() = default;
  ~CCompoundDoc();
  CCompoundDoc(const CCompoundDoc&) = delete;
  CCompoundDoc& operator=(const CCompoundDoc&) = delete;

  // Opens the container with the mode bits of CSectorFile and builds its directory tree. The
  // narrow form takes a path in the system ANSI code page.
  bool Open(std::u16string_view path, int mode);
  bool Open(const char* path, int mode);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  int ChangeDirectory(std::u16string_view path);
  int GetStreamSize(std::u16string_view path, uint32_t* size);
  // Copies the whole stream into `out`, which holds at least the stream's size.
  int ReadStream(std::u16string_view path, uint8_t* out);
  // Empties `out`, then fills it with the stream; left empty on failure.
  int ReadStream(std::u16string_view path, std::vector<uint8_t>& out);
  int ReadStream(const char* path, std::vector<uint8_t>& out);

  // The entry number of the current storage (0 is the root).
  uint32_t CurrentEntry() const { return nodes_[current_].entry; }
  const std::vector<CDirEntry>& entries() const { return entries_; }

 private:
  bool LoadFat();
  bool LoadMiniFat();
  bool LoadDirectory();
  void BuildTree();
  // The chain from `start` through `table`; false when it loops or leaves the table.
  static bool Chain(const std::vector<uint32_t>& table, uint32_t start,
                    std::vector<uint32_t>& out);
  // Reads the sectors of a FAT chain, coalescing adjacent sectors into one read.
  bool ReadChain(const std::vector<uint32_t>& chain, std::vector<uint8_t>& out) const;
  int ReadEntry(const CDirEntry& entry, std::vector<uint8_t>& out);
  int FindStream(std::u16string_view path, int* node);
  int ChildNamed(int node, std::u16string_view name) const;

  CSectorFile file_;
  CCompoundHeader header_;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> mini_fat_;
  std::vector<CDirEntry> entries_;
  std::vector<CDirNode> nodes_;  // nodes_[0] is the root
  std::vector<uint8_t> mini_stream_;
  bool mini_stream_loaded_ = false;
  int current_ = 0;
};
