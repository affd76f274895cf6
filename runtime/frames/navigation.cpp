// Thread marker, navigation state and the navigation check.
#include "runtime/frames/navigation.h"

#include "platform/sys/thread.h"

namespace {

constexpr char16_t kMarkerName[] = u"_CurrentThreadID";
constexpr std::u16string_view kDocumentExtension = u".pxm";
constexpr std::u16string_view kVoidScript = u"javascript:void(0)";
// With fewer live runtime controls than this, a form document URL is left as it is.
constexpr int kLiveControlsForRenavigation = 9;

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Fold(text[i]) != Fold(prefix[i])) return false;
  }
  return true;
}

}  // namespace

std::u16string ThreadMarker(DWORD thread_id) {
  return std::u16string(kMarkerName) + u"=Thread" + plat::HexText(thread_id);
}

void CFrameNavigationState::Begin(DWORD thread) {
  ++counter_;
  thread_ = thread;
}

void CFrameNavigationState::Reset() {
  counter_ = 0;
  thread_ = 0;
}

void CFrameNavigationState::Complete(int browser_major) {
  long now = --counter_;
  if (browser_major < 7 || now < 0) counter_ = 0;
}

CFrameNavigationState& FrameNavigationState() {
  static CFrameNavigationState* state = [] {
    static CFrameNavigationState s;
    plat::web::SetNavigationState(&s);
    return &s;
  }();
  return *state;
}

bool HasThreadMarker(std::u16string_view url, std::u16string_view marker) {
  for (size_t i = url.find(u'_'); i != std::u16string_view::npos; i = url.find(u'_', i + 1)) {
    if (StartsWithNoCase(url.substr(i), marker)) return true;
  }
  return false;
}

std::u16string MarkedFrameUrl(std::u16string_view combined, std::u16string_view marker) {
  if (HasThreadMarker(combined, marker)) return {};
  std::u16string url(combined);
  url += url.find(u'?') != std::u16string::npos ? u'&' : u'?';
  url += marker;
  return url;
}

NavigationVerdict CheckNavigation(std::u16string_view url, std::u16string_view marker,
                                  int live_controls, int32_t* renavigations) {
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] != u'_' && url[i] != u'.') continue;
    std::u16string_view rest = url.substr(i);
    if (StartsWithNoCase(rest, marker)) {
      *renavigations = 0;
      return NavigationVerdict::kProceed;
    }
    if (!(rest.size() == kDocumentExtension.size() && StartsWithNoCase(rest, kDocumentExtension))) {
      *renavigations = 0;
      return NavigationVerdict::kProceed;
    }
    if (live_controls < kLiveControlsForRenavigation) return NavigationVerdict::kProceed;
  }
  if (*renavigations >= 2) {
    *renavigations = 0;
    return NavigationVerdict::kProceed;
  }
  if (url == kVoidScript) return NavigationVerdict::kIgnore;
  ++*renavigations;
  return NavigationVerdict::kRenavigate;
}
