// Converted pages of local form documents (see page_cache.h).
#include "runtime/broker/page_cache.h"

#include <sys/stat.h>
#include <time.h>

#include <utility>

namespace {

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

int64_t WallClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified_ns = Nanoseconds(st.st_mtim);
  id.changed_ns = Nanoseconds(st.st_ctim);
  return id;
}

std::shared_ptr<const ConvertedPage> CConvertedPageCache::Find(const std::string& path,
                                                               const PageSource& source) {
  std::lock_guard hold(mutex_);
  auto found = index_.find(path);
  if (found == index_.end()) return nullptr;
  auto it = found->second;
  const ConvertedPage& page = *it->page;
  if (!(page.identity == source.identity) || page.table != source.table ||
      page.type != source.type || (!page.utf8 && page.code_page != source.code_page)) {
    DropLocked(it);
    return nullptr;
  }
  order_.splice(order_.begin(), order_, it);
  return it->page;
}

void CConvertedPageCache::Store(const std::string& path, ConvertedPage page, int64_t read_ns) {
  if (page.body.size() > kPageCacheEntryMax) return;
  if (page.identity.changed_ns > read_ns - kPageSettledNs) return;
  auto kept = std::make_shared<const ConvertedPage>(std::move(page));
  std::lock_guard hold(mutex_);
  if (auto found = index_.find(path); found != index_.end()) DropLocked(found->second);
  while (!order_.empty() && bytes_ + kept->body.size() > kPageCacheTotalMax)
    DropLocked(std::prev(order_.end()));
  order_.push_front(Entry{path, kept});
  index_[path] = order_.begin();
  bytes_ += kept->body.size();
}

size_t CConvertedPageCache::Count() const {
  std::lock_guard hold(mutex_);
  return order_.size();
}

size_t CConvertedPageCache::Bytes() const {
  std::lock_guard hold(mutex_);
  return bytes_;
}

bool CConvertedPageCache::ReserveRecording(size_t bytes) {
  size_t now = recording_.load();
  do {
    if (bytes > kPageCacheTotalMax - now) return false;
  } while (!recording_.compare_exchange_weak(now, now + bytes));
  return true;
}

void CConvertedPageCache::ReleaseRecording(size_t bytes) { recording_.fetch_sub(bytes); }

void CConvertedPageCache::DropLocked(std::list<Entry>::iterator it) {
  bytes_ -= it->page->body.size();
  index_.erase(it->path);
  order_.erase(it);
}
