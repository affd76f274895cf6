// The compound document reader over containers written by the fixture script (and read the
// same way by olefile in the script's own check), and over damaged copies of them.
#include "platform/office/compound_doc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/endian.h"
#include "testing/temp_dir.h"

namespace {

const std::string kData = PLEXO_TEST_DATA;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 7 + size) & 0xFF);
  return b;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::u16string U16(const std::string& s) { return {s.begin(), s.end()}; }

TEST(CompoundDoc, ReadsStreamsEitherSideOfTheCutoffAndInStorages) {
  CCompoundDoc doc;
  ASSERT_TRUE(doc.Open(U16(kData + "/container_streams.cfb"), CSectorFile::kModeRead));
  struct Case {
    std::u16string_view path;
    size_t size;
  };
  // 4096 bytes come through the FAT, 4095 from the mini stream; both chains are scattered.
  const Case kCases[] = {{u"Big", 4096},          {u"\\Big", 4096},        {u"Small", 4095},
                         {u"Tiny", 1},            {u"Empty", 0},           {u"Store\\Inner", 700},
                         {u"\\Store\\Deep\\Leaf", 5000}, {u"Twin", 100},   {u"case", 10}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    uint32_t size = 0;
    ASSERT_EQ(doc.GetStreamSize(c.path, &size), CCompoundDoc::kOk);
    EXPECT_EQ(size, c.size);
    std::vector<uint8_t> bytes{1, 2, 3};
    ASSERT_EQ(doc.ReadStream(c.path, bytes), CCompoundDoc::kOk);
    EXPECT_EQ(bytes, Pattern(c.size));
  }
  std::vector<uint8_t> raw(700);
  EXPECT_EQ(doc.ReadStream(u"Store\\Inner", raw.data()), CCompoundDoc::kOk);
  EXPECT_EQ(raw, Pattern(700));
  std::vector<uint8_t> narrow;
  EXPECT_EQ(doc.ReadStream("Small", narrow), CCompoundDoc::kOk);
  EXPECT_EQ(narrow.size(), 4095u);
}

TEST(CompoundDoc, LookupIsExactAndFailuresLeaveThingsAsTheyWere) {
  CCompoundDoc doc;
  ASSERT_TRUE(doc.Open(U16(kData + "/container_streams.cfb"), CSectorFile::kModeRead));
  std::vector<uint8_t> bytes{9};
  EXPECT_EQ(doc.ReadStream(u"CASE", bytes), CCompoundDoc::kStreamNotFound);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(doc.ReadStream(u"Nowhere\\Inner", bytes), CCompoundDoc::kStreamNotFound);
  uint32_t size = 0;
  EXPECT_EQ(doc.GetStreamSize(u"big", &size), CCompoundDoc::kStreamNotFound);

  EXPECT_EQ(doc.ChangeDirectory(u".."), CCompoundDoc::kOk);  // the root stays the root
  EXPECT_EQ(doc.CurrentEntry(), 0u);
  ASSERT_EQ(doc.ChangeDirectory(u"Store"), CCompoundDoc::kOk);
  const uint32_t store = doc.CurrentEntry();
  EXPECT_EQ(doc.ReadStream(u"Inner", bytes), CCompoundDoc::kOk);
  EXPECT_EQ(doc.ReadStream(u"Deep\\Leaf", bytes), CCompoundDoc::kOk);
  EXPECT_EQ(doc.ReadStream(u"\\Big", bytes), CCompoundDoc::kOk);
  EXPECT_EQ(doc.ReadStream(u"Big", bytes), CCompoundDoc::kStreamNotFound);
  EXPECT_EQ(doc.CurrentEntry(), store);  // lookups restore the current storage
  EXPECT_EQ(doc.ChangeDirectory(u"Deep\\Missing"), CCompoundDoc::kStorageNotFound);
  EXPECT_EQ(doc.CurrentEntry(), store);
  EXPECT_EQ(doc.ChangeDirectory(u"Deep"), CCompoundDoc::kOk);
  EXPECT_EQ(doc.ChangeDirectory(u".."), CCompoundDoc::kOk);
  EXPECT_EQ(doc.CurrentEntry(), store);
  EXPECT_EQ(doc.ChangeDirectory(u"\\"), CCompoundDoc::kOk);
  EXPECT_EQ(doc.CurrentEntry(), 0u);

  // The two unused entries before the streams keep their numbers.
  ASSERT_GT(doc.entries().size(), 3u);
  EXPECT_TRUE(doc.entries()[1].name.empty());
  EXPECT_EQ(doc.entries()[3].name, u"Big");
  doc.Close();
  EXPECT_FALSE(doc.IsOpen());
  EXPECT_EQ(doc.ReadStream(u"Big", bytes), CCompoundDoc::kStreamNotFound);
}

TEST(CompoundDoc, MiniFatOfSeveralScatteredSectors) {
  CCompoundDoc doc;
  ASSERT_TRUE(doc.Open(U16(kData + "/container_mini.cfb"), CSectorFile::kModeRead));
  for (int i = 0; i < 4; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%03d", i);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(doc.ReadStream(name, bytes), CCompoundDoc::kOk) << name;
    EXPECT_EQ(bytes, Pattern(3000 + i)) << name;
  }
}

TEST(CompoundDoc, OpenFailures) {
  testkit::TempDir dir;
  CCompoundDoc doc;
  EXPECT_FALSE(doc.Open(U16(dir / "missing.cfb"), CSectorFile::kModeRead));
  EXPECT_FALSE(doc.Open(U16(kData + "/container_streams.cfb"), 0));
  auto bytes = ReadFile(kData + "/container_streams.cfb");
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  const Case kCases[] = {{"signature", 0, 0xD1},
                         {"sector size exponent 12", 30, 12},
                         {"mini sector size exponent 7", 32, 7},
                         {"FAT sector count past the file", 47, 0x7F}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto bad = bytes;
    bad[c.offset] = c.value;
    WriteFile(dir / "bad.cfb", bad);
    EXPECT_FALSE(doc.Open(U16(dir / "bad.cfb"), CSectorFile::kModeRead));
  }
  // Shorter than a header.
  WriteFile(dir / "short.cfb", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
  EXPECT_FALSE(doc.Open(U16(dir / "short.cfb"), CSectorFile::kModeRead));
}

// Damaged tables: the reader refuses the stream (or the file) instead of looping or reading
// outside the file.
class DamagedContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = ReadFile(kData + "/container_streams.cfb");
    ASSERT_GT(bytes_.size(), 2048u);
  }
  uint32_t Header(size_t at) const { return support::LoadLE32(&bytes_[at]); }
  // Byte offset of FAT entry n (the FAT's first sector is named in the header's DIFAT).
  size_t FatEntry(uint32_t n) const { return (Header(76) + 1) * 512 + 4 * n; }
  size_t DirEntry(uint32_t n) const {
    // The directory fits in its first sectors' chain; entries are found along it.
    uint32_t sector = Header(48);
    for (uint32_t k = 0; k < n / 4; ++k) sector = support::LoadLE32(&bytes_[FatEntry(sector)]);
    return (sector + 1) * 512 + 128 * (n % 4);
  }
  int Reopen(std::u16string_view stream, std::vector<uint8_t>& out, bool* opened) {
    WriteFile(dir_ / "damaged.cfb", bytes_);
    *opened = doc_.Open(U16(dir_ / "damaged.cfb"), CSectorFile::kModeRead);
    return *opened ? doc_.ReadStream(stream, out) : 0;
  }
  uint32_t StartOf(uint32_t entry) const { return support::LoadLE32(&bytes_[DirEntry(entry) + 116]); }

  testkit::TempDir dir_;
  CCompoundDoc doc_;
  std::vector<uint8_t> bytes_;
};

TEST_F(DamagedContainer, LoopingFatChain) {
  const uint32_t start = StartOf(3);  // "Big"
  support::StoreLE32(&bytes_[FatEntry(start)], start);
  std::vector<uint8_t> out;
  bool opened;
  EXPECT_EQ(Reopen(u"Big", out, &opened), CCompoundDoc::kStreamDamaged);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(out.empty());
}

TEST_F(DamagedContainer, ChainPastTheFileAndSizeBeyondTheChain) {
  support::StoreLE32(&bytes_[FatEntry(StartOf(3))], 0x00100000);
  std::vector<uint8_t> out;
  bool opened;
  EXPECT_EQ(Reopen(u"Big", out, &opened), CCompoundDoc::kStreamDamaged);

  bytes_ = ReadFile(kData + "/container_streams.cfb");
  support::StoreLE32(&bytes_[DirEntry(3) + 120], 0x7FFFFFFF);  // "Big" claims 2 GB
  EXPECT_EQ(Reopen(u"Big", out, &opened), CCompoundDoc::kStreamDamaged);
  support::StoreLE32(&bytes_[DirEntry(4) + 116], 0x00FFFFFF);  // "Small": mini sector far out
  EXPECT_EQ(Reopen(u"Small", out, &opened), CCompoundDoc::kStreamDamaged);
}

TEST_F(DamagedContainer, DirectoryCycleAndLinksOutside) {
  // The first child links to itself and has the root as its child, and a later entry links
  // outside the directory: each entry is placed once and the walk ends.
  const uint32_t first_child = support::LoadLE32(&bytes_[DirEntry(0) + 76]);
  support::StoreLE32(&bytes_[DirEntry(first_child) + 68], first_child);  // left = itself
  support::StoreLE32(&bytes_[DirEntry(first_child) + 76], 0);            // child = the root
  support::StoreLE32(&bytes_[DirEntry(5) + 72], 0x00FFFFFF);             // right: no such entry
  std::vector<uint8_t> out;
  bool opened;
  Reopen(u"Big", out, &opened);
  ASSERT_TRUE(opened);
  EXPECT_EQ(doc_.ReadStream(u"Big", out), CCompoundDoc::kOk);
  EXPECT_EQ(out, Pattern(4096));
}

TEST_F(DamagedContainer, LoopingDirectoryChainIsRefused) {
  const uint32_t dir = Header(48);
  support::StoreLE32(&bytes_[FatEntry(dir)], dir);
  std::vector<uint8_t> out;
  bool opened;
  Reopen(u"Big", out, &opened);
  EXPECT_FALSE(opened);
}

TEST(CompoundDoc, ReadOnlyFileOpensForReadingOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens read-only files for writing";
  testkit::TempDir dir;
  WriteFile(dir / "ro.cfb", ReadFile(kData + "/container_streams.cfb"));
  ::chmod((dir / "ro.cfb").c_str(), 0444);
  CCompoundDoc doc;
  EXPECT_FALSE(doc.Open(U16(dir / "ro.cfb"), CSectorFile::kModeRead | CSectorFile::kModeWrite));
  EXPECT_TRUE(doc.Open(U16(dir / "ro.cfb"), CSectorFile::kModeRead));
}

// A container over 7 MB needs more than the header's 109 FAT sectors: the rest come through
// the DIFAT chain. Made at test time by the fixture script.
TEST(CompoundDoc, FatBeyondTheHeaderThroughDifatSectors) {
  testkit::TempDir dir;
  const std::string cmd = "/usr/bin/python3 " + kData + "/make_workbooks.py --difat " + dir.path();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  CCompoundDoc doc;
  ASSERT_TRUE(doc.Open(U16(dir / "container_difat.cfb"), CSectorFile::kModeRead));
  std::vector<uint8_t> bytes;
  ASSERT_EQ(doc.ReadStream(u"Huge", bytes), CCompoundDoc::kOk);
  EXPECT_TRUE(bytes == Pattern(7'400'000));
  ASSERT_EQ(doc.ReadStream(u"After", bytes), CCompoundDoc::kOk);
  EXPECT_EQ(bytes, Pattern(5000));
}

}  // namespace
