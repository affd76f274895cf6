// The load road's quick forms against its plain one, through an in-process download: a reply
// read where the download keeps it, arriving in chunks (its room reserved from what a block's
// or frame's head claims, a short text reply copied before it is read), must leave the table
// that the same reply leaves when it arrives in one chunk that the download does not keep.
// The first chunk of a text reply is just below, at and just above what is copied before it
// is read; frames and envelope blocks arrive in chunks that end inside their heads.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "dataset/control/tests/dataset_fixture.h"
#include "platform/sys/message_loop.h"
#include "platform/web/url_loader.h"
#include "testing/app_server_double.h"
#include "testing/scripted_download.h"

using namespace dstest;
using namespace std::chrono_literals;

namespace {

testkit::ScriptedAnswer g_answer;

HRESULT StandIn(const plat::web::BindRequest& request, IBindStatusCallback* callback,
                IBinding** binding) {
  auto object = plat::MakeComObject<testkit::ScriptedBinding>();
  testkit::ScriptedAnswer answer = g_answer;
  answer.keep_data = answer.keep_data && request.keep_data;
  object->Run(plat::MessageLoop::Current(), CComPtr<IBindStatusCallback>(callback),
              std::move(answer));
  if (binding) *binding = CComPtr<IBinding>(object).Detach();
  return S_OK;
}

struct Outcome {
  LONG status = 0, code = 0, rows = 0, columns = 0;
  std::vector<std::u16string> cells;
};

Outcome Load(plat::MessageLoop& loop, plat::web::ClientSite& site, const std::string& reply,
             const std::vector<size_t>& chunks, bool keep) {
  g_answer = testkit::ScriptedAnswer{};
  g_answer.headers = u"Content-Type: text/plain\r\n";
  g_answer.keep_data = keep;
  size_t from = 0;
  for (size_t length : chunks) {
    g_answer.chunks.push_back(reply.substr(from, length));
    from += length;
  }
  if (from < reply.size()) g_answer.chunks.push_back(reply.substr(from));
  auto ds = plat::MakeComObject<CLuDataSetU>();
  ds->SetClientSite(&site);
  ds->put_DataID(CComBSTR(u"/data.do?a=1"));
  ds->Reset();
  EXPECT_TRUE(loop.PumpUntil(
      [&] {
        LONG status = 0;
        ds->get_Status(&status);
        return status != 3;
      },
      10s));
  Outcome out;
  ds->get_Status(&out.status);
  ds->get_ErrorCode(&out.code);
  ds->get_CountRow(&out.rows);
  ds->get_CountColumn(&out.columns);
  for (LONG r = 1; r <= out.rows; r += 1 + r / 8) {
    for (LONG c = 1; c <= out.columns; ++c) out.cells.push_back(Cell(ds.get(), r, c));
  }
  ds->SetClientSite(nullptr);
  loop.RunPending();
  return out;
}

TEST(RoadKeptRun, ChunksReadWhereKeptGiveTheOneChunkTable) {
  plat::MessageLoop loop;
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  document.SetUrl(u"http://127.0.0.1:8080/page.html");
  site.SetAmbientCodePage(949);
  plat::web::SetBindDouble(StandIn);
  // A text reply of about 300 KiB.
  std::string text = "ID:str(8),NAME:str(40),NOTE:str(20)\r\n";
  for (int i = 0; text.size() < 300 * 1024; ++i)
    text += std::to_string(i) + ",name of row " + std::to_string(i * 7) + ",'a\\,b'\r\n";
  text += "\r\nSUCC,,,,done\n";
  constexpr size_t kCopiedFirst = 256 * 1024;  // the most of a text reply copied first
  const std::string frame = testkit::FrameBytes(1, ImageOf({u"a,x,1", u"b,y,2"}).substr(13));
  const std::string blocks =
      testkit::EnvelopeBlock(0, "a:b:first", 'S', ImageOf({u"a,x,1"}).substr(13)) +
      testkit::EnvelopeBlock(0, "a:b:last", 'F', ImageOf({u"b,y,2", u"c,z,3"}).substr(13));
  struct Case {
    const char* name;
    const std::string& reply;
    std::vector<size_t> chunks;
  };
  const Case kCases[] = {
      {"text, first chunk below the copy", text, {kCopiedFirst - 1, 100000}},
      {"text, first chunk at the copy", text, {kCopiedFirst, 7}},
      {"text, first chunk above the copy", text, {kCopiedFirst + 1, 4096}},
      {"frame, chunks inside the head", frame, {5, 20, 60, 130}},
      {"envelope blocks, chunks inside the heads", blocks, {3, 11, 40, 90, 150}},
  };
  std::map<const std::string*, Outcome> plain_of;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (!plain_of.count(&c.reply)) plain_of[&c.reply] = Load(loop, site, c.reply, {}, false);
    const Outcome& plain = plain_of[&c.reply];
    ASSERT_GT(plain.rows, 0);
    const Outcome kept = Load(loop, site, c.reply, c.chunks, true);
    EXPECT_EQ(kept.status, plain.status);
    EXPECT_EQ(kept.code, plain.code);
    EXPECT_EQ(kept.rows, plain.rows);
    EXPECT_EQ(kept.columns, plain.columns);
    EXPECT_EQ(kept.cells, plain.cells);
  }
  plat::web::SetBindDouble(nullptr);
}

}  // namespace
