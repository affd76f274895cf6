// plexo-host: shows a form document as the browser would, headless. The document (a path or
// a URL) opens in the page host, which shows it through the runtime control, the page's frames are
// laid out in a window of the given size, and what the windows paint (captions, caption buttons,
// frame borders, the controls' drawings) is written as a PNG; the window tree and the log of what
// happened go to a text file.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/cli_options.h"
#include "apps/download_end.h"
#include "apps/page_runner.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/shared_font.h"
#include "platform/sys/files.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/output_file.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/web/url.h"
#include "platform/web/url_loader.h"
#include "platform/web/web_browser.h"
#include "platform/win/key_text.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "runtime/broker/broker_server.h"
#include "runtime/broker/plexo_broker.h"
#include "runtime/convert/host_objects.h"
#include "runtime/http/http_client.h"
#include "runtime/http/http_wire.h"
#include "support/ascii.h"
#include "support/large_block.h"
#include "support/owners.h"

namespace {

constexpr char kHelp[] =
    "Usage:\n"
    "  plexo-host DOCUMENT_OR_URL [--size WxH] [--png FILE] [--tree FILE] [--broker [--root DIR]]\n"
    "             [--type ID KEYS] [--click ID X,Y] [--read ID PROPERTY] ...\n"
    "      Opens the form document (a path, or a file: or http: URL) in the page host under\n"
    "      the form runtime, as the browser would, and lays its frames out in a window of\n"
    "      WxH pixels (default 1024x768). --png writes what a person sees (the page body with\n"
    "      its texts, borders and images under the windows: captions, frame borders, the\n"
    "      controls) as a PNG of that size; --tree writes the window tree, one window a line,\n"
    "      the page's OBJECT elements and datasets, then the log of the frames' events, the\n"
    "      page calls run, the commands and the message boxes shown. With neither, the tree\n"
    "      and the log go to standard output. --broker also starts the local broker in this\n"
    "      process while the document is shown, serving the form documents of DIR (--root).\n"
    "      After the page's load-time calls, in command-line order:\n"
    "        --type ID KEYS    focuses the element and types KEYS: characters, and key names\n"
    "                          in braces ({ENTER} {TAB} {ESC} {BACK} {DELETE} {SPACE} {LEFT}\n"
    "                          {RIGHT} {UP} {DOWN} {HOME} {END} {PGUP} {PGDN}, with CTRL+\n"
    "                          SHIFT+ ALT+ inside, e.g. {CTRL+A}); {{} and {}} type braces\n"
    "        --click ID X,Y    clicks at X,Y inside the element's place\n"
    "        --read ID PROP    logs read ID.PROP \"VALUE\" (without --tree, also on standard\n"
    "                          output)\n"
    "  plexo-host --help | --version\n"
    "Page script is not run: only the top-level calls with literal arguments that pages make\n"
    "when they load, on their frame object and on their elements and controls by id; a modal\n"
    "dialog such a call opens (a report's preview) is painted into the picture and listed after\n"
    "the window tree once it has stayed unchanged for half a second, then closed with Escape.\n"
    "The picture is taken, and values read, once the page's downloads have ended; one still\n"
    "running after the setting download_wait_ms (default 60000) is named on standard error.\n"
    "Outputs are written to a temporary file beside them and renamed (a device or FIFO is\n"
    "written in place); an output that is any file the page read (the document, a frame's or\n"
    "nested document, a picture) is refused. A document or page over the setting\n"
    "form_max_bytes is refused with that limit. A document that does not\n"
    "load prints the reason to standard error and exits with 1, as does an unknown id or\n"
    "property or a point outside its element (2 for a wrong command line or bad KEYS).\n";

const cli::Program kProgram{
    "plexo-host",
    "plexo-host DOCUMENT_OR_URL [--size WxH] [--png FILE] [--tree FILE] [--broker [--root DIR]] "
    "[--type ID KEYS] [--click ID X,Y] [--read ID PROPERTY] ... | --help | --version",
    kHelp};

// What a person does on the page, in command-line order.
struct PageCommand {
  enum Kind { kType, kClick, kRead } kind;
  std::u16string id;
  std::u16string text;  // KEYS or PROPERTY
  POINT point{};
};

// Window sizes the program takes.
constexpr long kMinSide = 16;
constexpr long kMaxSide = 8192;
// A --click coordinate further out than this is taken as this: outside any place, and far
// from the ends of the coordinate range.
constexpr long kFarPoint = 1000000000;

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
    if (std::optional<std::string> path = plat::web::FileUrlPath(plat::utf8::ToUtf16(document)))
      *local = *path;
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
  *url = plat::web::FileUrl(*local);
  return true;
}

// Bytes of an error page read to tell its text.
constexpr size_t kMaxErrorPage = 8192;
// Characters of an error page's text shown.
constexpr size_t kMaxErrorText = 200;

// The text of an HTML error page: tags dropped, white space collapsed, bounded.
std::string PageText(const std::string& html) {
  std::string text;
  bool in_tag = false, space = false;
  for (size_t i = 0; i < html.size() && text.size() < kMaxErrorText; ++i) {
    char c = html[i];
    if (c == '<') {
      in_tag = true;
      // The title and the heading repeat the status: they are skipped whole.
      for (std::string_view tag : {"title", "h1"}) {
        std::string open = "<" + std::string(tag) + ">", close = "</" + std::string(tag) + ">";
        if (html.compare(i, open.size(), open) != 0) continue;
        size_t end = html.find(close, i);
        if (end != std::string::npos) i = end + close.size() - 1;
      }
      space = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        space = true;
      } else {
        if (space && !text.empty()) text += ' ';
        space = false;
        text += c;
      }
    }
  }
  return text;
}

// Decodes the character references an error page's text uses.
std::string Unescape(const std::string& text) {
  static constexpr std::pair<std::string_view, char> kRefs[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool done = false;
    for (const auto& [ref, c] : kRefs) {
      if (text.compare(i, ref.size(), ref) == 0) {
        out += c;
        i += ref.size() - 1;
        done = true;
        break;
      }
    }
    if (!done) out += text[i];
  }
  return out;
}

// The body of an error answer, asked again in a plain request (the runtime's client hands
// on bodies of successful answers only); empty when none comes within a few seconds.
std::string ErrorPage(const CUrlParts& target) {
  constexpr HttpTimeout kWait{3000};
  support::UniqueFd s(ConnectTo(target.host, target.port ? target.port : 80, kWait));
  if (!s) return {};
  std::string request = "GET " + (target.path.empty() ? "/" : target.path) +
                        (target.query ? "?" + *target.query : "") +
                        " HTTP/1.0\r\nHost: " + target.host + "\r\nConnection: close\r\n\r\n";
  if (SendAll(s.Get(), request, kWait) != static_cast<int>(request.size())) return {};
  std::string answer;
  char block[2048];
  while (answer.size() < kMaxErrorPage) {
    int n = RecvOnce(s.Get(), block, sizeof block, kWait);
    if (n <= 0) break;
    answer.append(block, static_cast<size_t>(n));
  }
  size_t body = answer.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

// Why an http: or https: document did not load, asked of the server again: its status and
// the text of its error page, or why no answer came. None for other URLs.
std::optional<std::string> HttpCause(const std::string& url) {
  if (url.rfind("http:", 0) != 0 && url.rfind("https:", 0) != 0) return std::nullopt;
  struct Answer {
    int status = 0;
    std::string reason;
    std::string location;
  } answer;
  auto handler = [](int, const void* data, int, int phase, void* user) -> int {
    auto* a = static_cast<Answer*>(user);
    if (phase == kHttpPhaseHead) {
      const auto* head = static_cast<const CHttpResponse*>(data);
      a->status = head->status;
      a->reason = head->reason;
      if (const CHttpHeader* to = FindHeaderNoCase(head->headers, "Location")) {
        a->location = to->value.substr(0, kMaxErrorText);
        while (!a->location.empty() && a->location.front() == ' ') a->location.erase(0, 1);
      }
    }
    return 0;  // the head tells enough
  };
  CHttpClient client;
  int status = client.Request("GET", url, handler, &answer);
  if (answer.status == 0) {
    std::string why = client.LastError();
    return why.empty() ? "no answer from the server" : why;
  }
  if (answer.status >= 300 && answer.status < 400) {
    return "HTTP " + std::to_string(answer.status) + " " + answer.reason + ": a redirect" +
           (answer.location.empty() ? "" : " to " + answer.location) +
           ", which the page host does not follow";
  }
  CUrlParts target;
  std::string text;
  if (status >= 400 && client.ParseUrl(url, target) == 0)
    text = Unescape(PageText(ErrorPage(target)));
  // The broker's own refusal of a file: target names the file's trouble.
  if (status >= 400 && url.find("/file:") != std::string::npos) {
    return "the broker refused the file: HTTP " + std::to_string(status) + " " + answer.reason +
           (text.empty() ? "" : ": " + text);
  }
  if (status >= 400)
    return "HTTP " + std::to_string(status) + " " + answer.reason +
           (text.empty() ? "" : ": " + text);
  return std::nullopt;
}

// Takes --type, --click and --read (each with two values) out of the arguments, in order;
// false with a usage error's text for a missing or bad value.
bool TakeCommands(std::vector<char*>* args, std::vector<PageCommand>* commands,
                  std::string* error) {
  std::vector<char*> rest;
  for (size_t i = 0; i < args->size(); ++i) {
    std::string_view arg = (*args)[i];
    if (arg == "--") {
      rest.insert(rest.end(), args->begin() + static_cast<long>(i), args->end());
      break;
    }
    PageCommand command{};
    if (arg == "--type") {
      command.kind = PageCommand::kType;
    } else if (arg == "--click") {
      command.kind = PageCommand::kClick;
    } else if (arg == "--read") {
      command.kind = PageCommand::kRead;
    } else {
      rest.push_back((*args)[i]);
      continue;
    }
    if (i + 2 >= args->size()) {
      *error = "option " + std::string(arg) + " wants two values";
      return false;
    }
    command.id = plat::utf8::ToUtf16((*args)[i + 1]);
    std::string value = (*args)[i + 2];
    i += 2;
    if (command.id.empty()) {
      *error = "option " + std::string(arg) + " wants an element id";
      return false;
    }
    if (command.kind == PageCommand::kClick) {
      size_t comma = value.find(',');
      long x = 0, y = 0;
      if (comma == std::string::npos ||
          !cli::ReadNumber(value.substr(0, comma).c_str(), LONG_MIN, LONG_MAX, &x) ||
          !cli::ReadNumber(value.substr(comma + 1).c_str(), LONG_MIN, LONG_MAX, &y)) {
        *error = "bad --click point " + value + " (X,Y inside the element)";
        return false;
      }
      // Any whole numbers are a point; one far outside every place stays outside, and lands
      // nowhere when it is added to a place.
      const auto clamp = [](long v) {
        return static_cast<LONG>(std::clamp(v, -kFarPoint, kFarPoint));
      };
      command.point = POINT{clamp(x), clamp(y)};
    } else {
      command.text = plat::utf8::ToUtf16(value);
    }
    if (command.kind == PageCommand::kType) {
      std::vector<plat::win::TypedKey> keys;
      plat::win::KeyTextError why;
      if (!plat::win::ParseKeyText(command.text, &keys, &why)) {
        *error = "bad KEYS \"" + value + "\" at character " + std::to_string(why.position) + ": " +
                 why.text;
        return false;
      }
    }
    if (command.kind == PageCommand::kRead && command.text.empty()) {
      *error = "option --read wants a property name";
      return false;
    }
    commands->push_back(std::move(command));
  }
  *args = std::move(rest);
  return true;
}

// The heap on 2 MiB pages. A large page builds tens of megabytes of small objects, and on
// 4 KiB pages every one of those pages is a fault of its own (about 12,000 for a 4 MB form, a
// fifth of the program's time). The heap is grown once by a reserve that nothing touches until
// it is used and that is advised for huge pages; the reserve stays ahead of every later growth
// and no trim gives it back. Only touched memory is resident, in 2 MiB steps; where the kernel
// declines the advice (no transparent huge pages) the heap works as before.
void ReserveHugePageHeap() {
  constexpr size_t kReserve = size_t{256} << 20;
  mallopt(M_TOP_PAD, static_cast<int>(kReserve));
  char* from = static_cast<char*>(sbrk(0));
  // More than the heap's free top holds, so it grows; volatile, so that the compiler keeps a
  // block nothing reads.
  void* volatile growth = malloc(size_t{1} << 20);
  char* to = static_cast<char*>(sbrk(0));
  free(growth);
  if (from != reinterpret_cast<char*>(-1) && to > from)
    support::AdviseHugePages(from, static_cast<size_t>(to - from));
}

}  // namespace

int main(int argc, char** argv) {
  // One allocator arena for every thread. The page thread does nearly all the allocating; the
  // workers (a transfer slot and a timeout timer per dataset, font loading) allocate little and
  // briefly, and an arena of each would hold pages of its own that nothing else reuses (about
  // 4 MB over a page of eight datasets). Set before any thread starts.
  mallopt(M_ARENA_MAX, 1);
  // Large blocks from the heap, and the heap kept whole: the document's bytes, the page made
  // of them and the parser's copy each live only until the next is made, and as separate
  // mappings (or a heap trimmed after each) every one of them started on fresh pages, which
  // fault one at a time; kept, the later ones and the controls reuse the pages the earlier
  // ones faulted in, and the peak stays what it was. The program ends once the page is
  // shown, so nothing is kept that a long run would want back.
  support::KeepHeapWhole();
  ReserveHugePageHeap();
  cli::FollowUserLocale();
  static const option kOptions[] = {
      {"size", required_argument, nullptr, 's'}, {"png", required_argument, nullptr, 'p'},
      {"tree", required_argument, nullptr, 't'}, {"broker", no_argument, nullptr, 'b'},
      {"root", required_argument, nullptr, 'r'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},    {nullptr, 0, nullptr, 0}};
  std::vector<char*> args(argv, argv + argc);
  std::vector<PageCommand> commands;
  std::string command_error;
  if (!TakeCommands(&args, &commands, &command_error))
    return cli::UsageError(kProgram, command_error);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();

  int width = 1024, height = 768;
  std::string png, tree, root;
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
      case 'r':
        root = optarg;
        break;
      default:
        return cli::OtherOption(kProgram, c, argv);
    }
  }
  if (optind >= argc) return cli::UsageError(kProgram, "no document");
  if (optind + 1 < argc)
    return cli::UsageError(kProgram, std::string("unexpected ") + argv[optind + 1]);
  if (!root.empty() && !broker) return cli::UsageError(kProgram, "--root serves with --broker");
  const std::string document = argv[optind];
  if (!root.empty()) {
    struct stat st {};
    const bool found = ::stat(root.c_str(), &st) == 0;
    if (!found || !S_ISDIR(st.st_mode))
      return Fail("[" + root + "] " + (found ? "not a folder" : std::strerror(errno)));
    plat::settings::Set("broker_root", root);
  }

  std::string url, local, error;
  if (!DocumentUrl(document, &url, &local, &error)) return Fail(error);
  // The runtime's client speaks plain HTTP: an https: document is refused before anything
  // starts.
  if (support::StartsWithNoCaseAscii(url, "https:"))
    return Fail("[" + document +
                "] the document did not load: https is not supported (the "
                "page host fetches http: and file: documents)");
  // Every file the page reads (the document, its frames' and nested documents, mapping
  // tables, pictures) is refused as an output.
  plat::RecordInputFiles();
  std::vector<std::string> inputs;
  if (!local.empty()) {
    inputs.push_back(local);
    plat::NoteInputPath(local);
  }
  for (const std::string* out : {&png, &tree}) {
    if (!out->empty() && !local.empty() && plat::SameFile(local, *out))
      return Fail("[" + *out + "] The output is an input");
  }
  if (!png.empty() && png == tree) return Fail("[" + png + "] --png and --tree name one file");
  // A document reached by URL is shown through a start page in the private temporary folder;
  // without one it could only show unconverted.
  if (url.rfind("http:", 0) == 0 && plat::PrivateTempFolder().empty()) {
    return Fail("[" + plat::settings::TempFolder() +
                "] the temporary folder cannot be used: it must be a folder of this user "
                "that no one else may read, write or enter (mode 0700); set "
                "PLEXO_TEMP_FOLDER to another folder");
  }

  // Message boxes go to the log, not to the terminal.
  plat::PromptService::SetEcho(false);
  InstallRuntimeHostObjects();
  RegisterHostedControls();
  // The fonts are set up while the document downloads and converts.
  plat::gdi::StartFontSetup();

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

  // Without a picture or a step that acts on the page, what the windows draw is never seen:
  // they are not painted at all (a step keeps painting, since a control may settle what it
  // shows, and so where a click lands, as it paints).
  if (png.empty() && commands.empty()) plat::win::HoldPainting(true);

  int status = 0;
  {
    PageRunner runner(width, height, &log);
    std::string why;
    if (!runner.Open(plat::utf8::ToUtf16(url), &why)) {
      if (std::optional<std::string> cause = HttpCause(url)) why = *cause;
      status = Fail("[" + document + "] the document did not load: " + why);
    } else if (const std::string other = runner.OtherDocument(); !other.empty()) {
      status = Fail("[" + document + "] " + other +
                    ", not a form document (.pxm, .pxd) or an HTML page that the page host shows");
    } else {
      runner.RunFrames();
      // A control that cannot be created is told whatever the diagnostics setting says.
      for (const std::string& line : runner.ObjectFailures()) {
        std::fprintf(stderr, "plexo-host: %s\n", line.c_str());
      }
      std::vector<std::string> reads;
      // The steps in order; one that opens a menu runs the next ones from the menu's loop.
      size_t next = 0;
      auto step = [&]() -> bool {
        if (status != 0 || next >= commands.size()) return false;
        const PageCommand& command = commands[next++];
        int done = command.kind == PageCommand::kType    ? runner.Type(command.id, command.text)
                   : command.kind == PageCommand::kClick ? runner.Click(command.id, command.point)
                                                         : runner.Read(command.id, command.text);
        if (done != 0) {
          std::fprintf(stderr, "plexo-host: %s\n", log.back().c_str());
          status = done;
        }
        if (done == 0 && command.kind == PageCommand::kRead) reads.push_back(log.back());
        return true;
      };
      runner.SetNextStep(step);
      while (step()) {
      }
      runner.SetNextStep(nullptr);
      // The windows are painted into the picture only when one is asked for: the tree and the
      // log do not show what the windows drew.
      if (png.empty()) {
        runner.WaitLoads();
      } else {
        // Paint waits for the pages' downloads (a picture tiled under a control) first.
        runner.Paint();
        std::string reason;
        if (!plat::win::WindowSurface(runner.TopWindow())->SavePng(png, &reason))
          status = Fail("[" + png + "] " + reason);
      }
      for (const std::u16string& url : runner.LateDownloads()) {
        std::fprintf(stderr, "plexo-host: %s: the page is shown without it\n",
                     cli::LateDownload(url, plat::web::DownloadWait()).c_str());
      }
      if (!tree.empty() || png.empty()) {
        // The window tree, the modal dialogs the page opened (each as it was shown), the
        // page's objects, then the log: to the tree file, or with neither output asked for,
        // to standard output. They are written out in blocks as they are made: the tree of a
        // large page is megabytes, and a text of it all would be held while the page's
        // controls are all still there.
        plat::OutputFile out;
        std::string reason;
        bool written = tree.empty() || out.Open(tree, &reason, inputs);
        std::string block;
        auto flush = [&] {
          if (written && !block.empty()) {
            if (tree.empty()) {
              std::fwrite(block.data(), 1, block.size(), stdout);
            } else {
              written = out.Write(block, &reason);
            }
          }
          block.clear();
        };
        constexpr size_t kBlock = 64 * 1024;
        auto write = [&](std::string_view text) {
          block += text;
          if (block.size() >= kBlock) flush();
        };
        plat::win::DumpWindowTree(runner.TopWindow(), write);
        write("\n");
        for (const std::string& dialog : runner.DialogTrees()) {
          write(dialog);
          write("\n");
        }
        for (const std::string& line : runner.ObjectReport()) {
          write(line);
          write("\n");
        }
        write("\n");
        for (const std::string& line : log) {
          write(line);
          write("\n");
        }
        flush();
        if (!tree.empty() && (!written || !out.Commit(&reason)))
          status = Fail("[" + tree + "] " + reason);
      } else {
        // Only the picture asked for: the values read still reach the user.
        for (const std::string& line : reads) std::printf("%s\n", line.c_str());
      }
    }
  }
  // The downloads the page let go of end, or are stopped, before the program does: their
  // threads read the settings, which the exit takes down.
  status = cli::EndDownloads("plexo-host", status);
  broker_object.Release();  // the last broker object: the server stops
  return status;
}
