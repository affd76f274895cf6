// A dataset's load through Reset from the application-server double, 1M rows of 10 columns,
// as a text reply, as one zlib-compressed data frame and as a buffer-image envelope, against
// the bare decoders of the same bytes (the text-reply reader into a table, the frame reader
// and the image parser into a table). Prints rows/s, the ratio (bare time over road time; 1.0
// means the road costs nothing beyond decoding) and the peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/io/envelope.h"
#include "dataset/io/text_reply.h"
#include "formats/buffer_image.h"
#include "formats/data_frame.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/page.h"
#include "testing/app_server_double.h"

namespace {

constexpr int kRows = 1000000;
constexpr char kHeader[] =
    "ID:int,NAME:str(12),CITY:str(8),QTY:int,PRICE:dec(12.2),DAY:date,"
    "CODE:str(6),NOTE:str(16),BIG:bigint,FLAG:str(1)";

struct Replies {
  std::string text, frames, envelope;
  std::string image_body;  // the unprefixed body of the image
};

std::string Line(int i) {
  char line[160];
  std::snprintf(line, sizeof line, "%d,name%d,Seoul,%d,%d.%02d,20240131,C%05d,note %d,%lld,Y", i,
                i % 1000, i % 97, i % 1000, i % 100, i % 99999, i % 5000, 10000000000LL + i);
  return line;
}

const Replies& Get() {
  static const Replies replies = [] {
    Replies r;
    r.text = std::string(kHeader) + "\n";
    for (int i = 0; i < kRows; ++i) r.text += Line(i) + "\n";
    r.text += "\nSUCC,,,,loaded\n";
    // The image: the same rows loaded once, written as the control writes buffer images.
    auto source = plat::MakeComObject<CLuDataSetU>();
    source->SetDataHeader(plat::CComBSTR(plat::utf8::ToUtf16(kHeader)));
    for (int i = 0; i < kRows; ++i) {
      const std::string line = Line(i);
      source->Table().AppendRowA(949, line.c_str(), CDataTable::kRowNormal, 0);
    }
    source->put_UseChangeInfo(FALSE);
    LONG size = 0, rows = 0;
    LPSTR data = nullptr;
    source->GetBuffer2(&size, &data, &rows);
    const std::string prefixed(data, static_cast<size_t>(size));
    CoTaskMemFree(data);
    r.image_body = prefixed.substr(13);
    r.frames = testkit::FrameBytes(1, r.image_body, true);
    r.envelope = testkit::EnvelopeBlock(0, "SYS:OK:loaded", 'G', r.image_body);
    return r;
  }();
  return replies;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Road(benchmark::State& state, const std::string Replies::*which) {
  const Replies& replies = Get();
  testkit::AppServerDouble server;
  testkit::AppServerDouble::Reply reply;
  reply.body = replies.*which;
  reply.piece_size = 64 * 1024;
  server.Script("/data", reply);
  plat::MessageLoop loop;
  plat::web::Document document;
  document.SetUrl(plat::utf8::ToUtf16(server.Url("/page.html")));
  plat::web::ClientSite site(&document);
  site.SetAmbientCodePage(949);
  for (auto _ : state) {
    auto ds = plat::MakeComObject<CLuDataSetU>();
    ds->SetClientSite(&site);
    ds->put_DataID(plat::CComBSTR(u"/data"));
    ds->Reset();
    loop.PumpUntil(
        [&] {
          LONG status = 3;
          ds->get_Status(&status);
          return status != 3;
        },
        std::chrono::minutes(5));
    LONG rows = 0;
    ds->get_CountRow(&rows);
    if (rows != kRows) state.SkipWithError("the load did not give every row");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["peak_MB"] = PeakMegabytes();
}

class Sink : public ITextReplySink {
 public:
  explicit Sink(CDataTable& table) : table_(table) {}
  void OnConstantKeys(std::string_view) override {}
  HeaderAnswer OnHeaderLine(std::string_view) override { return HeaderAnswer::kTaken; }
  void OnRow(std::string_view line) override {
    const std::string text(line);
    table_.AppendRowA(949, text.c_str(), CDataTable::kRowNormal, 0);
  }
  void OnResultLine(std::string_view) override {}

 private:
  CDataTable& table_;
};

void BareText(benchmark::State& state) {
  const Replies& replies = Get();
  for (auto _ : state) {
    auto ds = plat::MakeComObject<CLuDataSetU>();
    ds->SetDataHeader(plat::CComBSTR(plat::utf8::ToUtf16(kHeader)));
    Sink sink(ds->Table());
    CTextReplyReader reader(false);
    const std::string_view text(replies.text);
    for (size_t at = 0; at < text.size(); at += 64 * 1024)
      reader.Feed(text.substr(at, 64 * 1024), sink);
    reader.Finish(sink);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void LoadBody(CLuDataSetU* ds, const uint8_t* body, size_t size) {
  CDataBuffer buffer(ds->DataSettings());
  buffer.BeginBuild();
  buffer.ParseBodyMP(body, static_cast<int32_t>(size));
  ds->Table().LoadFromImage(&buffer, 949, 0, 0);
}

void BareFrames(benchmark::State& state) {
  const Replies& replies = Get();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(replies.frames.data()),
                                       replies.frames.size());
  for (auto _ : state) {
    formats::DecodedFrame frame;
    formats::ParseFrame(bytes, formats::FrameReaderProfile::DataSet(), {}, &frame);
    auto ds = plat::MakeComObject<CLuDataSetU>();
    LoadBody(ds.get(), frame.Data().data(), frame.Data().size());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BareEnvelope(benchmark::State& state) {
  const Replies& replies = Get();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(replies.envelope.data()),
                                       replies.envelope.size());
  for (auto _ : state) {
    envelope::Result result;
    envelope::ReadResult(bytes, true, &result);
    envelope::Part part;
    envelope::ReadPart(bytes, result, "G", &part);
    auto ds = plat::MakeComObject<CLuDataSetU>();
    LoadBody(ds.get(), part.prefixed.data() + 13, part.prefixed.size() - 13);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK_CAPTURE(Road, text, &Replies::text)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Road, frames, &Replies::frames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Road, envelope, &Replies::envelope)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BareText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BareFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BareEnvelope)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plexo_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"text", "frames", "envelope"}) {
    const std::string bare =
        std::string("Bare") + static_cast<char>(kind[0] - 'a' + 'A') + (kind + 1);
    const double road = reporter.Time(std::string("Road/") + kind + "/iterations:3");
    const double alone = reporter.Time(bare + "/iterations:3");
    if (road > 0 && alone > 0) std::printf("ratio %s: %.2f\n", kind, alone / road);
  }
  benchmark::Shutdown();
  return 0;
}
