// Converted pages of the broker's local form documents, kept while their file stays the same.
// A form document read from the broker's folder converts to the same page every time as long
// as its bytes, the mapping table and everything its conversion fetched stay the same. The
// broker keeps the page of a conversion that fetched nothing else (no nested document, no
// external entity) and answers the next request for the unchanged file from it. A file is
// unchanged while its device, inode, size, modification and change times are. The change time
// moves with every write, but only by the file system's clock tick: a page is kept only when
// its file had not changed for a while before it was read, so that a write in the same tick as
// the last one cannot go unseen.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// What tells one version of a file from another.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the regular file at `path`; none when it cannot be read or is no file.
std::optional<FileIdentity> IdentityOfFile(const std::string& path);

// One converted page: the body bytes as the browser gets them (a byte-order mark first for a
// UTF-8 page) and the charset the head names.
struct ConvertedPage {
  FileIdentity identity;
  const void* table = nullptr;  // the mapping table it was converted with
  std::string type;             // the file's content type (plain or compressed document)
  bool utf8 = false;
  unsigned code_page = 0;  // the ANSI code page of a page that is not UTF-8
  std::string body;
};

// What a page must have been converted from to answer a request.
struct PageSource {
  FileIdentity identity;
  const void* table = nullptr;
  std::string_view type;
  unsigned code_page = 0;  // the ANSI code page now
};

// Pages larger than this are not kept, and all kept pages together stay within the second
// bound: the least recently used go first. The pages that conversions in progress record
// stay within the second bound as well.
constexpr size_t kPageCacheEntryMax = 32u << 20;
constexpr size_t kPageCacheTotalMax = 64u << 20;
// A page is kept only when its file last changed this long before the conversion read it.
constexpr int64_t kPageSettledNs = 1000000000;

// The time of day in nanoseconds, on the clock of file change times.
int64_t WallClockNs();

class CConvertedPageCache {
 public:
  // The page kept for the file at `path` when it was converted from the same source; null
  // otherwise (a stale page is dropped).
  std::shared_ptr<const ConvertedPage> Find(const std::string& path, const PageSource& source);
  // Keeps the page for `path`, replacing an older one, when its file had settled by `read_ns`
  // (WallClockNs when the conversion began). Too large a page is not kept.
  void Store(const std::string& path, ConvertedPage page, int64_t read_ns);

  size_t Count() const;
  size_t Bytes() const;

  // A conversion records its page while it goes out, to keep it at the end. Its bytes are
  // taken from a budget shared by all conversions: false when `bytes` more would go beyond
  // kPageCacheTotalMax, and the conversion then stops recording.
  bool ReserveRecording(size_t bytes);
  void ReleaseRecording(size_t bytes);
  size_t RecordingBytes() const { return recording_.load(); }

 private:
  struct Entry {
    std::string path;
    std::shared_ptr<const ConvertedPage> page;
  };
  void DropLocked(std::list<Entry>::iterator it);

  mutable std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  size_t bytes_ = 0;
  std::atomic<size_t> recording_{0};
};
