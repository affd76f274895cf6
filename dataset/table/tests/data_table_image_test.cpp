// The data table's buffer images: column records and rows of every type against bytes made by
// hand, the change passes and their status words, encoded columns through the security control
// and the test provider,
// URL contents, loading with its size check, following parts, and image-table-image trips.
#include "dataset/table/data_table_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "datactl/security/security_control.h"
#include "dataset/table/code_page_text.h"
#include "dataset/table/tests/table_fixture.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/variant.h"
#include "platform/sys/settings.h"
#include "testing/image_bytes.h"
#include "testing/temp_dir.h"
#include "testing/test_security_provider.h"

namespace {

using imagetest::Body;
using imagetest::Bytes;
using imagetest::Column;
using imagetest::Prefixed;
using imagetest::Row;
using tabletest::Add;
using tabletest::AddConst;
using tabletest::Cell;

class FakeOwner : public IDataImageOwner {
 public:
  const CDataSettings* DataSettings() override { return &settings; }
  bool IsEncodeColumn(std::u16string_view id) override {
    for (const auto& e : encode) {
      if (e == id) return true;
    }
    return false;
  }
  bool SizeOverCheck() override { return size_check; }
  bool TakeSendDataHeader() override {
    bool was = send_header;
    send_header = false;
    return was;
  }
  void FailLoad(int code, std::u16string_view detail) override {
    fail_code = code;
    fail_detail = tabletest::Utf8(detail);
  }

  CDataSettings settings{949};
  std::vector<std::u16string> encode;
  bool size_check = true;
  bool send_header = false;
  int fail_code = 0;
  std::string fail_detail;
};

class DataTableImage : public ::testing::Test {
 protected:
  // The page's security control, started with the test provider.
  void SetUp() override {
    ASSERT_EQ(testkit::RegisterTestSecurityProvider(), S_OK);
    ASSERT_EQ(RegisterLuWSecurityU(), S_OK);
    ASSERT_EQ(plat::CreateInstanceByProgID(kLuWSecurityUProgID, IID_ILuSecurityU,
                                           reinterpret_cast<void**>(&provider)),
              S_OK);
    plat::ComQuery<ILuWSecurityU>(provider.get())
        ->put_KeyID(plat::CComBSTR(testkit::kTestSecurityKeyID));
    VARIANT_BOOL started = VARIANT_FALSE;
    ASSERT_EQ(provider->Init(&started), S_OK);
    ASSERT_EQ(started, VARIANT_TRUE);
  }
  void Ready() {
    owner.settings.security = provider;
    owner.settings.security_ready = VARIANT_TRUE;
  }
  void SetProviderFailing() {
    ASSERT_EQ(provider->RunCommand2(plat::CComBSTR(u"SetFailing"), plat::CComBSTR(u"1")), S_OK);
  }

  // GetBuffer2's order: column records, rows, build.
  std::vector<BYTE> Image(CDataTableImage& t, int use_update = -1, int* rows = nullptr,
                          UINT code_page = 949) {
    CDataBuffer buffer(&owner.settings);
    buffer.BeginBuild();
    EXPECT_GE(t.WriteColumnRecords(u"ds1", code_page, &buffer), 0);
    int n = use_update < 0 ? t.WriteAllRowsImage(u"me", nullptr, code_page, &buffer)
                           : t.WriteChangeImage(u"me", nullptr, code_page, &buffer, use_update);
    if (rows) *rows = n;
    BYTE* image = nullptr;
    int32_t size = 0;
    EXPECT_GT(buffer.Build(&image, &size), 0);
    std::vector<BYTE> out(image, image + size);
    CoTaskMemFree(image);
    return out;
  }

  // Parses an image and loads it into the table.
  int Load(CDataTableImage& t, const std::vector<BYTE>& image, int32_t part = 0) {
    CDataBuffer buffer(&owner.settings);
    buffer.BeginBuild();
    if (buffer.ParsePrefixed(image.data(), static_cast<int32_t>(image.size())) < 0) return -1;
    return t.LoadFromImage(&buffer, 949, part, 0);
  }

  static Bytes Stored(std::vector<BYTE> plain) {
    return Bytes().Text(testkit::TestSecurityProvider::EncryptBytes(plain));
  }

  plat::settings::ScopedSetting provider_rows{"security_providers",
                                              testkit::kTestSecurityProviderRow};
  plat::CComPtr<ILuSecurityU> provider;
  FakeOwner owner;
};

// One table with every type code the data table writes.
void AllTypes(CDataTableImage& t) {
  Add(t, u"NAME", CDataTable::kTypeString, CDataTable::kKindKeyValue, 10);
  Add(t, u"QTY", CDataTable::kTypeInt, CDataTable::kKindSequence, 5);
  Add(t, u"PRICE", CDataTable::kTypeDecimal, 0, 10, 2);
  Add(t, u"DAY", CDataTable::kTypeDate);
  Add(t, u"DOC", CDataTable::kTypeUrl);
  Add(t, u"FLAG", CDataTable::kTypeChar, CDataTable::kKindNotNull, 1);
  Add(t, u"BIG", CDataTable::kTypeBigInt, 0, 19);
  AddConst(t, u"K", u"C1");
  Add(t, u"SEC", CDataTable::kTypeString, 0, 8);
  Add(t, u"NUM", CDataTable::kTypeInt, 0, 5);
  Add(t, u"REF", CDataTable::kTypeString, CDataTable::kKindReference, 5);
  t.AppendRow(u"ab,7,12.5,20240131,,Y,-2,pw,258,r", 0, 0);
}

// The image of AllTypes, written from the format's tables.
Bytes AllTypesImage() {
  const std::vector<Column> columns = {
      {"NAME", 0, 1, 3, 11, 0},
      {"QTY", 0, 2, 7, 5, 0},
      {"PRICE", 0, 4, 0, 10, 2},
      {"DAY", 0, 8, 0, 9, 0},
      {"DOC_type", 0, 1, 0, 64, 0},
      {"DOC_size", 0, 2, 0, 14, 0},
      {"DOC", 0, 9, 0, 2048, 0},
      {"FLAG", 0, 12, 1, 2, 0},
      {"BIG", 0, 13, 0, 19, 0},
      {"K", 0, 1, 15, 2, 0},
      {"SEC", 0, 241, 0, 9, 0},
      // The encoded value (9 bytes) is longer than the declared size 5, which grows to it.
      {"NUM", 0, 242, 0, 9, 0}};
  auto stored = [](std::vector<BYTE> plain) {
    return Bytes().Text(testkit::TestSecurityProvider::EncryptBytes(plain));
  };
  Bytes row = Row(
      2, {Bytes().Text("ab"), Bytes().BE32(7), Bytes().Text("12.5"), Bytes().Text("20240131"),
          Bytes().Text(""), Bytes().BE32(0), Bytes(), Bytes().Text("Y"),
          Bytes().BE64(static_cast<uint64_t>(-2)), stored({'p', 'w', 0}), stored({0, 0, 1, 2})});
  return Prefixed(Body("ds1", columns, {row}));
}

TEST_F(DataTableImage, EveryTypeMatchesTheHandMadeImage) {
  Ready();
  owner.encode = {u"SEC", u"NUM"};
  CDataTableImage t(nullptr, &owner);
  AllTypes(t);
  int rows = 0;
  std::vector<BYTE> image = Image(t, -1, &rows);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(imagetest::Hex(image), imagetest::Hex(AllTypesImage().b));

  // And back into a table: the URL column comes back as three columns.
  CDataTableImage back(nullptr, &owner);
  ASSERT_EQ(Load(back, image), 1);
  ASSERT_EQ(back.CountColumn(), 12);
  const char16_t* expected[] = {u"ab", u"7", u"12.5", u"20240131", u"",   u"0",
                                u"",   u"Y", u"-2",   u"",         u"pw", u"258"};
  for (int c = 0; c < 12; ++c) {
    if (c == 9) continue;  // the constant
    EXPECT_EQ(Cell(back, 0, c), expected[c]) << c;
  }
  BSTR id = nullptr;
  int32_t type, kind, size, decimals;
  back.GetColumnInfo(4, &id, &type, &kind, &size, &decimals);
  EXPECT_EQ(plat::BstrView(id), u"DOC_type");
  EXPECT_EQ(type, CDataTable::kTypeString);
  EXPECT_EQ(size, 63);
  back.GetColumnInfo(9, &id, &type, &kind, &size, &decimals);
  EXPECT_EQ(kind, CDataTable::kKindConstant);
  SysFreeString(id);
  EXPECT_EQ(back.CountKey(), 1);
}

// An independent reader written from the format's tables alone decodes the same image.
TEST_F(DataTableImage, PythonDecoderReadsTheImage) {
  if (std::system("python3 -c 'import struct' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  Ready();
  owner.encode = {u"SEC", u"NUM"};
  CDataTableImage t(nullptr, &owner);
  AllTypes(t);
  t.AppendRow(u"c,-8,0.125,,,N,9000000000,,0", CDataTable::kRowInserted, 0);
  std::vector<BYTE> image = Image(t, 0);
  testkit::TempDir dir;
  const std::string path = dir / "image.bin";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  const std::string command = std::string("python3 ") + PLEXO_TEST_DATA + "/decode_image.py " +
                              path + " cp949 > " + (dir / "out.txt");
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "out.txt");
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string empty = testkit::TestSecurityProvider::EncryptBytes({0});
  const std::string num = testkit::TestSecurityProvider::EncryptBytes({0, 0, 0, 0});
  EXPECT_EQ(out,
            "kind G name ds1 columns 12 rows 1 consts 0\n"
            "column NAME type 1 kind 3 size 11 decimals 0\n"
            "column QTY type 2 kind 7 size 5 decimals 0\n"
            "column PRICE type 4 kind 0 size 10 decimals 2\n"
            "column DAY type 8 kind 0 size 9 decimals 0\n"
            "column DOC_type type 1 kind 0 size 64 decimals 0\n"
            "column DOC_size type 2 kind 0 size 14 decimals 0\n"
            "column DOC type 9 kind 0 size 2048 decimals 0\n"
            "column FLAG type 12 kind 1 size 2 decimals 0\n"
            "column BIG type 13 kind 0 size 19 decimals 0\n"
            "column K type 1 kind 15 size 2 decimals 0\n"
            "column SEC type 241 kind 0 size 9 decimals 0\n"
            "column NUM type 242 kind 0 size 9 decimals 0\n"
            "row 2 NAME='c' QTY=-8 PRICE=0.125 DAY='' DOC_type='' DOC_size=0 DOC=null FLAG='N' "
            "BIG=9000000000 SEC=enc:" +
                empty + " NUM=enc:" + num + "\n");
}

TEST_F(DataTableImage, SendHeaderLeavesOutTheTerminatorRoomOnce) {
  CDataTableImage t(nullptr, &owner);
  Add(t, u"S", CDataTable::kTypeString, 0, 20);
  auto size = [&] {
    std::vector<BYTE> image = Image(t);
    return (image[13 + 80 + 56] << 24) | (image[13 + 80 + 57] << 16) | (image[13 + 80 + 58] << 8) |
           image[13 + 80 + 59];
  };
  EXPECT_EQ(size(), 21);
  owner.send_header = true;
  EXPECT_EQ(size(), 20);
  EXPECT_EQ(size(), 21);
}

TEST_F(DataTableImage, EncodedColumnWithoutReadyProviderHasNoValues) {
  owner.encode = {u"N", u"M"};
  CDataTableImage t(nullptr, &owner);
  Add(t, u"N", CDataTable::kTypeInt, 0, 5);
  Add(t, u"m", CDataTable::kTypeInt, 0, 5);  // the list compares with case
  t.AppendRow(u"5,6", 0, 0);
  std::vector<BYTE> image = Image(t);
  Bytes expected = Prefixed(Body("ds1", {{"N", 0, 242, 0, 5, 0}, {"m", 0, 2, 0, 5, 0}},
                                 {Row(2, {Bytes(), Bytes().BE32(6)})}));
  EXPECT_EQ(imagetest::Hex(image), imagetest::Hex(expected.b));
}

TEST_F(DataTableImage, ProviderFailureEndsTheWrite) {
  Ready();
  owner.encode = {u"N"};
  CDataTableImage t(nullptr, &owner);
  Add(t, u"A", CDataTable::kTypeString, 0, 5);
  Add(t, u"N", CDataTable::kTypeInt, 0, 5);
  t.AppendRow(u"a,5", 0, 0);
  SetProviderFailing();
  CDataBuffer buffer(&owner.settings);
  buffer.BeginBuild();
  ASSERT_EQ(t.WriteColumnRecords(u"x", 949, &buffer), 2);
  EXPECT_EQ(t.WriteAllRowsImage(u"me", nullptr, 949, &buffer),
            CDataTableImage::kImageEncryptFailed);
  // The row the failure cut holds nothing of the image.
  BYTE* image = nullptr;
  int32_t size = 0;
  ASSERT_GT(buffer.Build(&image, &size), 0);
  const std::vector<BYTE> built(image, image + size);
  CoTaskMemFree(image);
  const Bytes expected =
      Prefixed(Body("x", {{"A", 0, 1, 0, 6, 0}, {"N", 0, 242, 0, 5, 0}}, {}));
  EXPECT_EQ(imagetest::Hex(built), imagetest::Hex(expected.b));
}

// Ids that meet in the image (the same first 39 bytes) keep the value of the last column of
// that id, in the first column of it, as values set by id put it.
TEST_F(DataTableImage, IdsThatMeetInTheImageTakeTheLastValue) {
  const std::u16string stem(39, u'C');
  CDataTableImage t(nullptr, &owner);
  Add(t, stem + u"1", CDataTable::kTypeString, 0, 3);
  Add(t, u"N", CDataTable::kTypeInt, 0, 5);
  Add(t, stem + u"2", CDataTable::kTypeString, 0, 3);
  t.AppendRow(u"ab,7,cd", 0, 0);
  const std::string id(39, 'C');
  const Bytes expected = Prefixed(
      Body("ds1", {{id, 0, 1, 0, 4, 0}, {"N", 0, 2, 0, 5, 0}, {id, 0, 1, 0, 4, 0}},
           {Row(2, {Bytes().Text("cd"), Bytes().BE32(7), Bytes()})}));
  EXPECT_EQ(imagetest::Hex(Image(t)), imagetest::Hex(expected.b));
}

// Which rows a change image holds, in which order and with which status words.
TEST_F(DataTableImage, ChangePassesAndStatusWords) {
  auto build = [](CDataTableImage& t) {
    Add(t, u"k", CDataTable::kTypeInt, 0, 5);
    for (const char16_t* line : {u"1", u"2", u"3", u"4"}) t.AppendRow(line, 0, 0);
    t.SetString(1, 0, u"20", 1);  // updated
    t.DeleteRow(2, 0);            // deleted in place
    t.AppendRow(u"5", CDataTable::kRowInserted, 0);
  };
  auto statuses = [&](const std::vector<BYTE>& image) {
    CDataBuffer b;
    std::string out;
    int n = b.ParsePrefixed(image.data(), static_cast<int32_t>(image.size()));
    for (int i = 1; i <= n; ++i) {
      out += std::to_string(b.ReadRow(i)) + ":";
      int32_t v;
      std::memcpy(&v, b.Column(0).value.data(), 4);
      out += std::to_string(v) + " ";
    }
    return out;
  };
  CDataTableImage t(nullptr, &owner);
  build(t);
  // Without the use-update flag an update is a delete of the old and an insert of the new.
  EXPECT_EQ(statuses(Image(t, 0)), "4:3 4:2 2:20 2:5 ");
  EXPECT_EQ(statuses(Image(t, 1)), "4:3 3:20 2:5 ");
  // All rows: every live row as an insert, the deleted one left out.
  EXPECT_EQ(statuses(Image(t)), "2:1 2:20 2:4 2:5 ");
}

TEST_F(DataTableImage, UrlContentsAreEmbedded) {
  testkit::TempDir dir;
  const std::string path = dir / "note.txt";
  std::ofstream(path) << "hello";
  CDataTableImage t(nullptr, &owner);
  Add(t, u"F", CDataTable::kTypeUrl);
  t.AppendRow(nullptr, CDataTable::kRowInserted, 0);
  t.SetString(0, 0, std::u16string(path.begin(), path.end()).c_str(), 0);
  std::vector<BYTE> image = Image(t, 0);
  Bytes row = Row(2, {Bytes().Text("txt"), Bytes().BE32(5), Bytes().Raw("hello")});
  EXPECT_EQ(std::vector<BYTE>(image.end() - row.size(), image.end()), row.b);

  t.SetString(0, 0, u"/no/such/file.txt", 0);
  CDataBuffer buffer(&owner.settings);
  buffer.BeginBuild();
  t.WriteColumnRecords(u"x", 949, &buffer);
  EXPECT_EQ(t.WriteChangeImage(u"me", nullptr, 949, &buffer, 0),
            CDataTableImage::kImageFileNotOpened);
}

TEST_F(DataTableImage, SizeCheckOfLoading) {
  struct Case {
    std::vector<Column> columns;
    bool check;
    bool rows;
    int code;
    const char* detail;
  };
  const Case cases[] = {
      {{{"A", 0, 1, 0, 6145, 0}}, true, true, 50085, "Column : [A] Size : [6144]"},
      {{{"A", 0, 2, 0, 6145, 0}}, true, true, 50085, "Column : [A] Size : [6145]"},
      {{{"A", 0, 1, 0, 6144, 0}}, true, true, 0, ""},
      {{{"A", 0, 1, 0, 4097, 0}, {"B", 0, 10, 0, 4098, 0}},
       true,
       true,
       50084,
       "Total Size : [8193]"},
      {{{"A", 0, 1, 0, 4097, 0}, {"B", 0, 1, 0, 4097, 0}}, true, true, 0, ""},
      {{{"A", 0, 1, 0, 6145, 0}}, false, true, 0, ""},
      {{{"A", 0, 1, 0, 0x7FFFFFFF, 0}, {"B", 0, 12, 0, -5, 0}}, false, true, 0, ""},
      {{{"A", 0, 1, 0, 6145, 0}}, true, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    owner.size_check = c.check;
    owner.fail_code = 0;
    std::vector<Bytes> rows;
    if (c.rows) rows.push_back(Row(0, std::vector<Bytes>(c.columns.size(), Bytes().Text("v"))));
    CDataTableImage t(nullptr, &owner);
    EXPECT_EQ(Load(t, Prefixed(Body("", c.columns, rows)).b), c.code ? 0 : 1);
    EXPECT_EQ(owner.fail_code, c.code);
    EXPECT_EQ(owner.fail_detail, c.code ? c.detail : "");
    EXPECT_EQ(t.CountColumn(), c.code ? 0 : static_cast<int>(c.columns.size()));
    owner.fail_detail.clear();
  }
}

TEST_F(DataTableImage, LoadingRowsPartsAndFailures) {
  Ready();
  const std::vector<Column> columns = {{"ID", 0, 252, 0, 2, 0}, {"N", 0, 2, 0, 5, 0}};
  auto image = [&](std::vector<Column> cols, uint32_t status, const char* id, uint32_t n) {
    return Prefixed(Body("", cols, {Row(status, {Stored({BYTE(id[0]), 0}), Bytes().BE32(n)})})).b;
  };
  CDataTableImage t(nullptr, &owner);
  ASSERT_EQ(Load(t, image(columns, 4, "a", 1)), 1);
  // A deleted row of the image becomes a normal row; its word stays the last read code.
  EXPECT_EQ(t.SysStatus(0), CDataTable::kRowNormal);
  EXPECT_EQ(t.LastReadCode(), 4);
  BSTR id = nullptr;
  int32_t type, kind, size, decimals;
  t.GetColumnInfo(0, &id, &type, &kind, &size, &decimals);
  SysFreeString(id);
  EXPECT_EQ(type, CDataTable::kTypeChar);
  EXPECT_EQ(size, 1);

  // A following part appends to the columns it has; a part of another layout is refused.
  ASSERT_EQ(Load(t, image(columns, 2, "b", 2), 1), 1);
  EXPECT_EQ(t.CountRow(), 2);
  EXPECT_EQ(Cell(t, 1, 0), u"b");
  EXPECT_EQ(Cell(t, 1, 1), u"2");
  EXPECT_EQ(Load(t, image({{"N", 0, 2, 0, 5, 0}, {"ID", 0, 252, 0, 2, 0}}, 2, "c", 3), 1), 0);
  EXPECT_EQ(t.CountRow(), 2);

  // A provider that is not ready stops the load with the rows read so far.
  owner.settings.security_ready = VARIANT_FALSE;
  EXPECT_EQ(Load(t, image(columns, 2, "d", 4), 1), 0);
  EXPECT_EQ(t.LastReadCode(), CDataBuffer::kReadNotReady);
  EXPECT_EQ(t.CountRow(), 2);
}

// Every ASCII character is written as the code page's converter writes it, in each code page
// whose ASCII text the writer copies byte for byte (a yen-sign code page among them).
TEST_F(DataTableImage, AsciiTextIsWrittenAsTheConverterWritesIt) {
  std::u16string ascii;
  for (char16_t u = 1; u < 0x80; ++u) ascii += u;
  for (UINT cp : {932u, 936u, 949u, 950u, 1252u}) {
    SCOPED_TRACE(cp);
    CDataTableImage t(nullptr, &owner);
    Add(t, u"S", CDataTable::kTypeString, 0, 200);
    ASSERT_EQ(t.AppendRow(nullptr, 0, 0), 0);
    ASSERT_EQ(t.SetString(0, 0, ascii.c_str(), 0), 1);
    const std::vector<BYTE> image = Image(t, -1, nullptr, cp);
    CDataBuffer buffer(&owner.settings);
    ASSERT_EQ(buffer.ParsePrefixed(image.data(), static_cast<int32_t>(image.size())), 1);
    ASSERT_GE(buffer.ReadRow(1), 0);
    const std::string expected = cptext::ToNarrow(cp, ascii.c_str(), 8191);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Column(0).value.data())), expected);
  }
}

// A text cell's length and whether it is all ASCII are read several units at a time within
// its room (sixteen, then eight to the room's end, the last eight overlapping; four and one by
// one in a short room): every length up to the room, with a unit above ASCII at each place
// (and past the end, where it must not count), is written as the converter writes the text,
// cut at the column's size. Rooms that take each of those steps.
TEST_F(DataTableImage, TextCellsOfEveryLengthInTheirRoom) {
  for (const int size : {5, 9, 21, 31}) {
    SCOPED_TRACE(size);
    CDataTableImage t(nullptr, &owner);
    Add(t, u"S", CDataTable::kTypeString, 0, size);
    std::vector<std::u16string> texts;
    for (int n = 0; n <= size; ++n) {
      std::u16string ascii;
      for (int k = 0; k < n; ++k) ascii.push_back(static_cast<char16_t>(u'a' + k % 26));
      texts.push_back(ascii);
      for (int at = 0; at < n; ++at) {
        std::u16string wide = ascii;
        wide[at] = u'\uAC00';
        texts.push_back(wide);
      }
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      ASSERT_EQ(t.AppendRow(nullptr, 0, 0), static_cast<int>(i));
      // A longer text above ASCII first, whose units may stay behind the shorter one's NUL.
      ASSERT_EQ(t.SetString(static_cast<int>(i), 0,
                            std::u16string(static_cast<size_t>(size), u'\uAC00').c_str(), 0),
                1);
      ASSERT_EQ(t.SetString(static_cast<int>(i), 0, texts[i].c_str(), 0), 1);
    }
    const std::vector<BYTE> image = Image(t);
    CDataBuffer buffer(&owner.settings);
    ASSERT_EQ(buffer.ParsePrefixed(image.data(), static_cast<int32_t>(image.size())),
              static_cast<int32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_GE(buffer.ReadRow(static_cast<int32_t>(i + 1)), 0);
      // The image column holds `size` bytes and the NUL: a longer narrow text is cut there.
      const std::string expected =
          cptext::ToNarrow(949, texts[i].c_str(), 8191).substr(0, static_cast<size_t>(size));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Column(0).value.data())),
                expected);
      EXPECT_EQ(buffer.Column(0).value_length, static_cast<int32_t>(expected.size() + 1));
    }
  }
}

// A loaded text cell holds what the cell writers store: cut at the column's size, narrow text
// with a byte above 0x7F anywhere read through the code page, UTF-16 and UTF-8 values in the
// wide data code pages; a decimal -0 leaves a fresh cell +0; an integer of a following part
// whose column the first part made a decimal goes in as a decimal.
TEST_F(DataTableImage, LoadedCellsMatchTheCellWriters) {
  struct Case {
    int32_t data_cp;
    std::string stored;  // the text value's bytes, NUL excluded
    std::u16string cell;
  };
  const std::string utf16_abcdefg = "\xFF\xFE" + std::string("a\0b\0c\0d\0e\0f\0g\0", 14);
  const Case cases[] = {
      {949, "abcdefg", u"abcd"},
      {949, "abcd", u"abcd"},
      {949, "", u""},
      {949, "\xC7\xD1\xB1\xDB", u"\xD55C\xAE00"},
      {949, "ab\307\321cdef", u"ab\uD55Cc"},
      {-1, "wxyz!", u"wxyz"},
      {1200, utf16_abcdefg, u"abcd"},
      {65001, "\355\225\234\352\270\200abc", u"\uD55C\uAE00ab"},
      {1201, "abc", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.data_cp << " " << tabletest::Utf8(c.cell));
    owner.settings.code_page = c.data_cp;
    const std::vector<Column> columns = {{"S", 0, 1, 0, 5, 0}, {"D", 0, 4, 0, 10, 2}};
    // UTF-16 text ends in a 2-byte NUL.
    const Bytes text = Bytes().Raw(c.stored).Raw(std::string(c.data_cp == 1200 ? 2 : 1, '\0'));
    const std::vector<BYTE> image =
        Prefixed(Body("", columns, {Row(2, {text, Bytes().Text("-0")})})).b;
    CDataTableImage t(nullptr, &owner);
    ASSERT_EQ(Load(t, image), 1);
    EXPECT_EQ(Cell(t, 0, 0), c.cell);
    plat::CComVariant v;
    ASSERT_EQ(t.GetValue(0, 1, &v), 1);
    ASSERT_EQ(v.vt, VT_R8);
    EXPECT_FALSE(std::signbit(v.dblVal));
  }
  owner.settings.code_page = 949;
  CDataTableImage t(nullptr, &owner);
  ASSERT_EQ(Load(t, Prefixed(Body("", {{"N", 0, 4, 0, 10, 2}}, {Row(2, {Bytes().Text("1.5")})})).b),
            1);
  ASSERT_EQ(Load(t, Prefixed(Body("", {{"N", 0, 2, 0, 5, 0}}, {Row(2, {Bytes().BE32(7)})})).b, 1),
            1);
  plat::CComVariant v;
  ASSERT_EQ(t.GetValue(1, 0, &v), 1);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(v.dblVal, 7.0);
}

// Table to image to table to image gives the same bytes, in every data code page, encoded
// columns included: encoded integers come back whole, and encoded numbers written in the
// wide code pages read back.
TEST_F(DataTableImage, RoundTripsKeepTheBytes) {
  Ready();
  owner.encode = {u"ES", u"EI", u"EB", u"ED"};
  for (int32_t cp : {949, 1200, 65001}) {
    SCOPED_TRACE(cp);
    owner.settings.code_page = cp;
    CDataTableImage t(nullptr, &owner);
    Add(t, u"S", CDataTable::kTypeString, CDataTable::kKindKeyValue, 12);
    Add(t, u"C", CDataTable::kTypeChar, 0, 2);
    Add(t, u"I", CDataTable::kTypeInt, CDataTable::kKindNotNull, 5);
    Add(t, u"B", CDataTable::kTypeBigInt, 0, 19);
    Add(t, u"D", CDataTable::kTypeDecimal, 0, 12, 3);
    Add(t, u"T", CDataTable::kTypeDate);
    Add(t, u"ES", CDataTable::kTypeString, 0, 12);
    Add(t, u"EI", CDataTable::kTypeInt, 0, 9);
    Add(t, u"EB", CDataTable::kTypeBigInt, 0, 19);
    Add(t, u"ED", CDataTable::kTypeDecimal, 0, 12, 3);
    t.AppendRow(u"\xD55C\xAE00,ab,-1,-9000000000,1.125,20240229,\xD55C,258,-3,2.5", 0, 0);
    t.AppendRow(u",,0,0,0,,,0,0,0", 0, 0);
    t.AppendRow(u"x,y,2147483647,9223372036854775807,-0.001,19991231,s,-2,9000000000,-7.25", 0, 0);
    std::vector<BYTE> first = Image(t);
    CDataTableImage back(nullptr, &owner);
    ASSERT_EQ(Load(back, first), 1);
    EXPECT_EQ(Cell(back, 0, 0), u"\xD55C\xAE00");
    EXPECT_EQ(Cell(back, 0, 5), u"20240229");
    EXPECT_EQ(Cell(back, 0, 6), u"\xD55C");
    EXPECT_EQ(Cell(back, 0, 7), u"258");
    EXPECT_EQ(Cell(back, 2, 7), u"-2");
    EXPECT_EQ(Cell(back, 2, 8), u"9000000000");
    EXPECT_EQ(Cell(back, 2, 9), u"-7.25");
    EXPECT_EQ(imagetest::Hex(Image(back)), imagetest::Hex(first));
  }
}

}  // namespace
