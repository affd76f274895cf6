// The page side of plexo-host: a top-level window of the given size holding the page host,
// the document opened in it through the runtime control (its full-page handler), the calls each
// frame's page makes on its frame object when it loads (so that frames and frame sets are built),
// and the painting of every window with each page's controls drawn in their places.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/win/defs.h"

class CFrameProvider;
class CNimbrel;
namespace plat::web {
class CWebBrowser;
}

// How long one load, and all loads together, may take.
constexpr std::chrono::milliseconds kPageLoadTimeout{30000};
constexpr std::chrono::milliseconds kAllFramesTimeout{60000};
// Frames whose pages are run (a page that opens frames without end stops here).
constexpr size_t kMaxHostedFrames = 64;

// Registers the classes of the controls that pages embed, so that OBJECT elements create them.
void RegisterHostedControls();

class PageRunner {
 public:
  // Log lines are appended to *log.
  PageRunner(int width, int height, std::vector<std::string>* log);
  ~PageRunner();
  PageRunner(const PageRunner&) = delete;
  PageRunner& operator=(const PageRunner&) = delete;

  // Opens the URL as the root frame's page and waits for it; false with the reason when the
  // page did not load (a failed download, a document the filter refused, a time-out).
  bool Open(const std::u16string& url, std::string* why);
  // Runs the load-time calls of every frame's page, and of the frames they open, until no
  // new frame appears.
  void RunFrames();
  // Paints every window into the top-level window's surface.
  void Paint();
  HWND TopWindow() const { return top_; }

 private:
  // The runtime control on the host's page (the full-page handler of a form document, or an
  // OBJECT of an HTML page); null when the page has none.
  CNimbrel* Control() const;
  std::vector<CFrameProvider*> Frames() const;
  bool WaitIdle(std::chrono::milliseconds timeout);
  void RunPageCalls(CFrameProvider* frame);
  void Log(std::string line) { log_->push_back(std::move(line)); }

  std::vector<std::string>* log_;
  HWND top_ = nullptr;
  plat::CComPtr<plat::web::CWebBrowser> host_;  // the browser the user opened
  std::vector<plat::CComPtr<IDispatch>> loggers_;
  std::set<CFrameProvider*> run_;
  size_t prompts_seen_ = 0;
};
