// Menus: a locked table of item lists by handle, the item calls by command or position,
// the chooser behind TrackPopupMenu and the system menus of windows.
#include "platform/win/menu.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/win/controls.h"
#include "platform/win/menu_window.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

struct Menu {
  bool popup = true;
  std::vector<plat::win::MenuItemInfo> items;
};

struct Menus {
  std::recursive_mutex mutex;
  std::map<HMENU, Menu> menus;
  std::map<HWND, HMENU> system_menus;
  uintptr_t next = 0x30000;
  std::function<UINT_PTR(const plat::win::PopupMenuRequest&)> chooser;
  std::function<void(const plat::win::PopupMenuRequest&, UINT_PTR)> watcher;
};

Menus& GetMenus() {
  static Menus m;
  return m;
}

using Lock = std::lock_guard<std::recursive_mutex>;

Menu* Find(HMENU menu) {
  auto& all = GetMenus().menus;
  auto it = all.find(menu);
  return it == all.end() ? nullptr : &it->second;
}

HMENU Make(bool popup) {
  Menus& m = GetMenus();
  Lock lock(m.mutex);
  auto handle = reinterpret_cast<HMENU>(m.next);
  m.next += 4;
  m.menus[handle].popup = popup;
  return handle;
}

// The item by command (searched through sub-menus) or by position; lock held.
plat::win::MenuItemInfo* Locate(HMENU menu, UINT item, UINT flags) {
  Menu* m = Find(menu);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  for (auto& it : m->items) {
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) return &it;
  }
  for (auto& it : m->items) {
    if (it.submenu) {
      if (auto* found = Locate(it.submenu, item, flags)) return found;
    }
  }
  return nullptr;
}

plat::win::MenuItemInfo MakeItem(UINT flags, UINT_PTR id, LPCWSTR text) {
  plat::win::MenuItemInfo info;
  info.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP) {
    info.submenu = reinterpret_cast<HMENU>(id);
  } else {
    info.id = id;
  }
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) info.text = text;
  if (flags & MF_OWNERDRAW) info.data = reinterpret_cast<ULONG_PTR>(text);
  return info;
}

// The id an owner-drawn item is named by in WM_MEASUREITEM and WM_DRAWITEM.
UINT OwnerDrawId(const plat::win::MenuItemInfo& item) {
  return item.submenu ? static_cast<UINT>(reinterpret_cast<uintptr_t>(item.submenu))
                      : static_cast<UINT>(item.id);
}

// Asks the owner for the size of every owner-drawn item of menu and its sub-menus and keeps
// the answers. The lock is not held while the owner answers.
void MeasureOwnerDrawn(HMENU menu, HWND owner, int depth = 0) {
  std::vector<plat::win::MenuItemInfo> items = plat::win::MenuItems(menu);
  for (size_t i = 0; i < items.size(); ++i) {
    const plat::win::MenuItemInfo& item = items[i];
    if (item.flags & MF_OWNERDRAW) {
      MEASUREITEMSTRUCT measure;
      measure.CtlType = ODT_MENU;
      measure.itemID = OwnerDrawId(item);
      measure.itemData = item.data;
      SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
      Lock lock(GetMenus().mutex);
      Menu* m = Find(menu);
      if (m && i < m->items.size()) {
        m->items[i].width = measure.itemWidth;
        m->items[i].height = measure.itemHeight;
      }
    }
    // Sub-menus nest as deep as their owner made them; a cycle cannot be built by
    // AppendMenuW, but the walk stops at a depth no real menu reaches.
    if (item.submenu && depth < 64) MeasureOwnerDrawn(item.submenu, owner, depth + 1);
  }
}

// Whether id names an item the user can pick in menu or below it; lock held.
bool Pickable(HMENU menu, UINT_PTR id) {
  auto* item = Locate(menu, static_cast<UINT>(id), MF_BYCOMMAND);
  return item && !(item->flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP));
}

}  // namespace

HMENU CreateMenu() { return Make(false); }
HMENU CreatePopupMenu() { return Make(true); }

BOOL DestroyMenu(HMENU menu) {
  Menus& m = GetMenus();
  Lock lock(m.mutex);
  Menu* found = Find(menu);
  if (!found) return FALSE;
  std::vector<HMENU> subs;
  for (const auto& it : found->items) {
    if (it.submenu) subs.push_back(it.submenu);
  }
  m.menus.erase(menu);
  for (HMENU s : subs) DestroyMenu(s);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  Lock lock(GetMenus().mutex);
  return Find(menu) ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  Lock lock(GetMenus().mutex);
  Menu* m = Find(menu);
  if (!m || ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(id)))) return FALSE;
  m->items.push_back(MakeItem(flags, id, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  Lock lock(GetMenus().mutex);
  Menu* m = Find(menu);
  if (!m) return FALSE;
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    at = std::min<size_t>(position, m->items.size());
  } else if (auto* item = Locate(menu, position, MF_BYCOMMAND)) {
    auto it = std::find_if(m->items.begin(), m->items.end(), [&](const auto& x) { return &x == item; });
    if (it != m->items.end()) at = static_cast<size_t>(it - m->items.begin());
  }
  m->items.insert(m->items.begin() + static_cast<ptrdiff_t>(at), MakeItem(flags, id, text));
  return TRUE;
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  Lock lock(GetMenus().mutex);
  auto* item = Locate(menu, position, flags);
  if (!item) return FALSE;
  *item = MakeItem(flags, id, text);
  return TRUE;
}

namespace {
BOOL Delete(HMENU menu, UINT position, UINT flags, bool destroy_sub) {
  Lock lock(GetMenus().mutex);
  auto* item = Locate(menu, position, flags);
  if (!item) return FALSE;
  // The item may sit in a sub-menu: find its own list.
  for (auto& [handle, m] : GetMenus().menus) {
    auto it = std::find_if(m.items.begin(), m.items.end(), [&](const auto& x) { return &x == item; });
    if (it == m.items.end()) continue;
    HMENU sub = it->submenu;
    m.items.erase(it);
    if (destroy_sub && sub) DestroyMenu(sub);
    return TRUE;
  }
  return FALSE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Delete(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Delete(menu, position, flags, false); }

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Lock lock(GetMenus().mutex);
  auto* found = Locate(menu, item, flags);
  if (!found) return -1;
  UINT previous = found->flags & (MF_GRAYED | MF_DISABLED);
  found->flags = (found->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Lock lock(GetMenus().mutex);
  auto* found = Locate(menu, item, flags);
  if (!found) return static_cast<DWORD>(-1);
  DWORD previous = found->flags & MF_CHECKED;
  found->flags = (found->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Lock lock(GetMenus().mutex);
  auto* found = Locate(menu, item, flags);
  if (!found) return static_cast<UINT>(-1);
  if (found->submenu) {
    Menu* sub = Find(found->submenu);
    return (static_cast<UINT>(sub ? sub->items.size() : 0) << 8) | (found->flags & 0xFF);
  }
  return found->flags;
}

int GetMenuItemCount(HMENU menu) {
  Lock lock(GetMenus().mutex);
  Menu* m = Find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Lock lock(GetMenus().mutex);
  Menu* m = Find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const auto& item = m->items[static_cast<size_t>(position)];
  return item.submenu ? static_cast<UINT>(-1) : static_cast<UINT>(item.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
  Lock lock(GetMenus().mutex);
  Menu* m = Find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].submenu;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags) {
  Lock lock(GetMenus().mutex);
  auto* found = Locate(menu, item, flags);
  if (!found) return 0;
  if (!buffer) return static_cast<int>(found->text.size());
  if (size <= 0) return 0;
  size_t n = std::min(found->text.size(), static_cast<size_t>(size - 1));
  std::copy_n(found->text.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!IsMenu(menu) || !IsWindow(owner)) return FALSE;
  bool notify = !(flags & TPM_NONOTIFY);
  if (notify) {
    SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  }
  MeasureOwnerDrawn(menu, owner);
  plat::win::PopupMenuRequest request;
  request.menu = menu;
  request.owner = owner;
  request.at = POINT{x, y};
  request.flags = flags;
  request.items = plat::win::MenuItems(menu);
  std::function<UINT_PTR(const plat::win::PopupMenuRequest&)> chooser;
  {
    Lock lock(GetMenus().mutex);
    chooser = GetMenus().chooser;
  }
  UINT_PTR picked =
      chooser ? chooser(request) : plat::win::detail::RunPopupMenu(menu, owner, request.at, flags);
  {
    Lock lock(GetMenus().mutex);
    if (picked && !Pickable(menu, picked)) picked = 0;
  }
  std::function<void(const plat::win::PopupMenuRequest&, UINT_PTR)> watcher;
  {
    Lock lock(GetMenus().mutex);
    watcher = GetMenus().watcher;
  }
  if (watcher) watcher(request, picked);
  if (notify) SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(picked);
  if (!picked) return FALSE;
  PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(picked), 0), 0);
  return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void*) {
  return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  Menus& m = GetMenus();
  Lock lock(m.mutex);
  auto it = m.system_menus.find(hwnd);
  if (revert) {
    if (it != m.system_menus.end()) {
      DestroyMenu(it->second);
      m.system_menus.erase(it);
    }
    return nullptr;
  }
  if (it != m.system_menus.end() && Find(it->second)) return it->second;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, SC_RESTORE, u"&Restore");
  AppendMenuW(menu, MF_STRING, SC_MOVE, u"&Move");
  AppendMenuW(menu, MF_STRING, SC_SIZE, u"&Size");
  AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
  AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
  m.system_menus[hwnd] = menu;
  return menu;
}

namespace plat::win {

void SetMenuChooser(std::function<UINT_PTR(const PopupMenuRequest&)> chooser) {
  Lock lock(GetMenus().mutex);
  GetMenus().chooser = std::move(chooser);
}

void SetMenuWatcher(std::function<void(const PopupMenuRequest&, UINT_PTR picked)> watcher) {
  Lock lock(GetMenus().mutex);
  GetMenus().watcher = std::move(watcher);
}

std::vector<MenuItemInfo> MenuItems(HMENU menu) {
  Lock lock(GetMenus().mutex);
  Menu* m = Find(menu);
  return m ? m->items : std::vector<MenuItemInfo>{};
}

size_t LiveMenuCount() {
  Lock lock(GetMenus().mutex);
  return GetMenus().menus.size();
}

int DrawMenuItems(HMENU menu, HWND owner, HDC dc, UINT_PTR selected) {
  std::vector<MenuItemInfo> items = MenuItems(menu);
  LONG width = 0;
  for (const MenuItemInfo& item : items)
    width = std::max<LONG>(width, static_cast<LONG>(item.width));
  LONG top = 0;
  for (const MenuItemInfo& item : items) {
    if (!(item.flags & MF_OWNERDRAW)) continue;
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_MENU;
    draw.itemID = OwnerDrawId(item);
    draw.itemAction = ODA_DRAWENTIRE;
    const UINT_PTR id = item.submenu ? reinterpret_cast<UINT_PTR>(item.submenu) : item.id;
    draw.itemState = (selected && id == selected ? ODS_SELECTED : 0) |
                     (item.flags & MF_GRAYED ? ODS_GRAYED : 0) |
                     (item.flags & MF_DISABLED ? ODS_DISABLED : 0);
    draw.hwndItem = reinterpret_cast<HWND>(menu);
    draw.hDC = dc;
    draw.rcItem = RECT{0, top, width, top + static_cast<LONG>(item.height)};
    draw.itemData = item.data;
    SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
    top += static_cast<LONG>(item.height);
  }
  return static_cast<int>(top);
}

}  // namespace plat::win
