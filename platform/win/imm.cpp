// Input contexts of windows and the compositions a test drives.
#include "platform/win/imm.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

namespace {

struct Context {
  HWND hwnd = nullptr;
  bool open = false;
  DWORD conversion = IME_CMODE_ALPHANUMERIC;
  DWORD sentence = IME_SMODE_NONE;
  bool composing = false;
  std::u16string composition;
  std::u16string result;
  int virtual_key = 0;
};

struct Contexts {
  std::mutex mutex;
  std::map<HWND, uintptr_t> by_window;
  std::map<uintptr_t, Context> by_handle;
  uintptr_t next = 0x4000;
};

Contexts& GetContexts() {
  static Contexts c;
  return c;
}

uintptr_t Key(HIMC context) { return reinterpret_cast<uintptr_t>(context); }

// A copy of the context's state, taken under the lock; false for an unknown handle.
bool Read(HIMC context, Context* out) {
  Contexts& c = GetContexts();
  std::lock_guard lock(c.mutex);
  auto it = c.by_handle.find(Key(context));
  if (it == c.by_handle.end()) return false;
  *out = it->second;
  return true;
}

template <class F>
bool Change(HIMC context, F&& change) {
  Contexts& c = GetContexts();
  std::lock_guard lock(c.mutex);
  auto it = c.by_handle.find(Key(context));
  if (it == c.by_handle.end()) return false;
  change(it->second);
  return true;
}

HWND Target(HWND hwnd) { return hwnd ? hwnd : GetFocus(); }

// Ends the composition of the context: with the result (complete) or without (cancel).
bool EndComposition(HIMC context, bool complete, std::u16string_view result) {
  Context before;
  if (!Read(context, &before) || !before.composing) return false;
  std::u16string text =
      complete ? std::u16string(result.empty() ? before.composition : result) : std::u16string();
  Change(context, [&](Context& c) {
    c.composing = false;
    c.composition.clear();
    c.result = text;
  });
  if (complete && !text.empty()) {
    SendMessageW(before.hwnd, WM_IME_COMPOSITION, text[0], GCS_RESULTSTR);
  } else {
    SendMessageW(before.hwnd, WM_IME_COMPOSITION, 0, 0);
  }
  SendMessageW(before.hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
  return true;
}

LONG CopyOut(const void* data, size_t bytes, void* buffer, DWORD size) {
  if (!buffer || size == 0) return static_cast<LONG>(bytes);
  size_t n = std::min<size_t>(bytes, size);
  // A UTF-16 text is never cut inside a unit.
  if (bytes % 2 == 0 && n % 2) --n;
  std::memcpy(buffer, data, n);
  return static_cast<LONG>(n);
}

}  // namespace

HIMC ImmGetContext(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  Contexts& c = GetContexts();
  std::lock_guard lock(c.mutex);
  auto it = c.by_window.find(hwnd);
  if (it == c.by_window.end()) {
    uintptr_t handle = c.next++;
    it = c.by_window.emplace(hwnd, handle).first;
    c.by_handle[handle].hwnd = hwnd;
  }
  return reinterpret_cast<HIMC>(it->second);
}

BOOL ImmReleaseContext(HWND hwnd, HIMC context) {
  Context c;
  return Read(context, &c) && c.hwnd == hwnd ? TRUE : FALSE;
}

BOOL ImmGetOpenStatus(HIMC context) {
  Context c;
  return Read(context, &c) && c.open ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open) {
  bool changed = false;
  HWND hwnd = nullptr;
  if (!Change(context, [&](Context& c) {
        changed = c.open != (open != FALSE);
        c.open = open != FALSE;
        hwnd = c.hwnd;
      })) {
    return FALSE;
  }
  if (changed) SendMessageW(hwnd, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
  return TRUE;
}

BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence) {
  Context c;
  if (!Read(context, &c)) return FALSE;
  if (conversion) *conversion = c.conversion;
  if (sentence) *sentence = c.sentence;
  return TRUE;
}

BOOL ImmSetConversionStatus(HIMC context, DWORD conversion, DWORD sentence) {
  bool changed = false;
  HWND hwnd = nullptr;
  if (!Change(context, [&](Context& c) {
        changed = c.conversion != conversion || c.sentence != sentence;
        c.conversion = conversion;
        c.sentence = sentence;
        hwnd = c.hwnd;
      })) {
    return FALSE;
  }
  if (changed) SendMessageW(hwnd, WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0);
  return TRUE;
}

LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD size) {
  Context c;
  if (!Read(context, &c)) return IMM_ERROR_GENERAL;
  switch (index) {
    case GCS_COMPSTR:
      return CopyOut(c.composition.data(), c.composition.size() * sizeof(char16_t), buffer, size);
    case GCS_RESULTSTR:
      return CopyOut(c.result.data(), c.result.size() * sizeof(char16_t), buffer, size);
    case GCS_COMPATTR: {
      std::string attributes(c.composition.size(), static_cast<char>(ATTR_INPUT));
      return CopyOut(attributes.data(), attributes.size(), buffer, size);
    }
    case GCS_CURSORPOS:
      return static_cast<LONG>(c.composition.size());
    default:
      return IMM_ERROR_NODATA;
  }
}

BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD) {
  Context c;
  if (!Read(context, &c)) return FALSE;
  if (action != NI_COMPOSITIONSTR) return TRUE;
  switch (index) {
    case CPS_COMPLETE:
      return EndComposition(context, true, {}) ? TRUE : FALSE;
    case CPS_CANCEL:
      return EndComposition(context, false, {}) ? TRUE : FALSE;
    default:
      return TRUE;
  }
}

UINT ImmGetVirtualKey(HWND hwnd) {
  Context c;
  HIMC context = ImmGetContext(hwnd);
  if (!context || !Read(context, &c) || !c.virtual_key) return VK_PROCESSKEY;
  return static_cast<UINT>(c.virtual_key);
}

namespace plat::win {

void ImeCompose(HWND hwnd, std::u16string_view text) {
  HIMC context = ImmGetContext(Target(hwnd));
  Context before;
  if (!context || !Read(context, &before)) return;
  if (!before.composing) {
    Change(context, [](Context& c) {
      c.composing = true;
      c.result.clear();
    });
    SendMessageW(before.hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
  }
  Change(context, [&](Context& c) { c.composition = text; });
  WPARAM last = text.empty() ? 0 : text.back();
  SendMessageW(before.hwnd, WM_IME_COMPOSITION, last, GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS);
}

void ImeComplete(HWND hwnd, std::u16string_view result) {
  if (HIMC context = ImmGetContext(Target(hwnd))) EndComposition(context, true, result);
}

void ImeCancel(HWND hwnd) {
  if (HIMC context = ImmGetContext(Target(hwnd))) EndComposition(context, false, {});
}

void ImeKey(HWND hwnd, int vk) {
  hwnd = Target(hwnd);
  HIMC context = ImmGetContext(hwnd);
  if (!context) return;
  Change(context, [&](Context& c) { c.virtual_key = vk; });
  MSG m;
  m.hwnd = hwnd;
  m.message = WM_KEYDOWN;
  m.wParam = VK_PROCESSKEY;
  m.lParam = 1;
  GetCursorPos(&m.pt);
  detail::PostInput(detail::ThreadOf(hwnd), m);
}

bool ImeComposing(HWND hwnd) {
  Context c;
  HIMC context = ImmGetContext(hwnd);
  return context && Read(context, &c) && c.composing;
}

namespace detail {

void ForgetInputContext(HWND hwnd) {
  Contexts& c = GetContexts();
  std::lock_guard lock(c.mutex);
  auto it = c.by_window.find(hwnd);
  if (it == c.by_window.end()) return;
  c.by_handle.erase(it->second);
  c.by_window.erase(it);
}

}  // namespace detail
}  // namespace plat::win
