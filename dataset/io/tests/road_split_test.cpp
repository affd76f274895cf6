// The load road decodes a reply while it arrives: wherever a received block ends (inside a
// line, a multibyte character, an escape, a frame's head or its compressed payload, an
// envelope block), the dataset ends up as the same reply received in one block leaves it:
// the same status, error, columns, cells and notices, a failure part way included.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dataset/control/tests/dataset_fixture.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "testing/app_server_double.h"

using namespace dstest;
using namespace std::chrono_literals;
using testkit::AppServerDouble;

namespace {

struct Outcome {
  LONG status = 0, code = 0, rows = 0, columns = 0;
  std::string message;
  std::vector<std::u16string> cells;
  Log log;  // the notices, without the progress ones (their number follows the blocks)
};

// The page and the server of a test's loads. Downloads that a load's end stopped report their
// stop through the loop: they are let before it goes.
struct World {
  plat::MessageLoop loop;
  AppServerDouble server;
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  int loads = 0;
  World() { document.SetUrl(plat::utf8::ToUtf16(server.Url("/page.html"))); }
  ~World() {
    loop.PumpUntil([] { return false; }, 200ms);
  }
};

// Loads the reply with Reset into a new dataset, in blocks of `piece` bytes (0: one block)
// with a pause before each, so that each block reaches the page as a block of its own.
Outcome LoadInBlocks(World& world, const std::string& body, size_t piece, UINT code_page) {
  world.site.SetAmbientCodePage(code_page);
  Outcome out;
  auto data = plat::MakeComObject<CLuDataSetU>();
  data->SetClientSite(&world.site);
  auto grid = plat::MakeComObject<FakeBoundControl>(&out.log, "S");
  data->AddDataSink(grid.get(), 1);
  auto script = AdviseScript(data.get(), &out.log, "E");
  AppServerDouble::Reply reply;
  reply.body = body;
  reply.piece_size = piece;
  reply.pause = piece > 0 ? 1ms : 0ms;
  const std::string path = "/reply" + std::to_string(++world.loads);
  world.server.Script(path, reply);
  data->put_DataID(CComBSTR(plat::utf8::ToUtf16(path)));
  data->Reset();
  const bool ended = world.loop.PumpUntil(
      [&] {
        LONG status = 0;
        data->get_Status(&status);
        return status != 3;
      },
      10s);
  EXPECT_TRUE(ended);
  data->get_Status(&out.status);
  data->get_ErrorCode(&out.code);
  data->get_CountRow(&out.rows);
  data->get_CountColumn(&out.columns);
  CComBSTR message;
  data->get_ErrorMsg(&message);
  out.message = plat::utf8::FromUtf16(message.view());
  for (LONG r = 1; r <= out.rows; ++r) {
    for (LONG c = 1; c <= out.columns; ++c) out.cells.push_back(Cell(data.get(), r, c));
  }
  std::erase_if(out.log, [](const std::string& e) { return e.find("Process") != e.npos; });
  return out;
}

void ExpectSame(const Outcome& got, const Outcome& whole) {
  EXPECT_EQ(got.status, whole.status);
  EXPECT_EQ(got.code, whole.code);
  EXPECT_EQ(got.message, whole.message);
  EXPECT_EQ(got.rows, whole.rows);
  EXPECT_EQ(got.columns, whole.columns);
  EXPECT_EQ(got.cells, whole.cells);
  EXPECT_EQ(got.log, whole.log);
}

std::string Body(const std::string& prefixed) { return prefixed.substr(13); }

// The offset just past the first occurrence of `what` in the reply, less `back` bytes: a
// block that ends there ends inside it.
size_t Inside(const std::string& reply, std::string_view what, size_t back) {
  const size_t at = reply.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  return at + what.size() - back;
}

// The body of an image of the given rows ("code,name,number" each).
std::string BodyOfRows(const std::vector<std::string>& lines) {
  auto source = plat::MakeComObject<CLuDataSetU>();
  AddColumns(source.get());
  for (const std::string& line : lines)
    source->Table().AppendRowA(949, line.c_str(), CDataTable::kRowNormal, 0);
  source->put_UseChangeInfo(FALSE);
  LONG size = 0, rows = 0;
  LPSTR data = nullptr;
  source->GetBuffer2(&size, &data, &rows);
  std::string image(data, static_cast<size_t>(size));
  CoTaskMemFree(data);
  return Body(image);
}

// The body of an image of `count` rows from row `first` on, large enough that its rows
// arrive over many blocks.
std::string ManyRows(int first, int count) {
  std::vector<std::string> lines;
  for (int i = first; i < first + count; ++i) {
    lines.push_back("k" + std::to_string(i) + ",name " + std::to_string(i * 7) + "," +
                    std::to_string(i % 13));
  }
  return BodyOfRows(lines);
}

// The body of an image of `count` rows whose names are scrambled, so that a compressed frame
// of it stays large.
std::string ScrambledRows(int count) {
  std::vector<std::string> lines;
  uint64_t state = 88172645463325252ull;
  for (int i = 0; i < count; ++i) {
    char name[24];
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(state));
    lines.push_back("k" + std::to_string(i) + "," + name + "," + std::to_string(i % 13));
  }
  return BodyOfRows(lines);
}

struct Reply {
  const char* name;
  std::string body;
  UINT code_page;
  std::vector<size_t> pieces;
};

TEST(RoadSplit, EveryBlockBoundaryGivesTheOneBlockResult) {
  // Text in the page's code page: 949 (two-byte characters) and UTF-8 (three and four bytes),
  // with an escaped quote, a quoted line feed, CR LF line ends and a dropped backslash.
  const std::string header = "ID:str(6),NAME:str(20),NOTE:str(20)\r\n";
  const std::string korean = header +
                             "1,\xB0\xA1\xB3\xAA,'it\\'s'\r\n"
                             "2,'two\nlines',a\\,b\r\n"
                             "3,\xB4\xD9,x\r\n\r\nSUCC,,,,\xB3\xA1\n";
  const std::string utf8 = header +
                           "1,\xEA\xB0\x80\xEB\x82\x98,'it\\'s'\n"
                           "2,\xF0\x9F\x98\x80x,'q\\\\'\n"
                           "3,\xE2\x82\xAC,x\n\nFAIL,,,,\xEB\x81\x9D\n";
  // Frames: two compressed images and a final empty frame; and the same with the second
  // image's stream damaged (the first image's rows stay, the error is the inflate's).
  const std::string first = testkit::FrameBytes(1, Body(ImageOf({u"a,x,1", u"b,y,2"})), true);
  const std::string second = testkit::FrameBytes(1, Body(ImageOf({u"c,z,3"})), true, 'F');
  const std::string frames = first + second + testkit::FrameBytes(1, "", false, 'F');
  std::string damaged = first + second;
  damaged[first.size() + 128 + 20] ^= 0x5A;
  // Envelope blocks: an image, nothing, an image.
  const std::string blocks =
      testkit::EnvelopeBlock(0, "a:b:first", 'S', Body(ImageOf({u"a,x,1"}))) +
      testkit::EnvelopeBlock(0, "skip", 'X', "") +
      testkit::EnvelopeBlock(0, "a:b:last", 'F', Body(ImageOf({u"b,y,2", u"c,z,3"})));
  // Images of many rows, whose rows are read while they arrive: as a compressed frame, as
  // the buffer-image envelope, and as blocks whose last has a row that does not hold
  // together (the rows of the first block stay, the load fails as the whole reply fails it).
  const std::string large = ManyRows(0, 300);
  const std::string large_frame = testkit::FrameBytes(1, large, true);
  const std::string image_envelope = testkit::EnvelopeBlock(0, "a:b:whole", 'G', large);
  const std::string blocks_damaged =
      testkit::EnvelopeBlock(0, "a:b:first", 'S', ManyRows(0, 120)) +
      testkit::EnvelopeBlock(0, "a:b:last", 'F', DamagedRow(ManyRows(120, 120), 90));
  // A compressed frame whose blocks each bring many times what is inflated in one step.
  constexpr size_t kBigPiece = 600 * 1024;
  const std::string big_frame = testkit::FrameBytes(1, ScrambledRows(60000), true);
  EXPECT_GT(big_frame.size(), kBigPiece);
  const Reply kReplies[] = {
      {"a large compressed frame", large_frame, 949, {128, 700, 4096}},
      {"a compressed frame in blocks of many steps", big_frame, 949, {kBigPiece}},
      {"the buffer-image envelope", image_envelope, 949, {61, 500, 3000}},
      {"envelope blocks, a row of the last damaged", blocks_damaged, 949, {100, 999}},
      {"text 949",
       korean,
       949,
       {3, Inside(korean, "\xB0\xA1", 1), Inside(korean, "\\'", 1), Inside(korean, "\r\n", 1),
        Inside(korean, "'two\n", 1), Inside(korean, "\r\n\r\n", 2), Inside(korean, "SUCC", 2)}},
      {"text UTF-8",
       utf8,
       65001,
       {Inside(utf8, "\xEA\xB0\x80", 1), Inside(utf8, "\xEA\xB0\x80", 2),
        Inside(utf8, "\xF0\x9F\x98\x80", 3), Inside(utf8, "\\\\", 1), Inside(utf8, "\n\nFAIL", 5)}},
      {"frames",
       frames,
       949,
       {16, 50, 127, 129, first.size() - 3, first.size() + 40, first.size() + 128 + 9}},
      {"frames, the second damaged", damaged, 949, {64, 150, first.size() + 100}},
      {"envelope blocks", blocks, 949, {12, 30, 48, 61, 100}},
  };
  World world;
  for (const Reply& r : kReplies) {
    SCOPED_TRACE(r.name);
    const Outcome whole = LoadInBlocks(world, r.body, 0, r.code_page);
    ASSERT_GT(whole.rows, 0);
    for (size_t piece : r.pieces) {
      SCOPED_TRACE(piece);
      ExpectSame(LoadInBlocks(world, r.body, piece, r.code_page), whole);
    }
  }
}

}  // namespace
