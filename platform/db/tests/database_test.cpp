// The database stand-in against real SQLite files in a private folder: where a connection
// string may point, field types and values, parameters and transactions.
#include "platform/db/database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/bstr.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "testing/temp_dir.h"

using namespace plat::db;

namespace {

struct DbFixture : ::testing::Test {
  testkit::TempDir dir;
  plat::settings::ScopedSetting folder{kFolderSetting, dir.path()};
  Connection connection;

  void Run(std::u16string sql, std::unique_ptr<Recordset>* rs = nullptr) {
    Command command;
    command.putref_ActiveConnection(connection);
    command.put_CommandText(std::move(sql));
    std::unique_ptr<Recordset> ignored;
    ASSERT_EQ(command.Execute(rs ? rs : &ignored), S_OK) << plat::utf8::FromUtf16(command.Description());
  }
};

}  // namespace

TEST_F(DbFixture, ConnectionStringsStayInsideTheFolder) {
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink("/tmp", dir / "out");
  struct Case {
    std::u16string_view text;
    bool ok;
  };
  const Case cases[] = {
      {u"db1.sqlite", true},          {u"Data Source=sub\\db2.sqlite;Mode=x", true},
      {u" database = db3 ", true},    {u"", false},
      {u"/etc/passwd", false},        {u"../db", false},
      {u"sub/../../db", false},       {u"C:\\db", false},
      {u"out/db", false},             {u"Provider=x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text));
    std::u16string error;
    const std::string path = ResolveDatabasePath(c.text, &error);
    EXPECT_EQ(!path.empty(), c.ok);
    EXPECT_EQ(error.empty(), c.ok);
  }
  EXPECT_EQ(connection.Open(u"../x.db", u"", u""), E_FAIL);
  EXPECT_EQ(connection.State(), adStateClosed);
  EXPECT_FALSE(connection.Description().empty());
}

TEST_F(DbFixture, FieldTypesSizesAndValues) {
  ASSERT_EQ(connection.Open(u"t.db", u"u", u"p"), S_OK);
  Run(u"create table t(a smallint, b real, c varchar(12), d date, e text, f integer, g double)");
  Run(u"insert into t values (7, 1.5, 'abc', '2024-03-05', 'héllo', 5000000000, null)");
  std::unique_ptr<Recordset> rs;
  Run(u"select * from t", &rs);
  ASSERT_TRUE(rs);
  ASSERT_EQ(rs->FieldCount(), 7);
  struct Case {
    DataType type;
    LONG size;
    VARTYPE vt;
  };
  const Case cases[] = {{adSmallInt, 0, VT_I2},   {adSingle, 0, VT_R4}, {adVarWChar, 12, VT_BSTR},
                        {adDBDate, 10, VT_DATE},   {adVarWChar, 5, VT_BSTR},
                        {adInteger, 0, VT_I8},    {adDouble, 0, VT_NULL}};
  for (LONG i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const Recordset::Field* field = nullptr;
    ASSERT_EQ(rs->GetField(i, &field), S_OK);
    EXPECT_EQ(field->type, cases[i].type);
    EXPECT_EQ(field->defined_size, cases[i].size);
    plat::CComVariant v;
    ASSERT_EQ(rs->GetValue(i, &v), S_OK);
    EXPECT_EQ(v.vt, cases[i].vt);
  }
  EXPECT_EQ(rs->GetField(7, nullptr), E_FAIL);
  EXPECT_EQ(rs->MoveNext(), S_OK);
  EXPECT_TRUE(rs->AtEnd());
  EXPECT_EQ(rs->MoveNext(), E_FAIL);
}

TEST_F(DbFixture, ParametersAreBoundInOrderAndCounted) {
  ASSERT_EQ(connection.Open(u"p.db", u"", u""), S_OK);
  Run(u"create table p(a int, b double, c text, d date)");
  Command command;
  command.putref_ActiveConnection(connection);
  command.put_CommandText(u"insert into p values (?, ?, ?, ?)");
  DATE date = 0;
  ASSERT_TRUE(plat::DateFromParts(2024, 1, 31, 0, 0, 0, &date));
  plat::CComVariant d;
  d.vt = VT_DATE;
  d.date = date;
  command.AppendParameter({u"a", adInteger, adParamInput, 4, plat::CComVariant(LONG{3})});
  command.AppendParameter({u"b", adDouble, adParamInput, 8, plat::CComVariant(2.25)});
  command.AppendParameter({u"c", adVarWChar, adParamInput, 4, plat::CComVariant(u"x'y")});
  std::unique_ptr<Recordset> rs;
  EXPECT_EQ(command.Execute(&rs), E_FAIL);  // three parameters for four markers
  command.AppendParameter({u"d", adDBDate, adParamInput, 8, d});
  ASSERT_EQ(command.Execute(&rs), S_OK);
  EXPECT_FALSE(rs);
  Run(u"select a || '|' || b || '|' || c || '|' || d from p", &rs);
  plat::CComVariant v;
  ASSERT_EQ(rs->GetValue(0, &v), S_OK);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"3|2.25|x'y|2024-01-31");

  Command two;
  two.putref_ActiveConnection(connection);
  two.put_CommandText(u"delete from p; drop table p");
  EXPECT_EQ(two.Execute(&rs), E_FAIL);
}

TEST_F(DbFixture, RollbackUndoesAndCommitKeeps) {
  ASSERT_EQ(connection.Open(u"r.db", u"", u""), S_OK);
  Run(u"create table r(a int)");
  ASSERT_EQ(connection.BeginTrans(), S_OK);
  Run(u"insert into r values (1)");
  ASSERT_EQ(connection.RollbackTrans(), S_OK);
  ASSERT_EQ(connection.BeginTrans(), S_OK);
  Run(u"insert into r values (2)");
  ASSERT_EQ(connection.CommitTrans(), S_OK);
  EXPECT_EQ(connection.CommitTrans(), E_FAIL);  // no transaction open
  std::unique_ptr<Recordset> rs;
  Run(u"select group_concat(a) from r", &rs);
  plat::CComVariant v;
  ASSERT_EQ(rs->GetValue(0, &v), S_OK);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"2");
}

TEST_F(DbFixture, ATextRunAgainTakesNewParametersAndTheCurrentSchema) {
  ASSERT_EQ(connection.Open(u"c.db", u"", u""), S_OK);
  Run(u"create table c(a int)");
  Run(u"insert into c values (1)");
  for (LONG value : {7, 8}) {
    Command command;
    command.putref_ActiveConnection(connection);
    command.put_CommandText(u"select *, ? from c");
    command.AppendParameter({u"v", adInteger, adParamInput, 4, plat::CComVariant(value)});
    std::unique_ptr<Recordset> rs;
    ASSERT_EQ(command.Execute(&rs), S_OK);
    plat::CComVariant v;
    ASSERT_EQ(rs->GetValue(rs->FieldCount() - 1, &v), S_OK);
    EXPECT_EQ(v.lVal, value);
    if (value == 7) {
      Run(u"alter table c add column b text");
      continue;
    }
    EXPECT_EQ(rs->FieldCount(), 3);  // the added column shows
  }
}
