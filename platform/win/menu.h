// Menus: pop-up menus and menu bars as item lists (texts, command ids, states, sub-menus),
// the system menu of a window, and TrackPopupMenu.
//
// What is modelled: TrackPopupMenu sends the owner WM_ENTERMENULOOP and WM_INITMENUPOPUP,
// asks a test's menu chooser which command the user picks or, without one, shows the menu
// as a window of class "#32768" with its own loop that the user's keys and clicks drive (a
// menu with nothing queued to drive it is dismissed as a click outside it would be), sends
// WM_EXITMENULOOP, and answers as the platform does: the command with TPM_RETURNCMD, else
// TRUE after posting WM_COMMAND to the owner. A pick of a grayed, disabled, separator or sub-menu
// item counts as no pick. Owner-drawn items (MF_OWNERDRAW, whose text argument is the item data)
// are measured by the owner (WM_MEASUREITEM) when their menu is tracked, and drawn by it
// (WM_DRAWITEM) when the menu window paints them or a test asks with DrawMenuItems.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/defs.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// With MF_POPUP, id is the sub-menu's handle, which the menu then owns.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a sub-menu
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // leaves a sub-menu alive
// The previous state (MF_GRAYED/MF_DISABLED bits), -1 for an item that does not exist.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // -1 for a sub-menu or a bad position
HMENU GetSubMenu(HMENU menu, int position);
// Copies at most size - 1 characters and a terminating zero; answers the characters copied
// (the text's length when buffer is null).
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void* params);
// The window's system menu (restore, move, size, minimize, maximize, close); revert TRUE
// restores the standard one and answers null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

namespace plat::win {

struct MenuItemInfo {
  UINT flags = 0;  // MF_ state bits and kind
  UINT_PTR id = 0;
  std::u16string text;
  HMENU submenu = nullptr;
  ULONG_PTR data = 0;  // an owner-drawn item's item data
  UINT width = 0;      // an owner-drawn item's size, as its owner last measured it
  UINT height = 0;
};

// What TrackPopupMenu shows, for the chooser and for tests.
struct PopupMenuRequest {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  POINT at;
  UINT flags = 0;
  std::vector<MenuItemInfo> items;
};

// The next menus are answered by this function: the command id picked, 0 for none. nullptr
// restores the default (no pick).
void SetMenuChooser(std::function<UINT_PTR(const PopupMenuRequest&)> chooser);
// Tells `watcher` of every menu TrackPopupMenu showed, once it closed, with the command
// picked (0 for none), before the owner hears of the pick. nullptr stops telling. A host
// logs what a person picked this way.
void SetMenuWatcher(std::function<void(const PopupMenuRequest&, UINT_PTR picked)> watcher);
// The items of a menu, first first.
std::vector<MenuItemInfo> MenuItems(HMENU menu);
// Menus made and not yet destroyed (for leak checks in tests).
size_t LiveMenuCount();
// Has owner draw every owner-drawn item of menu (not of its sub-menus) into dc, stacked from
// the top at the owner's measured heights and as wide as the widest: WM_DRAWITEM with
// ODT_MENU, the item's id (a sub-menu's handle for a sub-menu item), its item data and
// ODS_SELECTED for the item whose id is selected, ODS_GRAYED and ODS_DISABLED from its
// state. Answers the height drawn. For tests: a popup is never shown otherwise.
int DrawMenuItems(HMENU menu, HWND owner, HDC dc, UINT_PTR selected);

}  // namespace plat::win
