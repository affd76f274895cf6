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

constexpr char kType[] = "application/x-plexos-xml";

ConvertedPage Page(const FileIdentity& id, const void* table, std::string body) {
  ConvertedPage p;
  p.identity = id;
  p.table = table;
  p.type = kType;
  p.code_page = 949;
  p.body = std::move(body);
  return p;
}

const int kTableA = 0;
const int kTableB = 0;

PageSource Source(const FileIdentity& id, const void* table = &kTableA,
                  std::string_view type = kType, unsigned code_page = 949) {
  return PageSource{id, table, type, code_page};
}

TEST(PageCache, FoundOnlyForTheSameSource) {
  CConvertedPageCache cache;
  const FileIdentity v1 = Version(kNow - 2 * kPageSettledNs);
  cache.Store("/f/a.pxm", Page(v1, &kTableA, "page one"), kNow);
  ASSERT_EQ(cache.Count(), 1u);
  auto hit = cache.Find("/f/a.pxm", Source(v1));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->body, "page one");
  EXPECT_FALSE(cache.Find("/f/b.pxm", Source(v1)));
  EXPECT_TRUE(cache.Find("/f/a.pxm", Source(v1)));

  FileIdentity moved = v1;
  moved.inode = 8;
  // Each of these misses and drops the page; the next version of the file starts anew.
  const PageSource misses[] = {
      Source(Version(v1.changed_ns + 1)),  // changed
      Source(Version(v1.changed_ns, 11)),  // another size
      Source(moved),                       // another file
      Source(v1, &kTableB),                // another mapping table
      Source(v1, &kTableA, "application/x-plexos-deflate"),
      Source(v1, &kTableA, kType, 932),  // another ANSI code page
  };
  for (const PageSource& miss : misses) {
    cache.Store("/f/a.pxm", Page(v1, &kTableA, "page one"), kNow);
    EXPECT_FALSE(cache.Find("/f/a.pxm", miss));
    EXPECT_EQ(cache.Bytes(), 0u);
  }
  // A UTF-8 page does not depend on the ANSI code page.
  ConvertedPage utf8 = Page(v1, &kTableA, "\xEF\xBB\xBFpage");
  utf8.utf8 = true;
  cache.Store("/f/a.pxm", utf8, kNow);
  EXPECT_TRUE(cache.Find("/f/a.pxm", Source(v1, &kTableA, kType, 932)));
}

TEST(PageCache, KeepsOnlySettledFilesAndPagesWithinTheBound) {
  CConvertedPageCache cache;
  // Changed less than the settling time before it was read: a write in the same clock tick
  // could follow unseen.
  cache.Store("/f/new.pxm", Page(Version(kNow - kPageSettledNs + 1), &kTableA, "x"), kNow);
  cache.Store(
      "/f/big.pxm",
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
  ASSERT_TRUE(cache.Find("/f/0", Source(v)));  // now the most recently used
  cache.Store("/f/new", Page(v, &kTableA, std::string(per_page, 'p')), kNow);
  EXPECT_TRUE(cache.Find("/f/0", Source(v)));
  EXPECT_FALSE(cache.Find("/f/1", Source(v)));
  EXPECT_EQ(cache.Count(), static_cast<size_t>(fit));
  EXPECT_LE(cache.Bytes(), kPageCacheTotalMax);
  // A new version of a kept file replaces its page.
  cache.Store("/f/new", Page(v, &kTableA, "short"), kNow);
  EXPECT_EQ(cache.Count(), static_cast<size_t>(fit));
  EXPECT_EQ(cache.Bytes(), (fit - 1) * per_page + 5);
}

}  // namespace

// Conversions in progress record their pages within the same bound as the kept ones: one that
// would go beyond it stops recording, and what is released can be taken again.
TEST(PageCache, RecordingsInProgressShareTheBound) {
  CConvertedPageCache cache;
  EXPECT_TRUE(cache.ReserveRecording(kPageCacheTotalMax - 10));
  EXPECT_FALSE(cache.ReserveRecording(11));
  EXPECT_FALSE(cache.ReserveRecording(SIZE_MAX));  // no wrap-around past the bound
  EXPECT_TRUE(cache.ReserveRecording(10));
  EXPECT_FALSE(cache.ReserveRecording(1));
  EXPECT_EQ(cache.RecordingBytes(), kPageCacheTotalMax);
  cache.ReleaseRecording(kPageCacheTotalMax - 10);
  EXPECT_TRUE(cache.ReserveRecording(5));
  EXPECT_EQ(cache.RecordingBytes(), 15u);
}
