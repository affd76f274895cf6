// A dataset's load through Reset from the application-server double, 1M rows of 10 columns
// (and 20k rows, the "-20k" kinds), as a text reply, as one zlib-compressed data frame and as a
// buffer-image envelope, against the bare decoders of the same bytes (the text-reply reader into a
// table, the frame reader and the image parser into a table, reading the rows where they lie as the
// road does).
//
// Every measured load runs in a fresh process of its own, so that its peak resident size is
// the load's own: the server is another child process that builds the replies once, serves
// them from memory without copies and writes them as files for the bare decoders; a road
// child loads one reply the way a page does (URL, download over loopback, posts to the page
// thread, decoding, the load's end); a bare child reads the reply file into memory and then
// times only the decoding. An idle child (the road's setup without a load: the page and the
// dataset control placed on it with a DataID, which readies the transfer library and its
// download thread once for all its loads) gives the floor that the peaks are measured above.
// The runs alternate road and bare, three each.
//
// The memory a row takes is measured the same way, each side in a fresh process: the same rows
// filled into a dataset's table and into a table of SQLite in memory, the resident size after
// the fill less the resident size before it, per row (SQLite's own count of the memory it holds
// is printed beside it).
//
// The bare decoder is given the reply's bytes in memory, while the road has to receive them:
// so that the road is also compared with the bare decoder over the same reply as it comes,
// a fetch child downloads the reply from the same server over the same loopback into memory
// (libcurl, no decoding), and the road is set against fetch + bare, the two steps one after
// the other that a road which decodes only after the last byte would take. The fetch's first
// byte is printed too: no road decodes anything before it, so a road takes at least that and
// the decoding of the rows that came with the last bytes.
//
// Prints per reply kind the median times and their ratio (bare time over road time; 1.0
// means the road costs nothing beyond decoding), the ratio against fetch + bare, the road's
// peak above the idle floor and
// that peak over the filled table (its records at their pool stride and one list pointer
// per row), and the machine's load average at the start and the end. On a busy machine the
// road (three busy threads: server, transfer, page) suffers more than the bare decoder (one),
// so the ratio of the fastest runs is printed beside the ratio of the medians.
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/spawn.h"
#include "dataset/control/dataset_control.h"
#include "dataset/io/envelope.h"
#include "dataset/io/text_reply.h"
#include "formats/buffer_image.h"
#include "formats/data_frame.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/page.h"
#include "support/large_buffer.h"
#include "testing/app_server_double.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kSmallRows = 20000;
constexpr int kRuns = 3;
// The reply kinds, each of kRows rows and of kSmallRows ("-20k").
constexpr const char* kKinds[] = {"text",     "frames",     "envelope",
                                  "text-20k", "frames-20k", "envelope-20k"};
constexpr int kKindCount = 6;

int RowsOf(const std::string& kind) { return kind.ends_with("-20k") ? kSmallRows : kRows; }
std::string BaseKind(const std::string& kind) { return kind.substr(0, kind.find('-')); }
constexpr char kHeader[] =
    "ID:int,NAME:str(12),CITY:str(8),QTY:int,PRICE:dec(12.2),DAY:date,"
    "CODE:str(6),NOTE:str(16),BIG:bigint,FLAG:str(1)";

std::string Line(int i) {
  char line[160];
  std::snprintf(line, sizeof line, "%d,name%d,Seoul,%d,%d.%02d,20240131,C%05d,note %d,%lld,Y", i,
                i % 1000, i % 97, i % 1000, i % 100, i % 99999, i % 5000, 10000000000LL + i);
  return line;
}

std::string ReplyFile(const std::string& dir, const std::string& kind) {
  return dir + "/" + kind + ".reply";
}

// The resident size now, in MB.
double ResidentMegabytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// ---- The server child ----------------------------------------------------------------------

// The three replies of `rows` rows: text, one compressed frame, the envelope.
std::vector<std::string> Replies(int rows) {
  std::string text = std::string(kHeader) + "\n";
  for (int i = 0; i < rows; ++i) text += Line(i) + "\n";
  text += "\nSUCC,,,,loaded\n";
  std::string image_body;
  {
    // The image: the same rows loaded once, written as the control writes buffer images.
    auto source = plat::MakeComObject<CLuDataSetU>();
    source->SetDataHeader(plat::CComBSTR(plat::utf8::ToUtf16(kHeader)));
    for (int i = 0; i < rows; ++i) {
      const std::string line = Line(i);
      source->Table().AppendRowA(949, line.c_str(), CDataTable::kRowNormal, 0);
    }
    source->put_UseChangeInfo(FALSE);
    LONG size = 0, rows = 0;
    LPSTR data = nullptr;
    source->GetBuffer2(&size, &data, &rows);
    image_body.assign(data + 13, static_cast<size_t>(size) - 13);
    CoTaskMemFree(data);
  }
  std::vector<std::string> bodies;
  bodies.push_back(std::move(text));
  bodies.push_back(testkit::FrameBytes(1, image_body, true));
  bodies.push_back(testkit::EnvelopeBlock(0, "SYS:OK:loaded", 'G', image_body));
  return bodies;
}

// Builds the replies of every kind, writes them into dir, serves them as /text, /frames,
// /envelope, /text-20k, ..., and writes the port into dir/port when ready; serves until it
// is ended.
int Serve(const std::string& dir) {
  testkit::AppServerDouble server;
  std::vector<std::string> bodies = Replies(kRows);
  for (std::string& body : Replies(kSmallRows)) bodies.push_back(std::move(body));
  for (int k = 0; k < kKindCount; ++k) {
    std::ofstream(ReplyFile(dir, kKinds[k]), std::ios::binary) << bodies[k];
    testkit::AppServerDouble::Reply reply;
    reply.body = bodies[k];
    reply.piece_size = 64 * 1024;
    server.Script(std::string("/") + kKinds[k], std::move(reply));
  }
  std::ofstream(dir + "/port.part") << server.Port() << "\n";
  std::filesystem::rename(dir + "/port.part", dir + "/port");
  for (;;) pause();
}

// ---- The measured children -----------------------------------------------------------------

struct Measured {
  bool ok = false;
  double seconds = 0;
  double peak_mb = 0;
  double table_mb = 0;  // the filled table: records at their pool stride, one pointer per row
  double busy = 0;      // the page thread's processor time over the load's time
  double first_byte = 0;  // a fetch: when the reply's first byte came, in seconds
};

// Processor time of the calling thread, in seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double TableMegabytes(CLuDataSetU* ds) {
  const double stride = static_cast<double>((ds->Table().RowSize() + 15) / 16 * 16);
  return (stride + sizeof(void*)) * ds->Table().CountRow() / (1024.0 * 1024.0);
}

bool Complete(CLuDataSetU* ds, int expected) {
  LONG rows = 0;
  ds->get_CountRow(&rows);
  plat::CComBSTR last, big;
  ds->Table().GetString(expected - 1, 0, &last);
  ds->Table().GetString(expected - 1, 8, &big);
  const std::u16string id = plat::utf8::ToUtf16(std::to_string(expected - 1));
  const std::u16string big_id = plat::utf8::ToUtf16(std::to_string(10000000000LL + expected - 1));
  return rows == expected && last && std::u16string_view(last.m_str) == id && big &&
         std::u16string_view(big.m_str) == big_id;
}

// The road: Reset over loopback, pumped until the load ends. "idle" only sets the page up.
Measured Road(const std::string& kind, int port) {
  plat::MessageLoop loop;
  plat::web::Document document;
  document.SetUrl(plat::utf8::ToUtf16("http://127.0.0.1:" + std::to_string(port) + "/page.html"));
  plat::web::ClientSite site(&document);
  site.SetAmbientCodePage(949);
  Measured m;
  // The control placed on the page with its DataID: what it sets up once for all its loads
  // (the transfer library, the download thread and its handles) is part of the floor, not of
  // a load. The idle child names a reply too, and loads nothing.
  auto ds = plat::MakeComObject<CLuDataSetU>();
  ds->SetClientSite(&site);
  ds->put_DataID(plat::CComBSTR(plat::utf8::ToUtf16("/" + kind)));
  if (kind == "idle") {
    // The download thread sets itself up before it sees the control go, so its memory
    // counts here as it does in every load.
    m.ok = true;
    return m;
  }
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ThreadSeconds();
  ds->Reset();
  loop.PumpUntil(
      [&] {
        LONG status = 3;
        ds->get_Status(&status);
        return status != 3;
      },
      std::chrono::minutes(5));
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.busy = (ThreadSeconds() - cpu) / m.seconds;
  m.ok = Complete(ds.get(), RowsOf(kind));
  m.table_mb = TableMegabytes(ds.get());
  return m;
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

void LoadBody(CLuDataSetU* ds, const uint8_t* body, size_t size) {
  CDataBuffer buffer(ds->DataSettings());
  buffer.BeginBuild();
  buffer.ParseBodyMPInPlace(body, static_cast<int32_t>(size));
  ds->Table().LoadFromImage(&buffer, 949, 0, 0);
}

// The bare decoder of a reply file's bytes, read into memory before the clock starts.
Measured Bare(const std::string& kind, const std::string& file) {
  std::string bytes(std::filesystem::file_size(file), '\0');
  std::ifstream(file, std::ios::binary)
      .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  auto ds = plat::MakeComObject<CLuDataSetU>();
  const auto start = std::chrono::steady_clock::now();
  const std::string base = BaseKind(kind);
  if (base == "text") {
    ds->SetDataHeader(plat::CComBSTR(plat::utf8::ToUtf16(kHeader)));
    Sink sink(ds->Table());
    CTextReplyReader reader(false);
    const std::string_view text(bytes);
    for (size_t at = 0; at < text.size(); at += 64 * 1024)
      reader.Feed(text.substr(at, 64 * 1024), sink);
    reader.Finish(sink);
  } else if (base == "frames") {
    formats::DecodedFrame frame;
    formats::ParseFrame(span, formats::FrameReaderProfile::DataSet(), {}, &frame);
    LoadBody(ds.get(), frame.Data().data(), frame.Data().size());
  } else {
    envelope::Result result;
    envelope::ReadResult(span, true, &result);
    envelope::Part part;
    envelope::ReadPart(span, result, "G", &part);
    LoadBody(ds.get(), part.prefixed.data() + 13, part.prefixed.size() - 13);
  }
  Measured m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.ok = Complete(ds.get(), RowsOf(kind));
  m.table_mb = TableMegabytes(ds.get());
  return m;
}

using FetchedBytes = std::vector<char, support::LargeAllocator<char>>;

size_t AppendReply(char* data, size_t size, size_t count, void* out) {
  auto* bytes = static_cast<FetchedBytes*>(out);
  bytes->insert(bytes->end(), data, data + size * count);
  return size * count;
}

// The reply downloaded into memory as a plain client would, without decoding it.
Measured Fetch(const std::string& kind, const std::string& dir, int port) {
  Measured m;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  if (!curl) return m;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + kind;
  // Room for the whole reply at once, as a client that reads its length first makes it, in
  // the large blocks that the road receives into.
  std::error_code error;
  FetchedBytes bytes;
  bytes.reserve(std::filesystem::file_size(ReplyFile(dir, kind), error));
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendReply);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
  const auto start = std::chrono::steady_clock::now();
  const CURLcode rc = curl_easy_perform(curl);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.ok = rc == CURLE_OK && bytes.size() == std::filesystem::file_size(ReplyFile(dir, kind), error);
  curl_easy_getinfo(curl, CURLINFO_STARTTRANSFER_TIME, &m.first_byte);
  curl_easy_cleanup(curl);
  return m;
}

// The rows filled into a table ("table", the dataset's, or "sqlite", SQLite's in memory): the
// resident size they added in peak_mb, SQLite's own count of its memory in table_mb.
Measured RowMemory(const std::string& kind) {
  Measured m;
  if (kind == "table") {
    auto ds = plat::MakeComObject<CLuDataSetU>();
    ds->SetDataHeader(plat::CComBSTR(plat::utf8::ToUtf16(kHeader)));
    const double before = ResidentMegabytes();
    for (int i = 0; i < kRows; ++i) {
      const std::string line = Line(i);
      ds->Table().AppendRowA(949, line.c_str(), CDataTable::kRowNormal, 0);
    }
    m.peak_mb = ResidentMegabytes() - before;
    m.table_mb = TableMegabytes(ds.get());
    m.ok = Complete(ds.get(), kRows);
    return m;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return m;
  sqlite3_exec(
      db,
      "CREATE TABLE t(ID INTEGER, NAME TEXT, CITY TEXT, QTY INTEGER, PRICE REAL, DAY TEXT, "
      "CODE TEXT, NOTE TEXT, BIG INTEGER, FLAG TEXT)",
      nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
  const double before = ResidentMegabytes();
  const double used_before = static_cast<double>(sqlite3_memory_used());
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  char text[3][24];
  for (int i = 0; i < kRows; ++i) {
    // The values of Line(i), each in its column's type.
    std::snprintf(text[0], sizeof text[0], "name%d", i % 1000);
    std::snprintf(text[1], sizeof text[1], "C%05d", i % 99999);
    std::snprintf(text[2], sizeof text[2], "note %d", i % 5000);
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, text[0], -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, "Seoul", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 4, i % 97);
    sqlite3_bind_double(insert, 5, (i % 1000) + (i % 100) / 100.0);
    sqlite3_bind_text(insert, 6, "20240131", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 7, text[1], -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 8, text[2], -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 9, 10000000000LL + i);
    sqlite3_bind_text(insert, 10, "Y", -1, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) break;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  m.peak_mb = ResidentMegabytes() - before;
  m.table_mb = (static_cast<double>(sqlite3_memory_used()) - used_before) / (1024.0 * 1024.0);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*), max(BIG) FROM t", -1, &count, nullptr);
  m.ok = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == kRows &&
         sqlite3_column_int64(count, 1) == 10000999999LL;
  sqlite3_finalize(count);
  sqlite3_close(db);
  return m;
}

// "--child road KIND DIR PORT", "--child fetch KIND DIR PORT", "--child bare KIND DIR" or
// "--child rows KIND DIR": what it measured, on stdout.
int Child(const std::string& what, const std::string& kind, const std::string& dir, int port) {
  const Measured m = what == "road"    ? Road(kind, port)
                     : what == "fetch" ? Fetch(kind, dir, port)
                     : what == "rows"  ? RowMemory(kind)
                                       : Bare(kind, ReplyFile(dir, kind));
  std::printf("%d %.6f %.3f %.3f %.3f %.6f\n", m.ok ? 1 : 0, m.seconds, PeakMegabytes(),
              m.table_mb, m.busy, m.first_byte);
  return m.ok ? 0 : 1;
}

// ---- The coordinator (holds no reply itself) ----------------------------------------------

std::string Self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

Measured RunChild(const std::vector<std::string>& args, const std::string& out) {
  Measured m;
  const pid_t pid = plexo_bench::SpawnQuiet(args, out);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return m;
  int ok = 0;
  std::ifstream(out) >> ok >> m.seconds >> m.peak_mb >> m.table_mb >> m.busy >> m.first_byte;
  m.ok = ok == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// Memory per row, 10 columns: the dataset's table against SQLite in memory, three fresh
// processes each (the medians). The table's rows are fixed-width records (every cell at its
// declared width, texts in UTF-16), the layout Huge mode writes byte for byte to its spill
// file; SQLite stores each value in its shortest form.
int RowMemoryGauge(const std::string& self, const std::string& dir, const std::string& out) {
  std::vector<double> table, records, sqlite, sqlite_own;
  for (int run = 0; run < 3; ++run) {
    const Measured t = RunChild({self, "--child", "rows", "table", dir}, out);
    const Measured q = RunChild({self, "--child", "rows", "sqlite", dir}, out);
    if (!t.ok || !q.ok) {
      std::printf("memory per row: a run failed or lost rows\n");
      return 1;
    }
    table.push_back(t.peak_mb);
    records.push_back(t.table_mb);
    sqlite.push_back(q.peak_mb);
    sqlite_own.push_back(q.table_mb);
  }
  const double mb = 1024.0 * 1024.0 / kRows;
  const double t = plexo_bench::Median(table) * mb, q = plexo_bench::Median(sqlite) * mb;
  std::printf(
      "memory per row, 10 columns: table %.0f B (its records at their stride and list pointer "
      "%.0f B), SQLite in memory %.0f B (its own count %.0f B); ratio %.2f (goal <= 2), "
      "%.2f against SQLite's own count\n",
      t, plexo_bench::Median(records) * mb, q, plexo_bench::Median(sqlite_own) * mb, t / q,
      t / (plexo_bench::Median(sqlite_own) * mb));
  return 0;
}

int Coordinate() {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("plexo-bench-load-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(dir);
  const std::string self = Self();
  std::printf("load average at the start: %s\n", LoadAverage().c_str());
  const pid_t server = plexo_bench::SpawnQuiet({self, "--serve", dir});
  int port = 0;
  for (int wait = 0; server > 0 && wait < 3000 && port == 0; ++wait) {
    std::ifstream(dir + "/port") >> port;
    if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  int result = 0;
  if (port == 0) {
    std::printf("the server child did not start\n");
    result = 1;
  } else {
    const std::string out = dir + "/measured";
    const std::string port_text = std::to_string(port);
    std::vector<double> idle;
    std::vector<Measured> road[kKindCount], bare[kKindCount], fetch[kKindCount];
    for (int run = 0; run < kRuns; ++run) {
      idle.push_back(RunChild({self, "--child", "road", "idle", dir, port_text}, out).peak_mb);
      for (int k = 0; k < kKindCount; ++k) {
        road[k].push_back(RunChild({self, "--child", "road", kKinds[k], dir, port_text}, out));
        bare[k].push_back(RunChild({self, "--child", "bare", kKinds[k], dir}, out));
        fetch[k].push_back(RunChild({self, "--child", "fetch", kKinds[k], dir, port_text}, out));
      }
    }
    const double floor = plexo_bench::Median(idle);
    std::printf("idle process: peak %.0f MB\n", floor);
    for (int k = 0; k < kKindCount; ++k) {
      std::vector<double> road_s, bare_s, fetch_s, first_s, peak, bare_peak, table, busy;
      bool ok = true;
      for (int run = 0; run < kRuns; ++run) {
        ok = ok && road[k][run].ok && bare[k][run].ok && fetch[k][run].ok;
        road_s.push_back(road[k][run].seconds);
        bare_s.push_back(bare[k][run].seconds);
        fetch_s.push_back(fetch[k][run].seconds);
        first_s.push_back(fetch[k][run].first_byte);
        peak.push_back(road[k][run].peak_mb - floor);
        bare_peak.push_back(bare[k][run].peak_mb - floor);
        table.push_back(road[k][run].table_mb);
        busy.push_back(road[k][run].busy);
      }
      if (!ok) {
        std::printf("%-12s a run failed or lost rows\n", kKinds[k]);
        result = 1;
        continue;
      }
      const double r = plexo_bench::Median(road_s), b = plexo_bench::Median(bare_s);
      const double f = plexo_bench::Median(fetch_s);
      const double p = plexo_bench::Median(peak), t = plexo_bench::Median(table);
      const double best = *std::min_element(bare_s.begin(), bare_s.end()) /
                          *std::min_element(road_s.begin(), road_s.end());
      std::printf(
          "%-12s road %.3f s (%.0fk rows/s), bare %.3f s; ratio %.2f, of the fastest runs %.2f "
          "(goal >= 0.8); peak %.0f MB, table %.0f MB: %.2fx (goal <= 2); bare peak %.0f MB; "
          "page thread busy %.0f%% of the road\n"
          "             fetch %.3f s (its first byte at %.3f s): against fetch + bare %.3f s "
          "ratio %.2f, against the longer of the two %.2f\n",
          kKinds[k], r, RowsOf(kKinds[k]) / r / 1000.0, b, b / r, best, p, t, p / t,
          plexo_bench::Median(bare_peak), 100 * plexo_bench::Median(busy), f,
          plexo_bench::Median(first_s), f + b, (f + b) / r,
          std::max(f, b) / r);
    }
    result |= RowMemoryGauge(self, dir, out);
  }
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  std::filesystem::remove_all(dir);
  std::printf("load average at the end: %s\n", LoadAverage().c_str());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--serve") return Serve(args[1]);
  if (args.size() >= 4 && args[0] == "--child") {
    return Child(args[1], args[2], args[3], args.size() > 4 ? std::atoi(args[4].c_str()) : 0);
  }
  return Coordinate();
}
