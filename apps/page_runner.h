// The page side of plexo-host: a top-level window of the given size holding the page host,
// the document opened in it through the runtime control (its full-page handler), the calls each
// frame's page makes when it loads (on its frame object, so that frames and frame sets are
// built, and on its elements and controls by id, once its datasets ended their loads), what a
// person does on the page (typing, clicking, reading a value back), and the painting of every
// window over each page's body.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/win/defs.h"

class CFrameProvider;
class CNimbrel;
namespace plat::gdi {
class Surface;
}
namespace plat::win {
struct PopupMenuRequest;
}
namespace plat::web {
class CWebBrowser;
class Document;
class Element;
}  // namespace plat::web

// How long one load, and all loads together, may take.
constexpr std::chrono::milliseconds kPageLoadTimeout{30000};
constexpr std::chrono::milliseconds kAllFramesTimeout{60000};
// Frames whose pages are run (a page that opens frames without end stops here).
constexpr size_t kMaxHostedFrames = 64;
// How long a modal dialog stays up unchanged, the thread idle, before the host answers it (a
// dialog over work of its own shows progress or ends meanwhile); modal dialogs pictured at
// most.
constexpr std::chrono::milliseconds kModalDialogSettle{500};
constexpr size_t kMaxShownDialogs = 8;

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
  // After Open: empty when the document shows (as a form document under the runtime control,
  // or as an HTML page), else what it is instead ("plain text (text/plain)"): the page host
  // shows any other document as an empty page.
  std::string OtherDocument() const;
  // Runs the load-time calls of every frame's page, and of the frames they open, until no
  // new frame appears.
  void RunFrames();
  // Waits until no dataset of any page shown is loading (each one still loading after the
  // page time-out is logged).
  void WaitLoads();
  // Waits until the pages' downloads have ended, each within the bound of
  // plat::web::DownloadWait(); each one still running past it is logged once and kept in
  // LateDownloads().
  void WaitDownloads();
  const std::vector<std::u16string>& LateDownloads() const { return late_downloads_; }
  // Paints every window into the top-level window's surface, once the datasets' loads and the
  // pages' downloads ended.
  void Paint();
  HWND TopWindow() const { return top_; }

  // What a person does, each logged. Exit statuses: 0 done, 1 an unknown id or property or
  // a point outside the element. `keys` are already read (plat::win::ParseKeyText). A value
  // is read once the pages' downloads ended (WaitDownloads).
  int Type(const std::u16string& id, const std::u16string& keys);
  int Click(const std::u16string& id, POINT point);
  int Read(const std::u16string& id, const std::u16string& property);
  // The person's next step (a --type or --click), run when the thread is idle while a menu
  // is open, so that the step reaches the menu; answers false when no step is left.
  void SetNextStep(std::function<bool()> next) { next_step_ = std::move(next); }
  // The page's OBJECT elements (created or not, with their places) and each dataset's
  // Status and CountRow, one a line, for the tree.
  std::vector<std::string> ObjectReport();
  // One line for each OBJECT whose control could not be created.
  std::vector<std::string> ObjectFailures();
  // The window trees of the modal dialogs the page opened (each as DumpWindowTree gives it),
  // in the order they were shown.
  std::vector<std::string> DialogTrees() const;

 private:
  // The runtime control on the host's page (the full-page handler of a form document, or an
  // OBJECT of an HTML page); null when the page has none.
  CNimbrel* Control() const;
  // The browsers of the document opened: the host's own, then the root frame's.
  std::vector<plat::web::CWebBrowser*> DocumentBrowsers() const;
  std::vector<CFrameProvider*> Frames() const;
  bool WaitIdle(std::chrono::milliseconds timeout);
  // Pumps until no dataset of the page is loading (Status 3), within the page time-out;
  // each one still loading is logged.
  void WaitDatasets(plat::web::Document* page);
  void RunPageCalls(CFrameProvider* frame);
  // Binds the frame event loggers to the root frame of the runtime control, once it is there
  // (the first call that finds it binds them; later calls do nothing).
  void AttachLoggers();
  // The pages shown (the host's and every frame's) with their browsers, root first.
  std::vector<plat::web::CWebBrowser*> Browsers() const;
  // The first element of that id on any page, with the browser that shows it.
  plat::web::Element* FindElement(const std::u16string& id, plat::web::CWebBrowser** browser);
  // The window that shows the element: its control's window, else the deepest window of
  // its page at the element's place; null when none.
  HWND ElementWindow(plat::web::Element* element, plat::web::CWebBrowser* browser);
  // Delivers queued input as the page's message loop would.
  void PumpInput();
  void Log(std::string line) { log_->push_back(std::move(line)); }
  // Answers a modal dialog the page opened (a report's preview), when the thread is idle: once
  // it has been up a moment, its picture and tree are kept and Escape closes it. True when it
  // did something.
  bool OnIdle();
  // The item a person picked in a menu, for the log: its text quoted, with its element and
  // row for a menu control's item, else "command N".
  std::string PickedItem(const plat::win::PopupMenuRequest& menu, UINT_PTR picked);
  void KeepDialog(HWND dialog);

  // A modal dialog as it was shown: its place on the screen, its picture and its tree.
  struct ShownDialog {
    RECT place;
    std::shared_ptr<plat::gdi::Surface> picture;
    std::string tree;
  };
  std::vector<ShownDialog> dialogs_;
  HWND seen_dialog_ = nullptr;  // the modal dialog up, how it looked, and since when
  std::string seen_look_;
  std::chrono::steady_clock::time_point seen_since_;
  bool escape_sent_ = false;
  UINT_PTR idle_timer_ = 0;
  std::function<bool()> next_step_;

  std::vector<std::string>* log_;
  HWND top_ = nullptr;
  plat::CComPtr<plat::web::CWebBrowser> host_;  // the browser the user opened
  plat::CComPtr<IDispatch> host_sink_;          // the host browser's events (the page completing)
  DWORD host_cookie_ = 0;
  std::vector<plat::CComPtr<IDispatch>> loggers_;
  std::set<CFrameProvider*> run_;
  size_t prompts_seen_ = 0;
  std::vector<std::u16string> late_downloads_;
};
