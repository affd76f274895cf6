// plexo-host: shows a form document as the browser would, headless. The document (a path or
// a URL) opens in the page host, which shows it through the runtime control, the page's frames are
// laid out in a window of the given size, and what the windows paint (captions, caption buttons,
// frame borders, the controls' drawings) is written as a PNG; the window tree and the log of what
// happened go to a text file.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/cli_options.h"
#include "platform/sys/output_file.h"
#include "apps/page_runner.h"
#include "platform/com/class_registry.h"
#include "platform/sys/files.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/web_browser.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "runtime/broker/broker_server.h"
#include "runtime/broker/plexo_broker.h"
#include "runtime/convert/host_objects.h"

namespace {

constexpr char kHelp[] =
    "Usage:\n"
    "  plexo-host DOCUMENT_OR_URL [--size WxH] [--png FILE] [--tree FILE] [--broker]\n"
    "      Opens the form document (a path, or a file: or http: URL) in the page host under\n"
    "      the form runtime, as the browser would, and lays its frames out in a window of\n"
    "      WxH pixels (default 1024x768). --png writes what the windows paint (captions,\n"
    "      caption buttons, frame borders, the controls' drawings) as a PNG of that size;\n"
    "      --tree writes the window tree, one window a line, then the log of the frames'\n"
    "      events, the page calls run and the message boxes shown. --broker also starts the\n"
    "      local broker in this process while the document is shown.\n"
    "  plexo-host --help | --version\n"
    "Page script is not run: only the top-level calls with literal arguments that pages make\n"
    "on their frame object when they load. Outputs are written to a temporary file beside\n"
    "them and renamed; an output that is the document is refused. A document that does not\n"
    "load prints the reason to standard error and exits with 1 (2 for a wrong command line).\n";

const cli::Program kProgram{
    "plexo-host",
    "plexo-host DOCUMENT_OR_URL [--size WxH] [--png FILE] [--tree FILE] [--broker] | --help | "
    "--version",
    kHelp};

// Window sizes the program takes.
constexpr long kMinSide = 16;
constexpr long kMaxSide = 8192;

int Fail(const std::string& text) {
  std::fprintf(stderr, "plexo-host: %s\n", text.c_str());
  return 1;
}

bool ReadSize(const char* text, int* width, int* height) {
  std::string s(text);
  size_t x = s.find_first_of("xX");
  if (x == std::string::npos) return false;
  long w = 0, h = 0;
  if (!cli::ReadNumber(s.substr(0, x).c_str(), kMinSide, kMaxSide, &w) ||
      !cli::ReadNumber(s.substr(x + 1).c_str(), kMinSide, kMaxSide, &h)) {
    return false;
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// The document's URL; a local path must name a readable file.
bool DocumentUrl(const std::string& document, std::string* url, std::string* local,
                 std::string* error) {
  if (document.find("://") != std::string::npos) {
    *url = document;
    if (document.rfind("file://", 0) == 0) *local = document.substr(7);
    return true;
  }
  struct stat st {};
  if (::stat(document.c_str(), &st) != 0) {
    *error = "[" + document + "] " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "[" + document + "] not a file";
    return false;
  }
  char* real = ::realpath(document.c_str(), nullptr);
  if (!real) {
    *error = "[" + document + "] " + std::strerror(errno);
    return false;
  }
  *local = real;
  std::free(real);
  *url = "file://" + *local;
  return true;
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  plat::OutputFile out;
  if (!out.Open(path, error)) return false;
  if (!plat::files::WriteAll(out.Fd(), text)) {
    *error = std::strerror(errno);
    return false;
  }
  return out.Commit(error);
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {{"size", required_argument, nullptr, 's'},
                                    {"png", required_argument, nullptr, 'p'},
                                    {"tree", required_argument, nullptr, 't'},
                                    {"broker", no_argument, nullptr, 'b'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  int width = 1024, height = 768;
  std::string png, tree;
  bool broker = false;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 's':
        if (!ReadSize(optarg, &width, &height)) {
          return cli::UsageError(kProgram, std::string("bad --size ") + optarg + " (WxH, " +
                                               std::to_string(kMinSide) + " to " +
                                               std::to_string(kMaxSide) + " each)");
        }
        break;
      case 'p':
        png = optarg;
        break;
      case 't':
        tree = optarg;
        break;
      case 'b':
        broker = true;
        break;
      default:
        return cli::OtherOption(kProgram, c, argv);
    }
  }
  if (optind >= argc) return cli::UsageError(kProgram, "no document");
  if (optind + 1 < argc)
    return cli::UsageError(kProgram, std::string("unexpected ") + argv[optind + 1]);
  const std::string document = argv[optind];

  std::string url, local, error;
  if (!DocumentUrl(document, &url, &local, &error)) return Fail(error);
  for (const std::string* out : {&png, &tree}) {
    if (!out->empty() && !local.empty() && plat::SameFile(local, *out))
      return Fail("[" + *out + "] The output is an input");
  }
  if (!png.empty() && png == tree) return Fail("[" + png + "] --png and --tree name one file");

  // Message boxes go to the log, not to the terminal.
  plat::PromptService::SetEcho(false);
  InstallRuntimeHostObjects();
  RegisterHostedControls();

  plat::MessageLoop loop;
  plat::CComPtr<IPlexoBroker> broker_object;
  std::vector<std::string> log;
  if (broker) {
    if (FAILED(plat::CreateInstanceByProgID(kPlexoBrokerProgId, plat::iid_of<IPlexoBroker>(),
                                            reinterpret_cast<void**>(&broker_object))) ||
        !broker_object) {
      return Fail("cannot create the local broker");
    }
    if (broker_object->StartBroker(nullptr, nullptr, nullptr) != S_OK) {
      return Fail("the local broker cannot listen on " + BrokerListenAddress() + ":" +
                  std::to_string(BrokerPort()) + ": " + std::strerror(errno));
    }
    log.push_back("broker listening on port " + std::to_string(CBrokerServer::Instance().Port()));
  }

  int status = 0;
  {
    PageRunner runner(width, height, &log);
    std::string why;
    if (!runner.Open(plat::utf8::ToUtf16(url), &why)) {
      status = Fail("[" + document + "] the document did not load: " + why);
    } else {
      runner.RunFrames();
      runner.Paint();
      if (!png.empty()) {
        std::string reason;
        if (!plat::win::WindowSurface(runner.TopWindow())->SavePng(png, &reason))
          status = Fail("[" + png + "] " + reason);
      }
      if (status == 0 && !tree.empty()) {
        std::string text = plat::win::DumpWindowTree(runner.TopWindow()) + "\n";
        for (const std::string& line : log) text += line + "\n";
        std::string reason;
        if (!WriteText(tree, text, &reason)) status = Fail("[" + tree + "] " + reason);
      }
    }
  }
  broker_object.Release();  // the last broker object: the server stops
  return status;
}
