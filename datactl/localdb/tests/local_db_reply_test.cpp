// The bytes of GetData's reply over a generated table of every column kind: values at their
// edges (texts longer than their column, non-ASCII and NUL inside texts, reals at rounding
// ties, dates that read and that do not, columns without a declared type). A page that
// listens to the fetch events and one that does not get the same bytes, and the replies are
// pinned by digest.
#include <gtest/gtest.h>

#include <fstream>

#include "datactl/localdb/local_db_control.h"
#include "platform/com/bstr.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "testing/run_program.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"

using plat::CComBSTR;

namespace {

constexpr const char* kTable = R"sql(
create table mix(id integer primary key, n int, big bigint, flag boolean, small smallint,
  price double, ratio real, amount numeric(10,2), code varchar(8), name text, note char(4),
  day date, stamp datetime, free);
with recursive k(i) as (select 0 union all select i + 1 from k where i < 2999)
insert into mix select i,
  i * 37 % 1000 - 500,
  i * 700001,
  i % 3,
  i * 23 - 35000,
  case when i % 97 = 0 then 1e20 * i when i % 89 = 0 then -0.0 else i * 0.0078125 - 3 end,
  i / 7.0,
  i / 4.0,
  case when i % 11 = 0 then '가나다라마바사아자차' else substr('abcdefghijkl', 1, i % 13) end,
  case when i % 7 = 0 then null when i % 7 = 1 then '한글 ' || i when i % 7 = 2 then 'x😀y'
       when i % 7 = 3 then 'ab' || char(0) || 'cd' when i % 7 = 4 then ''
       else 'name ' || i || ' "q" \ , end' end,
  case i % 4 when 0 then 'Y' when 1 then 'N' when 2 then 'long' else 'longer' end,
  case i % 6 when 0 then '2024-01-31' when 1 then '2024-02-30' when 2 then 'not a date'
       when 3 then null when 4 then '1999-12-31 23:59:59' else '2024-1-5' end,
  case i % 3 when 0 then '2024-01-31 12:34:56' when 1 then '2024-01-31' else null end,
  case when i % 5 = 0 then 'x' when i % 5 = 1 then i * 1000 when i % 5 = 2 then i / 3.0
       else null end
from k;
)sql";

// FNV-1a, 64 bits.
uint64_t Digest(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

struct Reply {
  std::string bytes;
  LONG code = 0;
  std::u16string message;
};

Reply Load(CLocalDBU* db, std::u16string_view sql) {
  db->put_DSN(CComBSTR(u"mix.db"));
  db->put_SelectSQL(CComBSTR(sql));
  LPSTR out = nullptr;
  LONG size = 0;
  EXPECT_EQ(db->GetData(&out, &size, CComBSTR(u"")), S_OK);
  Reply r;
  r.bytes.assign(out, static_cast<size_t>(size));
  CoTaskMemFree(out);
  db->get_ErrorCode(&r.code);
  BSTR text = nullptr;
  db->get_ErrorMsg(&text);
  r.message = plat::BstrView(text);
  SysFreeString(text);
  return r;
}

struct ReplyFixture : ::testing::Test {
  testkit::TempDir dir;
  plat::settings::ScopedSetting folder{plat::db::kFolderSetting, dir.path()};
  plat::CComPtr<CLocalDBU> quiet = plat::MakeComObject<CLocalDBU>();
  plat::CComPtr<CLocalDBU> heard = plat::MakeComObject<CLocalDBU>();
  plat::CComPtr<testkit::RecordingScriptSink> sink =
      plat::MakeComObject<testkit::RecordingScriptSink>(DIID__ILocalDBUEvents);

  void SetUp() override {
    {
      std::ofstream script(dir / "mix.sql");
      script << kTable;
    }
    testkit::TempDir out;
    const testkit::Outcome o =
        testkit::RunProgram("sqlite3", (dir / "mix.db") + " < " + (dir / "mix.sql"), out);
    ASSERT_EQ(o.status, 0) << o.err;
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(heard->FindConnectionPoint(DIID__ILocalDBUEvents, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    point->Release();
  }
};

}  // namespace

TEST_F(ReplyFixture, RepliesAreTheSameBytesWithAndWithoutListenersAndPinned) {
  struct Case {
    const char16_t* sql;
    LONG code;
    uint64_t digest;  // 0: not pinned (an error reply)
  };
  const Case kCases[] = {
      {u"select * from mix", 0, 0x4f00779dcbe697a8ull},
      {u"select id * 2 as twice, name || '!' as bang, price * 2 as dbl, null as empty, "
       u"day as d, code from mix where id % 3 <> 1",
       0, 0xc5add5474ece39b3ull},
      {u"select id, n, big, flag, small, price, ratio, amount, code, name, note, day, stamp "
       u"from mix",
       0, 0x85b51f2e5e819263ull},
      {u"select id, free, name || free as joined from mix where id % 5 in (0, 3)", 0,
       0x0a3ee2e5c3168dfbull},
      {u"select * from mix where id < 0", 0, 0x90a895be2426c005ull},
      // A NULL in a column read as numbers, and a number beyond 32 bits: the whole load fails.
      {u"select id, case when id = 5 then null else id end as maybe from mix", 11224, 0},
      {u"select id, big * 10 as over from mix", 11224, 0},
      {u"select id, price from mix union all select 1, null", 11224, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.sql));
    const Reply a = Load(quiet.get(), c.sql);
    const Reply b = Load(heard.get(), c.sql);
    EXPECT_EQ(a.code, c.code) << plat::utf8::FromUtf16(a.message);
    EXPECT_EQ(b.code, c.code);
    EXPECT_EQ(a.message, b.message);
    EXPECT_TRUE(a.bytes == b.bytes);
    if (c.digest != 0) {
      EXPECT_EQ(Digest(a.bytes), c.digest) << std::hex << Digest(a.bytes) << " size " << std::dec
                                          << a.bytes.size();
    }
  }
}
