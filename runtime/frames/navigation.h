// Navigation of runtime frames: the thread marker that frame URLs carry so that the content
// filter converts the documents this thread's frames asked for, the process-wide navigation
// state the filter reads, the URL a frame navigates to, and the check of every navigation a
// frame's browser is about to make.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/web/content_filter.h"

// "_CurrentThreadID=Thread<thread id in lower-case hex>".
std::u16string ThreadMarker(DWORD thread_id);

// The frames' navigation state: the number of navigations under way and the thread that
// navigated last, shared by every frame of the process and read by the content filter.
class CFrameNavigationState : public plat::web::INavigationState {
 public:
  long Counter() const override { return counter_.load(); }
  DWORD Thread() const override { return thread_.load(); }
  void Begin(DWORD thread) override;
  void Reset() override;
  // A document completed: one navigation fewer, never below 0 (always 0 on a browser older
  // than generation 7).
  void Complete(int browser_major);

 private:
  std::atomic<long> counter_{0};
  std::atomic<DWORD> thread_{0};
};
// The process's state, installed as the content filter's navigation state on first use.
CFrameNavigationState& FrameNavigationState();

// True when the URL holds the marker at an underscore (without regard to case).
bool HasThreadMarker(std::u16string_view url, std::u16string_view marker);

// The URL a frame navigates to for put srcUrl: `combined` is the URL combined with the base;
// the marker follows with "?" or "&". Empty when the combined URL holds the marker already.
std::u16string MarkedFrameUrl(std::u16string_view combined, std::u16string_view marker);

// What the navigation check decides about a navigation.
enum class NavigationVerdict {
  kProceed,        // let it go on (the old page is released)
  kIgnore,         // "javascript:void(0)": nothing at all
  kRenavigate,     // cancel it and navigate again with the marker
};
// The check of one navigation; updates the frame's re-navigation counter.
NavigationVerdict CheckNavigation(std::u16string_view url, std::u16string_view marker,
                                  int live_controls, int32_t* renavigations);
