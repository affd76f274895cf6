// The clipboard: a locked table from format to block, an open flag with its owner, and
// the registered format names.
#include "platform/win/clipboard.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/com/dispatch.h"
#include "platform/com/stream.h"
#include "platform/sys/thread.h"

namespace {

struct Clipboard {
  std::mutex mutex;
  std::map<UINT, HGLOBAL> data;
  bool open = false;
  HWND owner = nullptr;
  DWORD thread = 0;
  std::map<std::u16string, UINT> names;
};

Clipboard& GetClipboard() {
  static Clipboard c;
  return c;
}

bool OpenedHere(const Clipboard& c) { return c.open && c.thread == GetCurrentThreadId(); }

}  // namespace

BOOL OpenClipboard(HWND owner) {
  Clipboard& c = GetClipboard();
  std::lock_guard lock(c.mutex);
  if (c.open && !(c.thread == GetCurrentThreadId() && c.owner == owner)) return FALSE;
  c.open = true;
  c.owner = owner;
  c.thread = GetCurrentThreadId();
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& c = GetClipboard();
  std::lock_guard lock(c.mutex);
  if (!OpenedHere(c)) return FALSE;
  c.open = false;
  c.owner = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& c = GetClipboard();
  std::lock_guard lock(c.mutex);
  if (!OpenedHere(c)) return FALSE;
  for (auto& [format, block] : c.data) GlobalFree(block);
  c.data.clear();
  return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL block) {
  Clipboard& c = GetClipboard();
  std::lock_guard lock(c.mutex);
  if (!OpenedHere(c) || !block) return nullptr;
  auto it = c.data.find(format);
  if (it != c.data.end() && it->second != block) GlobalFree(it->second);
  c.data[format] = block;
  return block;
}

HGLOBAL GetClipboardData(UINT format) {
  Clipboard& c = GetClipboard();
  std::lock_guard lock(c.mutex);
  if (!OpenedHere(c)) return nullptr;
  auto it = c.data.find(format);
  return it == c.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& c = GetClipboard();
  std::lock_guard lock(c.mutex);
  return c.data.count(format) ? TRUE : FALSE;
}

UINT RegisterClipboardFormatW(LPCWSTR name) {
  if (!name || !*name) return 0;
  Clipboard& c = GetClipboard();
  std::lock_guard lock(c.mutex);
  for (const auto& [known, id] : c.names) {
    if (plat::EqualNoCaseAscii(known, name)) return id;
  }
  UINT id = 0xC000 + static_cast<UINT>(c.names.size());
  c.names[name] = id;
  return id;
}

HWND GetOpenClipboardWindow() {
  Clipboard& c = GetClipboard();
  std::lock_guard lock(c.mutex);
  return c.open ? c.owner : nullptr;
}

namespace plat::win {

std::u16string ClipboardText(HWND owner) {
  if (!OpenClipboard(owner)) return {};
  std::u16string text;
  if (HGLOBAL block = GetClipboardData(CF_UNICODETEXT)) {
    auto* p = static_cast<const char16_t*>(GlobalLock(block));
    size_t max = GlobalSize(block) / sizeof(char16_t);
    if (p) text.assign(p, std::find(p, p + max, u'\0'));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

bool SetClipboardText(std::u16string_view text, HWND owner) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  auto* p = static_cast<char16_t*>(GlobalLock(block));
  bool ok = p != nullptr;
  if (ok) {
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
    GlobalUnlock(block);
    ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  }
  if (!ok && block) GlobalFree(block);
  CloseClipboard();
  return ok;
}

}  // namespace plat::win
