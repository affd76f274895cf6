// plexo-broker: runs the local broker on its own, serving form documents of a folder and of
// origin servers as converted pages, until SIGINT or SIGTERM. One line per request goes to
// standard error, with an ISO-8601 time stamp.
#include "runtime/broker/plexo_broker.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "apps/cli_options.h"
#include "platform/com/class_registry.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "runtime/broker/broker_server.h"
#include "runtime/broker/index_page.h"
#include "runtime/http/http_wire.h"

namespace {

constexpr char kHelp[] =
    "usage: plexo-broker [--port N] [--host NAME] [--root DIR]\n"
    "Runs the local broker until Ctrl-C or SIGTERM: it serves the form documents of DIR and\n"
    "of origin servers as converted pages, one log line per request on standard error.\n"
    "  --port N     port to listen on (default: the broker port, 50001); 0 takes a free port,\n"
    "               which the broker prints\n"
    "  --host NAME  IPv4 address, or a host name resolved once at start, to listen on\n"
    "               (default 127.0.0.1)\n"
    "  --root DIR   folder whose form documents are served as file: targets (must exist)\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "Settings (environment variables, see the README) narrow or widen what it serves.\n";

const cli::Program kProgram{"plexo-broker",
                            "plexo-broker [--port N] [--host NAME] [--root DIR] [--help] [--version]",
                            kHelp};

// Seconds a stop may take before the program ends without waiting further.
constexpr int kStopGraceSeconds = 5;

std::string Now() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count()));
  return text;
}

void LogRequest(const BrokerLogEntry& e) {
  std::string status = e.status ? std::to_string(e.status) : "-";
  std::fprintf(stderr, "%s %s \"%s\" %s %lld %lldms%s%s\n", Now().c_str(), e.peer.c_str(),
               e.request_line.c_str(), status.c_str(), static_cast<long long>(e.bytes),
               static_cast<long long>(e.time.count()), e.note.empty() ? "" : " ", e.note.c_str());
}

// The dotted IPv4 address of a host name or address, resolved once; empty when it has none.
std::string ResolveHost(const std::string& host) {
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) == 1) return host;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

// The index page, and the page URL of every form document of the folder with its frame page
// URL beside it, so that the user can open one either way.
void PrintFormUrls(const std::string& root, const std::string& base) {
  std::fprintf(stderr, "plexo-broker: index of the served documents: %s\n", base.c_str());
  if (root.empty()) {
    std::fprintf(stderr, "plexo-broker: no folder is served; start with --root DIR to serve one\n");
    return;
  }
  std::error_code error;
  std::filesystem::path folder = std::filesystem::canonical(root, error);
  if (error) return;
  bool cut = false;
  const std::vector<std::string> forms = FormDocuments(folder.string(), &cut);
  std::fprintf(stderr, "plexo-broker: form documents of %s (page URL, then frame page URL):\n",
               folder.c_str());
  for (const auto& form : forms) {
    std::fprintf(stderr, "  %s  %s\n", FormPageUrl(base, form).c_str(),
                 FormFramePageUrl(base, form).c_str());
  }
  if (cut) std::fprintf(stderr, "  (more documents than listed; the index page lists them too)\n");
}

// Many slow connections each hold a descriptor: the soft limit is raised to the hard one.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  cli::FollowUserLocale();
  static const option kOptions[] = {{"port", required_argument, nullptr, 'p'},
                                    {"host", required_argument, nullptr, 'H'},
                                    {"root", required_argument, nullptr, 'r'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'p': {
        long port = 0;
        if (!cli::ReadNumber(optarg, 0, 65535, &port))
          return cli::UsageError(kProgram, std::string("bad --port ") + optarg + " (0 to 65535)");
        SetBrokerPort(static_cast<int>(port));
        break;
      }
      case 'H': {
        std::string address = ResolveHost(optarg);
        if (address.empty())
          return cli::UsageError(kProgram, std::string("bad --host ") + optarg +
                                               ": not an IPv4 address nor a name that resolves "
                                               "to one");
        plat::settings::Set("broker_listen_address", address);
        // Page URLs name an address a browser can open, never the wildcard address.
        SetBrokerHostText(address == "0.0.0.0" ? "127.0.0.1" : address);
        break;
      }
      case 'r': {
        struct stat st {};
        const bool found = ::stat(optarg, &st) == 0;
        if (!found || !S_ISDIR(st.st_mode)) {
          std::fprintf(stderr, "plexo-broker: --root %s: %s\n", optarg,
                       found ? "not a folder" : std::strerror(errno));
          return 1;
        }
        plat::settings::Set("broker_root", optarg);
        break;
      }
      default:
        return cli::OtherOption(kProgram, c, argv);
    }
  }
  if (optind < argc) return cli::UsageError(kProgram, std::string("unexpected ") + argv[optind]);
  RaiseDescriptorLimit();

  // Signals are taken by sigwait below; every thread started from here on blocks them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  CBrokerServer::Instance().SetLogSink(&LogRequest);
  // What a message box of the broker says (a parser's message) is on the request's log line.
  plat::PromptService::SetEcho(false);
  RegisterPlexoBroker();
  plat::CComPtr<IPlexoBroker> broker;
  HRESULT hr = plat::CreateInstanceByProgID(kPlexoBrokerProgId, plat::iid_of<IPlexoBroker>(),
                                            reinterpret_cast<void**>(&broker));
  if (FAILED(hr) || !broker) {
    std::fprintf(stderr, "plexo-broker: cannot create the broker object\n");
    return 1;
  }
  if (broker->StartBroker(nullptr, nullptr, nullptr) != S_OK) {
    std::fprintf(stderr, "plexo-broker: cannot listen on %s:%d: %s\n",
                 BrokerListenAddress().c_str(), BrokerPort(), std::strerror(errno));
    return 1;
  }
  const std::string base =
      "http://" + BrokerHostText() + ":" + std::to_string(CBrokerServer::Instance().Port()) + "/";
  std::fprintf(stderr, "%s plexo-broker: listening on %s\n", Now().c_str(), base.c_str());
  PrintFormUrls(plat::settings::Get("broker_root"), base);

  int signal = 0;
  sigwait(&stop_signals, &signal);
  std::fprintf(stderr, "%s plexo-broker: stopping (%s)\n", Now().c_str(),
               signal == SIGINT ? "SIGINT" : "SIGTERM");
  // Whatever a connection is doing, the program ends within the grace time.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(kStopGraceSeconds));
    std::fprintf(stderr, "plexo-broker: connections did not end in time; exiting\n");
    std::_Exit(1);
  }).detach();
  broker.Release();  // the last broker object: the server stops and its threads are joined
  return 0;
}
