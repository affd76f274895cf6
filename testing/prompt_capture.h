// Test fixture for message boxes: while it lives, boxes are not echoed, are recorded for
// the test and answered by the test's answerer (or the default answer). On destruction the
// previous echo and answerer come back and the captured boxes are dropped.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "platform/sys/prompt.h"

namespace testkit {

class PromptCapture {
 public:
  using Answerer = std::function<int(const plat::PromptRecord&)>;

  explicit PromptCapture(Answerer answerer = nullptr)
      : echo_(plat::PromptService::Echo()),
        answerer_(plat::PromptService::Answerer()),
        start_(plat::PromptService::Records().size()) {
    plat::PromptService::SetEcho(false);
    plat::PromptService::SetAnswerer(std::move(answerer));
  }
  ~PromptCapture() {
    plat::PromptService::SetEcho(echo_);
    plat::PromptService::SetAnswerer(std::move(answerer_));
    plat::PromptService::ClearRecords();
  }
  PromptCapture(const PromptCapture&) = delete;
  PromptCapture& operator=(const PromptCapture&) = delete;

  // Changes the answerer for the boxes still to come.
  void Answer(Answerer answerer) { plat::PromptService::SetAnswerer(std::move(answerer)); }
  // Answers every box with the same button.
  void AnswerAlways(int button) {
    Answer([button](const plat::PromptRecord&) { return button; });
  }

  // The boxes shown since the fixture started, oldest first.
  std::vector<plat::PromptRecord> Records() const {
    std::vector<plat::PromptRecord> all = plat::PromptService::Records();
    if (start_ >= all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(start_), all.end()};
  }
  size_t Count() const { return Records().size(); }

 private:
  bool echo_;
  Answerer answerer_;
  size_t start_;
};

}  // namespace testkit
