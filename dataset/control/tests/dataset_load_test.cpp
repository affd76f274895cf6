// The dataset's load road against the application-server double: a page with a dataset (and
// a logical dataset mirroring it) loads envelopes, frames, blocks and text replies through
// Reset and Append; a bound control and page script hear every notification in order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dataset/control/tests/dataset_fixture.h"
#include "formats/buffer_image.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "testing/app_server_double.h"
#include "testing/fake_local_db.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

using namespace dstest;
using testkit::AppServerDouble;

// A reply with a body and every other field as the double's defaults.
AppServerDouble::Reply Reply(std::string body) {
  AppServerDouble::Reply reply;
  reply.body = std::move(body);
  return reply;
}

namespace {

using namespace std::chrono_literals;

std::string Body(const std::string& prefixed) { return prefixed.substr(13); }

struct PageWorld {
  plat::MessageLoop loop;
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  Log log;
  AppServerDouble server;
  CComPtr<CLuDataSetU> data = Add(u"data");
  CComPtr<FakeBoundControl> grid = plat::MakeComObject<FakeBoundControl>(&log, "S");
  CComPtr<testkit::RecordingScriptSink> script = AdviseScript(data.get(), &log, "E");

  PageWorld() {
    document.SetUrl(plat::utf8::ToUtf16(server.Url("/page.html")));
    site.SetAmbientCodePage(949);
    data->SetClientSite(&site);
    data->AddDataSink(grid.get(), 1);
  }
  // Aborted downloads report their stop through the loop: let them before it goes.
  ~PageWorld() {
    loop.PumpUntil([] { return false; }, 200ms);
  }
  CComPtr<CLuDataSetU> Add(std::u16string_view id) {
    auto ds = plat::MakeComObject<CLuDataSetU>();
    document.AddElement(u"OBJECT", {{u"id", id}}).SetObject(static_cast<IDataSetU*>(ds.get()));
    return ds;
  }
  LONG Get(HRESULT (CLuDataSetU::*getter)(LONG*)) {
    LONG value = 0;
    (data.get()->*getter)(&value);
    return value;
  }
  std::string ErrorMsg() {
    CComBSTR text;
    data->get_ErrorMsg(&text);
    return Narrow(text.view());
  }
  bool Ended() { return Get(&CLuDataSetU::get_Status) != 3; }
  // Starts a load of the path and pumps until it ends.
  bool Load(std::string_view path, bool append = false) {
    log.clear();
    if (!append) data->put_DataID(CComBSTR(plat::utf8::ToUtf16(std::string(path))));
    if (append) {
      data->Append();
    } else {
      data->Reset();
    }
    return loop.PumpUntil([&] { return Ended(); }, 10s);
  }
};

const Log kStarted{"S OnLoadStarted", "S OnRowPosChanged(0)", "E OnLoadStarted",
                   "E OnRowPosChanged(0)"};

// The log without the progress notices, which depend on how the reply is split.
Log WithoutProgress(Log log) {
  std::erase_if(log,
                [](const std::string& e) { return e.find("OnLoadProcess") != std::string::npos; });
  return log;
}

Log Then(Log head, const Log& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(DataSetLoad, ImageEnvelopeLoadsWithTheNoticesInOrder) {
  PageWorld page;
  auto mirror = page.Add(u"mirror");
  auto mirror_script = AdviseScript(mirror.get(), &page.log, "M");
  mirror->SetClientSite(&page.site);
  mirror->put_Logical(-1);
  mirror->put_GroupExpr(CComBSTR(u"ID,NAME,QTY"));
  mirror->put_DataID(CComBSTR(u"data"));
  AppServerDouble::Reply reply;
  reply.body =
      testkit::EnvelopeBlock(0, "SYS:OK:Saved 2 rows", 'G', Body(ImageOf({u"a,x,1", u"b,y,2"})));
  page.server.Script("/data.do", reply);
  ASSERT_TRUE(page.Load("/data.do?a=1"));
  EXPECT_EQ(page.log,
            Then(kStarted, {"S OnLayoutChanged(3)", "E OnLayoutChanged(3)", "S OnLoadCompleted(2)",
                            // the pivot follows from its link's OnLoadCompleted
                            "M OnLoadStarted", "M OnRowPosChanged(0)", "M OnLayoutChanged(5)",
                            "M OnLoadCompleted(2)", "M OnRowPosChanged(1)", "S OnRowPosChanged(1)",
                            "E OnLoadCompleted(2)", "E OnRowPosChanged(1)"}));
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 4);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 2);
  EXPECT_EQ(page.ErrorMsg(), "Saved 2 rows");
  EXPECT_EQ(Cell(mirror.get(), 2, 3), u"b");
  const auto requests = page.server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].query, "X-UIClient=P40/D&a=1");
  EXPECT_EQ(requests[0].body, "");
  CComBSTR id;
  page.data->get_DataID(&id);
  EXPECT_EQ(Narrow(id.view()), "/data.do?X-UIClient=P40/D&a=1");
}

TEST(DataSetLoad, DownloadFailuresEndTheLoad) {
  struct Case {
    const char* name;
    AppServerDouble::Reply reply;
    long timeout;
    LONG code;
  };
  AppServerDouble::Reply missing;
  missing.status = 404;
  AppServerDouble::Reply silent;
  silent.silent = true;
  AppServerDouble::Reply moved;
  moved.location = "/elsewhere";
  AppServerDouble::Reply cut;  // claims more than it holds
  cut.body = testkit::EnvelopeBlock(0, "m", 'G', Body(ImageOf({u"a,x,1"})));
  cut.cut_after = 30;
  const Case kCases[] = {{"/missing", missing, 5000, 50017},
                         {"/silent", silent, 300, 50073},
                         {"/moved", moved, 5000, 50075},
                         {"/cut", cut, 5000, 50017}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PageWorld page;
    page.server.Script(c.name, c.reply);
    page.data->put_TimeOut(c.timeout);
    ASSERT_TRUE(page.Load(c.name));
    EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 2);
    EXPECT_EQ(page.Get(&CLuDataSetU::get_ErrorCode), c.code);
    EXPECT_EQ(WithoutProgress(page.log), Then(kStarted, {"S OnLoadCompleted(0)", "E OnLoadError"}));
  }
}

TEST(DataSetLoad, ATricklingServerNeverTimesOut) {
  PageWorld page;
  AppServerDouble::Reply slow;
  slow.body = testkit::TextReply("ID:str(4),NAME:str(9),QTY:int", {"a,x,1", "b,y,2"});
  slow.piece_size = 4;
  slow.pause = 60ms;  // about 1.3 s in all, each pause well inside the time-out
  page.server.Script("/slow", slow);
  page.data->put_TimeOut(400);
  ASSERT_TRUE(page.Load("/slow"));
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 4);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 2);
}

TEST(DataSetLoad, TextReplyInPiecesEndsWithItsResultLine) {
  PageWorld page;
  AppServerDouble::Reply reply;
  reply.body =
      "constantkey:SITE=Seoul, TYPE = A\nID:str(4),NAME:str(9),QTY:int\n"
      "a,x,1\nb,'y,z',2\n\nSUCC,,,,Loaded\nignored\n";
  reply.piece_size = 9;
  reply.chunked = true;
  reply.pause = 5ms;
  // The result line waits until script has heard the progress of what came before it.
  reply.hold_at = reply.body.find("SUCC");
  reply.go = std::make_shared<std::atomic<bool>>(false);
  page.server.Script("/text", reply);
  const auto heard = [&] {
    return std::any_of(page.log.begin(), page.log.end(),
                       [](const std::string& e) { return e.starts_with("E OnLoadProcess("); });
  };
  page.log.clear();
  page.data->put_DataID(CComBSTR(u"/text"));
  page.data->Reset();
  ASSERT_TRUE(page.loop.PumpUntil(
      [&] {
        if (heard()) reply.go->store(true);
        return page.Ended();
      },
      10s));
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 4);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_ErrorCode), 50015);  // kept for script, with the message
  EXPECT_NE(page.ErrorMsg().find("\nLoaded"), std::string::npos);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountColumn), 5);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 2);
  EXPECT_EQ(Cell(page.data.get(), 2, 4), u"y,z");
  EXPECT_EQ(Cell(page.data.get(), 1, 1), u"Seoul");
  // Layout once, progress after chunks, then the completion of the result line; nothing after.
  const Log log = WithoutProgress(page.log);
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[4], "S OnLayoutChanged(5)");
  EXPECT_EQ(log[6], "S OnLoadCompleted(2)");
  // Script heard the progress before the end. How many rows each notice counts depends on how
  // the pieces met the page thread: a busy page thread takes several pieces as one chunk.
  const auto progress = std::find_if(page.log.begin(), page.log.end(), [](const std::string& e) {
    return e == "E OnLoadProcess(0)" || e == "E OnLoadProcess(1)" || e == "E OnLoadProcess(2)";
  });
  EXPECT_LT(progress, std::find(page.log.begin(), page.log.end(), "E OnLoadCompleted(2)"));
  EXPECT_EQ(Log(page.log.end() - 4, page.log.end()),
            (Log{"S OnLoadCompleted(2)", "S OnRowPosChanged(1)", "E OnLoadCompleted(2)",
                 "E OnRowPosChanged(1)"}));

  reply.body = "ID:str(4)\na\n\nFAIL,,,,Refused\n";
  reply.go = nullptr;
  page.server.Script("/text", reply);
  ASSERT_TRUE(page.Load("/text2"));  // unscripted: 404
  ASSERT_TRUE(page.Load("/text"));
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 2);
  EXPECT_EQ(page.log.back(), "E OnRowPosChanged(1)");
  EXPECT_EQ(page.log[page.log.size() - 2], "E OnLoadError");
}

// After the first read, an empty line means that the next line is the result line: one that is
// neither "SUCC" nor "FAIL" fails the load with 50014 instead of being read as a row.
TEST(DataSetLoad, ABadResultLineInALaterReadFailsTheLoad) {
  PageWorld page;
  AppServerDouble::Reply reply;
  reply.body = "ID:str(4),NAME:str(9)\na,x\nb,y\n\nERROR,,,,the server failed\nc,z\n";
  reply.piece_size = 5;
  reply.chunked = true;
  // The empty line and the result line wait until the rows before them are in the table.
  reply.hold_at = reply.body.find("\n\nERROR") + 1;
  reply.go = std::make_shared<std::atomic<bool>>(false);
  page.server.Script("/text", reply);
  page.log.clear();
  page.data->put_DataID(CComBSTR(u"/text"));
  page.data->Reset();
  ASSERT_TRUE(page.loop.PumpUntil(
      [&] {
        if (std::count(page.log.begin(), page.log.end(), "E OnLoadProcess(2)")) {
          reply.go->store(true);
        }
        return page.Ended();
      },
      10s))
      << testing::PrintToString(page.log);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 2);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_ErrorCode), 50014);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 2);
  EXPECT_EQ(WithoutProgress(page.log),
            Then(kStarted, {"S OnLayoutChanged(2)", "E OnLayoutChanged(2)", "S OnLoadCompleted(2)",
                            "S OnRowPosChanged(1)", "E OnLoadError", "E OnRowPosChanged(1)"}));
}

TEST(DataSetLoad, FrameRepliesAndTheirResults) {
  const std::string image = Body(ImageOf({u"a,x,1", u"b,y,2"}));
  struct Case {
    const char* name;
    std::string reply;
    LONG status, code, rows;
    const char* message;
  };
  const Case kCases[] = {
      {"/ok",
       testkit::FrameBytes(1, image, true, 'S') + testkit::FrameBytes(3, "x") +
           testkit::FrameBytes(99, "H\nResult,0,SUCC\nAPP,7,Saved\n"),
       4, 7, 2, "Saved"},
      {"/refused",
       testkit::FrameBytes(1, image) +
           testkit::FrameBytes(99, "H\nResult,-1,FAIL\nAPP,1234,Not found\n") +
           testkit::FrameBytes(1, image),
       2, 50015, 2, "[APP-1234] Not found"},
      {"/no-final-line-feed", testkit::FrameBytes(99, "H\nResult,0,ok"), 2, 53991, 0, ""},
      {"/text-frames",
       testkit::FrameBytes(2, "ID:str(4),NAME:str(9),QTY:int\na,x,1\n") +
           testkit::FrameBytes(2, "ID:str(4),NAME:str(9),QTY:int\nb,y,2\n", true) +
           testkit::FrameBytes(0, "<ok/>") + testkit::FrameBytes(1, "", false, 'F'),
       4, 0, 2, ""},
      {"/bad-image", testkit::FrameBytes(1, "not an image") + testkit::FrameBytes(1, image), 2,
       50014, 0, ""},
      {"/bad-marker", testkit::FrameBytes(3, "x") + "\xFEVEeLTtRAaQUuARX" + std::string(200, ' '),
       2, 53905, 0, ""},
      {"/cut-frame", testkit::FrameBytes(1, image).substr(0, 200), 2, 53911, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PageWorld page;
    AppServerDouble::Reply reply;
    reply.body = c.reply;
    reply.piece_size = 50;
    page.server.Script(c.name, reply);
    ASSERT_TRUE(page.Load(c.name));
    EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), c.status);
    EXPECT_EQ(page.Get(&CLuDataSetU::get_ErrorCode), c.code);
    EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), c.rows);
    EXPECT_NE(page.ErrorMsg().find(c.message), std::string::npos) << page.ErrorMsg();
  }
}

TEST(DataSetLoad, BlockEnvelopeLoadsBlockByBlock) {
  PageWorld page;
  AppServerDouble::Reply reply;
  reply.body = testkit::EnvelopeBlock(0, "a:b:first", 'S', Body(ImageOf({u"a,x,1"}))) +
               testkit::EnvelopeBlock(0, "skip", 'X', "") +
               testkit::EnvelopeBlock(0, "a:b:last", 'F', Body(ImageOf({u"b,y,2", u"c,z,3"})));
  reply.piece_size = 60;
  page.server.Script("/blocks", reply);
  ASSERT_TRUE(page.Load("/blocks"));
  // The last block ends exactly at the end of the reply and is read all the same.
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 4);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 3);
  EXPECT_EQ(page.ErrorMsg(), "last");
  EXPECT_EQ(Cell(page.data.get(), 3, 1), u"c");

  // An Append whose envelope claims more than it holds leaves the rows as they were.
  AppServerDouble::Reply lying;
  lying.body = testkit::EnvelopeBlock(0, "m", 'S', Body(ImageOf({u"d,w,4"})));
  lying.body.replace(1, 10, "      9999");
  lying.body += "trailing";
  page.server.Script("/blocks", lying);
  ASSERT_TRUE(page.Load("", true));
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 2);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 3);

  AppServerDouble::Reply negative;
  negative.body = testkit::EnvelopeBlock(-1, "SYS:ERR:Denied", 'S', Body(ImageOf({u"e,v,5"})));
  page.server.Script("/denied", negative);
  ASSERT_TRUE(page.Load("/denied"));
  EXPECT_EQ(page.Get(&CLuDataSetU::get_ErrorCode), 50015);
  EXPECT_NE(page.ErrorMsg().find("\nDenied"), std::string::npos);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 0);
}

// An image whose last row does not hold together fails a load as an image cut short does:
// the same status, error and rows, whether it comes whole in a frame or in an envelope.
TEST(DataSetLoad, AnImageWithABrokenRowFailsAsACutOne) {
  const std::string body = Body(ImageOf({u"c,z,3", u"d,w,4"}));
  const std::string damaged = DamagedRow(body, 2), cut = body.substr(0, body.size() - 1);
  struct Outcome {
    LONG status, code, rows;
    std::u16string cell;
    bool operator==(const Outcome&) const = default;
  };
  auto load = [](const std::string& reply) {
    PageWorld page;
    AppServerDouble::Reply first, second;
    first.body = testkit::EnvelopeBlock(0, "m", 'G', Body(ImageOf({u"a,x,1", u"b,y,2"})));
    second.body = reply;
    page.server.Script("/first", first);
    page.server.Script("/second", second);
    EXPECT_TRUE(page.Load("/first"));
    EXPECT_TRUE(page.Load("/second"));
    const LONG rows = page.Get(&CLuDataSetU::get_CountRow);
    return Outcome{page.Get(&CLuDataSetU::get_Status), page.Get(&CLuDataSetU::get_ErrorCode), rows,
                   rows > 1 ? Cell(page.data.get(), 2, 2) : u""};
  };
  for (const auto& wrap :
       {+[](const std::string& b) { return testkit::FrameBytes(1, b); },
        +[](const std::string& b) { return testkit::EnvelopeBlock(0, "m", 'G', b); }}) {
    const Outcome broken = load(wrap(damaged));
    EXPECT_EQ(broken, load(wrap(cut)));
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.code, 0);
  }
}

// The body of an image of `count` rows from `first` on, each with a wide text, so that a few
// parts make a reply of many megabytes.
std::string WideImageBody(int first, int count) {
  auto source = plat::MakeComObject<CLuDataSetU>();
  source->SetDataHeader(CComBSTR(u"ID:int,NOTE:str(600)"));
  const std::string note(500, 'n');
  for (int i = first; i < first + count; ++i) {
    const std::string line = std::to_string(i) + "," + note + std::to_string(i);
    source->Table().AppendRowA(949, line.c_str(), CDataTable::kRowNormal, 0);
  }
  source->put_UseChangeInfo(FALSE);
  LONG size = 0, rows = 0;
  LPSTR data = nullptr;
  source->GetBuffer2(&size, &data, &rows);
  std::string body(data ? data + 13 : "", data ? static_cast<size_t>(size) - 13 : 0);
  CoTaskMemFree(data);
  return body;
}

// A reply of many megabytes in several blocks or frames is read where it arrives until most
// of what came has been read, and from a copy of the rest after that: every part's rows load
// in order, with the notices of a load of small parts.
TEST(DataSetLoad, RepliesOfManyLargePartsLoadWhole) {
  constexpr int kRows = 9000;
  const std::string first = WideImageBody(0, kRows), second = WideImageBody(kRows, kRows),
                    third = WideImageBody(2 * kRows, kRows);
  ASSERT_GT(first.size() + second.size(), size_t{9} << 20);
  struct Case {
    const char* path;
    std::string body;
  };
  const Case kCases[] = {
      {"/blocks", testkit::EnvelopeBlock(0, "a:b:1", 'S', first) +
                      testkit::EnvelopeBlock(0, "a:b:2", 'S', second) +
                      testkit::EnvelopeBlock(0, "a:b:3", 'F', third)},
      {"/frames", testkit::FrameBytes(1, first) + testkit::FrameBytes(1, second) +
                      testkit::FrameBytes(1, third, true) +
                      testkit::FrameBytes(99, "H\nResult,0,SUCC\nAPP,7,Saved\n")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    PageWorld page;
    AppServerDouble::Reply reply;
    reply.body = c.body;
    reply.piece_size = 256 * 1024;
    page.server.Script(c.path, reply);
    ASSERT_TRUE(page.Load(c.path));
    EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 4);
    EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 3 * kRows);
    for (const LONG row : {1, kRows, kRows + 1, 2 * kRows + 1, 3 * kRows}) {
      EXPECT_EQ(Cell(page.data.get(), row, 1), plat::utf8::ToUtf16(std::to_string(row - 1)));
      EXPECT_EQ(Cell(page.data.get(), row, 2),
                std::u16string(500, u'n') + plat::utf8::ToUtf16(std::to_string(row - 1)));
    }
    const Log log = WithoutProgress(page.log);
    ASSERT_GE(log.size(), kStarted.size() + 4);
    EXPECT_EQ(Log(log.begin(), log.begin() + kStarted.size()), kStarted);
    EXPECT_EQ(Log(log.end() - 4, log.end()),
              (Log{"S OnLoadCompleted(27000)", "S OnRowPosChanged(1)", "E OnLoadCompleted(27000)",
                   "E OnRowPosChanged(1)"}));
  }
}

TEST(DataSetLoad, TwoQuickResetsKeepOnlyTheSecond) {
  PageWorld page;
  AppServerDouble::Reply slow;
  slow.body = testkit::TextReply("ID:str(4)", {"old1", "old2"});
  slow.piece_size = 3;
  slow.pause = 30ms;
  page.server.Script("/first", slow);
  page.server.Script("/second", Reply(testkit::TextReply("ID:str(4)", {"new"})));
  page.data->put_DataID(CComBSTR(u"/first"));
  page.data->Reset();
  page.loop.PumpUntil([] { return false; }, 100ms);
  ASSERT_TRUE(page.Load("/second"));
  page.loop.PumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 1);
  EXPECT_EQ(Cell(page.data.get(), 1, 1), u"new");
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 4);
}

TEST(DataSetLoad, Utf16PacketSplitAtOddBytes) {
  PageWorld page;
  std::u16string text =
      u"\uFEFFID:str(9),NAME:str(9)\n1,\uAC00\uB098\n2,\U0001F600x\n\nSUCC,,,,ok\n";
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  AppServerDouble::Reply reply;
  reply.body = bytes;
  reply.piece_size = 3;
  reply.headers = {{"X-PacketType", "QUARN-CSV"}, {"x-BOM", "FFFE"}};
  page.server.Script("/csv", reply);
  ASSERT_TRUE(page.Load("/csv"));
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 2);
  EXPECT_EQ(Cell(page.data.get(), 1, 2), u"\uAC00\uB098");  // 949 holds both
}

TEST(DataSetLoad, KindDecisionAndProtocol) {
  PageWorld page;
  page.server.Script("/text", Reply(testkit::TextReply("ID:str(4)", {"a"})));
  page.server.Script("/short", Reply("\xFF"
                                     "short"));
  // 47 bytes that start with 0xFF are still too few to tell an envelope's kind.
  page.server.Script("/short47", Reply("\xFF" + std::string(46, 'x')));
  // A reply that cannot be told ends as failed without an error code: the download itself
  // stopped normally.
  auto failed_without_code = [&](const char* path) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(page.Load(path));
    EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 2);
    EXPECT_EQ(page.Get(&CLuDataSetU::get_ErrorCode), 0);
    EXPECT_EQ(page.ErrorMsg(), "");
    EXPECT_EQ(WithoutProgress(page.log), Then(kStarted, {"S OnLoadCompleted(0)", "E OnLoadError"}));
  };
  page.data->put_Protocol(1);
  failed_without_code("/text");  // a protocol other than 0 admits no text reply
  page.data->put_Protocol(0);
  failed_without_code("/short");
  failed_without_code("/short47");
}

TEST(DataSetLoad, SubsumExprPutBeforeTheFirstLoadBuildsTheSubtotalRows) {
  PageWorld page;
  // As a page's PARAM puts it: before the dataset has any column.
  page.data->put_SubsumExpr(CComBSTR(u"total, ID"));
  AppServerDouble::Reply reply;
  reply.body =
      testkit::EnvelopeBlock(0, "SYS:OK:", 'G', Body(ImageOf({u"1,a,1", u"1,b,2", u"2,a,4"})));
  page.server.Script("/data.do", reply);
  page.server.Script("/again.do", reply);
  for (const char* path : {"/data.do", "/again.do"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(page.Load(path));
    EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 4);
    std::vector<std::string> rows;
    for (LONG r = 1; r <= page.Get(&CLuDataSetU::get_CountRow); ++r) {
      LONG level = 0;
      page.data->get_RowLevel(r, &level);
      // The total row's label is the message catalogue's, in the page's language.
      const std::string key = level == 9999 ? "*" : Narrow(Cell(page.data.get(), r, 1));
      rows.push_back(std::to_string(level) + "|" + key + "|" + Narrow(Cell(page.data.get(), r, 3)));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"0|1|1", "0|1|2", "100|1|3", "0|2|4", "100|2|4",
                                              "9999|*|7"}));
  }
}

TEST(DataSetLoad, RepliesFollowTheSameOriginRule) {
  PageWorld page;
  const std::string text = testkit::TextReply("ID:str(4)", {"a"});
  page.server.Script("/plain", Reply(text));
  page.server.Script("/allowed", Reply("@!allow.domains\r\n" + text));
  page.server.Script("/listed", Reply("@!allow.domains = nowhere.example\r\n" + text));
  ASSERT_TRUE(page.Load("/allowed"));  // same origin: the line is dropped, not a header
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountColumn), 1);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 1);

  // A page of another origin: only a reply that admits it loads.
  page.document.SetUrl(u"http://other.example/page.html");
  const std::u16string base = plat::utf8::ToUtf16(page.server.Url(""));
  struct Case {
    const char* path;
    LONG status;
  };
  for (const Case& c : {Case{"/plain", 2}, Case{"/allowed", 4}, Case{"/listed", 2}}) {
    SCOPED_TRACE(c.path);
    page.data->put_DataID(CComBSTR(base + plat::utf8::ToUtf16(c.path)));
    page.data->Reset();
    ASSERT_TRUE(page.loop.PumpUntil([&] { return page.Ended(); }, 10s));
    EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), c.status);
    if (c.status == 2) {
      EXPECT_NE(page.ErrorMsg().find("QN_COM-1100"), std::string::npos);
    }
  }
}

TEST(DataSetLoad, LocalDatabaseRoad) {
  PageWorld page;
  auto db = plat::MakeComObject<testkit::FakeLocalDB>();
  page.document.AddElement(u"OBJECT", {{u"id", u"Db"}})
      .SetObject(static_cast<ILocalDBU*>(db.get()));
  db->SetReply(testkit::FrameBytes(1, Body(ImageOf({u"a,x,1", u"b,y,2"}))) +
               testkit::FrameBytes(99, "H\nRESULT,0,ok\nAPP,3,Read\n"));
  page.data->put_DataID(CComBSTR(u"  LOCALDB://dB?x=1"));
  page.data->Reset();
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 4);  // answered at once
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 2);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_ErrorCode),
            3);  // "RESULT" in any case from a local database
  ASSERT_EQ(db->Arguments().size(), 1u);
  EXPECT_EQ(db->Arguments()[0], u"x=1");

  page.data->put_DataID(CComBSTR(u"localdb://nothere"));
  page.data->Reset();
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 2);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_ErrorCode), 50012);
}

TEST(DataSetLoad, RawSaveKeepsTheReplyInThePrivateFolder) {
  testkit::TempDir dir;
  plat::settings::ScopedSetting temp("temp_folder", dir / "private");
  PageWorld page;
  const std::string text = testkit::TextReply("ID:str(4)", {"a"});
  page.server.Script("/raw", Reply(text));
  page.data->put_DataID(CComBSTR(u"/raw"));
  page.data->Do(CComBSTR(u"StartWriteBinary"), CComBSTR(u"../../elsewhere/reply.txt"));
  ASSERT_TRUE(page.loop.PumpUntil([&] { return page.Ended(); }, 10s));
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 4);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountColumn), 0);  // saved, not decoded
  EXPECT_EQ(testkit::ReadFile(dir / "private/reply.txt"), text);
  page.data->Do(CComBSTR(u"StopWriteBinary"), nullptr);
}

// The dump file names of the next few seconds, as the dataset composes them.
std::vector<std::string> DumpNamesFromNow(const std::string& prefix, int seconds) {
  std::vector<std::string> names;
  const std::time_t now = std::time(nullptr);
  for (int i = 0; i < seconds; ++i) {
    const std::time_t t = now + i;
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "__%Y%m%d_%H%M%S.dat", &local);
    names.push_back(prefix + stamp);
  }
  return names;
}

TEST(DataSetLoad, SaveDataDumpsTheReplyOnlyIntoTheDiagnosticsFolder) {
  testkit::TempDir dir;
  const std::string text = testkit::TextReply("ID:str(4)", {"a", "b"});
  {
    SCOPED_TRACE("with the folder");
    plat::settings::ScopedSetting folder("diagnostics_folder", dir / "diag");
    std::filesystem::create_directory(dir / "diag");
    PageWorld page;
    page.site.SetAmbientDisplayName(u"grid1");
    AppServerDouble::Reply reply = Reply(text);
    reply.piece_size = 7;
    page.server.Script("/data.do", reply);
    page.data->put_ExtProp(CComBSTR(u"SaveData"), CComBSTR(u""), CComBSTR(u"T"));
    ASSERT_TRUE(page.Load("/data.do"));
    EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 2);
    // "<page name without extension>__<display name>__yyyyMMdd_HHmmss.dat", holding the
    // reply as received, readable by its owner only.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "diag"))
      names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].substr(0, 14), "page__grid1__2");
    EXPECT_EQ(names[0].size(), std::string("page__grid1__yyyyMMdd_HHmmss.dat").size());
    EXPECT_EQ(testkit::ReadFile(dir / ("diag/" + names[0])), text);
    struct stat st {};
    ASSERT_EQ(::stat((dir / ("diag/" + names[0])).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove(dir / ("diag/" + names[0]));

    // A link in the dump's place is not followed: the file it names stays as it was.
    std::ofstream(dir / "victim.txt") << "keep";
    for (const std::string& name : DumpNamesFromNow("page__grid1", 4))
      std::filesystem::create_symlink(dir / "victim.txt", dir / ("diag/" + name));
    ASSERT_TRUE(page.Load("/data.do"));
    EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 2);
    EXPECT_EQ(testkit::ReadFile(dir / "victim.txt"), "keep");

    // "F" turns the dump off.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "diag"))
      std::filesystem::remove(entry.path());
    page.data->put_ExtProp(CComBSTR(u"SaveData"), CComBSTR(u""), CComBSTR(u"F"));
    ASSERT_TRUE(page.Load("/data.do"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "diag"));
  }
  {
    SCOPED_TRACE("without the folder");
    plat::settings::ScopedSetting none("diagnostics_folder", "");
    plat::settings::ScopedSetting temp("temp_folder", dir / "temp");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::create_directory(dir / "cwd");
    std::filesystem::current_path(dir / "cwd");
    PageWorld page;
    page.site.SetAmbientDisplayName(u"grid1");
    page.server.Script("/data.do", Reply(text));
    page.data->put_ExtProp(CComBSTR(u"SaveData"), CComBSTR(u""), CComBSTR(u"T"));
    const bool loaded = page.Load("/data.do");
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "cwd"));
    EXPECT_FALSE(std::filesystem::exists(dir / "temp") && !std::filesystem::is_empty(dir / "temp"));
  }
}

TEST(DataSetLoad, SetDataHeaderAndAppendAfterAnImage) {
  PageWorld page;
  page.data->put_SizeOverCheck(-1);
  EXPECT_EQ(page.data->SetDataHeader(CComBSTR(u"A:str(1200),B:str(1200),C:str(1200),"
                                              u"D:str(1200),E:str(1200),F:str(1200)")),
            S_OK);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountColumn), 6);
  EXPECT_EQ(page.data->SetDataHeader(CComBSTR(u"A:str(1200),B:str(1200),C:str(1200),"
                                              u"D:str(1200),E:str(1200),F:str(1200),G:str(1200)")),
            S_FALSE);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountColumn), 6);
  EXPECT_EQ(page.data->SetDataHeader(CComBSTR(u"BIG:str(7000)")), S_FALSE);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountColumn), 0);

  page.server.Script("/image",
                     Reply(testkit::EnvelopeBlock(0, "", 'G', Body(ImageOf({u"a,x,1"})))));
  ASSERT_TRUE(page.Load("/image"));
  page.server.Script("/image",
                     Reply(testkit::TextReply("ID:str(4),NAME:str(9),QTY:int", {"b,y,2"})));
  ASSERT_TRUE(page.Load("", true));
  EXPECT_EQ(page.Get(&CLuDataSetU::get_ErrorCode), 50016);
  page.server.Script("/image", Reply(testkit::TextReply("noheader", {"b,y,2"})));
  ASSERT_TRUE(page.Load("", true));
  EXPECT_EQ(page.Get(&CLuDataSetU::get_Status), 4);
  EXPECT_EQ(page.Get(&CLuDataSetU::get_CountRow), 2);
  EXPECT_EQ(page.server.Requests().size(), 3u);
}

}  // namespace
