// The broker's kept pages: found only for the same file version and mapping table, kept only
// when the file had settled, bounded per page and in all, least recently used dropped first.
#include "runtime/broker/page_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int64_t kNow = 5'000'000'000'000;

FileIdentity Version(int64_t changed_ns, off_t size = 10) {
  FileIdentity id;
  id.device = 1;
  id.inode = 7;
  id.size = size;
  id.modified_ns = changed_ns;
  id.changed_ns = changed_ns;
  return id;
}

ConvertedPage Page(const FileIdentity& id, const void* table, std::string body) {
  ConvertedPage p;
  p.identity = id;
  p.table = table;
  p.body = std::move(body);
  return p;
}

const int kTableA = 0;
const int kTableB = 0;

TEST(PageCache, FoundOnlyForTheSameVersionAndTable) {
  CConvertedPageCache cache;
  const FileIdentity v1 = Version(kNow - 2 * kPageSettledNs);
  cache.Store("/f/a.pxm", Page(v1, &kTableA, "page one"), kNow);
  ASSERT_EQ(cache.Count(), 1u);
  auto hit = cache.Find("/f/a.pxm", v1, &kTableA);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->body, "page one");
  EXPECT_FALSE(cache.Find("/f/b.pxm", v1, &kTableA));
  EXPECT_FALSE(cache.Find("/f/a.pxm", v1, &kTableB));
  // Another table dropped the page: the file's next version starts anew.
  EXPECT_EQ(cache.Count(), 0u);

  cache.Store("/f/a.pxm", Page(v1, &kTableA, "page one"), kNow);
  for (FileIdentity other : {Version(v1.changed_ns + 1), Version(v1.changed_ns, 11)}) {
    EXPECT_FALSE(cache.Find("/f/a.pxm", other, &kTableA));
  }
  FileIdentity moved = v1;
  moved.inode = 8;
  EXPECT_FALSE(cache.Find("/f/a.pxm", moved, &kTableA));
  EXPECT_EQ(cache.Bytes(), 0u);
}

TEST(PageCache, KeepsOnlySettledFilesAndPagesWithinTheBound) {
  CConvertedPageCache cache;
  // Changed less than the settling time before it was read: a write in the same clock tick
  // could follow unseen.
  cache.Store("/f/new.pxm", Page(Version(kNow - kPageSettledNs + 1), &kTableA, "x"), kNow);
  cache.Store("/f/big.pxm",
              Page(Version(kNow - kPageSettledNs), &kTableA, std::string(kPageCacheEntryMax + 1, 'b')),
              kNow);
  EXPECT_EQ(cache.Count(), 0u);
  cache.Store("/f/ok.pxm", Page(Version(kNow - kPageSettledNs), &kTableA, "x"), kNow);
  EXPECT_EQ(cache.Count(), 1u);
}

TEST(PageCache, LeastRecentlyUsedPagesGoFirst) {
  CConvertedPageCache cache;
  const FileIdentity v = Version(0);
  const size_t per_page = kPageCacheEntryMax;
  const int fit = static_cast<int>(kPageCacheTotalMax / per_page);
  for (int i = 0; i < fit; ++i)
    cache.Store("/f/" + std::to_string(i), Page(v, &kTableA, std::string(per_page, 'p')), kNow);
  EXPECT_EQ(cache.Bytes(), fit * per_page);
  ASSERT_TRUE(cache.Find("/f/0", v, &kTableA));  // now the most recently used
  cache.Store("/f/new", Page(v, &kTableA, std::string(per_page, 'p')), kNow);
  EXPECT_TRUE(cache.Find("/f/0", v, &kTableA));
  EXPECT_FALSE(cache.Find("/f/1", v, &kTableA));
  EXPECT_EQ(cache.Count(), static_cast<size_t>(fit));
  EXPECT_LE(cache.Bytes(), kPageCacheTotalMax);
  // A new version of a kept file replaces its page.
  cache.Store("/f/new", Page(v, &kTableA, "short"), kNow);
  EXPECT_EQ(cache.Count(), static_cast<size_t>(fit));
  EXPECT_EQ(cache.Bytes(), (fit - 1) * per_page + 5);
}

}  // namespace
