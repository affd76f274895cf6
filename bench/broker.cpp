// The local broker's throughput: requests per second for a form document converted on every
// request, against the same page converted once and served by a plain static server
// (Python's http.server) on loopback, one connection per request, 8 clients at a time.
// Requests that got no answer are counted apart ("failed"). The ratio of the request rates
// is printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "bench/ratio_reporter.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "runtime/broker/broker_server.h"
#include "runtime/http/http_wire.h"
#include "runtime/broker/plexo_broker.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A screen of a few dozen controls, about the size of an ordinary form.
std::string MakeForm() {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plexo componentset=\"unicode\">"
      "<model><ludataset id=\"ds\" dataid=\"/q.do\"/></model><components>\n";
  for (int i = 0; i < 60; ++i) {
    std::string n = std::to_string(i);
    doc += "<label id=\"l" + n + "\" left=\"10\" top=\"" + std::to_string(20 * i) +
           "\" width=\"120\" height=\"18\">Field " + n + "</label>\n";
    doc += "<button id=\"b" + n + "\" value=\"Go " + n + "\" left=\"140\" top=\"" +
           std::to_string(20 * i) + "\"/>\n";
  }
  doc += "</components><script>function f() { return 1; }</script></plexo>\n";
  return doc;
}

// GET over a new connection, read to the close; the count of bytes received.
size_t Fetch(int port, const std::string& target) {
  SOCKET s = ConnectTo("127.0.0.1", port, 2000ms);
  if (s == INVALID_SOCKET) return 0;
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n\r\n";
  SendAll(s, request, 2000ms);
  size_t total = 0;
  char block[16384];
  for (int n; (n = RecvOnce(s, block, sizeof block, 5000ms)) > 0;) total += static_cast<size_t>(n);
  RejectConnection(s);
  return total;
}

struct Servers {
  std::string dir;
  plat::CComPtr<CPlexoBroker> broker;
  int broker_port = 0;
  std::string form_target;
  pid_t python = -1;
  int static_port = 0;
  bool ok = false;

  Servers() {
    plat::PromptService::SetEcho(false);
    char pattern[] = "/tmp/plexo-bench-broker-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = pattern;
    std::ofstream(dir + "/form.pxm") << MakeForm();
    plat::settings::Set("broker_port", "0");
    plat::settings::Set("broker_root", dir);
    broker = plat::MakeComObject<CPlexoBroker>();
    if (broker->StartBroker(nullptr, nullptr, nullptr) != S_OK) return;
    broker_port = CBrokerServer::Instance().Port();
    form_target = "/file://" + dir + "/form.pxm";

    // The page as the broker sends it, body decoded, for the static server.
    std::string raw;
    {
      SOCKET s = ConnectTo("127.0.0.1", broker_port, 2000ms);
      std::string request = "GET " + form_target + " HTTP/1.1\r\n\r\n";
      SendAll(s, request, 2000ms);
      char block[16384];
      for (int n; (n = RecvOnce(s, block, sizeof block, 5000ms)) > 0;) raw.append(block, n);
      RejectConnection(s);
    }
    std::string page;
    size_t at = raw.find("\r\n\r\n");
    for (at = at == std::string::npos ? raw.size() : at + 4; at < raw.size();) {
      size_t eol = raw.find("\r\n", at);
      if (eol == std::string::npos) break;
      size_t size = std::strtoul(raw.substr(at, eol - at).c_str(), nullptr, 16);
      if (size == 0) break;
      page += raw.substr(eol + 2, size);
      at = eol + 2 + size + 2;  // the data, then the CR LF that ends it
    }
    fs::create_directory(dir + "/static");
    std::ofstream(dir + "/static/page.html", std::ios::binary) << page;

    // A free port for the static server.
    SOCKET probe = OpenListenSocket(0, "127.0.0.1");
    static_port = LocalPortOf(probe);
    RejectConnection(probe);
    std::string port_text = std::to_string(static_port);
    std::string static_dir = dir + "/static";
    const char* argv[] = {"python3", "-m",        "http.server", port_text.c_str(),
                          "--bind",  "127.0.0.1", "--directory", static_dir.c_str(),
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&python, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      python = -1;
      return;
    }
    for (int i = 0; i < 100 && Fetch(static_port, "/page.html") == 0; ++i)
      std::this_thread::sleep_for(50ms);
    ok = !page.empty() && Fetch(static_port, "/page.html") > page.size();
  }

  ~Servers() {
    if (python > 0) {
      kill(python, SIGTERM);
      waitpid(python, nullptr, 0);
    }
    broker.Release();
    if (!dir.empty()) fs::remove_all(dir);
  }
};

Servers& Shared() {
  static Servers servers;
  return servers;
}

void BM_BrokerConvertedPage(benchmark::State& state) {
  Servers& s = Shared();
  if (!s.ok) {
    state.SkipWithError("servers did not start (python3 missing?)");
    return;
  }
  int64_t failed = 0;
  for (auto _ : state) failed += Fetch(s.broker_port, s.form_target) == 0;
  state.SetItemsProcessed(state.iterations() - failed);
  state.counters["failed"] = static_cast<double>(failed);
}

void BM_StaticServerPage(benchmark::State& state) {
  Servers& s = Shared();
  if (!s.ok) {
    state.SkipWithError("servers did not start (python3 missing?)");
    return;
  }
  int64_t failed = 0;
  for (auto _ : state) failed += Fetch(s.static_port, "/page.html") == 0;
  state.SetItemsProcessed(state.iterations() - failed);
  state.counters["failed"] = static_cast<double>(failed);
}

void BM_BrokerBuiltInScript(benchmark::State& state) {
  Servers& s = Shared();
  if (!s.ok) {
    state.SkipWithError("servers did not start");
    return;
  }
  int64_t failed = 0;
  for (auto _ : state) failed += Fetch(s.broker_port, "/?cmd=DEFAULT_SCRIPT;") == 0;
  state.SetItemsProcessed(state.iterations() - failed);
  state.counters["failed"] = static_cast<double>(failed);
}

BENCHMARK(BM_BrokerConvertedPage)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StaticServerPage)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BrokerBuiltInScript)->Threads(8)->UseRealTime()->MinTime(1.0);

// Keeps each run's time per request so that the ratio can be printed at the end.
void PrintRatios(const plexo_bench::RatioReporter& r) {
  const double broker = r.Rate("BM_BrokerConvertedPage");
  const double plain = r.Rate("BM_StaticServerPage");
  if (broker <= 0 || plain <= 0) return;
  std::printf("requests/s: broker converting %.0f, static server %.0f; ratio broker/static %.2f\n",
              broker, plain, broker / plain);
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
