// Accelerator tables: a list of entries; the module's tables in one registry.
#include "platform/win/accelerator.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

struct HACCEL__ {
  std::vector<ACCEL> entries;
};

namespace {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// The modules' tables by (module, id); they live as long as the process.
std::map<std::pair<HINSTANCE, int>, std::unique_ptr<HACCEL__>>& Registry() {
  static auto* registry = new std::map<std::pair<HINSTANCE, int>, std::unique_ptr<HACCEL__>>;
  return *registry;
}

bool IsDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

bool Matches(const ACCEL& a, const MSG& msg) {
  const bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  const bool chr = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
  if (a.fVirt & FVIRTKEY) {
    if (!key || msg.wParam != a.key) return false;
    return IsDown(VK_SHIFT) == ((a.fVirt & FSHIFT) != 0) &&
           IsDown(VK_CONTROL) == ((a.fVirt & FCONTROL) != 0) &&
           IsDown(VK_MENU) == ((a.fVirt & FALT) != 0);
  }
  return chr && msg.wParam == a.key;
}

}  // namespace

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
  if (!entries || count <= 0) return nullptr;
  auto* table = new HACCEL__;
  table->entries.assign(entries, entries + count);
  return table;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  if (!table) return FALSE;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (const auto& [key, owned] : Registry())
      if (owned.get() == table) return FALSE;  // a module's table stays
  }
  delete table;
  return TRUE;
}

HACCEL LoadAcceleratorsW(HINSTANCE module, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find({module, id});
  return it == Registry().end() ? nullptr : it->second.get();
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, MSG* msg) {
  if (!table || !msg || !IsWindow(hwnd)) return 0;
  for (const ACCEL& a : table->entries) {
    if (!Matches(a, *msg)) continue;
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

namespace plat::win {

void RegisterAcceleratorResource(HINSTANCE module, int id, std::span<const ACCEL> entries) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // A table registered again keeps its handle, which callers may hold.
  std::unique_ptr<HACCEL__>& table = Registry()[{module, id}];
  if (!table) table = std::make_unique<HACCEL__>();
  table->entries.assign(entries.begin(), entries.end());
}

}  // namespace plat::win
