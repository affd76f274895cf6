// The local database control against SQLite files: GetData and TRData requests (body
// parsing, binding, the transaction, events, replies), and the script surface. The database
// is checked afterwards with the sqlite3 command.
#include "datactl/localdb/local_db_control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "formats/data_frame.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/sys/settings.h"
#include "testing/image_bytes.h"
#include "testing/request_body_bytes.h"
#include "testing/run_program.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"
#include "support/endian.h"

using imagetest::Bytes;
using plat::CComBSTR;
using plat::CComVariant;

namespace {

struct Frame {
  int type;
  std::string name;
  std::string payload;
};

// Every frame of a reply, with the separator byte after each but the last checked.
std::vector<Frame> Frames(const std::string& reply) {
  std::vector<Frame> frames;
  size_t at = 0;
  while (at < reply.size()) {
    formats::DecodedFrame frame;
    const std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(reply.data()) + at,
                                        reply.size() - at);
    const int64_t end = formats::ParseFrame(rest, formats::FrameReaderProfile::Transaction(), {},
                                            &frame);
    if (end <= 0) break;
    frames.push_back({frame.header.type, frame.header.name,
                      std::string(frame.Data().begin(), frame.Data().end())});
    at += static_cast<size_t>(end);
    if (at < reply.size()) {
      EXPECT_EQ(reply[at], '\0');
      ++at;
    }
  }
  EXPECT_EQ(at, reply.size());
  return frames;
}

std::string ErrorRow(const std::string& reply) {
  const std::vector<Frame> frames = Frames(reply);
  if (frames.empty() || frames.back().type != 99) return "no result frame";
  const std::string& p = frames.back().payload;
  const size_t third = p.find("\r\n", p.find("\r\n") + 2) + 2;
  return p.substr(third, p.size() - third - 2);
}

std::string Image(const std::string& name, const std::vector<imagetest::Column>& columns,
                  const std::vector<Bytes>& rows) {
  const Bytes image = imagetest::Prefixed(imagetest::Body(name, columns, rows));
  return std::string(image.b.begin(), image.b.end());
}

struct LocalDbFixture : ::testing::Test {
  testkit::TempDir dir;
  plat::settings::ScopedSetting folder{plat::db::kFolderSetting, dir.path()};
  plat::CComPtr<CLocalDBU> db = plat::MakeComObject<CLocalDBU>();
  plat::CComPtr<testkit::RecordingScriptSink> sink =
      plat::MakeComObject<testkit::RecordingScriptSink>(DIID__ILocalDBUEvents);

  void SetUp() override {
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(db->FindConnectionPoint(DIID__ILocalDBUEvents, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    point->Release();
    Sql("create table ord(id integer primary key, item varchar(10), qty int, day date)");
    Sql("insert into ord values (1, 'pen', 2, '2024-01-02'), (2, 'ink', 5, '2024-02-03')");
    db->put_DSN(CComBSTR(u"orders.db"));
  }

  std::string Sql(const std::string& sql) {
    testkit::TempDir out;
    const testkit::Outcome o =
        testkit::RunProgram("sqlite3", (dir / "orders.db") + " \"" + sql + "\"", out);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
  }

  LONG Code() {
    LONG code = 0;
    db->get_ErrorCode(&code);
    return code;
  }
  std::u16string Message() {
    BSTR text = nullptr;
    db->get_ErrorMsg(&text);
    std::u16string out(plat::BstrView(text));
    SysFreeString(text);
    return out;
  }

  std::string Post(const std::string& body) {
    BYTE* reply = nullptr;
    LONG size = 0;
    EXPECT_EQ(db->TRData(reinterpret_cast<const BYTE*>(body.data()),
                         static_cast<LONG>(body.size()), &reply, &size),
              S_OK);
    std::string out(reinterpret_cast<char*>(reply), static_cast<size_t>(size));
    if (reply) {
      EXPECT_EQ(reply[size], 0);
    }
    CoTaskMemFree(reply);
    return out;
  }

  std::string Load(std::u16string_view argument) {
    LPSTR reply = nullptr;
    LONG size = 0;
    EXPECT_EQ(db->GetData(&reply, &size, CComBSTR(argument)), S_OK);
    std::string out(reply, static_cast<size_t>(size));
    CoTaskMemFree(reply);
    return out;
  }
};

const std::vector<imagetest::Column> kOrderColumns = {
    {"ID", 0, 2, 0, 4, 0}, {"ITEM", 0, 1, 0, 10, 0}, {"QTY", 0, 2, 0, 4, 0}, {"DAY", 0, 8, 0, 8, 0}};

Bytes OrderRow(uint32_t status, uint32_t id, const char* item, uint32_t qty, const char* day) {
  return imagetest::Row(status,
                        {Bytes().BE32(id), Bytes().Text(item), Bytes().BE32(qty), Bytes().Text(day)});
}

}  // namespace

TEST_F(LocalDbFixture, TransactionAppliesChangedRowsAndAnswersTheOutputTable) {
  db->put_InsertSQL(CComBSTR(u"insert into ord (id, item, qty, day)\nvalues (:ID, :ITEM, :QTY, :DAY)"));
  db->put_UpdateSQL(CComBSTR(u"update ord set qty = :QTY -- the new amount\nwhere id = :ID"));
  db->put_DeleteSQL(CComBSTR(u"delete from ord /* by key */ where id = :ID and :who = 'me'"));
  const std::string image =
      Image("dsOrder", kOrderColumns,
            {OrderRow(2, 3, "it's", 7, "20240315"), OrderRow(1, 9, "same", 0, ""),
             OrderRow(3, 1, "pen", 20, ""), OrderRow(4, 2, "", 0, "")});
  const std::string reply =
      Post(requesttest::Body("SaveOrders(I:ORD=dsOrder,O:ORD=dsOrder)", "who=me", {image}));

  EXPECT_EQ(Code(), 0);
  EXPECT_EQ(Message(), u"Success");
  EXPECT_EQ(Sql("select id, item, qty, day from ord order by id"),
            "1|pen|20|2024-01-02\n3|it's|7|2024-03-15\n");
  const std::vector<Frame> frames = Frames(reply);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, 1);
  EXPECT_EQ(frames[0].name, "dsOrder");
  EXPECT_EQ(frames[0].payload.size(), 80u + 64 * 4 + 8 * 4 + image.size() - 13 - 80 - 64 * 4 - 8 * 4);
  EXPECT_EQ(ErrorRow(reply), "\"UserMsg\",\"0\",\"Success\"");

  using E = std::vector<DISPID>;
  EXPECT_EQ(sink->ids(),
            (E{DISPID__ILocalDBUEvents_OnConnect, DISPID__ILocalDBUEvents_OnBegin,
               DISPID__ILocalDBUEvents_OnBeforeExec, DISPID__ILocalDBUEvents_OnBeforeInsert,
               DISPID__ILocalDBUEvents_OnAfterInsert, DISPID__ILocalDBUEvents_OnAfterExec,
               DISPID__ILocalDBUEvents_OnBeforeExec,  // the unchanged row runs nothing
               DISPID__ILocalDBUEvents_OnBeforeExec, DISPID__ILocalDBUEvents_OnBeforeUpdate,
               DISPID__ILocalDBUEvents_OnAfterUpdate, DISPID__ILocalDBUEvents_OnAfterExec,
               DISPID__ILocalDBUEvents_OnBeforeExec, DISPID__ILocalDBUEvents_OnBeforeDelete,
               DISPID__ILocalDBUEvents_OnAfterDelete, DISPID__ILocalDBUEvents_OnAfterExec,
               DISPID__ILocalDBUEvents_OnEnd, DISPID__ILocalDBUEvents_OnDisConnect}));
  EXPECT_EQ(plat::BstrView(sink->calls()[1].args[0].bstrVal), u"SaveOrders");
}

TEST_F(LocalDbFixture, RowsOfOneRequestBindTheirOwnValuesWhateverRepeats) {
  db->put_InsertSQL(CComBSTR(u"insert into ord (id, item, qty, day) values (:ID, :ITEM, :QTY, :DAY)"));
  db->put_UpdateSQL(CComBSTR(u"update ord set qty = :QTY, day = :DAY where id = :ID"));
  const std::string image = Image(
      "ds", kOrderColumns,
      {OrderRow(2, 10, "a", 1, "20240315"), OrderRow(2, 11, "b", 2, "20240315"),
       OrderRow(2, 12, "c", 3, "not a day"), OrderRow(3, 10, "", 4, "2024-03-16"),
       OrderRow(2, 13, "d", 5, "20240315"), OrderRow(2, 14, "e", 6, "not a day"),
       OrderRow(2, 15, "f", 7, "")});
  Post(requesttest::Body("S(I:T=ds)", "", {image}));
  EXPECT_EQ(Code(), 0);
  EXPECT_EQ(Sql("select id, item, qty, quote(day) from ord where id >= 10 order by id"),
            "10|a|4|'2024-03-16'\n11|b|2|'2024-03-15'\n12|c|3|'not a day'\n"
            "13|d|5|'2024-03-15'\n14|e|6|'not a day'\n15|f|7|''\n");
  // The same texts over a table without the DAY column: the placeholder has nothing to bind.
  const std::vector<imagetest::Column> no_day = {kOrderColumns[0], kOrderColumns[1], kOrderColumns[2]};
  Post(requesttest::Body(
      "S(I:T=ds)", "",
      {Image("ds", no_day, {imagetest::Row(2, {Bytes().BE32(20), Bytes().Text("g"), Bytes().BE32(1)})})}));
  EXPECT_EQ(Code(), 30205);
  EXPECT_EQ(Sql("select count(*) from ord where id = 20"), "0\n");
}

TEST_F(LocalDbFixture, AFailingRowRollsTheWholeRequestBack) {
  db->put_InsertSQL(CComBSTR(u"insert into ord (id, item, qty) values (:ID, :ITEM, :QTY)"));
  const std::string image =
      Image("ds", kOrderColumns,
            {OrderRow(2, 3, "a", 1, ""), OrderRow(2, 1, "dup", 1, ""), OrderRow(2, 4, "b", 1, "")});
  const std::string reply = Post(requesttest::Body("S(I:T=ds,O:T=ds)", "", {image}));
  EXPECT_EQ(Code(), 11232);  // the execution failed on the second row
  EXPECT_EQ(ErrorRow(reply).substr(0, 19), "\"UserMsg\",\"11232\",\"");
  EXPECT_NE(reply.find("Result,\"-1\",FAIL"), std::string::npos);
  EXPECT_EQ(Sql("select count(*) from ord"), "2\n");
  // The connection was closed: the next request opens its own and its rows stand alone.
  const std::string ok = Post(requesttest::Body("S(I:T=ds)", "", {Image("ds", kOrderColumns, {OrderRow(2, 5, "c", 1, "")})}));
  EXPECT_EQ(Code(), 0);
  EXPECT_EQ(Sql("select group_concat(id) from ord"), "1,2,5\n");
}

TEST_F(LocalDbFixture, AFailingCommitNeverReportsSuccess) {
  Sql("create table child(id int, parent int references ord(id) deferrable initially deferred)");
  db->put_InsertSQL(CComBSTR(u"insert into child values (:ID, :QTY)"));
  db->Connect();
  db->ExecSQL(CComBSTR(u"pragma foreign_keys = on"));
  ASSERT_EQ(Code(), 0);
  const std::string reply = Post(requesttest::Body(
      "S(I:T=ds)", "", {Image("ds", kOrderColumns, {OrderRow(2, 1, "x", 99, "")})}));
  EXPECT_EQ(Code(), 10015);
  EXPECT_NE(reply.find("Result,\"-1\",FAIL"), std::string::npos);
  EXPECT_EQ(Sql("select count(*) from child"), "0\n");
}

TEST_F(LocalDbFixture, RequestErrorsAnswerWithTheResultFrameAlone) {
  struct Case {
    const char* what;
    std::string body;
    LONG code;
  };
  const std::string image = Image("ds", kOrderColumns, {OrderRow(2, 7, "x", 1, "")});
  const Case cases[] = {
      {"empty body", "", 30203},
      {"not the delimiter", "--other\r\n" + requesttest::Body("S(I:T=ds)", "", {image}), 30204},
      {"image past the body", requesttest::Body("S(I:T=ds)", "", {image.substr(0, 40)}), 30204},
      {"no entries", requesttest::Body("S()", "", {image}), 30211},
      {"only outputs", requesttest::Body("S(O:T=ds)", "", {image}), 30212},
      {"input naming no table", requesttest::Body("S(I:T=nothing)", "", {image}), 30212},
      {"missing output", requesttest::Body("S(I:T=ds,O:X=y)", "", {image}), 20100},
      {"placeholder without a value", requesttest::Body("S(I:T=ds)", "", {image}), 30205},
  };
  db->put_InsertSQL(CComBSTR(u"insert into ord (id) values (:ID)"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.code == 30205) db->put_InsertSQL(CComBSTR(u"insert into ord (id) values (:id)"));
    const std::string reply = Post(c.body);
    EXPECT_EQ(Code(), c.code);
    const std::vector<Frame> frames = Frames(reply);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].name, "QN_DATA");
    EXPECT_EQ(ErrorRow(reply).find("\"UserMsg\",\"" + std::to_string(c.code) + "\","), 0u);
  }
  EXPECT_EQ(Message(), u"Bind할 변수나 컬럼이 없습니다.");
  // Only the request with the missing output committed its row.
  EXPECT_EQ(Sql("select group_concat(id) from ord"), "1,2,7\n");
}

TEST_F(LocalDbFixture, PlaceholdersBindValuesNeverText) {
  db->AddVar(CComBSTR(u"a"), CComBSTR(u"STRING"), 40);
  db->SetVar(CComBSTR(u"a"), CComVariant(u"x'); drop table ord; --"));
  db->AddVar(CComBSTR(u"n"), CComBSTR(u"INT"), 4);
  db->SetVar(CComBSTR(u"n"), CComVariant(LONG{5}));
  db->Connect();
  db->UserDB(CComBSTR(u"q"));
  struct Case {
    std::u16string sql;
    LONG code;
    std::u16string first;  // the first value of the result
  };
  const Case cases[] = {
      {u"select :a", 0, u"x'); drop table ord; --"},
      {u"select :A", 30205, u""},  // names match with case
      {u"select 'x:y'", 0, u"x:y"},
      {u"select ': ' || :n", 0, u": 5"},
      {u"select 1 + : n", 30205, u""},
      {u"select\n:n\n-- :missing\n+ 1", 0, u"6"},
      {u"select /* :missing */ 'a\nb'", 0, u"a\nb"},
      {u"select item from ord where qty = :n", 0, u"ink"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql.begin(), c.sql.end()));
    db->put_ErrorCode(0);
    db->put_SelectSQL(CComBSTR(c.sql));
    db->SQLRun(CComBSTR(u"q"));
    EXPECT_EQ(Code(), c.code);
    if (c.code) continue;
    BSTR name = nullptr;
    db->GetDBColumnName(CComBSTR(u"q"), 0, &name);
    CComVariant v;
    db->GetDBColumnValue(CComBSTR(u"q"), name, &v);
    SysFreeString(name);
    ASSERT_EQ(Code(), 0);
    ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK);
    EXPECT_EQ(plat::BstrView(v.bstrVal), c.first);
  }
  EXPECT_EQ(Sql("select count(*) from ord"), "2\n");
}

TEST_F(LocalDbFixture, GetDataAnswersOneTableFrameAndTheResultFrame) {
  db->put_SelectSQL(CComBSTR(u"select id, item, qty * 1.5 as half, day from ord where qty >= :a"));
  const std::string reply = Load(u"a=1&b=2");
  EXPECT_EQ(Code(), 0);
  const std::vector<Frame> frames = Frames(reply);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].name, "out");
  const std::string& p = frames[0].payload;
  auto word = [&](size_t at) { return support::LoadBE32(reinterpret_cast<const uint8_t*>(p.data()) + at); };
  ASSERT_EQ(word(72), 4u);  // columns
  EXPECT_EQ(word(64), 2u);  // rows
  struct Column {
    const char* name;
    uint32_t type, size, decimals;
  };
  const Column expected[] = {{"id", 2, 20, 0}, {"item", 1, 11, 0}, {"half", 4, 17, 2}, {"day", 8, 11, 0}};
  for (size_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    const size_t at = 80 + 64 * c;
    EXPECT_STREQ(p.c_str() + at, expected[c].name);
    EXPECT_EQ(word(at + 48), expected[c].type);
    EXPECT_EQ(word(at + 56), expected[c].size);
    EXPECT_EQ(word(at + 60), expected[c].decimals);
  }
  // Row 1: status 1, the values (a date as YYYYMMDD, a real with six decimals).
  const size_t row = 80 + 64 * 4 + 8 * 2;
  EXPECT_EQ(word(row), 1u);
  EXPECT_EQ(p.substr(row + 20, 26), std::string("\0\0\0\x01pen\0" "3.000000\0" "20240102\0", 26));
  EXPECT_EQ(sink->ids(), (std::vector<DISPID>{
                             DISPID__ILocalDBUEvents_OnConnect, DISPID__ILocalDBUEvents_OnBegin,
                             DISPID__ILocalDBUEvents_OnBeforeFetch, DISPID__ILocalDBUEvents_OnAfterFetch,
                             DISPID__ILocalDBUEvents_OnBeforeFetch, DISPID__ILocalDBUEvents_OnAfterFetch,
                             DISPID__ILocalDBUEvents_OnEnd, DISPID__ILocalDBUEvents_OnDisConnect}));

  // An independent reader of buffer images reads the table frame's payload as an image body.
  testkit::TempDir out;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "\xFFG%10zu\xFF", p.size());
  {
    std::ofstream file(out / "image.bin", std::ios::binary);
    file << prefix << p;
  }
  const testkit::Outcome decoded = testkit::RunProgram(
      "python3", std::string(PLEXO_SOURCE_DIR) + "/dataset/table/tests/data/decode_image.py " +
                     (out / "image.bin") + " cp949",
      out);
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(decoded.out,
            "kind G name out columns 4 rows 2 consts 0\n"
            "column id type 2 kind 0 size 20 decimals 0\n"
            "column item type 1 kind 0 size 11 decimals 0\n"
            "column half type 4 kind 0 size 17 decimals 2\n"
            "column day type 8 kind 0 size 11 decimals 0\n"
            "row 1 id=1 item='pen' half=3.000000 day='20240102'\n"
            "row 1 id=2 item='ink' half=7.500000 day='20240203'\n");

  db->put_SelectSQL(CComBSTR(u"select * from nowhere"));
  EXPECT_EQ(Frames(Load(u"")).size(), 1u);
  EXPECT_EQ(Code(), 11232);
  db->put_DSN(CComBSTR(u"../outside.db"));
  EXPECT_EQ(Frames(Load(u"")).size(), 1u);
  EXPECT_EQ(Code(), 10012);
}

TEST_F(LocalDbFixture, UserModeLeavesTheWorkToScript) {
  db->put_Type(CComBSTR(u"  user "));
  sink->SetHandler(DISPID__ILocalDBUEvents_OnUserMain, [&](const auto&) {
    CComVariant a;
    db->GetVar(CComBSTR(u"A"), &a);  // variables are found without case here
    db->AddColumn(CComBSTR(u"output"), CComBSTR(u"STRING"), CComBSTR(u"STRING"), 5, 0);
    db->SetColumnValue(CComBSTR(u"output"), CComBSTR(u"string"), a);
    db->SaveRow(CComBSTR(u"output"), CComBSTR(u"insert"));
  });
  const std::vector<Frame> frames = Frames(Load(u"a=hello"));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NE(frames[0].payload.find(std::string("hello\0", 6)), std::string::npos);
  EXPECT_EQ(sink->ids(), std::vector<DISPID>{DISPID__ILocalDBUEvents_OnUserMain});
}

TEST_F(LocalDbFixture, ScriptSurface) {
  BSTR text = nullptr;
  db->put_Password(CComBSTR(u"secret"));
  db->get_Password(&text);
  EXPECT_EQ(plat::BstrView(text), u"");
  SysFreeString(text);

  db->Commit();
  EXPECT_EQ(Code(), 10001);
  EXPECT_EQ(Message(), u"Not Connection DB");
  db->Connect();  // success leaves the old error in place
  EXPECT_EQ(Code(), 10001);

  db->UserDB(CComBSTR(u" \"s\" "));
  db->put_SelectSQL(CComBSTR(u"select item from ord order by id"));
  db->AddSQL(CComBSTR(u"s"), CComBSTR(u"SELECT"), CComBSTR(u"select 'other'"));
  db->AddSQL(CComBSTR(u"s"), CComBSTR(u"merge"), CComBSTR(u""));
  EXPECT_EQ(Code(), 30010);
  db->SQLRun(CComBSTR(u"s"));  // runs SelectSQL, not the statement's own text
  LONG count = 0;
  db->GetDBRowCount(CComBSTR(u"s"), &count);
  EXPECT_EQ(count, 2);
  CComVariant v;
  db->GetDBColumnValue(CComBSTR(u"s"), CComBSTR(u"ITEM"), &v);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"pen");
  db->MoveNext(CComBSTR(u"s"));
  db->MoveNext(CComBSTR(u"s"));
  db->put_ErrorCode(0);
  db->MoveNext(CComBSTR(u"s"));
  EXPECT_EQ(Code(), 11211);
  EXPECT_EQ(Message(), u"Recordset is EOF.");
  db->GetDBColumnType(CComBSTR(u"s"), CComBSTR(u"nope"), &text);
  EXPECT_EQ(Code(), 11221);
  SysFreeString(text);
  db->MoveFirst(CComBSTR(u"S"));
  EXPECT_EQ(Code(), 10100);

  // Variables: STRING of size 5 keeps five characters, cuts six to four; INT reads as text.
  db->AddVar(CComBSTR(u"v"), CComBSTR(u"STRING"), 5);
  db->AddVar(CComBSTR(u"V"), CComBSTR(u"INT"), 4);
  EXPECT_EQ(Code(), 30201);
  db->SetVar(CComBSTR(u"v"), CComVariant(u"abcdef"));
  db->GetVar(CComBSTR(u"v"), &v);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"abcd");
  db->SetVar(CComBSTR(u"v"), CComVariant(u"abcde"));
  db->GetVar(CComBSTR(u"v"), &v);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"abcde");
  db->DelVar(CComBSTR(u"V"));
  db->GetVar(CComBSTR(u"v"), &v);
  EXPECT_EQ(Code(), 30202);
}

TEST_F(LocalDbFixture, LocalTablesFromScript) {
  // A request leaves its tables until the next one: a failed TRData keeps "T".
  Post(requesttest::Body("S(I:T=ds)", "", {Image("ds", kOrderColumns, {OrderRow(2, 1, "dup", 1, "")})}));
  db->put_ErrorCode(0);
  LONG count = 0;
  db->RowCount(CComBSTR(u"T"), &count);
  EXPECT_EQ(count, 1);
  db->AddColumn(CComBSTR(u"T"), CComBSTR(u"note"), CComBSTR(u"STRING"), 5, 0);
  EXPECT_EQ(Code(), 30010);
  EXPECT_EQ(Message(), u"Row데이터가 존재합니다.");
  db->LoadRow(CComBSTR(u"T"), 0);
  CComVariant v;
  db->GetColumnValue(CComBSTR(u"T"), CComBSTR(u"item"), &v);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"dup");
  db->SetColumnValue(CComBSTR(u"T"), CComBSTR(u"QTY"), CComVariant(u"9"));  // not an integer
  db->GetColumnValue(CComBSTR(u"T"), CComBSTR(u"QTY"), &v);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"1");
  BSTR text = nullptr;
  db->GetRowStatus(CComBSTR(u"T"), 0, &text);
  EXPECT_EQ(plat::BstrView(text), u"INSERT");
  SysFreeString(text);
  db->GetColumnType(CComBSTR(u"T"), CComBSTR(u"day"), &text);
  EXPECT_EQ(plat::BstrView(text), u"DATE");
  SysFreeString(text);
  db->LoadRow(CComBSTR(u"T"), 1);
  EXPECT_EQ(Code(), 21012);
  db->RowCount(CComBSTR(u"t"), &count);
  EXPECT_EQ(Code(), 20100);
  EXPECT_EQ(Message(), u"Not Found DataTable");
}

TEST(LocalDbControl, RegistrationPersistenceAndTheRowCodePage) {
  ASSERT_EQ(RegisterLocalDBU(), S_OK);
  plat::CComPtr<ILocalDBUDataBuf> buf;
  ASSERT_EQ(plat::CreateInstanceByProgID(kLocalDBUProgID, IID_ILocalDBUDataBuf,
                                         reinterpret_cast<void**>(&buf)),
            S_OK);
  plat::CComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(buf->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist)), S_OK);
  auto in = plat::MakeComObject<plat::PropertyBag>();
  in->Set(u"DSN", CComVariant(u"a.db"));
  in->Set(u"Password", CComVariant(u"secret"));
  in->Set(u"SelectSQL", CComVariant(u"select 1"));
  ASSERT_EQ(persist->Load(in.get(), nullptr), S_OK);
  auto out = plat::MakeComObject<plat::PropertyBag>();
  ASSERT_EQ(persist->Save(out.get(), TRUE, TRUE), S_OK);
  ASSERT_TRUE(out->Find(u"DSN"));
  EXPECT_EQ(plat::BstrView(out->Find(u"DSN")->bstrVal), u"a.db");
  EXPECT_EQ(plat::BstrView(out->Find(u"SelectSQL")->bstrVal), u"select 1");
  EXPECT_EQ(out->Find(u"Password"), nullptr);  // a saved page keeps no password

  struct Case {
    CComVariant ambient;
    UINT row_code_page;
  };
  const Case cases[] = {{CComVariant(ULONG{51949}), 949},
                        {CComVariant(ULONG{65001}), 65001},
                        {CComVariant(LONG{932}), 0}};
  for (const Case& c : cases) {
    plat::web::Document page;
    plat::web::ClientSite site(&page);
    site.SetAmbientProperty(DISPID_AMBIENT_CODEPAGE, c.ambient);
    auto db = plat::MakeComObject<CLocalDBU>();
    ASSERT_EQ(db->SetClientSite(&site), S_OK);
    EXPECT_EQ(db->row_code_page(), c.row_code_page);
    db->SetClientSite(nullptr);
  }
}
