// The writers of workbook files: record layouts as golden bytes, the shared string table's
// CONTINUE split, the compound document and the zip archive read back by the project's readers
// and by Python's olefile and zipfile.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/office/compound_doc.h"
#include "platform/office/compound_doc_writer.h"
#include "platform/office/xls_writer.h"
#include "platform/office/zip_archive.h"
#include "platform/office/zip_writer.h"
#include "testing/command.h"
#include "testing/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Hex(const Bytes& b) { return testkit::HexText(b); }

bool WriteFileBytes(const std::string& path, const Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

// Each record as an independent reading of the layouts gives it (id, size, data).
TEST(XlsWriter, RecordLayouts) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* hex;
  };
  auto make = [](auto fn) {
    Bytes b;
    fn(b);
    return b;
  };
  xls::FontFields font;
  font.height = 280;
  font.bold = true;
  font.italic = true;
  font.underline = 1;
  font.colour = 9;
  font.name = u"Ab";
  xls::XfFields xf;
  xf.font = 5;
  xf.format = 164;
  xf.align_h = 2;
  xf.align_v = 1;
  xf.wrap = true;
  xf.border = 1;
  xf.border_colour = 8;
  xf.fill = 1;
  xf.fill_colour = 10;
  const xls::MergeRange merges[] = {{0, 1, 2, 3}};
  const Case kCases[] = {
      {"BOF globals", make([](Bytes& b) { xls::WriteBof(b, xls::kGlobalsSubstream); }),
       "0908"
       "1000"
       "0006"
       "0500"
       "a019"
       "cd07"
       "c1000000"
       "06000000"},
      {"FONT", make([&](Bytes& b) { xls::WriteFont(b, font); }),
       "3100"
       "1200"
       "1801"
       "0300"
       "0900"
       "bc02"
       "0000"
       "01"
       "00"
       "01"
       "00"
       "02"
       "00"
       "4162"},
      {"FORMAT wide", make([](Bytes& b) { xls::WriteFormat(b, 164, u"\\₩#"); }),
       "1e04"
       "0b00"
       "a400"
       "0300"
       "01"
       "5c00"
       "a920"
       "2300"},
      {"XF cell", make([&](Bytes& b) { xls::WriteXf(b, xf); }),
       "e000"
       "1400"
       "0500"
       "a400"
       "0100"
       "1a"
       "00"
       "00"
       "fc"
       "11110804"
       "08040004"
       "8a20"},
      {"BOUNDSHEET", make([](Bytes& b) { xls::WriteBoundSheet(b, u"S1"); }),
       "8500"
       "0a00"
       "00000000"
       "00"
       "00"
       "02"
       "00"
       "5331"},
      {"ROW with height", make([](Bytes& b) { xls::WriteRow(b, 3, 0, 4, 600, true, false, -1); }),
       "0802"
       "1000"
       "0300"
       "0000"
       "0400"
       "5802"
       "0000"
       "0000"
       "40010f00"},
      {"LABELSST", make([](Bytes& b) { xls::WriteLabelSst(b, 1, 2, 16, 7); }),
       "fd00"
       "0a00"
       "0100"
       "0200"
       "1000"
       "07000000"},
      {"NUMBER", make([](Bytes& b) { xls::WriteNumber(b, 1, 2, 15, 1.5); }),
       "0302"
       "0e00"
       "0100"
       "0200"
       "0f00"
       "000000000000f83f"},
      {"MERGEDCELLS", make([&](Bytes& b) { xls::WriteMergedCells(b, merges); }),
       "e500"
       "0a00"
       "0100"
       "0000"
       "0100"
       "0200"
       "0300"},
      {"COLINFO", make([](Bytes& b) { xls::WriteColInfo(b, 1, 2, 3072, 15, true); }),
       "7d00"
       "0c00"
       "0100"
       "0200"
       "000c"
       "0f00"
       "0100"
       "0000"},
      {"DIMENSIONS", make([](Bytes& b) { xls::WriteDimensions(b, 0, 70, 0, 4); }),
       "0002"
       "0e00"
       "00000000"
       "46000000"
       "0000"
       "0400"
       "0000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(c.bytes), c.hex);
  }
}

// A string that does not fit the SST record goes on in a CONTINUE opening with its option byte;
// a string whose header would not fit starts the CONTINUE; EXTSST points at bucket starts.
TEST(XlsWriter, SharedStringsContinue) {
  CXlsSstWriter sst;
  // 8 header bytes, then 8213 bytes of one narrow string (3 + 8210): 3 bytes of room remain,
  // too few for the next string's header and a character.
  EXPECT_EQ(sst.Add(std::u16string(8210, u'a')), 0u);
  EXPECT_EQ(sst.Add(u"bc"), 1u);
  EXPECT_EQ(sst.Add(u"bc"), 1u);
  EXPECT_EQ(sst.Add(std::u16string(9000, u'가')), 2u);
  Bytes out;
  sst.Write(out);
  // Records: SST with the first string whole (8 + 3 + 8210 bytes); a CONTINUE with "bc" whole
  // and the wide string's header and first 4108 characters; two CONTINUEs that open with the
  // option byte 01 and carry the other 4892 characters; EXTSST.
  std::string records;
  for (size_t at = 0; at + 4 <= out.size();) {
    const uint16_t size = uint16_t(out[at + 2] | out[at + 3] << 8);
    records += Hex({out[at], out[at + 1]}) + ":" + std::to_string(size) + ":" +
               Hex(Bytes(out.begin() + at + 4, out.begin() + at + 4 + std::min<size_t>(size, 5))) +
               " ";
    at += 4 + size;
  }
  EXPECT_EQ(records,
            "fc00:8221:0400000003 "  // total 4, unique 3
            "3c00:8224:0200006263 "  // "bc" narrow
            "3c00:8223:0100ac00ac "  // the wide string goes on: option byte 01, U+AC00 ...
            "3c00:1563:0100ac00ac "
            "ff00:10:08000c0000 ");  // 8 a bucket; the first string at stream position 12
  // The wide string's header lies at the end of the first CONTINUE: count 9000, option 01.
  EXPECT_EQ(Hex(Bytes(out.begin() + 12 + 8213 + 4 + 5, out.begin() + 12 + 8213 + 4 + 8)), "282301");
}

TEST(CompoundDocWriter, StreamsReadBackWithTheReaderAndOlefile) {
  testkit::TempDir dir;
  struct Case {
    const char* name;
    size_t size;  // past 109 x 128 sectors the FAT needs DIFAT sectors
  };
  const Case kCases[] = {{"small", 5000}, {"difat", 8u << 20}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes data(c.size);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 512);
    const Bytes other(4096, 0x5A);
    Bytes file;
    CCompoundDocWriter::Stream workbook{u"Workbook", {data}};
    const std::span<const uint8_t> whole(other);
    CCompoundDocWriter::Stream second{u"Second", {whole.first(100), whole.subspan(100)}};
    ASSERT_EQ(CCompoundDocWriter::Write({workbook, second},
                                        [&](std::span<const uint8_t> b) {
                                          file.insert(file.end(), b.begin(), b.end());
                                          return true;
                                        }),
              CCompoundDocWriter::kOk);
    EXPECT_EQ(file.size() % 512, 0u);
    const std::string path = dir / (std::string(c.name) + ".cfb");
    ASSERT_TRUE(WriteFileBytes(path, file));
    CCompoundDoc doc;
    ASSERT_TRUE(doc.Open(path.c_str(), CSectorFile::kModeRead));
    std::vector<uint8_t> read;
    ASSERT_EQ(doc.ReadStream("Workbook", read), CCompoundDoc::kOk);
    EXPECT_TRUE(read == data);
    ASSERT_EQ(doc.ReadStream("Second", read), CCompoundDoc::kOk);
    EXPECT_TRUE(read == other);
    ASSERT_TRUE(WriteFileBytes(path + ".data", data));
    const std::string out = testkit::RunCommand(
        "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]);"
        " print(sorted('/'.join(e) for e in o.listdir()), o.get_size('Workbook'),"
        " o.openstream('Workbook').read()==open(sys.argv[2],'rb').read())\" '" +
        path + "' '" + path + ".data'");
    EXPECT_EQ(out, "['Second', 'Workbook'] " + std::to_string(c.size) + " True\n");
  }
  // Streams the container keeps in its mini stream are not written here.
  Bytes small(100);
  EXPECT_EQ(CCompoundDocWriter::Write({{u"Workbook", {small}}}, [](auto) { return true; }),
            CCompoundDocWriter::kErrStreamTooSmall);
}

TEST(ZipWriter, EntriesReadBackWithTheReaderAndZipfile) {
  testkit::TempDir dir;
  Bytes file;
  CZipWriter zip([&](std::span<const uint8_t> b) {
    file.insert(file.end(), b.begin(), b.end());
    return true;
  });
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "<row r=\"" + std::to_string(i) + "\"/>";
  ASSERT_EQ(zip.AddEntry("mimetype", "application/x-test", CZipWriter::kStored), CZipWriter::kOk);
  ASSERT_EQ(zip.AddEntry("dir/큰.xml", big), CZipWriter::kOk);
  ASSERT_EQ(zip.AddEntry("empty", ""), CZipWriter::kOk);
  ASSERT_EQ(zip.Finish(), CZipWriter::kOk);
  EXPECT_EQ(zip.AddEntry("late", "x"), CZipWriter::kErrClosed);
  // The first entry's data is stored right after its 30-byte header and name.
  EXPECT_EQ(std::string(file.begin() + 38, file.begin() + 56), "application/x-test");

  CZipArchive archive;
  ASSERT_EQ(archive.Open(file), CZipArchive::kOk);
  ASSERT_EQ(archive.entries().size(), 3u);
  std::string inflated;
  ASSERT_EQ(archive.Extract("dir/큰.xml",
                            [&](std::span<const uint8_t> b) {
                              inflated.append(reinterpret_cast<const char*>(b.data()), b.size());
                              return true;
                            }),
            CZipArchive::kOk);
  EXPECT_EQ(inflated, big);
  EXPECT_LT(archive.Find("dir/큰.xml")->compressed, big.size() / 4);

  const std::string path = dir / "t.zip";
  ASSERT_TRUE(WriteFileBytes(path, file));
  const std::string out = testkit::RunCommand(
      "/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]);"
      " print(z.testzip(), z.namelist(), len(z.read('dir/큰.xml')), "
      "z.getinfo('mimetype').compress_type)\" '" +
      path + "'");
  EXPECT_EQ(out, "None ['mimetype', 'dir/큰.xml', 'empty'] " + std::to_string(big.size()) + " 0\n");
}

}  // namespace
