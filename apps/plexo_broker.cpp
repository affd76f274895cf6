// plexo-broker: runs the local broker on its own, serving form documents of a folder and of
// origin servers as converted pages, until SIGINT or SIGTERM. One line per request goes to
// standard error.
#include "runtime/broker/plexo_broker.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/sys/settings.h"
#include "runtime/broker/broker_server.h"
#include "runtime/http/http_wire.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: plexo-broker [--port N] [--host ADDR] [--root DIR]\n"
               "  --port N     port to listen on (default: the broker port, 50001)\n"
               "  --host ADDR  IPv4 address to listen on and to name in page URLs\n"
               "               (default 127.0.0.1)\n"
               "  --root DIR   folder whose form documents are served as file: targets\n");
}

void LogRequest(const BrokerLogEntry& e) {
  std::string status = e.status ? std::to_string(e.status) : "-";
  std::fprintf(stderr, "%s \"%s\" %s %lld %lldms%s%s\n", e.peer.c_str(), e.request_line.c_str(),
               status.c_str(), static_cast<long long>(e.bytes),
               static_cast<long long>(e.time.count()), e.note.empty() ? "" : " ", e.note.c_str());
}

// The page URL of every form document in the folder, so that the user can open one.
void PrintFormUrls(const std::string& root, const std::string& base) {
  if (root.empty()) return;
  std::error_code error;
  std::filesystem::path folder = std::filesystem::canonical(root, error);
  if (error) {
    std::fprintf(stderr, "plexo-broker: no folder %s\n", root.c_str());
    return;
  }
  std::fprintf(stderr, "plexo-broker: form documents of %s:\n", folder.c_str());
  std::set<std::string> forms;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".pxm" || ext == ".pxd"))
      forms.insert(entry.path().string());
  }
  for (const auto& form : forms)
    std::fprintf(stderr, "  %sfile://%s\n", base.c_str(), form.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    }
    if (i + 1 >= argc || (arg != "--port" && arg != "--host" && arg != "--root")) {
      Usage();
      return 2;
    }
    std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      long port = std::strtol(value.c_str(), &end, 10);
      if (!end || *end || port < 0 || port > 65535) {
        std::fprintf(stderr, "plexo-broker: bad port %s\n", value.c_str());
        return 2;
      }
      SetBrokerPort(static_cast<int>(port));
    } else if (arg == "--host") {
      plat::settings::Set("broker_listen_address", value);
      SetBrokerHostText(value);
    } else {
      plat::settings::Set("broker_root", value);
    }
  }

  // Signals are taken by sigwait below; every thread started from here on blocks them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  CBrokerServer::Instance().SetLogSink(&LogRequest);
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
  std::fprintf(stderr, "plexo-broker: listening on %s\n", base.c_str());
  PrintFormUrls(plat::settings::Get("broker_root"), base);

  int signal = 0;
  sigwait(&stop_signals, &signal);
  std::fprintf(stderr, "plexo-broker: stopping (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
  broker.Release();  // the last broker object: the server stops and its threads are joined
  return 0;
}
