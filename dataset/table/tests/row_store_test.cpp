// The row store and its spill file: the file's bytes, reopening with reuse, damaged and
// missing files, cache sizing, names and folders, the row range and the view.
#include "dataset/table/row_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys/settings.h"
#include "platform/sys/thread.h"
#include "support/endian.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kRecordSize = 28;  // 12-byte header, INT at 12, STRING(4) cell of 12 at 16

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Record(int32_t amount, std::u16string_view name) {
  std::vector<uint8_t> r(kRecordSize, 0);
  support::StoreLE32(r.data() + 12, static_cast<uint32_t>(amount));
  for (size_t i = 0; i < name.size(); ++i) support::StoreLE16(r.data() + 16 + 2 * i, name[i]);
  return r;
}

class RowStoreTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  plat::settings::ScopedSetting temp{"temp_folder", dir.path()};

  // A store with the two columns, AMOUNT_TOTAL cached, three records written.
  void Fill(CRowStore& s, bool finish = true) {
    s.SetFileName(u"golden.dat", true);
    s.AddCacheColumn(u"Amount");
    ASSERT_EQ(s.Create(2, kRecordSize), 1);
    s.SetColumn(0, {u"AMOUNT_TOTAL", 2, 0, 10, 0, 4, 12, -1, 0});
    s.SetColumn(1, {u"NAME", 1, 0, 4, 0, 12, 16, -1, 0});
    s.SelectCacheColumns();
    const std::u16string_view names[] = {u"ab", u"cd", u"ef"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(s.AppendEntry(), nullptr);
      ASSERT_TRUE(s.WriteRecord(static_cast<uint32_t>(i), Record(100 * (i + 1), names[i]).data()));
    }
    if (finish) {
      ASSERT_EQ(s.FinishWrite(), 1);
    }
  }
  std::string SpillPath() const { return dir / "golden.dat"; }
};

// The layout assembled here from the format's table, byte for byte.
std::vector<uint8_t> GoldenBytes() {
  std::vector<uint8_t> g;
  for (char c : std::string("_\\_DATAFRAME\\")) g.push_back(static_cast<uint8_t>(c));
  const std::u16string_view names[] = {u"ab", u"cd", u"ef"};
  for (int i = 0; i < 3; ++i) {
    auto r = Record(100 * (i + 1), names[i]);
    g.insert(g.end(), r.begin(), r.end());
  }
  const size_t first_block = g.size() - 13;
  for (uint32_t w : {0u, 4u, 3u, 0u, 0u, 0u, 0u}) support::AppendLE32(g, w);
  for (uint32_t v : {100u, 200u, 300u}) support::AppendLE32(g, v);
  auto column = [&](std::u16string_view id, std::vector<int32_t> words) {
    std::vector<uint8_t> e(256, 0);
    for (size_t i = 0; i < id.size(); ++i) support::StoreLE16(e.data() + 2 * i, id[i]);
    for (int32_t w : words) support::AppendLE32(e, static_cast<uint32_t>(w));
    g.insert(g.end(), e.begin(), e.end());
  };
  column(u"AMOUNT_TOTAL", {2, 0, 10, 0, 4, 12, -1, 0});
  column(u"NAME", {1, 0, 4, 0, 12, 16, -1, 0});
  for (uint32_t w : {0x6F212B3Du, 3u, 2u, uint32_t(kRecordSize), 1u, 0u}) support::AppendLE32(g, w);
  support::AppendLE64(g, first_block);
  return g;
}

TEST_F(RowStoreTest, WritesTheGoldenLayout) {
  CRowStore s;
  Fill(s);
  EXPECT_EQ(s.Path(), SpillPath());
  EXPECT_EQ(ReadFile(SpillPath()), GoldenBytes());
  struct stat st;
  ASSERT_EQ(::stat(SpillPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  if (std::system("python3 -c 'import struct' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string out = dir / "out.txt";
  const std::string command =
      std::string("python3 ") + PLEXO_TEST_DATA + "/read_spill.py " + SpillPath() + " > " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<uint8_t> text = ReadFile(out);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "header True\n"
            "trailer mark 6F212B3D rows 3 columns 2 size 28 blocks 1 first 84\n"
            "column AMOUNT_TOTAL 2 0 10 0 4 12 -1 0\n"
            "column NAME 1 0 4 0 12 16 -1 0\n"
            "block 0 4 3 64000000c80000002c010000\n"
            "blocks end at table True\n"
            "record 0 00000000000000000000000064000000610062000000000000000000\n"
            "record 1 000000000000000000000000c8000000630064000000000000000000\n"
            "record 2 0000000000000000000000002c010000650066000000000000000000\n");
}

TEST_F(RowStoreTest, ReopensACompletedFileWithReuse) {
  {
    CRowStore s;
    s.SetReuse(true);
    Fill(s);
  }
  ASSERT_EQ(ReadFile(SpillPath()), GoldenBytes());  // kept: reuse
  CRowStore r;
  r.SetReuse(true);
  r.SetFileName(u"golden.dat", true);
  EXPECT_TRUE(r.CacheValid());
  ASSERT_EQ(r.OpenExisting(), 1);
  EXPECT_TRUE(r.Active());
  EXPECT_EQ(r.CountRow(), 3);
  ASSERT_EQ(r.Columns().size(), 2u);
  EXPECT_EQ(r.Columns()[0].id, u"AMOUNT_TOTAL");
  EXPECT_EQ(r.Columns()[1].offset, 16);
  const uint8_t* rec = r.ReadRecord(1);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(rec, rec + kRecordSize), Record(200, u"cd"));
  const CColumnValueCache* cache = r.Cache(0);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(support::LoadLE32(cache->Element(2)), 300u);
  // Completing a reopened store writes nothing.
  EXPECT_EQ(r.FinishWrite(), 1);
  EXPECT_EQ(ReadFile(SpillPath()), GoldenBytes());
}

TEST_F(RowStoreTest, RefusesDamagedAndMissingFiles) {
  {
    CRowStore s;
    s.SetReuse(true);
    Fill(s);
  }
  const std::vector<uint8_t> good = ReadFile(SpillPath());
  struct Damage {
    const char* what;
    size_t offset;  // from the end
    uint32_t value;
  };
  const Damage kDamage[] = {
      {"mark", 32, 0x6F212B3E}, {"rows beyond the file", 28, 0x7FFFFFFF},
      {"columns", 24, 100000},  {"record size", 20, 0},
      {"block count", 16, 9},   {"first block beyond the table", 8, 0xFFFFFF},
  };
  for (const Damage& d : kDamage) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = good;
    support::StoreLE32(bad.data() + bad.size() - d.offset, d.value);
    WriteFile(SpillPath(), bad);
    CRowStore r;
    r.SetReuse(true);
    r.SetFileName(u"golden.dat", true);
    EXPECT_EQ(r.CacheValid(), d.offset != 32);
    EXPECT_EQ(r.OpenExisting(), 0);
    EXPECT_FALSE(r.IsOpen());
  }
  // A file without rows still names its record size: one wider than its two columns can
  // lay out is refused (else the record caches would take a record of any size the file
  // claims); up to that width it opens.
  {
    CRowStore s;
    s.SetReuse(true);
    s.SetFileName(u"empty.dat", true);
    ASSERT_EQ(s.Create(2, kRecordSize), 1);
    s.SetColumn(0, {u"AMOUNT_TOTAL", 2, 0, 10, 0, 4, 12, -1, 0});
    s.SetColumn(1, {u"NAME", 1, 0, 4, 0, 12, 16, -1, 0});
    ASSERT_EQ(s.FinishWrite(), 1);
  }
  const std::vector<uint8_t> empty = ReadFile(dir / "empty.dat");
  for (const auto& [record_size, opens] : {std::pair{0x04000000u, false},
                                           {24597u, false},
                                           {24596u, true},
                                           {uint32_t(kRecordSize), true}}) {
    SCOPED_TRACE(record_size);
    std::vector<uint8_t> claimed = empty;
    support::StoreLE32(claimed.data() + claimed.size() - 20, record_size);
    WriteFile(dir / "empty.dat", claimed);
    CRowStore r;
    r.SetReuse(true);
    r.SetFileName(u"empty.dat", true);
    EXPECT_EQ(r.OpenExisting(), opens ? 1 : 0);
  }
  // A file that is not there is created with the header only, and the reopen fails.
  CRowStore r;
  r.SetReuse(true);
  r.SetFileName(u"missing.dat", true);
  EXPECT_EQ(r.OpenExisting(), 0);
  const std::vector<uint8_t> golden = GoldenBytes();
  EXPECT_EQ(ReadFile(dir / "missing.dat"),
            std::vector<uint8_t>(golden.begin(), golden.begin() + 13));
  CRowStore v;
  v.SetReuse(true);
  v.SetFileName(u"other.dat", true);
  EXPECT_FALSE(v.CacheValid());
  EXPECT_EQ(ReadFile(dir / "other.dat").size(), 13u);
}

TEST_F(RowStoreTest, WithoutReuseTheFileGoesAndAForeignFileStays) {
  {
    CRowStore s;
    Fill(s);
  }
  EXPECT_FALSE(std::ifstream(SpillPath()).good());
  // A file of that name that is not a spill file is neither reused nor deleted.
  WriteFile(SpillPath(), {'k', 'e', 'e', 'p'});
  CRowStore s;
  s.SetFileName(u"golden.dat", true);
  EXPECT_EQ(s.Create(2, kRecordSize), 0);
  s.Close();
  EXPECT_EQ(ReadFile(SpillPath()), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST_F(RowStoreTest, RecordsWrittenOutOfSequenceLandInPlace) {
  CRowStore s;
  Fill(s, false);
  ASSERT_TRUE(s.WriteRecord(0, Record(7, u"zz").data()));  // back to an earlier record
  ASSERT_NE(s.AppendEntry(), nullptr);
  ASSERT_TRUE(s.WriteRecord(3, Record(400, u"gh").data()));
  ASSERT_EQ(s.FinishWrite(), 1);
  const std::vector<uint8_t> f = ReadFile(SpillPath());
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 13, f.begin() + 13 + kRecordSize), Record(7, u"zz"));
  EXPECT_EQ(
      std::vector<uint8_t>(f.begin() + 13 + 3 * kRecordSize, f.begin() + 13 + 4 * kRecordSize),
      Record(400, u"gh"));
  EXPECT_EQ(support::LoadLE32(s.Cache(0)->Element(0)), 7u);
  // After completion a write goes to its place and is read back at once.
  ASSERT_TRUE(s.WriteRecord(1, Record(55, u"yy").data()));
  const uint8_t* rec = s.ReadRecord(1);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(rec, rec + kRecordSize), Record(55, u"yy"));
}

// Records read many at a time: from the write cache before the file has them, from the file
// after, an edit included, and no further than the records that exist.
TEST_F(RowStoreTest, ReadsRecordsInBlocks) {
  CRowStore s;
  Fill(s, false);
  std::vector<uint8_t> block(10 * kRecordSize);
  auto record = [&](size_t i) {
    return std::vector<uint8_t>(block.begin() + static_cast<ptrdiff_t>(i * kRecordSize),
                                block.begin() + static_cast<ptrdiff_t>((i + 1) * kRecordSize));
  };
  ASSERT_EQ(s.ReadRecords(0, 10, block.data()), 3u);
  EXPECT_EQ(record(2), Record(300, u"ef"));
  ASSERT_EQ(s.FinishWrite(), 1);
  ASSERT_TRUE(s.WriteRecord(2, Record(9, u"xy").data()));
  ASSERT_EQ(s.ReadRecords(1, 10, block.data()), 2u);
  EXPECT_EQ(record(0), Record(200, u"cd"));
  EXPECT_EQ(record(1), Record(9, u"xy"));
  EXPECT_EQ(s.ReadRecords(1, 1, block.data()), 1u);
  EXPECT_EQ(s.ReadRecords(3, 10, block.data()), 0u);
}

// A write that does not reach the disk fails the completion instead of passing unseen.
TEST_F(RowStoreTest, AFailedWriteIsReported) {
  CRowStore s;
  Fill(s, false);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 40;  // the header and one record, not the rest
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int finished = s.FinishWrite();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(s.WriteFailed());
}

TEST_F(RowStoreTest, CachesAreSizedByRecordSize) {
  CRowStore s;
  s.SetFileName(u"big.dat", true);
  ASSERT_EQ(s.Create(1, 10000), 1);
  EXPECT_EQ(s.WriteCache().Capacity(), 4000u);
  EXPECT_EQ(s.ReadCache().Capacity(), 200u);
  CRowStore t;
  t.SetFileName(u"small.dat", true);
  ASSERT_EQ(t.Create(1, 100), 1);
  EXPECT_EQ(t.WriteCache().Capacity(), 8000u);
}

TEST_F(RowStoreTest, NamesAndFolders) {
  EXPECT_EQ(CSpillFile::BuildFileName("/x", u"a:b?c*d|e\"f<g>h/i\\j"), "/x/a.b.c.d.e.f.g.h.i.j");
  EXPECT_EQ(CSpillFile::BuildFileName("/x/", u".."), "");
  EXPECT_EQ(
      CSpillFile::BuildFileName("/x", u""), "/x/LuD" + [] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(GetCurrentThreadId()));
        return std::string(hex);
      }() + ".TMP");
  EXPECT_EQ(CSpillFile::BuildFolder(u""), dir.path());

  // A page-named folder needs the data folder setting and stays inside it.
  EXPECT_EQ(CSpillFile::BuildFolder(u"D:\\data"), "");
  testkit::TempDir data;
  plat::settings::ScopedSetting setting{"huge_data_folder", data.path()};
  testkit::ScopedEnv user("PLEXO_TEST_USER", "kim");
  EXPECT_EQ(CSpillFile::BuildFolder(u"D:\\data\\%PLEXO_TEST_USER%"), data / "data/kim");
  struct stat st;
  ASSERT_EQ(::stat((data / "data/kim").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(CSpillFile::BuildFolder(u"a/../../etc"), "");
  testkit::ScopedEnv escape("PLEXO_TEST_ESCAPE", "/etc");
  EXPECT_EQ(CSpillFile::BuildFolder(u"%PLEXO_TEST_ESCAPE%"), "");
  ASSERT_EQ(::symlink("/", (data / "out").c_str()), 0);
  EXPECT_EQ(CSpillFile::BuildFolder(u"out/tmp"), "");
}

TEST_F(RowStoreTest, RangeViewAndColumnLookup) {
  CRowStore s;
  Fill(s);
  EXPECT_EQ(s.ColumnIndex(u"amount"), 0);  // the first column whose id begins with it
  EXPECT_EQ(s.ColumnIndex(u"NAMEX"), -1);
  ASSERT_NE(s.Cache(0), nullptr);
  struct Range {
    int first, count, rows, index0;
  };
  const Range kRanges[] = {{0, -1, 3, 0}, {1, 0, 0, -1}, {1, 1, 1, 1}, {1, 9, 2, 1}, {-4, 2, 2, 0}};
  for (const Range& r : kRanges) {
    SCOPED_TRACE(r.first * 100 + r.count);
    s.SetRange(r.first, r.count);
    EXPECT_EQ(s.CountRow(), r.rows);
    EXPECT_EQ(s.Index(0), r.index0);
  }
  s.SetRange(0, -1);
  s.SetViewFlag(2, 1);
  s.SetViewFlag(0, 1);
  s.BuildView();
  EXPECT_EQ(s.CountRow(), 2);
  EXPECT_EQ(s.HiddenCount(), 1);
  EXPECT_EQ(s.Index(1), 2);
  // Rows placed in memory shift the view's indices and leave again.
  std::vector<CRowStore::Placement> rows;
  rows.push_back({0, 0, std::make_unique<uint8_t[]>(kRecordSize), 4, 1});
  s.PlaceInMemory(rows);
  EXPECT_EQ(s.DirectorySize(), 4u);
  EXPECT_EQ(s.EntryAt(1)->sys_status, 4);
  ASSERT_EQ(s.CountRow(), 3);  // the placed row follows view position 0
  EXPECT_EQ(s.Index(1), 1);
  EXPECT_EQ(s.Index(2), 3);
  EXPECT_EQ(s.RemoveInserted(), 1);
  EXPECT_EQ(s.Index(1), 2);
  s.ClearView();
  EXPECT_EQ(s.CountRow(), 3);
}

}  // namespace
