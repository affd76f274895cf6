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
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/spawn.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "runtime/broker/broker_server.h"
#include "runtime/broker/plexo_broker.h"
#include "runtime/convert/tests/generated_form.h"
#include "runtime/http/http_wire.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kConnections[] = {1, 8, 32, 128};
constexpr const char* kDuration = "3s";
constexpr size_t kLargeFormBytes = size_t{1} << 20;
constexpr int kLargeFormConnections = 8;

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

// GET over a new connection; the body of the answer with its chunks joined, empty on failure.
std::string FetchPage(int port, const std::string& target) {
  SOCKET s = ConnectTo("127.0.0.1", port, 2000ms);
  if (s == INVALID_SOCKET) return {};
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n\r\n";
  SendAll(s, request, 2000ms);
  std::string raw;
  char block[16384];
  for (int n; (n = RecvOnce(s, block, sizeof block, 5000ms)) > 0;) raw.append(block, n);
  RejectConnection(s);
  if (raw.rfind("HTTP/1.1 200", 0) != 0) return {};
  size_t at = raw.find("\r\n\r\n");
  if (at == std::string::npos) return {};
  at += 4;
  if (raw.find("chunked") > at) return raw.substr(at);
  std::string page;
  while (at < raw.size()) {
    size_t eol = raw.find("\r\n", at);
    if (eol == std::string::npos) return {};
    size_t size = std::strtoul(raw.substr(at, eol - at).c_str(), nullptr, 16);
    if (size == 0) break;
    page += raw.substr(eol + 2, size);
    at = eol + 2 + size + 2;  // the data, then the CR LF that ends it
  }
  return page;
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
    conf += "events { worker_connections 4096; }\nhttp {\n  access_log off;\n"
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
    std::vector<std::string> args = {"taskset", "-c",  cores,     "nginx",   "-p",
                                     dir,       "-e",  error_path, "-c",      conf_path};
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
            const std::string& out) {
  const int threads = std::min(connections, std::max(1, static_cast<int>(
                                                             std::thread::hardware_concurrency() / 2)));
  Load load;
  const int rc = RunTo({"taskset", "-c", cores.client, "wrk", "-t", std::to_string(threads), "-c",
                        std::to_string(connections), "-d", kDuration, "--latency", "-H",
                        "Connection: close",
                        "http://127.0.0.1:" + std::to_string(port) + target},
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

int main() {
  plat::PromptService::SetEcho(false);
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
    const std::string page = status == 0 ? FetchPage(broker_port, "/file://" + dir + "/" +
                                                                       p.name + ".pxm")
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
    std::printf("servers on cores %s, wrk on cores %s, %s per run, a new connection per request\n",
                cores.servers.c_str(), cores.client.c_str(), kDuration);
    std::printf("%-13s %-7s %-32s %-32s %s\n", "page", "conns", "broker req/s  p50 ms  p99 ms",
                "nginx req/s  p50 ms  p99 ms", "ratio");
    for (const char* route : {"folder", "origin"}) {
      for (const Page& p : pages) {
        const bool folder = std::string(route) == "folder";
        const std::string form_target =
            folder ? "/file://" + dir + "/" + p.name + ".pxm"
                   : "/http://127.0.0.1:" + std::to_string(nginx.port) + "/" + p.name + ".pxm";
        const std::string static_target = std::string("/") + p.name + ".html";
        const std::string label = std::string(p.name) + "/" + route;
        // Both roads give the page nginx serves.
        if (FetchPage(broker_port, form_target) != ReadFile(dir + "/static" + static_target)) {
          std::printf("%-13s the broker's page differs from the pre-converted one\n", label.c_str());
          status = 1;
          continue;
        }
        const size_t page_bytes = fs::file_size(dir + "/static/" + p.name + ".html");
        for (int c : kConnections) {
          // A form of 16 MB costs each conversion its page: a few connections at once show it.
          if (p.form.size() > kLargeFormBytes && c > kLargeFormConnections) continue;
          Load b = RunWrk(cores, broker_port, form_target, c, dir + "/wrk.out");
          Load g = RunWrk(cores, nginx.port, static_target, c, dir + "/wrk.out");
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
      }
    }
  }
  broker.Release();
  fs::remove_all(dir);
  return status;
}
