// The local broker under load against nginx serving the same page pre-converted: requests per
// second, median and 99th-percentile latency and the ratio broker/nginx, for a small form (a
// page of about 2.5 KB), a 100 KB form at 1, 8, 32 and 128 connections and a 16 MB form of
// the real shape at 1 and 8, each two ways:
// from the broker's folder ("folder": an unchanged document is answered from the page kept
// from its last conversion) and from an origin (nginx serving the form document: "origin",
// converted for every request). The load comes from wrk, pinned to other cores than the
// servers (taskset). Both servers close each connection after its answer (the broker always
// does), so every request pays a connect. nginx runs from its own configuration in a
// temporary folder on a loopback port.
// nginx serving a static page does none of the origin road's work, so that road is also
// measured one request at a time against a peer that does the same work with the bare
// libraries: nginx serving the document, expat with element and text handlers over it, and
// nginx serving the page ("peer"); and against the broker's own libraries doing the same
// steps in a row: the document from nginx, its conversion in process, the page from nginx
// ("library"). Every time is a median of three, every answer is checked complete first.
// Beside it goes what the broker's threads spent per request on a core and waiting for one
// (from the scheduler's counts), and the loopback sockets left in TIME_WAIT by the runs
// before: the time of one request also grows with the machine's other work and with the
// connections earlier runs left behind, which both roads of the comparison pay alike.
// Arguments name the pages and routes to run ("16MB origin"); none runs all of them. "one"
// leaves out the runs under load: only the origin road's one-request comparison.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/expat_peer.h"
#include "bench/spawn.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/broker/broker_server.h"
#include "runtime/broker/plexo_broker.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_document.h"
#include "runtime/convert/tests/generated_form.h"
#include "runtime/http/http_wire.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kConnections[] = {1, 8, 32, 128};
constexpr const char* kDuration = "3s";
// A request of the 16 MB form takes a second or more: its runs are longer, so that each
// connection makes several.
constexpr const char* kLargeFormDuration = "12s";
constexpr size_t kLargeFormBytes = size_t{1} << 20;
constexpr int kLargeFormConnections = 8;
// A request of the 16 MB form takes seconds at 8 connections: wrk's default time-out of 2 s
// would count those as errors.
constexpr const char* kWrkTimeout = "30s";
constexpr int kRepeats = 3;

// A screen of a few controls: a page of about 2.5 KB.
std::string SmallForm() {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plexo componentset=\"unicode\">"
      "<model><ludataset id=\"ds\" dataid=\"/q.do\"/></model><components>\n";
  for (int i = 0; i < 6; ++i) {
    std::string n = std::to_string(i);
    doc += "<label id=\"l" + n + "\" left=\"10\" top=\"" + std::to_string(20 * i) +
           "\" width=\"120\" height=\"18\">Field " + n + "</label>\n";
    doc += "<button id=\"b" + n + "\" value=\"Go " + n + "\" left=\"140\" top=\"" +
           std::to_string(20 * i) + "\"/>\n";
  }
  doc += "</components><script>function f() { return 1; }</script></plexo>\n";
  return doc;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// GET over a new connection; the body of the answer with its chunks joined, empty on failure
// and on an answer that is not complete: a chunked body must end with its terminating chunk,
// another one must have its Content-Length.
std::string FetchPage(int port, const std::string& target) {
  SOCKET s = ConnectTo("127.0.0.1", port, 2000ms);
  if (s == INVALID_SOCKET) return {};
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n\r\n";
  SendAll(s, request, 2000ms);
  std::string raw;
  char block[65536];
  for (int n; (n = RecvOnce(s, block, sizeof block, 5000ms)) > 0;) raw.append(block, n);
  RejectConnection(s);
  if (raw.rfind("HTTP/1.1 200", 0) != 0) return {};
  size_t at = raw.find("\r\n\r\n");
  if (at == std::string::npos) return {};
  const std::string head = raw.substr(0, at + 2);
  at += 4;
  if (head.find("\r\nTransfer-Encoding: chunked\r\n") == std::string::npos) {
    const size_t length = head.find("\r\nContent-Length: ");
    if (length == std::string::npos ||
        std::strtoull(head.c_str() + length + 18, nullptr, 10) != raw.size() - at)
      return {};
    return raw.substr(at);
  }
  std::string page;
  for (;;) {
    size_t eol = raw.find("\r\n", at);
    if (eol == std::string::npos) return {};
    size_t size = std::strtoul(raw.substr(at, eol - at).c_str(), nullptr, 16);
    if (size == 0) return raw.compare(eol, 4, "\r\n\r\n") == 0 ? page : std::string();
    if (eol + 2 + size + 2 > raw.size() || raw.compare(eol + 2 + size, 2, "\r\n") != 0) return {};
    page.append(raw, eol + 2, size);
    at = eol + 2 + size + 2;  // the data, then the CR LF that ends it
  }
}

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Milliseconds of one run of each of `runs`, the median of kRepeats samples of `each` runs;
// negative for a kind of run that failed. The samples of the kinds take turns, so that a
// change in the machine's load during the measurement falls on all of them alike.
std::vector<double> MedianMs(int each, const std::vector<std::function<bool()>>& runs) {
  std::vector<std::vector<double>> ms(runs.size());
  for (int i = 0; i < kRepeats; ++i) {
    for (size_t r = 0; r < runs.size(); ++r) {
      const auto start = std::chrono::steady_clock::now();
      bool ok = true;
      for (int k = 0; k < each && ok; ++k) ok = runs[r]();
      ms[r].push_back(
          ok ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                       .count() /
                   each
             : -1);
    }
  }
  std::vector<double> medians;
  for (auto& m : ms)
    medians.push_back(*std::min_element(m.begin(), m.end()) < 0 ? -1 : MedianOf(m));
  return medians;
}

// Nanoseconds the threads of this process other than the calling one have run on a core and
// waited for one, from the scheduler's counts of each thread.
struct ThreadTimes {
  double run_ns = 0;
  double wait_ns = 0;
};

ThreadTimes OtherThreadTimes() {
  ThreadTimes times;
  const std::string self = std::to_string(gettid());
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
    if (task.path().filename() == self) continue;
    std::ifstream in(task.path() / "schedstat");
    double run = 0, wait = 0;
    if (in >> run >> wait) {
      times.run_ns += run;
      times.wait_ns += wait;
    }
  }
  return times;
}

// TCP sockets of this machine in TIME_WAIT; -1 when the kernel does not say.
long TimeWaitSockets() {
  const std::string text = ReadFile("/proc/net/sockstat");
  const size_t at = text.find("TCP: ");
  if (at == std::string::npos) return -1;
  const size_t tw = text.find(" tw ", at);
  if (tw == std::string::npos || tw > text.find('\n', at)) return -1;
  return std::strtol(text.c_str() + tw + 4, nullptr, 10);
}

// expat with the peer's handlers over the document, in blocks of 64 KB.
bool ExpatOver(const std::string& doc) {
  plexo_bench::ExpatCounts counts;
  return plexo_bench::ParseWithExpatHandlers(doc.data(), doc.size(), 65536, &counts) &&
         counts.elements > 0;
}

// The converter over the document with the table the broker uses (the built-in one), its
// page encoded as the broker sends it; true when the page is the broker's. Nested documents
// (a script's #include) are fetched from the origin on `port` as the broker fetches them.
bool ConvertInProcess(const std::string& doc, const std::string& expected, int port) {
  static CPlexMapTable table;
  static const bool compiled = [] {
    std::u16string error;
    return table.CreateRoots() == 0 && CompileBuiltinPlexMap(table, &error) == kPlexMapCompiled;
  }();
  if (!compiled) return false;
  // The page leaves as UTF-8 behind a byte-order mark when the converter makes a Unicode
  // page, else in the ANSI code page.
  struct Sink {
    CPlexoDocument document;
    std::string page;
    int utf8 = -1;
    int port = 0;
    static int Download(void* host, const WCHAR* url, CGrowBuffer* buffer) {
      std::string target = plat::text::FromUtf16(url, CP_ACP);
      if (target.find("://") != std::string::npos) return -1;
      const std::string body = FetchPage(static_cast<Sink*>(host)->port, "/" + target);
      if (body.empty()) return -1;
      GrowBufferAppendBytes(buffer, body.data(), static_cast<uint32_t>(body.size()));
      return 1;
    }
    static int Write(void* host, const WCHAR* text, const PlexoSourcePosition*) {
      auto* sink = static_cast<Sink*>(host);
      if (!text || !*text) return 0;
      if (sink->utf8 < 0) {
        auto* converter = dynamic_cast<CPlexoConverter*>(sink->document.Converter());
        sink->utf8 = converter && converter->UnicodePage();
        if (sink->utf8) sink->page = "\xEF\xBB\xBF";
      }
      if (sink->utf8)
        plat::utf8::Encode(text, sink->page);
      else
        sink->page += plat::text::FromUtf16(text, CP_ACP);
      return 1;
    }
  } sink;
  sink.page.reserve(expected.size());
  sink.port = port;
  CPlexoDocument& document = sink.document;
  if (document.Create(table.Tree().get(), &sink, nullptr, u"", &Sink::Write, &Sink::Download) !=
      kPlexoDocOk)
    return false;
  constexpr size_t kBlock = 8192;  // as the broker receives it
  for (size_t at = 0; at < doc.size(); at += kBlock) {
    const size_t n = std::min(kBlock, doc.size() - at);
    if (document.Parse(doc.data() + at, static_cast<int>(n), 1) != kPlexoDocOk) return false;
  }
  return document.Parse(nullptr, 0, 0) == kPlexoDocOk && sink.page.size() == expected.size();
}

// Runs a program to its end with its output in a file; its exit status.
int RunTo(const std::vector<std::string>& args, const std::string& out) {
  const pid_t pid = plexo_bench::SpawnQuiet(args, out);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The cores the servers use and the cores the load client uses.
struct Cores {
  std::string servers;
  std::string client;
};

Cores SplitCores() {
  const int n = static_cast<int>(std::thread::hardware_concurrency());
  if (n < 2) return {"0", "0"};
  const int half = n / 2;
  return {"0-" + std::to_string(half - 1), std::to_string(half) + "-" + std::to_string(n - 1)};
}

void PinSelf(int first, int last) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c = first; c <= last; ++c) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

struct Nginx {
  pid_t pid = -1;
  int port = 0;

  bool Start(const std::string& dir, const std::string& cores) {
    SOCKET probe = OpenListenSocket(0, "127.0.0.1");
    port = LocalPortOf(probe);
    RejectConnection(probe);
    const int workers = std::max(1u, std::thread::hardware_concurrency() / 2);
    std::string conf = "worker_processes " + std::to_string(workers) +
                       ";\ndaemon off;\nmaster_process on;\npid " + dir + "/nginx.pid;\n" +
                       "error_log " + dir + "/error.log;\n";
    // Run as root (a container), the workers still drop to an unprivileged user.
    if (geteuid() == 0) conf += "user nobody nogroup;\n";
    conf +=
        "events { worker_connections 4096; }\nhttp {\n  access_log off;\n"
        "  keepalive_timeout 0;\n  sendfile on;\n  default_type text/html;\n"
        "  types { text/html html; application/x-plexos-xml pxm; }\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      conf += std::string("  ") + temp + "_temp_path " + dir + "/tmp_" + temp + ";\n";
    }
    conf += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + dir +
            "/static;\n  }\n}\n";
    std::ofstream(dir + "/nginx.conf") << conf;
    const std::string conf_path = dir + "/nginx.conf";
    const std::string error_path = dir + "/error.log";
    std::vector<std::string> args = {"taskset", "-c", cores,      "nginx", "-p",
                                     dir,       "-e", error_path, "-c",    conf_path};
    pid = plexo_bench::SpawnQuiet(args);
    if (pid < 0) return false;
    for (int i = 0; i < 100; ++i) {
      if (!FetchPage(port, "/small.html").empty()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  ~Nginx() {
    if (pid > 0) {
      kill(pid, SIGQUIT);  // the master ends its workers and exits
      waitpid(pid, nullptr, 0);
    }
  }
};

struct Load {
  bool ok = false;
  double requests_per_second = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  long errors = 0;
};

double Milliseconds(double v, const std::string& unit) {
  if (unit == "us") return v / 1000.0;
  if (unit == "s") return v * 1000.0;
  if (unit == "m") return v * 60000.0;
  return v;
}

Load RunWrk(const Cores& cores, int port, const std::string& target, int connections,
            const char* duration, const std::string& out) {
  const int threads =
      std::min(connections, std::max(1, static_cast<int>(std::thread::hardware_concurrency() / 2)));
  Load load;
  const int rc =
      RunTo({"taskset", "-c", cores.client, "wrk", "-t", std::to_string(threads), "-c",
             std::to_string(connections), "-d", duration, "--timeout", kWrkTimeout, "--latency",
             "-H", "Connection: close", "http://127.0.0.1:" + std::to_string(port) + target},
            out);
  const std::string text = ReadFile(out);
  // The line that begins (after blanks) with `key`, from just after the key; empty if none.
  auto after = [&](const std::string& key) -> std::string {
    for (size_t at = 0; at < text.size();) {
      size_t eol = text.find('\n', at);
      if (eol == std::string::npos) eol = text.size();
      std::string line = text.substr(at, eol - at);
      line.erase(0, line.find_first_not_of(' '));
      if (line.rfind(key, 0) == 0) return line.substr(key.size());
      at = eol + 1;
    }
    return {};
  };
  const std::string rate = after("Requests/sec:");
  if (rc != 0 || rate.empty()) return load;
  load.requests_per_second = std::strtod(rate.c_str(), nullptr);
  auto latency = [&](const std::string& key) {
    char unit[8] = {0};
    double value = 0;
    if (std::sscanf(after(key).c_str(), " %lf%7s", &value, unit) != 2) return 0.0;
    return Milliseconds(value, unit);
  };
  load.p50_ms = latency("50%");
  load.p99_ms = latency("99%");
  long non_2xx = 0, connect = 0, read = 0, write = 0, timeout = 0;
  std::sscanf(after("Non-2xx or 3xx responses:").c_str(), " %ld", &non_2xx);
  std::sscanf(after("Socket errors:").c_str(), " connect %ld, read %ld, write %ld, timeout %ld",
              &connect, &read, &write, &timeout);
  load.errors = non_2xx + connect + write + timeout;
  load.ok = true;
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  plat::PromptService::SetEcho(false);
  // Arguments name the pages and routes to measure ("16MB", "origin"); none: all of them.
  std::vector<std::string> only(argv + 1, argv + argc);
  const bool under_load = std::find(only.begin(), only.end(), "one") == only.end();
  auto chosen = [&](const std::string& name, const std::vector<std::string>& all) {
    bool named = false;
    for (const std::string& o : only)
      for (const std::string& a : all) named = named || (o == a && o == name);
    bool any = false;
    for (const std::string& o : only)
      for (const std::string& a : all) any = any || o == a;
    return !any || named;
  };
  const std::vector<std::string> page_names = {"small", "large", "16MB"};
  const std::vector<std::string> route_names = {"folder", "origin"};
  const Cores cores = SplitCores();
  const int n = static_cast<int>(std::thread::hardware_concurrency());
  PinSelf(0, std::max(0, n / 2 - 1));  // the in-process broker runs on the servers' cores

  char pattern[] = "/tmp/plexo-bench-broker-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  chmod(dir.c_str(), 0755);  // nginx's workers read the static folder as another user
  fs::create_directory(dir + "/static");
  struct Page {
    const char* name;
    std::string form;
  };
  const Page pages[] = {{"small", SmallForm()},
                        {"large", convert_test::GeneratedForm(100 * 1024, SIZE_MAX)},
                        {"16MB", convert_test::RealShapedForm(size_t{16} << 20)}};

  plat::settings::Set("broker_port", "0");
  plat::settings::Set("broker_root", dir);
  auto broker = plat::MakeComObject<CPlexoBroker>();
  int status = 0;
  if (broker->StartBroker(nullptr, nullptr, nullptr) != S_OK) {
    std::fprintf(stderr, "the broker did not start\n");
    status = 1;
  }
  const int broker_port = status == 0 ? CBrokerServer::Instance().Port() : 0;
  for (const Page& p : pages) {
    std::ofstream(dir + "/" + p.name + ".pxm", std::ios::binary) << p.form;
    const std::string page = status == 0
                                 ? FetchPage(broker_port, "/file://" + dir + "/" + p.name + ".pxm")
                                 : std::string();
    if (page.empty()) {
      std::fprintf(stderr, "the broker did not convert the %s form\n", p.name);
      status = 1;
    }
    std::ofstream(dir + "/static/" + p.name + ".html", std::ios::binary) << page;
    chmod((dir + "/static/" + p.name + ".html").c_str(), 0644);
    std::ofstream(dir + "/static/" + p.name + ".pxm", std::ios::binary) << p.form;
    chmod((dir + "/static/" + p.name + ".pxm").c_str(), 0644);
  }
  chmod((dir + "/static").c_str(), 0755);
  Nginx nginx;
  if (status == 0 && !nginx.Start(dir, cores.servers)) {
    std::fprintf(stderr, "nginx did not start (not installed? see scripts/setup)\n");
    status = 1;
  }
  if (status == 0) {
    std::printf(
        "servers on cores %s, wrk on cores %s, %s per run (the 16 MB form %s), a new connection "
        "per request\n",
        cores.servers.c_str(), cores.client.c_str(), kDuration, kLargeFormDuration);
    std::printf("%-13s %-7s %-32s %-32s %s\n", "page", "conns", "broker req/s  p50 ms  p99 ms",
                "nginx req/s  p50 ms  p99 ms", "ratio");
    for (const char* route : {"folder", "origin"}) {
      if (!chosen(route, route_names) || (!under_load && std::string(route) == "folder")) continue;
      for (const Page& p : pages) {
        if (!chosen(p.name, page_names)) continue;
        const bool folder = std::string(route) == "folder";
        const std::string form_target =
            folder ? "/file://" + dir + "/" + p.name + ".pxm"
                   : "/http://127.0.0.1:" + std::to_string(nginx.port) + "/" + p.name + ".pxm";
        const std::string static_target = std::string("/") + p.name + ".html";
        const std::string label = std::string(p.name) + "/" + route;
        // Both roads give the page nginx serves.
        if (FetchPage(broker_port, form_target) != ReadFile(dir + "/static" + static_target)) {
          std::printf("%-13s the broker's page differs from the pre-converted one\n",
                      label.c_str());
          status = 1;
          continue;
        }
        const size_t page_bytes = fs::file_size(dir + "/static/" + p.name + ".html");
        for (int c : kConnections) {
          if (!under_load) break;
          // A form of 16 MB costs each conversion its page: a few connections at once show it.
          if (p.form.size() > kLargeFormBytes && c > kLargeFormConnections) continue;
          const char* duration = p.form.size() > kLargeFormBytes ? kLargeFormDuration : kDuration;
          Load b = RunWrk(cores, broker_port, form_target, c, duration, dir + "/wrk.out");
          Load g = RunWrk(cores, nginx.port, static_target, c, duration, dir + "/wrk.out");
          if (!b.ok || !g.ok) {
            std::printf("%-13s %-7d wrk failed (not installed? see scripts/setup)\n", label.c_str(),
                        c);
            status = 1;
            continue;
          }
          std::printf(
              "%-13s %-7d %9.0f %7.2f %7.2f %-6s %9.0f %7.2f %7.2f %-6s %.3f  (page %zu B)\n",
              label.c_str(), c, b.requests_per_second, b.p50_ms, b.p99_ms,
              b.errors ? ("e" + std::to_string(b.errors)).c_str() : "", g.requests_per_second,
              g.p50_ms, g.p99_ms, g.errors ? ("e" + std::to_string(g.errors)).c_str() : "",
              b.requests_per_second / g.requests_per_second, page_bytes);
          std::fflush(stdout);
        }
        if (folder) continue;
        // One request at a time against the same work done with the bare libraries.
        const std::string page = ReadFile(dir + "/static" + static_target);
        const std::string doc_target = std::string("/") + p.name + ".pxm";
        // Small forms are timed over many requests, about 1 MB of document in all.
        const int each = static_cast<int>(std::max<size_t>(1, (size_t{1} << 20) / p.form.size()));
        const std::vector<double> ms =
            MedianMs(each, {[&] { return FetchPage(broker_port, form_target) == page; },
                            [&] { return FetchPage(nginx.port, doc_target) == p.form; },
                            [&] { return FetchPage(nginx.port, static_target) == page; },
                            [&] { return ExpatOver(p.form); },
                            [&] { return ConvertInProcess(p.form, page, nginx.port); }});
        const double broker_ms = ms[0], doc_ms = ms[1], page_ms = ms[2], expat_ms = ms[3],
                     convert_ms = ms[4];
        if (std::min({broker_ms, doc_ms, page_ms, expat_ms, convert_ms}) < 0) {
          std::printf("%-13s one request: a run failed or gave another answer\n", label.c_str());
          status = 1;
          continue;
        }
        const double peer_ms = doc_ms + expat_ms + page_ms;
        const double library_ms = doc_ms + convert_ms + page_ms;
        std::printf(
            "%-13s one request: broker %.2f ms; peer %.2f ms (document %.2f + expat %.2f + page "
            "%.2f): %.2fx (goal <= 3); library %.2f ms (conversion %.2f): %.2fx\n",
            label.c_str(), broker_ms, peer_ms, doc_ms, expat_ms, page_ms, broker_ms / peer_ms,
            library_ms, convert_ms, broker_ms / library_ms);
        // The same requests again, counted by the scheduler: the broker's own work is the
        // time its threads ran; their wait for a core is the machine's other work (this
        // thread's requests wait in poll, which is not counted as waiting).
        const int counted = each * kRepeats;
        const ThreadTimes before = OtherThreadTimes();
        bool same = true;
        for (int k = 0; k < counted && same; ++k)
          same = FetchPage(broker_port, form_target) == page;
        const ThreadTimes after = OtherThreadTimes();
        if (same) {
          std::printf(
              "%-13s the broker's threads per request: %.2f ms on a core, %.2f ms waiting for "
              "one; TCP sockets in TIME_WAIT: %ld\n",
              label.c_str(), (after.run_ns - before.run_ns) / counted / 1e6,
              (after.wait_ns - before.wait_ns) / counted / 1e6, TimeWaitSockets());
        }
        std::fflush(stdout);
      }
    }
  }
  broker.Release();
  fs::remove_all(dir);
  return status;
}
