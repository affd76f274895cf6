// The registry of content filters by content type and the process-wide navigation state.
#include "platform/web/content_filter.h"

#include <map>
#include <mutex>

namespace plat::web {
namespace {

std::u16string Folded(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

std::mutex& FilterLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::u16string, CLSID>& Filters() {
  static std::map<std::u16string, CLSID> filters;
  return filters;
}

class ProcessNavigationState : public INavigationState {
 public:
  long Counter() const override { return counter_.load(); }
  DWORD Thread() const override { return thread_.load(); }
  void Begin(DWORD thread) override {
    thread_.store(thread);
    counter_.fetch_add(1);
  }
  void Reset() override {
    counter_.store(0);
    thread_.store(0);
  }

 private:
  std::atomic<long> counter_{0};
  std::atomic<DWORD> thread_{0};
};

ProcessNavigationState& DefaultState() {
  static ProcessNavigationState state;
  return state;
}

std::atomic<INavigationState*> g_state{nullptr};

}  // namespace

void RegisterContentFilter(std::u16string_view content_type, const CLSID& clsid) {
  std::lock_guard<std::mutex> hold(FilterLock());
  Filters()[Folded(content_type)] = clsid;
}

void UnregisterContentFilter(std::u16string_view content_type) {
  std::lock_guard<std::mutex> hold(FilterLock());
  Filters().erase(Folded(content_type));
}

std::optional<CLSID> FindContentFilter(std::u16string_view content_type) {
  std::lock_guard<std::mutex> hold(FilterLock());
  auto it = Filters().find(Folded(content_type));
  if (it == Filters().end()) return std::nullopt;
  return it->second;
}

INavigationState& GetNavigationState() {
  INavigationState* state = g_state.load();
  return state ? *state : DefaultState();
}

void SetNavigationState(INavigationState* state) { g_state.store(state); }

}  // namespace plat::web
