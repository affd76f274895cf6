// The diagnostics sink: debug texts that library code writes while it works (a mapping table's
// parse errors, a desc the converter could not apply). Off by default, so they never mix into
// a program's output, a page or the broker's log. The setting "diagnostics" (environment
// PLEXO_DIAGNOSTICS) turns them on: "stderr" writes them to standard error, a path appends
// them to that file. A test installs its own receiver.
#pragma once

#include <functional>
#include <string_view>

namespace plat::diag {

// True when a text written now goes anywhere; callers that build costly texts check first.
bool Enabled();
// Writes one text as it is (callers end lines themselves).
void Write(std::string_view text);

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
