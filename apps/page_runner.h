// The page side of plexo-host: a top-level window of the given size holding the form
// runtime, the root frame's page opened in it, the calls each frame's page makes on its
// frame object when it loads (so that frames and frame sets are built), and the painting of
// every window with each page's controls drawn in their places.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/win/defs.h"

class CFrameManager;
class CFrameProvider;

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
  std::vector<CFrameProvider*> Frames() const;
  bool WaitIdle(std::chrono::milliseconds timeout);
  void RunPageCalls(CFrameProvider* frame);
  void Log(std::string line) { log_->push_back(std::move(line)); }

  std::vector<std::string>* log_;
  HWND top_ = nullptr;
  HWND control_ = nullptr;
  std::unique_ptr<CFrameManager> manager_;
  plat::CComPtr<CFrameProvider> root_;
  std::vector<plat::CComPtr<IDispatch>> loggers_;
  std::set<CFrameProvider*> run_;
  size_t prompts_seen_ = 0;
};
