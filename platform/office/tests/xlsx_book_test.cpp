// The .xlsx reader: every cell of the fixtures is compared with what openpyxl reads from the
// same file; the cells are typed as the .xls reader types them; and damaged or hostile
// packages (assembled here byte by byte) end with their code, never a crash or a grown grid.
#include "platform/office/xlsx_book.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/office/tests/book_dump.h"
#include "platform/office/xls_book.h"
#include "platform/office/zip_archive.h"
#include "support/endian.h"
#include "testing/temp_dir.h"

namespace {

const std::string kData = PLEXO_TEST_DATA;
using Bytes = std::vector<uint8_t>;

::testing::AssertionResult SameAsOpenpyxl(const std::string& workbook, CXlsBook& book) {
  return booktest::SameAsChecker("openpyxl_check.py", workbook, book);
}

TEST(XlsxBook, EveryCellEqualsOpenpyxlsReading) {
  for (const char* name : {"book_cells.xlsx", "book_import.xlsx", "book_parts.xlsx"}) {
    SCOPED_TRACE(name);
    CXlsBook book;
    ASSERT_TRUE(book.Load((kData + "/" + name).c_str())) << book.LoadError();
    EXPECT_TRUE(SameAsOpenpyxl(kData + "/" + name, book));
  }
}

TEST(XlsxBook, CellsAreTypedAsTheXlsReaderTypesThem) {
  CXlsBook book;
  ASSERT_TRUE(book.Load((kData + "/book_parts.xlsx").c_str()));
  ASSERT_EQ(book.GetSheetCount(), 2);  // the chart sheet is not a worksheet
  CXlsSheet* s = book.GetSheet(0);
  auto kind = [s](uint32_t r, uint32_t c) {
    const CXlsCell* cell = s->Find(r, c);
    return cell ? cell->GetKind() : CXlsCell::kEmpty;
  };
  EXPECT_EQ(kind(0, 0), CXlsCell::kNarrowText);
  EXPECT_STREQ(s->Find(0, 0)->GetString(), "plain");
  EXPECT_EQ(std::u16string(s->Find(0, 1)->GetWString()), u"rich bold \uD55C\uAE00");
  EXPECT_EQ(std::u16string(s->Find(0, 2)->GetWString()), u"\u6F22\u5B57");  // no phonetic run
  EXPECT_EQ(kind(0, 3), CXlsCell::kEmpty);                                  // empty shared string
  EXPECT_EQ(kind(1, 0), CXlsCell::kDouble);  // a formula's cached result
  EXPECT_EQ(s->Find(1, 0)->GetDouble(), 3.0);
  EXPECT_STREQ(s->Find(1, 1)->GetString(), "ab");
  EXPECT_EQ(kind(1, 2), CXlsCell::kInteger);  // Boolean TRUE
  EXPECT_EQ(s->Find(1, 2)->GetInteger(), 1);
  EXPECT_EQ(kind(1, 3), CXlsCell::kEmpty);  // #DIV/0!
  EXPECT_EQ(s->Find(1, 4)->GetInteger(), 0);
  EXPECT_STREQ(s->Find(2, 1)->GetString(), "inline \xE9");  // 8-bit as the workbook keeps it
  EXPECT_EQ(s->Find(3, 1)->GetDouble(), -2250.0);           // a cell without its reference
  EXPECT_EQ(s->Find(3, 7)->GetDouble(), 45356.25);          // ISO date as a serial day number
  // Number formats reach the cells through their XF, as for .xls.
  const auto& g = book.globals();
  const uint16_t xf = s->Find(3, 2)->GetXf();
  ASSERT_LT(xf, g.xfs.size());
  ASSERT_EQ(g.xfs[xf].format, 164);
  ASSERT_EQ(g.formats.size(), 1u);
  EXPECT_EQ(g.formats[0].text.narrow, "yyyy/mm/dd");
  // The dimension claims the whole sheet; the grid holds what the cells reach.
  EXPECT_EQ(s->GetRowCount(), 6u);
  EXPECT_EQ(s->GetColumnCount(), 8u);
  // Names fitting 8 bits are stored narrow, as a workbook stores them.
  EXPECT_EQ(book.GetSheetByName(std::string_view("\xC9t\xE9")), book.GetSheet(1));
  EXPECT_EQ(book.GetSheetByName(std::u16string_view(u"\u00C9t\u00E9")), nullptr);
}

TEST(XlsxBook, LargeSheetsAndWideNamesOfTheFormat) {
  CXlsBook book;
  ASSERT_TRUE(book.Load((kData + "/book_cells.xlsx").c_str()));
  CXlsSheet* s = book.GetSheet(0);
  EXPECT_STREQ(s->Find(69999, 299)->GetString(), "past the old sheet size");
  // One cell far to the right widens its own row, not the rows before it.
  EXPECT_LT(s->GetCellSlots(), 400u);
  EXPECT_EQ(s->Find(1, 6), nullptr);
  EXPECT_EQ(book.GetSheetByName(std::u16string_view(u"\uC2DC\uD2B8")), book.GetSheet(1));
  EXPECT_EQ(book.GetSheetByName(std::string_view("Sheet1")), s);
  EXPECT_EQ(book.GetSheet(2)->GetRowCount(), 0u);
  EXPECT_EQ(s->Find(2, 2)->GetKind(), CXlsCell::kEmpty);  // a formula without a cached result
}

// --- packages assembled here ----------------------------------------------------------------

struct Part {
  std::string name;
  std::string text;
  bool deflate = true;
};

Bytes Deflate(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, text.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void Put16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Put32(Bytes& b, uint32_t v) { Put16(b, uint16_t(v)), Put16(b, uint16_t(v >> 16)); }

// A zip archive of the parts, laid out as the reader's header comment tables it.
Bytes Zip(const std::vector<Part>& parts) {
  Bytes out, directory;
  for (const Part& p : parts) {
    const Bytes data = p.deflate ? Deflate(p.text) : Bytes(p.text.begin(), p.text.end());
    const uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(p.text.data()), static_cast<uInt>(p.text.size()));
    const uint32_t offset = static_cast<uint32_t>(out.size());
    for (Bytes* b : {&out, &directory}) {
      const bool central = b == &directory;
      Put32(*b, central ? 0x02014B50 : 0x04034B50);
      if (central) Put16(*b, 20);
      Put16(*b, 20);
      Put16(*b, 0);
      Put16(*b, p.deflate ? 8 : 0);
      Put32(*b, 0);
      Put32(*b, crc);
      Put32(*b, static_cast<uint32_t>(data.size()));
      Put32(*b, static_cast<uint32_t>(p.text.size()));
      Put16(*b, static_cast<uint16_t>(p.name.size()));
      Put16(*b, 0);
      if (central) {
        Put16(*b, 0), Put16(*b, 0), Put16(*b, 0), Put32(*b, 0), Put32(*b, offset);
      }
      b->insert(b->end(), p.name.begin(), p.name.end());
    }
    out.insert(out.end(), data.begin(), data.end());
  }
  const uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  Put32(out, 0x06054B50);
  Put16(out, 0), Put16(out, 0);
  Put16(out, static_cast<uint16_t>(parts.size())), Put16(out, static_cast<uint16_t>(parts.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, directory_offset);
  Put16(out, 0);
  return out;
}

const char kWorkbook[] =
    "<workbook xmlns:r='r'><sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>";
const char kRels[] =
    "<Relationships><Relationship Id='rId1' Type='x/worksheet' Target='worksheets/s.xml'/>"
    "</Relationships>";

std::string Sheet(const std::string& rows) {
  return "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
}

// A package of one sheet; `replace` swaps parts by name (an empty text drops the part).
Bytes Package(const std::string& sheet, std::map<std::string, std::string> replace = {}) {
  std::vector<Part> parts = {{"xl/workbook.xml", kWorkbook},
                             {"xl/_rels/workbook.xml.rels", kRels},
                             {"xl/worksheets/s.xml", sheet}};
  for (auto& p : parts)
    if (replace.count(p.name)) p.text = replace[p.name];
  std::erase_if(parts, [](const Part& p) { return p.text.empty(); });
  return Zip(parts);
}

int Read(const Bytes& bytes, CXlsBook* book = nullptr) {
  CXlsBook local;
  return CXlsxReader::Read(bytes, book ? *book : local);
}

// Offset of the central directory entry `i`.
size_t CentralEntry(const Bytes& zip, int i) {
  size_t at = support::LoadLE32(zip.data() + zip.size() - 6);
  for (; i > 0; --i)
    at += 46 + support::LoadLE16(zip.data() + at + 28) + support::LoadLE16(zip.data() + at + 30) +
          support::LoadLE16(zip.data() + at + 32);
  return at;
}

TEST(XlsxBook, ASmallPackageReads) {
  CXlsBook book;
  ASSERT_EQ(Read(Package(Sheet("<row r='2'><c r='B2'><v>4.5</v></c><c r='C2' t='s'><v>7</v></c>"
                               "<c r='XFD1048576'><v>1</v></c></row>")),
                 &book),
            CXlsxReader::kOk);
  ASSERT_EQ(book.GetSheetCount(), 1);
  EXPECT_EQ(book.GetSheet(0)->Find(1, 1)->GetDouble(), 4.5);
  EXPECT_EQ(book.GetSheet(0)->Find(1, 2), nullptr);  // shared string index past the table
  EXPECT_EQ(book.GetSheet(0)->Find(1048575, 16383)->GetDouble(), 1.0);
}

TEST(XlsxBook, DamagedArchivesEndWithTheirCode) {
  const Bytes good = Package(Sheet("<row><c><v>1</v></c></row>"));
  ASSERT_EQ(Read(good), CXlsxReader::kOk);
  const size_t end = good.size() - 22;
  const size_t first = CentralEntry(good, 0);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int width;
    int code;
  };
  const Case cases[] = {
      {"more entries than the directory holds", end + 8, 9, 2, CZipArchive::kErrMultiDisk},
      {"both counts past the directory", end + 8, 0x00090009, 4, CZipArchive::kErrDirectory},
      {"directory offset past the end", end + 16, 0x7FFFFFF0, 4, CZipArchive::kErrDirectory},
      {"directory size past the end", end + 12, 0x7FFFFFF0, 4, CZipArchive::kErrDirectory},
      {"entry count of zip64", end + 10, 0xFFFF, 2, CZipArchive::kErrZip64},
      {"size of zip64", first + 24, 0xFFFFFFFF, 4, CZipArchive::kErrZip64},
      {"local header past the end", first + 42, 0x7FFFFFF0, 4, CZipArchive::kErrDirectory},
      {"data past the end", first + 20, 0x7FFFFFF0, 4, CZipArchive::kErrDirectory},
      {"second disk", end + 4, 1, 2, CZipArchive::kErrMultiDisk},
      {"encrypted", first + 8, 1, 2, CZipArchive::kErrUnsupported},
      {"method 12", first + 10, 12, 2, CZipArchive::kErrUnsupported},
      {"wrong CRC", first + 16, 0x12345678, 4, CZipArchive::kErrCorrupt},
      {"size smaller than the data inflates to", first + 24, 3, 4, CZipArchive::kErrCorrupt},
      {"size larger than the data inflates to", first + 24, 5000, 4, CZipArchive::kErrCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    if (c.width == 2)
      support::StoreLE16(bad.data() + c.at, static_cast<uint16_t>(c.value));
    else
      support::StoreLE32(bad.data() + c.at, c.value);
    EXPECT_EQ(Read(bad), c.code);
  }
  Bytes locator = good;  // a zip64 end locator before the end record
  const uint8_t sig[] = {0x50, 0x4B, 0x06, 0x07};
  locator.insert(locator.begin() + static_cast<ptrdiff_t>(end), 20, 0);
  std::copy(std::begin(sig), std::end(sig), locator.begin() + static_cast<ptrdiff_t>(end));
  EXPECT_EQ(Read(locator), CZipArchive::kErrZip64);
  EXPECT_EQ(Read(Bytes{'P', 'K', 3, 4, 0, 0}), CZipArchive::kErrNotZip);
  EXPECT_EQ(Read(Bytes(good.begin(), good.end() - 1)), CZipArchive::kErrNotZip);
}

TEST(XlsxBook, BombsAreRefusedByRatioAndSize) {
  // 2 MiB of blanks packs a thousandfold: past the ratio bound, refused before inflating.
  const std::string blanks(2u << 20, ' ');
  EXPECT_EQ(Read(Package(Sheet("<row/>") + blanks)), CZipArchive::kErrTooLarge);
  // At the floor the ratio is not asked.
  const std::string floor(CZipArchive::kRatioFloor - Sheet("<row/>").size(), ' ');
  EXPECT_EQ(Read(Package(Sheet("<row/>") + floor)), CXlsxReader::kOk);
  // A stored size past the entry limit is refused whatever the data.
  Bytes big = Package(Sheet("<row/>"));
  support::StoreLE32(big.data() + CentralEntry(big, 2) + 24,
                     static_cast<uint32_t>(CZipArchive::kMaxEntryBytes + 1));
  EXPECT_EQ(Read(big), CZipArchive::kErrTooLarge);
}

std::string Nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) open += "<a>", close = "</a>" + close;
  return open + close;
}

TEST(XlsxBook, HostileXmlEndsWithItsCode) {
  const std::string laughs =
      "<?xml version='1.0'?><!DOCTYPE w [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]>"
      "<workbook>&b;</workbook>";
  const std::string external =
      "<?xml version='1.0'?><!DOCTYPE w [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><w>&x;</w>";
  // Letters that do not pack, so that the ratio bound is not what answers.
  std::string text_at_limit(CXlsxReader::kMaxTextBytes, 'x');
  uint32_t seed = 1;
  for (char& c : text_at_limit)
    c = static_cast<char>('a' + ((seed = seed * 1103515245 + 12345) >> 16) % 26);
  struct Case {
    const char* what;
    Bytes package;
    int code;
  };
  const Case cases[] = {
      {"entity expansion", Package(Sheet(""), {{"xl/workbook.xml", laughs}}),
       CXlsxReader::kErrDoctype},
      {"external entity", Package(Sheet(""), {{"xl/workbook.xml", external}}),
       CXlsxReader::kErrDoctype},
      {"depth at the limit", Package(Nested(CXlsxReader::kMaxXmlDepth)), CXlsxReader::kOk},
      {"depth past the limit", Package(Nested(CXlsxReader::kMaxXmlDepth + 1)),
       CXlsxReader::kErrXmlDepth},
      {"text at the limit",
       Package(Sheet("<row><c t='inlineStr'><is><t>" + text_at_limit + "</t></is></c></row>")),
       CXlsxReader::kOk},
      {"text past the limit",
       Package(Sheet("<row><c t='str'><v>x" + text_at_limit + "</v></c></row>")),
       CXlsxReader::kErrTextTooLong},
      {"not well-formed", Package("<worksheet><sheetData>"), CXlsxReader::kErrXml},
      {"row 0", Package(Sheet("<row r='0'/>")), CXlsxReader::kErrBadReference},
      {"cell in row 0", Package(Sheet("<row><c r='A0'><v>1</v></c></row>")),
       CXlsxReader::kErrBadReference},
      {"column past XFD", Package(Sheet("<row><c r='XFE1'><v>1</v></c></row>")),
       CXlsxReader::kErrBadReference},
      {"row past the sheet", Package(Sheet("<row><c r='A1048577'><v>1</v></c></row>")),
       CXlsxReader::kErrBadReference},
      {"reference without a row", Package(Sheet("<row><c r='AB'><v>1</v></c></row>")),
       CXlsxReader::kErrBadReference},
      {"a number that is none", Package(Sheet("<row><c><v>1,5</v></c></row>")),
       CXlsxReader::kErrBadValue},
      {"no workbook part", Package(Sheet(""), {{"xl/workbook.xml", ""}}),
       CXlsxReader::kErrMissingPart},
      {"no sheet part", Package(""), CXlsxReader::kErrMissingPart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CXlsBook book;
    EXPECT_EQ(Read(c.package, &book), c.code);
  }
}

// Each sheet's one cell on the last row costs the rows above it: sixteen such sheets pass
// the book's bound (before, each cost 16 MB of row entries that the bound did not count).
TEST(XlsxBook, FarDownCellsCountTheirRowsInTheBound) {
  for (const int sheets : {2, 16}) {
    SCOPED_TRACE(sheets);
    std::string workbook = "<workbook xmlns:r='r'><sheets>";
    std::string rels = "<Relationships>";
    for (int i = 1; i <= sheets; ++i) {
      const std::string n = std::to_string(i);
      workbook += "<sheet name='S" + n + "' sheetId='" + n + "' r:id='rId" + n + "'/>";
      rels += "<Relationship Id='rId" + n +
              "' Type='x/worksheet' Target='worksheets/s.xml'/>";
    }
    const Bytes package =
        Package(Sheet("<row r='1048576'><c r='A1048576'><v>1</v></c></row>"),
                {{"xl/workbook.xml", workbook + "</sheets></workbook>"},
                 {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"}});
    CXlsBook book;
    EXPECT_EQ(Read(package, &book),
              sheets == 2 ? CXlsxReader::kOk : CXlsxReader::kErrTooManyCells);
  }
}

TEST(XlsxBook, AFailedLoadLeavesAnEmptyBookAndItsCode) {
  testkit::TempDir dir;
  const Bytes bad = Package(Sheet("<row><c r='A0'><v>1</v></c></row>"));
  std::ofstream(dir / "bad.xlsx", std::ios::binary)
      .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
  CXlsBook book;
  ASSERT_TRUE(book.Load((kData + "/book_parts.xlsx").c_str()));
  EXPECT_FALSE(book.Load((dir / "bad.xlsx").c_str()));
  EXPECT_EQ(book.LoadError(), CXlsxReader::kErrBadReference);
  EXPECT_EQ(book.GetSheetCount(), 0);
  EXPECT_FALSE(book.Load((dir / "missing.xlsx").c_str()));
  EXPECT_EQ(book.LoadError(), CXlsBook::kErrNotWorkbook);
}

}  // namespace
