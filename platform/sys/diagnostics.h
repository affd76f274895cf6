// The diagnostics sink: debug texts that library code writes while it works (a mapping table's
// parse errors, a desc the converter could not apply). Off by default, so they never mix into
// a program's output, a page or the broker's log. The setting "diagnostics" (environment
// PLEXO_DIAGNOSTICS) turns them on: "stderr" writes them to standard error, a path appends
// them to that file. A test installs its own receiver.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plat::diag {

// True when a text written now goes anywhere; callers that build costly texts check first.
bool Enabled();
// Writes one text as it is (callers end lines themselves).
void Write(std::string_view text);

// Capture files (request and reply bodies a page asks to have saved) are written only into the
// folder of the setting "diagnostics_folder" (environment PLEXO_DIAGNOSTICS_FOLDER), never to a
// path that page script chooses: of the name asked for only its last path component is kept
// ("/" and "\" both separate). nullopt when the setting is empty or the name has no usable
// component ("", ".", "..").
std::optional<std::string> CaptureFilePath(std::string_view asked_name);
// Appends the bytes to that capture file, creating it (mode 0600) when missing; a symbolic link
// in its place is not followed. False when there is no such file or it cannot be written.
bool AppendCaptureFile(std::string_view asked_name, std::span<const uint8_t> bytes);

// Replaces the receiver for the life of the object (for tests); texts go to it whatever the
// setting says.
class ScopedReceiver {
 public:
  explicit ScopedReceiver(std::function<void(std::string_view)> receiver);
  ~ScopedReceiver();
  ScopedReceiver(const ScopedReceiver&) = delete;
  ScopedReceiver& operator=(const ScopedReceiver&) = delete;

 private:
  std::function<void(std::string_view)> previous_;
};

}  // namespace plat::diag
