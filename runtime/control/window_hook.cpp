// The runtime's window hook.
#include "runtime/control/window_hook.h"

#include <atomic>
#include <mutex>

#include "platform/sys/thread.h"
#include "platform/win/message_queue.h"
#include "runtime/base/path_tree.h"
#include "runtime/base/sys_helper.h"
#include "runtime/frames/frame_registry.h"

namespace {

// The hook slot is written, under the mutex, by the thread that installs or removes it; the
// hook procedure reads it on every message sent to pass the message on, without the mutex.
std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}
std::atomic<HHOOK> g_hook{nullptr};

HWND ProcessLastActive(CPathTree& tree) {
  uint32_t length = 0;
  uint32_t type = 0;
  void* v = tree.GetNodeData(tree.GetRoot(), &length, &type);
  if (!v || type != kProcessActivationType || length != sizeof(ProcessActivationRecord))
    return nullptr;
  return static_cast<ProcessActivationRecord*>(v)->last_active;
}

LRESULT HookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && lParam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    ApplyHookRules(sent->hwnd, sent->message, sent->wParam, sent->lParam);
  }
  return CallNextHookEx(RuntimeHook(), code, wParam, lParam);
}

}  // namespace

void ApplyHookRules(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_NCACTIVATE && message != WM_SIZE) return;
  // A size is passed on only from a client area: with none registered there is no lookup.
  if (message == WM_SIZE && !MayHaveClientArea()) return;
  HWND target = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    std::shared_ptr<CPathTree> tree = GetSharedRegistry();
    if (!tree) return;
    if (message == WM_SIZE) {
      if (ClientAreaRecord* area = FindClientArea(hwnd)) target = area->forward;
    } else if (WindowEntry* entry = FindWindowEntry(hwnd);
               entry && (entry->kind == kControlWindow || entry->kind == kBrowserFrameWindow)) {
      if (WindowNodeRecord* record = NodeRecord(entry->node)) target = record->last_active;
    } else if (CSysHelper::GetIeMajorVersion() > 6) {
      target = ProcessLastActive(*tree);
    }
  }
  if (target && target != hwnd) PostMessageW(target, message, wParam, lParam);
}

HHOOK InstallRuntimeHook() {
  std::lock_guard<std::mutex> lock(HookMutex());
  if (g_hook.load()) return nullptr;
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &HookProc, nullptr, GetCurrentThreadId());
  g_hook.store(hook);
  return hook;
}

void RemoveRuntimeHook() {
  std::lock_guard<std::mutex> lock(HookMutex());
  HHOOK hook = g_hook.load();
  if (!hook) return;
  UnhookWindowsHookEx(hook);
  g_hook.store(nullptr);
}

HHOOK RuntimeHook() { return g_hook.load(std::memory_order_acquire); }
