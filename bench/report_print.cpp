// A report's outputs and their yardsticks, in one run:
// - printing as a PDF print job: 1,000 A4 pages of 50 text items each on the default printer
//   (300 dpi), against cairo's PDF surface with pango drawing the same texts at the same places
//   directly (goal <= 3x);
// - the preview's page view painting one page at 100% and 400% (goal < 50 ms);
// - 100 pictures of 200 KB from a loopback server that waits 20 ms before each answer, fetched
//   the worker way (one after another on a thread of its own under dialog 103) and the
//   per-picture way (all bindings at once under the progress window), against the same
//   fetches made in parallel directly through the loader.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "bench/ratio_reporter.h"
#include "bench/report_pages.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/surface.h"
#include "platform/print/printing.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/web/url_loader.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "report/engine/quarn_rep.h"
#include "report/engine/report_definition.h"
#include "report/output/image_download.h"
#include "report/output/preview_dialog.h"
#include "report/output/report_control.h"

// clang-format off
#include <cairo-pdf.h>
#include <pango/pangocairo.h>
// clang-format on

namespace {

using namespace report_bench;

std::string Folder() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() / "plexo-bench-print";
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

// ---- Printing ------------------------------------------------------------------------------

void BM_ReportPrint(benchmark::State& state) {
  Report report;
  plat::settings::ScopedSetting folder("print_folder", Folder());
  for (auto _ : state) {
    plat::print::SetNextJobFile(Folder() + "/report.pdf");
    report.rep->from_page = 1;
    report.rep->to_page = kPages;
    benchmark::DoNotOptimize(report.rep->Print());
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  state.counters["pdf_bytes"] = static_cast<double>(
      std::filesystem::file_size(std::filesystem::path(Folder()) / "report.pdf"));
  std::filesystem::remove(std::filesystem::path(Folder()) / "report.pdf");
}

void BM_CairoPdf(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < kItems; ++i) texts.push_back(ItemText(i));
  const double pt = 72 / 254.0;  // points per 0.1 mm
  const std::string path = Folder() + "/direct.pdf";
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 2100 * pt, 2970 * pt);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("arial,Sans");
    pango_font_description_set_absolute_size(font, 33 * pt * 0.8 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    for (int p = 0; p < kPages; ++p) {
      for (int i = 0; i < kItems; ++i) {
        cairo_move_to(cr, ((i % 2) * 1000 + 50 + 3) * pt, ((i / 2) * 100 + 50 + 48) * pt);
        pango_layout_set_text(layout, texts[static_cast<size_t>(i)].c_str(), -1);
        pango_cairo_show_layout(cr, layout);
      }
      cairo_show_page(cr);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  std::filesystem::remove(path);
}

// ---- The preview's page view ---------------------------------------------------------------

void BM_PreviewPaint(benchmark::State& state) {
  Report report;
  static HWND parent = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ReportPrintBenchParent";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"ReportPrintBenchParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                           nullptr, nullptr, nullptr, nullptr);
  }();
  CPreviewPageView view;
  HWND window = view.Create(parent, RECT{0, 0, 800, 600});
  view.SetRenderer(report.rep.get(), false);
  view.SetZoom(static_cast<int>(state.range(0)));
  view.SetPage(1);
  for (auto _ : state) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
  }
  // The page's first text shows in the view's upper left quarter.
  HDC dc = GetDC(window);
  int dark = 0;
  for (int y = 0; y < 300; y += 2)
    for (int x = 0; x < 400; x += 2) dark += GetPixel(dc, x, y) == RGB(0, 0, 0);
  ReleaseDC(window, dc);
  if (dark == 0) state.SkipWithError("the page did not show");
  DestroyWindow(window);
}

// ---- Pictures ------------------------------------------------------------------------------

constexpr int kPictures = 100;
constexpr auto kAnswerDelay = std::chrono::milliseconds(20);

// A 24-bit BMP of about 200 KB.
std::string Picture() {
  constexpr int kSide = 258;  // 258 * 258 * 3 bytes, rows already 4-byte aligned
  std::string b = "BM";
  auto u16 = [&](uint32_t v) { b.push_back(char(v & 0xFF)), b.push_back(char(v >> 8 & 0xFF)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const uint32_t size = kSide * kSide * 3;
  u32(54 + size), u32(0), u32(54), u32(40), u32(kSide), u32(kSide);
  u16(1), u16(24), u32(0), u32(size), u32(0), u32(0), u32(0), u32(0);
  for (uint32_t i = 0; i < size; ++i) b.push_back(static_cast<char>(i * 7));
  return b;
}

// An HTTP server on 127.0.0.1 that answers every GET, each on a thread of its own, with the
// picture after a pause, so that fetches made at once overlap.
class PictureServer {
 public:
  PictureServer() : body_(Picture()) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listen_, 256) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::perror("picture server");
    port_ = ntohs(address.sin_port);
    accepting_ = std::thread([this] { Accept(); });
  }
  ~PictureServer() {
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    accepting_.join();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return serving_ == 0; });
  }
  std::string Url(int n) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/p" + std::to_string(n) + ".bmp";
  }
  int Answered() const { return answered_; }
  size_t BodySize() const { return body_.size(); }

 private:
  void Accept() {
    for (;;) {
      const int s = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) return;
      {
        std::lock_guard lock(mutex_);
        ++serving_;
      }
      std::thread([this, s] { Serve(s); }).detach();
    }
  }
  void Serve(int s) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::this_thread::sleep_for(kAnswerDelay);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: image/bmp\r\nContent-Length: " +
                               std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
    bool sent = send(s, answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
    for (size_t at = 0; sent && at < body_.size();) {
      const ssize_t n = send(s, body_.data() + at, body_.size() - at, MSG_NOSIGNAL);
      sent = n > 0;
      at += sent ? static_cast<size_t>(n) : 0;
    }
    close(s);
    ++answered_;
    std::lock_guard lock(mutex_);
    if (--serving_ == 0) idle_.notify_all();
  }

  const std::string body_;
  int listen_ = -1;
  uint16_t port_ = 0;
  std::thread accepting_;
  std::atomic<int> answered_{0};
  std::mutex mutex_;
  std::condition_variable idle_;
  int serving_ = 0;
};

// A page with a dataset of one row and a report whose one band shows the 100 pictures (and,
// for the per-picture way, one picture of a page object, which sends them all that way).
class PicturePage {
 public:
  PicturePage(PictureServer& server, bool per_picture) {
    RegisterLuReportU();
    RegisterLuDataSetU();
    const std::string html =
        "<object id=detail classid=\"Data.LuDataSetU.1\"></object>"
        "<object id=rep classid=\"Report.LuReportU.1\"><param name=DetailDataID value=detail>"
        "<param name=RecCount value=1><param name=Landscape value=false></object>";
    plat::web::ParsePageInto(html, "utf-8", &page_);
    page_.SetUrl(u"http://127.0.0.1/page.html");
    plat::web::PageBuildReport built;
    plat::web::CreatePageObjects(&page_, 65001, &built);
    plat::CComPtr<IDataSetU> ds =
        plat::ComQuery<IDataSetU>(page_.GetElementById(u"detail")->Object());
    auto& table = static_cast<CLuDataSetU*>(ds.get())->Table();
    table.AddColumn(plat::CComBSTR(u"n"), CDataTable::kTypeInt, CDataTable::kKindNormal, 10, 0);
    table.AppendRow(u"1", CDataTable::kRowNormal, 0);
    report_ = static_cast<CLuReportU*>(
        plat::ComQuery<IReportU>(page_.GetElementById(u"rep")->Object()).get());
    std::string format = "<B>id=default, bottom=2000";
    for (int i = 0; i < kPictures; ++i) {
      const int left = (i % 10) * 190, top = (i / 10) * 190;
      format += "<I>id='" + server.Url(i) + "', left=" + std::to_string(left) +
                ", top=" + std::to_string(top) + ", right=" + std::to_string(left + 180) +
                ", bottom=" + std::to_string(top + 180) + "</I>";
    }
    if (per_picture) format += "<I>id='@nothing', left=0, top=1900, right=100, bottom=2000</I>";
    report_->put_Format(plat::CComBSTR(plat::utf8::ToUtf16(format + "</B>")));
  }
  ~PicturePage() { plat::web::ClosePage(&page_); }

  // Counts the pages, which fetches the pictures, and waits for them; the pictures that came.
  int Fetch() {
    LONG pages = 0;
    report_->get_TotalPage(&pages);
    loop_.PumpUntil([this] { return !report_->ImageProgressWindow(); }, std::chrono::minutes(2));
    int arrived = 0;
    const CRepImageList& images = report_->Images();
    for (int i = 0; i < images.GetCount(); ++i) arrived += images.GetData(i) != nullptr;
    return arrived;
  }

 private:
  plat::MessageLoop loop_;
  plat::web::Document page_;
  CLuReportU* report_ = nullptr;
};

void PictureBench(benchmark::State& state, bool per_picture) {
  PictureServer server;
  PicturePage page(server, per_picture);
  for (auto _ : state) {
    const int before = server.Answered();
    if (page.Fetch() < kPictures || server.Answered() - before < kPictures) {
      state.SkipWithError("not every picture came");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
  state.SetBytesProcessed(state.iterations() * kPictures * static_cast<int64_t>(server.BodySize()));
}

void BM_PicturesWorkerWay(benchmark::State& state) { PictureBench(state, false); }
void BM_PicturesPerPictureWay(benchmark::State& state) { PictureBench(state, true); }

// The yardstick: the same 100 fetches started at once through the loader, on one loop.
void BM_PicturesParallelLoader(benchmark::State& state) {
  PictureServer server;
  plat::MessageLoop loop;
  for (auto _ : state) {
    int ended = 0;
    size_t bytes = 0;
    std::vector<plat::CComPtr<CImageBindCallback>> downloads;
    for (int i = 0; i < kPictures; ++i) {
      auto download = plat::MakeComObject<CImageBindCallback>(
          [&](CImageBindCallback*, const uint8_t*, size_t n, bool end, const std::u16string&) {
            bytes += n;
            ended += end;
          });
      plat::web::BindRequest request;
      request.url = plat::utf8::ToUtf16(server.Url(i));
      request.headers = {"Accept: */*"};
      download->Start(request);
      downloads.push_back(download);
    }
    loop.PumpUntil([&] { return ended == kPictures; }, std::chrono::minutes(2));
    if (bytes != kPictures * server.BodySize()) {
      state.SkipWithError("not every picture came");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
}

BENCHMARK(BM_ReportPrint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CairoPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PreviewPaint)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PicturesWorkerWay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PicturesPerPictureWay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PicturesParallelLoader)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const std::string print_runs = "/iterations:1/repeats:3";
  const double report = r.Time("BM_ReportPrint" + print_runs);
  const double direct = r.Time("BM_CairoPdf" + print_runs);
  if (report > 0 && direct > 0)
    std::printf(
        "print: %.2f ms a page against %.3f ms for cairo PDF with pango directly: ratio %.2f "
        "(goal <= 3); job file %.0f bytes\n",
        report / kPages, direct / kPages, report / direct,
        r.Counter("BM_ReportPrint" + print_runs, "pdf_bytes"));
  for (int zoom : {100, 400}) {
    const double paint = r.Time("BM_PreviewPaint/" + std::to_string(zoom) + "/repeats:3");
    if (paint > 0)
      std::printf("preview paint of one page at %d%%: %.2f ms (goal < 50 ms)\n", zoom, paint);
  }
  const double parallel = r.Time("BM_PicturesParallelLoader/iterations:1/repeats:5");
  const double worker = r.Time("BM_PicturesWorkerWay/iterations:1/repeats:3");
  const double per_picture = r.Time("BM_PicturesPerPictureWay/iterations:1/repeats:5");
  if (parallel > 0 && worker > 0 && per_picture > 0)
    std::printf(
        "100 pictures of 200 KB, 20 ms a request: worker way %.0f ms, per-picture way %.0f ms, "
        "parallel through the loader %.0f ms; ratios %.2f and %.2f\n",
        worker, per_picture, parallel, worker / parallel, per_picture / parallel);
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
