// The data-access layer on a SQLite file: connection codes, statements by exact name,
// counting and walking results, and the value conversions callers rely on.
#include "datactl/localdb/ado_access.h"

#include <gtest/gtest.h>

#include "datactl/localdb/local_table.h"
#include "platform/com/bstr.h"
#include "platform/sys/settings.h"
#include "testing/temp_dir.h"

namespace {

struct AdoFixture : ::testing::Test {
  testkit::TempDir dir;
  plat::settings::ScopedSetting folder{plat::db::kFolderSetting, dir.path()};
  CAdoConnection db;

  void SetUp() override {
    db.dsn = u"ado.db";
    ASSERT_TRUE(db.Open());
  }
  CAdoStatement* Run(std::u16string_view name, std::u16string_view sql) {
    db.AddStatement(name);
    CAdoStatement* s = db.FindStatement(name);
    EXPECT_TRUE(s && s->Prepare(db.connection()));
    EXPECT_TRUE(s->Execute(sql)) << s->error_code();
    return s;
  }
};

}  // namespace

TEST(AdoConnection, TransactionsNeedAConnection) {
  CAdoConnection db;
  EXPECT_FALSE(db.CommitTrans());
  EXPECT_EQ(db.error_code(), kConnNotConnected);
  EXPECT_EQ(db.error_msg(), u"Not Connection DB");
  EXPECT_FALSE(db.BeginTrans());
  EXPECT_TRUE(db.Close());  // not being connected is no failure
  db.dsn = u"/etc/x.db";
  EXPECT_FALSE(db.Open());
  EXPECT_EQ(db.error_code(), kConnOpenFailed);
  EXPECT_FALSE(db.error_msg().empty());
}

TEST_F(AdoFixture, StatementNamesAreExactAndSurviveASecondOpen) {
  db.AddStatement(u"Sel");
  EXPECT_EQ(db.FindStatement(u"sel"), nullptr);
  EXPECT_EQ(db.error_code(), kConnNoStatement);
  EXPECT_EQ(db.error_msg(), u"Statement가 존재하지 않습니다.");
  ASSERT_TRUE(db.Open());
  EXPECT_NE(db.FindStatement(u"Sel"), nullptr);
  db.RemoveStatement(u"Sel");
  db.RemoveStatement(u"Sel");  // nothing left: no failure
  EXPECT_EQ(db.FindStatement(u"Sel"), nullptr);
}

TEST_F(AdoFixture, CountsWalksAndConvertsValues) {
  Run(u"mk", u"create table t(s smallint, r real, n text, d date, b boolean, big bigint)");
  Run(u"ins", u"insert into t values (7, 1.5, null, '2024-03-05', 1, 5000000000), "
              u"(8, 2.5, 'x', '1999-12-31', 0, 1), (9, 3.5, 'y', 'not a date', 0, 2)");
  CAdoStatement* empty = Run(u"e", u"select * from t where 0");
  ASSERT_TRUE(empty->CountColumns() && empty->CountRows());
  EXPECT_EQ(empty->column_count(), 6);
  EXPECT_EQ(empty->row_count(), 0);
  EXPECT_FALSE(empty->MoveFirst());
  EXPECT_EQ(empty->error_msg(), u"Recordset is BOF & EOF.");

  CAdoStatement* s = Run(u"s", u"select * from t");
  ASSERT_TRUE(s->CountColumns() && s->CountRows());
  EXPECT_EQ(s->row_count(), 3);
  EXPECT_EQ(s->error_code(), 0);  // the walk's own failures are not reported
  struct Case {
    int column;
    VARTYPE vt;
    std::u16string text;
    int local_type;
  };
  const Case first_row[] = {{0, VT_I4, u"", kLocalInt},     {1, VT_R8, u"", kLocalDecimal},
                            {2, VT_BSTR, u"", kLocalString}, {3, VT_BSTR, u"20240305", kLocalDate},
                            {4, VT_I4, u"", kLocalInt}};
  for (const Case& c : first_row) {
    SCOPED_TRACE(c.column);
    plat::CComVariant v;
    ASSERT_TRUE(s->GetValue(c.column, &v, c.local_type));
    EXPECT_EQ(v.vt, c.vt);
    if (c.vt == VT_BSTR) {
      EXPECT_EQ(plat::BstrView(v.bstrVal), c.text);
    }
    EXPECT_EQ(s->GetColumnType(c.column), c.local_type);
  }
  plat::CComVariant v;
  EXPECT_FALSE(s->GetValue(5, &v, kLocalInt));  // 5000000000 does not fit an INT
  EXPECT_EQ(s->error_code(), kStmtValueFailed);
  ASSERT_TRUE(s->GetValue(4, &v, kLocalInt));
  EXPECT_EQ(v.lVal, -1);
  ASSERT_TRUE(s->GetValue(3, &v, 0));  // without the DATE hint: the date's text
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"2024-03-05");
  EXPECT_FALSE(s->GetValue(-1, &v, 0));
  EXPECT_EQ(s->error_code(), kStmtBadColumnId);
  EXPECT_FALSE(s->GetValue(6, &v, 0));
  EXPECT_EQ(s->FindColumn(u"BIG"), 5);
  EXPECT_EQ(s->FindColumn(u"nope"), -1);
  EXPECT_EQ(s->error_msg(), u"해당하는 컬럼명이 잘못됬습니다.");

  EXPECT_TRUE(s->MovePrevious());  // from the first row to before it
  EXPECT_FALSE(s->MovePrevious());
  EXPECT_EQ(s->error_msg(), u"Recordset is BOF.");
  ASSERT_TRUE(s->MoveLast());
  ASSERT_TRUE(s->GetValue(3, &v, kLocalDate));
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"not a date");
  ASSERT_TRUE(s->MoveNext());
  EXPECT_FALSE(s->MoveNext());
  EXPECT_EQ(s->error_code(), kStmtNoRecordset);
  EXPECT_EQ(s->error_msg(), u"Recordset is EOF.");

  CAdoStatement* none = Run(u"n", u"update t set s = 1 where 0");
  EXPECT_FALSE(none->has_recordset());
  EXPECT_FALSE(none->CountColumns());
  EXPECT_EQ(none->error_msg(), u"RecordSet이 NULL입니다.");
}

TEST_F(AdoFixture, ParametersAndFailures) {
  Run(u"mk", u"create table p(a int, b double, c text, d date)");
  db.AddStatement(u"i");
  CAdoStatement* s = db.FindStatement(u"i");
  ASSERT_TRUE(s->Prepare(db.connection()));
  DATE date = 0;
  ASSERT_TRUE(plat::DateFromParts(2020, 2, 29, 0, 0, 0, &date));
  ASSERT_TRUE(s->AddIntParameter(u"a", 1) && s->AddDoubleParameter(u"b", 0.5) &&
              s->AddTextParameter(u"c", u"it's") && s->AddDateParameter(u"d", date));
  ASSERT_TRUE(s->Execute(u"insert into p values (?, ?, ?, ?)"));
  CAdoStatement* check = Run(u"c", u"select a || b || c || d from p");
  plat::CComVariant v;
  ASSERT_TRUE(check->GetValue(0, &v, 0));
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"10.5it's2020-02-29");

  EXPECT_FALSE(s->Execute(u"insert into nowhere values (1)"));
  EXPECT_EQ(s->error_code(), kStmtExecuteFailed);
  EXPECT_FALSE(s->error_msg().empty());
  ASSERT_TRUE(db.Close());  // statements go with the connection
  CAdoStatement orphan(u"o");
  EXPECT_FALSE(orphan.Prepare(db.connection()));
  EXPECT_EQ(orphan.error_code(), kStmtCommandFailed);
}
