// The frame manager of one runtime control: the control's windows in front-to-back order and
// their activation, the control's and its frames' registration in the shared registry, tab
// groups, key state and key maps, and the process-wide mapping table, loaded once per process
// and shared by the broker and the content filter.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/sys/resource.h"
#include "runtime/base/path_tree.h"
#include "runtime/frames/frame_registry.h"
#include "runtime/host/key_map.h"
#include "runtime/host/tab_group.h"

// Results of LoadPlexMap besides 0 and the mapping-table codes (30 to 32, 1 for a compile
// error).
constexpr int kPlexMapHttpError = 21;
constexpr int kPlexMapBuiltinMissing = 33;
// The frame event types the manager posts when it activates windows.
constexpr WPARAM kFrameEventActivated = 11;
constexpr WPARAM kFrameEventDeactivated = 12;

class CFrameManager {
 public:
  CFrameManager();
  ~CFrameManager();
  CFrameManager(const CFrameManager&) = delete;
  CFrameManager& operator=(const CFrameManager&) = delete;

  // Creates the shared registry when none exists, then registers this manager's node under
  // the control window. 12 for a null window; 8 when the window is registered already.
  int AttachWindow(HWND control_window, IFrameProvider* provider);
  // Loads the process-wide mapping table from the URL (relative to base_url when given) or
  // from the built-in text. 0; 21 for an HTTP failure; 33 without a built-in table; else the
  // mapping table's code. Failures show the "PlexMap Table Error" box.
  int LoadPlexMap(const char16_t* transmap_url, const char16_t* base_url);
  int RegisterFrameWindow(const WCHAR* name, IFrameProvider* object, HWND window, HWND parent);
  void CloseFrameWindow(HWND window);

  HWND GetTopWindow() const { return front_ ? front_->window : nullptr; }
  // The windows from front to back.
  std::vector<HWND> WindowOrder() const;
  int PushWindow(HWND window, PathTreeNode* node);
  int RemoveWindow(HWND window);
  int MoveToFront(HWND window);
  void ActivateWindow(HWND window);
  void ActivateTop();
  int StepTab(int direction);

  // Tab groups.
  int AddTabGroup(const WCHAR* name, HWND owner) {
    return tabs_.AddGroup(name, reinterpret_cast<uintptr_t>(owner));
  }
  int RemoveTabGroup(const WCHAR* name) { return tabs_.RemoveGroup(name); }
  int SelectTabGroup(const WCHAR* name) { return tabs_.SelectGroupByName(name); }
  const WCHAR* CurrentTabGroupName() const { return tabs_.GetCurrentGroupName(); }
  void RemoveAllTabGroups() { tabs_.RemoveAll(); }
  int InsertTabMember(const WCHAR* group, HWND window, int tab_index) {
    return tabs_.InsertMember(group, window, tab_index);
  }
  int RemoveTabMember(const WCHAR* group, HWND window) { return tabs_.RemoveMember(group, window); }
  int DefineTabKey(std::u16string_view text, int direction) {
    return tabs_.DefineTabKey(text, direction);
  }
  CTabGroupStore& TabGroups() { return tabs_; }

  void SetMainWindow(HWND window) { main_window_ = window; }
  HWND MainWindow() const { return main_window_; }
  HWND ControlWindow() const { return control_window_; }
  PathTreeNode* RegistryNode() const { return node_; }
  bool MapLoaded() const { return map_loaded_ != 0; }
  // The page window given to the control's OuterWindow (one reference kept).
  void SetOuterWindow(IDispatch* window);
  IDispatch* OuterWindow() const { return outer_window_; }
  CKeyStateTable& KeyState() { return key_state_; }
  CKeyMapList& KeyMaps() { return key_maps_; }

  // Frame managers constructed and not yet released in this process.
  static int LiveCount();

 private:
  struct OrderEntry {
    OrderEntry* prev;
    OrderEntry* next;
    HWND window;
    PathTreeNode* node;
  };
  OrderEntry* FindEntry(HWND window) const;
  void Unlink(OrderEntry* entry);
  void LinkFront(OrderEntry* entry);
  int RegisterManagerNode(CPathTree& tree, HWND control_window, IFrameProvider* provider);
  int CompileTable(const char16_t* transmap_url, const char16_t* base_url);
  void FreeOrder();
  void RemoveOwnWindowEntries();

  OrderEntry* front_ = nullptr;
  HWND main_window_ = nullptr;
  CTabGroupStore tabs_;
  HWND control_window_ = nullptr;
  PathTreeNode* node_ = nullptr;
  uint32_t map_loaded_ = 0;
  IDispatch* outer_window_ = nullptr;
  CKeyStateTable key_state_;
  CKeyMapList key_maps_;
  bool counted_ = true;
};

// The module whose resource 206 is the built-in table (null: the converter's own); tests
// use a module without it.
void SetBuiltinPlexMapModule(HMODULE module);

// Called when a manager's node goes: the last manager of the process destroys the mapping
// table and the shared registry.
void ReleaseSharedState();
