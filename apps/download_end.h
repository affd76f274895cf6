// The end of a program that downloads: the downloads still running end, or are stopped, before
// it exits, each one stopped named on standard error. A transfer thread that still runs then
// would read what the exit takes down, so the process ends without the exit's destructors.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/sys/utf8.h"
#include "platform/web/url_loader.h"

namespace cli {

// "60 seconds", "1 second", "250 ms".
inline std::string BoundText(std::chrono::milliseconds bound) {
  const long long ms = bound.count();
  if (ms % 1000 != 0) return std::to_string(ms) + " ms";
  return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

// The line that names a download still running after the bound of setting download_wait_ms.
inline std::string LateDownload(const std::u16string& url, std::chrono::milliseconds bound) {
  return "[" + plat::utf8::Printable(plat::utf8::FromUtf16(url)) + "] still downloading after " +
         BoundText(bound) + " (setting download_wait_ms)";
}

// Waits for the downloads still running, within `bound` each, and stops the rest, naming each
// one stopped on standard error.
inline plat::web::DownloadsEnd StopDownloads(const char* program, std::chrono::milliseconds bound) {
  plat::web::DownloadsEnd end = plat::web::EndDownloads(bound);
  for (const std::u16string& url : end.stopped)
    std::fprintf(stderr, "%s: %s: stopped\n", program, LateDownload(url, bound).c_str());
  return end;
}

// Called as main returns `status`, once the outputs are written: when a transfer thread still
// ran after StopDownloads, says so and ends the process here with `status`, the output streams
// flushed, without the exit's destructors. Answers `status`.
inline int ExitAfterDownloads(const char* program, const plat::web::DownloadsEnd& end, int status) {
  if (!end.threads_left) return status;
  std::fprintf(stderr,
               "%s: a stopped download's thread did not end: the program ends without waiting "
               "for it\n",
               program);
  std::fflush(nullptr);
  ::_exit(status);
}

// Both, for a program whose outputs are all written: answers `status`.
inline int EndDownloads(const char* program, int status,
                        std::chrono::milliseconds bound = plat::web::DownloadWait()) {
  return ExitAfterDownloads(program, StopDownloads(program, bound), status);
}

}  // namespace cli
