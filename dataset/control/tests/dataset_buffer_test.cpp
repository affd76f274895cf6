// The buffer interface: buffer images in whole and in parts, change text and images out,
// the wrapped session key and request keys, and the frame scanners of replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dataset/control/tests/dataset_fixture.h"
#include "testing/temp_dir.h"

using namespace dstest;

namespace {

struct World {
  CComPtr<CLuDataSetU> ds = plat::MakeComObject<CLuDataSetU>();
  Log log;
  CComPtr<FakeBoundControl> sink = plat::MakeComObject<FakeBoundControl>(&log);
  CComPtr<testkit::RecordingScriptSink> script;
  World() {
    ds->AddDataSink(sink.get(), 1);
    script = AdviseScript(ds.get(), &log);
  }
  LONG Get(HRESULT (CLuDataSetU::*get)(LONG*)) {
    LONG v = 0;
    (ds.get()->*get)(&v);
    return v;
  }
};

// The body of an image (after its 13-byte prefix).
std::string Body(const std::string& image) { return image.substr(13); }

TEST(DataSetBuffer, WholeImageRoundTrip) {
  World w;
  ASSERT_EQ(Load(w.ds.get(), ImageOf({u"a,x,1", u"b,y,2"})), S_OK);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_CountRow), 2);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_Status), 4);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_RowPosition), 1);
  EXPECT_EQ(Cell(w.ds.get(), 2, 2), u"y");
  LONG mark = 0;
  w.ds->get_RowMark(1, &mark);
  EXPECT_EQ(mark, 1);
  CComBSTR id;
  w.ds->get_DataID(&id);
  EXPECT_EQ(id.view(), u"");
  EXPECT_EQ(w.ds->LoadState().ReceiveKind(), CReceiveKind::kImage);
  EXPECT_EQ(w.ds->LoadState().StructureMark(), "4022");

  // Out again as an image of inserted rows after an edit: only the change travels.
  w.ds->put_ColumnString(2, 2, CComBSTR(u"yy"));
  LONG size = 0, rows = 0;
  LPSTR data = nullptr;
  ASSERT_EQ(w.ds->GetBuffer2(&size, &data, &rows), S_OK);
  EXPECT_EQ(rows, 1);
  ASSERT_GT(size, 13);
  EXPECT_EQ(static_cast<BYTE>(data[0]), 0xFF);
  EXPECT_EQ(data[1], 'G');
  CoTaskMemFree(data);

  // Change text.
  ASSERT_EQ(w.ds->GetBuffer(&size, &data), S_OK);
  std::string text(data, size);
  CoTaskMemFree(data);
  EXPECT_NE(text.find("yy"), std::string::npos) << text;
}

TEST(DataSetBuffer, UrlCellNamingAPageControlAttachesItsBuffer) {
  plat::web::Document document;
  plat::web::ClientSite site(&document);
  auto ds = plat::MakeComObject<CLuDataSetU>();
  auto other = plat::MakeComObject<CLuDataSetU>();
  document.AddElement(u"OBJECT", {{u"id", u"main"}}).SetObject(static_cast<IDataSetU*>(ds.get()));
  document.AddElement(u"OBJECT", {{u"id", u"notes"}})
      .SetObject(static_cast<IDataSetU*>(other.get()));
  site.SetAmbientDisplayName(u"main");
  ds->SetClientSite(&site);
  AddColumns(other.get());
  AddRows(other.get(), {u"q,attached-text,9"});
  other->put_UseChangeInfo(FALSE);
  ds->Table().AddColumn(CComBSTR(u"DOC"), CDataTable::kTypeUrl, 0, 255, 0);
  AddRows(ds.get(), {u"Notes"});
  ds->put_UseChangeInfo(FALSE);
  LONG size = 0;
  LPSTR data = nullptr;
  ASSERT_EQ(ds->GetBuffer(&size, &data), S_OK);
  const std::string text(data, size);
  CoTaskMemFree(data);
  EXPECT_NE(text.find("attached-text"), std::string::npos) << text;
  ds->SetClientSite(nullptr);
}

TEST(DataSetBuffer, SizeCheckKeepsItsOwnError) {
  auto source = plat::MakeComObject<CLuDataSetU>();
  // Two columns of 5000: more than the 8192 bytes a row may have in all.
  source->Table().AddColumn(CComBSTR(u"BIG1"), CDataTable::kTypeString, 0, 5000, 0);
  source->Table().AddColumn(CComBSTR(u"BIG2"), CDataTable::kTypeString, 0, 5000, 0);
  AddRows(source.get(), {u"x,y"});
  source->put_UseChangeInfo(FALSE);
  LONG size = 0, rows = 0;
  LPSTR data = nullptr;
  ASSERT_EQ(source->GetBuffer2(&size, &data, &rows), S_OK);
  std::string image(data, size);
  CoTaskMemFree(data);

  World w;
  w.ds->put_SizeOverCheck(-1);
  EXPECT_EQ(w.ds->SetBuffer2(size, image.data()), E_FAIL);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_ErrorCode), 50084);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_Status), 2);
  EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "E OnLoadError"), 1);
  EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "S OnLoadCompleted(0)"), 1);
}

TEST(DataSetBuffer, EmptyBufferDoesNothing) {
  World w;
  EXPECT_EQ(w.ds->SetBuffer2(0, nullptr), S_OK);
  EXPECT_TRUE(w.log.empty());
}

TEST(DataSetBuffer, PartsSFX) {
  World w;
  const std::string first = ImageOf({u"a,x,1", u"b,y,2"});
  const std::string next = ImageOf({u"c,z,3"});
  ASSERT_EQ(Load(w.ds.get(), first, 'S'), S_OK);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_Status), 0);  // still loading: not completed
  ASSERT_EQ(Load(w.ds.get(), next, 'F'), S_OK);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_CountRow), 3);
  ASSERT_EQ(Load(w.ds.get(), next, 'X'), S_OK);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_CountRow), 3);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_Status), 4);
  int process = 0, completed = 0;
  for (const auto& line : w.log) {
    process += line.rfind("S OnLoadProcess", 0) == 0;
    completed += line.rfind("S OnLoadCompleted", 0) == 0;
  }
  EXPECT_EQ(process, 2);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(w.log.back(), "E OnRowPosChanged(1)");
}

TEST(DataSetBuffer, RefusedBuffers) {
  struct Case {
    const char* name;
    std::string bytes;
    Log tail;  // what follows the four start notices
  };
  std::string image = ImageOf({u"a,x,1"});
  std::string bad_b = image;
  bad_b[1] = 'B';
  std::string bad_first = image;
  bad_first[0] = 'x';
  const Case cases[] = {
      {"kind B", bad_b, {"S OnLoadCompleted(0)", "E OnLoadError"}},
      {"no 0xFF", bad_first, {"S OnLoadCompleted(0)", "E OnLoadError"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    std::string bytes = c.bytes;
    EXPECT_EQ(w.ds->SetBuffer2(static_cast<LONG>(bytes.size()), bytes.data()), E_FAIL);
    EXPECT_EQ(w.Get(&CLuDataSetU::get_ErrorCode), 50014);
    EXPECT_EQ(w.Get(&CLuDataSetU::get_Status), 2);
    Log expected{"S OnLoadStarted", "S OnRowPosChanged(0)", "E OnLoadStarted",
                 "E OnRowPosChanged(0)"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(w.log, expected);
  }
}

TEST(DataSetBuffer, UnreadableImageKeepsRowsAndPosition) {
  // A cut image of every kind with a body, and one whose last row does not hold together
  // (its first row reads): the rows stay, the current row stays, and only the failure is told
  // (error members, status and the script's OnLoadError).
  const std::string cut = ImageOf({u"c,z,3"}).substr(0, ImageOf({u"c,z,3"}).size() - 1);
  const std::string damaged =
      DamagedRow(ImageOf({u"c,z,3", u"d,w,4"}), 2, CDataBuffer::kPrefixSize);
  for (const std::string& image : {cut, damaged}) {
    for (char kind : {'G', 'S', 'F'}) {
      SCOPED_TRACE(kind);
      SCOPED_TRACE(image == cut ? "cut" : "damaged");
      World w;
      ASSERT_EQ(Load(w.ds.get(), ImageOf({u"a,x,1", u"b,y,2"})), S_OK);
      w.ds->SetRowPos(1);
      w.log.clear();
      std::string bytes = image;
      bytes[1] = kind;
      EXPECT_EQ(w.ds->SetBuffer2(static_cast<LONG>(bytes.size()), bytes.data()), E_FAIL);
      EXPECT_EQ(w.Get(&CLuDataSetU::get_CountRow), 2);
      EXPECT_EQ(w.Get(&CLuDataSetU::get_RowPosition), 2);
      EXPECT_EQ(Cell(w.ds.get(), 2, 2), u"y");
      EXPECT_EQ(w.Get(&CLuDataSetU::get_ErrorCode), 50014);
      EXPECT_EQ(w.Get(&CLuDataSetU::get_Status), 2);
      EXPECT_EQ(w.log, Log{"E OnLoadError"});
    }
  }
}

TEST(DataSetBuffer, MultiPartCombinations) {
  const std::string body = Body(ImageOf({u"a,x,1", u"b,y,2"}));
  struct Case {
    int c_flag, p_type;
    HRESULT result;
    LONG rows;
  };
  const Case cases[] = {
      {0, 1, S_OK, 2}, {0, 0, S_OK, 2}, {1, 0, E_FAIL, 0}, {2, 0, S_OK, 0}, {0, 2, E_FAIL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.c_flag) + "/" + std::to_string(c.p_type));
    World w;
    std::string bytes = body;
    EXPECT_EQ(
        w.ds->SetBufferMP(static_cast<LONG>(bytes.size()), bytes.data(), c.c_flag, c.p_type, 65001),
        c.result);
    EXPECT_EQ(w.Get(&CLuDataSetU::get_CountRow), c.rows);
    EXPECT_EQ(w.ds->DataCodePage(), 65001);
    if (c.result == E_FAIL) {
      EXPECT_EQ(w.Get(&CLuDataSetU::get_ErrorCode), 50014);
    }
  }
  // First part, a following part, then the end without body.
  World w;
  std::string a = body, b = Body(ImageOf({u"c,z,3"}));
  w.ds->SetBufferMP(static_cast<LONG>(a.size()), a.data(), 0, 1, -1);
  w.ds->SetBufferMP(static_cast<LONG>(b.size()), b.data(), 1, 1, -1);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_Status), 0);
  w.ds->SetBufferMP(0, nullptr, 2, 1, -1);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_CountRow), 3);
  EXPECT_EQ(w.Get(&CLuDataSetU::get_Status), 4);
  EXPECT_EQ(w.ds->LoadState().StructureMark(), "50");
  // A body of exactly 80 bytes (no columns) is refused by the multi-part parser.
  World e;
  std::string empty(80, '\0');
  EXPECT_EQ(e.ds->SetBufferMP(80, empty.data(), 0, 1, -1), E_FAIL);
}

// A part whose last row does not hold together fails the multi-part load as a cut one does,
// before the table changes: the rows loaded stay.
TEST(DataSetBuffer, MultiPartWithABrokenRowKeepsTheRows) {
  for (const int c_flag : {0, 1}) {
    SCOPED_TRACE(c_flag);
    World w;
    std::string first = Body(ImageOf({u"a,x,1", u"b,y,2"}));
    ASSERT_EQ(w.ds->SetBufferMP(static_cast<LONG>(first.size()), first.data(), 0, 1, -1), S_OK);
    std::string bad = DamagedRow(Body(ImageOf({u"c,z,3", u"d,w,4"})), 2);
    EXPECT_EQ(w.ds->SetBufferMP(static_cast<LONG>(bad.size()), bad.data(), c_flag, 1, -1), E_FAIL);
    EXPECT_EQ(w.Get(&CLuDataSetU::get_ErrorCode), 50014);
    EXPECT_EQ(w.Get(&CLuDataSetU::get_Status), 2);
    EXPECT_EQ(w.Get(&CLuDataSetU::get_CountRow), 2);
    EXPECT_EQ(Cell(w.ds.get(), 2, 2), u"y");
  }
}

TEST(DataSetBuffer, WrappedSessionKeyUnwrapsWithTheOpensslTool) {
  testkit::TempDir dir;
  const std::string key = dir.path() + "/key.pem";
  const std::string pub = dir.path() + "/pub.pem";
  ASSERT_EQ(std::system(("openssl genrsa -out " + key + " 2048 2>/dev/null").c_str()), 0);
  ASSERT_EQ(
      std::system(("openssl rsa -in " + key + " -pubout -out " + pub + " 2>/dev/null").c_str()), 0);
  std::ifstream in(pub);
  std::stringstream pem;
  pem << in.rdbuf();
  auto ds = plat::MakeComObject<CLuDataSetU>();
  const std::string text = pem.str();
  ds->put_RSAPK(CComBSTR(std::u16string(text.begin(), text.end())));

  const std::string session = CLuDataSetU::NewSessionKey();
  ASSERT_EQ(session.size(), 16u);
  EXPECT_NE(session, CLuDataSetU::NewSessionKey());
  const std::string wrapped = ds->EncryptSessionKey(session);
  ASSERT_EQ(wrapped.size(), 344u);  // 256 bytes in base64

  std::ofstream(dir.path() + "/wrapped.b64") << wrapped << "\n";
  const std::string cmd = "openssl base64 -d -A -in " + dir.path() + "/wrapped.b64 -out " +
                          dir.path() + "/wrapped.bin && openssl pkeyutl -decrypt -inkey " + key +
                          " -pkeyopt rsa_padding_mode:pkcs1 -in " + dir.path() +
                          "/wrapped.bin -out " + dir.path() + "/plain.bin 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream plain(dir.path() + "/plain.bin", std::ios::binary);
  std::string unwrapped((std::istreambuf_iterator<char>(plain)), std::istreambuf_iterator<char>());
  EXPECT_EQ(unwrapped, session);

  // Without a usable key nothing is encrypted.
  ds->put_RSAPK(CComBSTR(u"not a key"));
  EXPECT_EQ(ds->EncryptSessionKey(session), "");
}

TEST(DataSetBuffer, RequestKeyForms) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  EXPECT_EQ(ds->NewRequestKey().size(), 16u);
  ds->put_UUIDKeyType(2);
  const std::u16string key = ds->NewRequestKey();
  ASSERT_EQ(key.size(), 36u);
  EXPECT_EQ(key[8], u'-');
  EXPECT_EQ(key[23], u'-');
}

}  // namespace
