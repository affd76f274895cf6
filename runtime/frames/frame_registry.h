// The shared registry of the frame manager: one process-wide name tree in which every runtime
// control and every frame window opened under it is registered, with the lookup tables by
// which a window handle, a frame name, a client area or a public data item is found again.
//
// Layout (names without regard to case; handles and thread ids in lower-case hexadecimal
// without leading zeros; bucket counts in brackets):
//   ROOT (10)                  value: ProcessActivationRecord (type 13)
//     FFWH (10)                one WindowEntry (type 6, copied) per registered window
//     __PUBLIC_DATA__ (10)     public data by name (type 8)
//     __P-ClientArea (10)      ClientAreaRecord (type 7, copied) per client area window
//     __P-FRAME_INDEX__ (20)   FrameIndexRecord (type 11, by reference) per frame name
//     RESOURCE[thread] (100)   the resource table of the thread that made the registry
//     WINFORMAT (10)           the frame options keywords: Show, Style, Frame, WinSort, Event
//     __NIMBREL_THREAD__ (10)  one entry per registered thread
//     <control window> (10)    a frame manager's node: WindowNodeRecord (type 4)
//       <frame name> (2)       a frame's node: WindowNodeRecord (type 5), frames below it
//
// Records never leave the process and use native layouts. Every function here takes the
// registry lock, which is recursive: the free callback destroys windows whose handlers call
// back into the registry on the same thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/win/defs.h"
#include "runtime/base/path_tree.h"

struct IFrameProvider;

// The private messages of frame windows: close a frame (lParam: its window), frame event
// (wParam: event type, lParam: its data).
constexpr UINT kFrameCloseMessage = 0x47A;
constexpr UINT kFrameEventMessage = 0x47C;

// Value types in the registry.
constexpr uint32_t kManagerRecordType = 4;
constexpr uint32_t kFrameRecordType = 5;
constexpr uint32_t kWindowEntryType = 6;
constexpr uint32_t kClientAreaType = 7;
constexpr uint32_t kPublicDataType = 8;
constexpr uint32_t kFrameIndexType = 11;
constexpr uint32_t kProcessActivationType = 13;

// Kinds of window entries.
constexpr int32_t kBrowserFrameWindow = 0;
constexpr int32_t kControlWindow = 1;
constexpr int32_t kFrameWindow = 2;

// Results besides the CPathTree codes.
constexpr int kFrameFailed = 1;
constexpr int kFrameNullArgument = 12;
constexpr int kFrameNoWindow = 13;

// Frame names longer than this are cut in window entries.
constexpr size_t kWindowEntryNameChars = 80;

// The value of a manager node (type 4) and of a frame node (type 5).
struct WindowNodeRecord {
  HWND window;            // control window, or frame window
  HWND second;            // the browser frame window of a manager; a frame's second window
  HWND last_active;       // the window activated last under this node
  IFrameProvider* object;  // the root provider, or the frame's provider
  IUnknown* reference;    // released with the value (the page window a frame bound)
};

struct WindowEntry {
  HWND window;
  PathTreeNode* node;
  int32_t kind;
  WCHAR name[kWindowEntryNameChars];
};

struct ClientAreaRecord {
  HWND forward;  // the window whose size messages are forwarded
  LONG_PTR value;
};

// One frame name: every node registered under it, and how many frames still hold it.
struct FrameIndexRecord {
  PathTreeNode** nodes;
  uint8_t* flags;  // one per node, always 0
  int32_t count;
  int32_t references;
};

struct ProcessActivationRecord {
  HWND fields[2];
  HWND last_active;  // the window activated last in the process
  HWND reserved[2];
};

// The registry lock (recursive).
std::recursive_mutex& SharedRegistryMutex();
// A handle or thread id as a registry name.
std::u16string RegistryHexName(uintptr_t value);
std::u16string RegistryHexName(HWND window);

// Window lookup table. Each returns 1 when no shared registry exists.
int AddWindowEntry(HWND window, PathTreeNode* node, const WCHAR* name, int32_t kind);
int RemoveWindowEntry(HWND window);
WindowEntry* FindWindowEntry(HWND window);

// Client areas.
int AddClientArea(HWND window, const ClientAreaRecord& value);
int RemoveClientArea(HWND window);
ClientAreaRecord* FindClientArea(HWND window);
// False only while no client area is registered: read without the registry lock, so that a
// window message can pass over the lookup when no window has one (nearly always).
bool MayHaveClientArea();

// Public data (copied when a length is given).
int SetPublicData(const WCHAR* name, const void* data, uint32_t length);
int RemovePublicData(const WCHAR* name);
void* GetPublicData(const WCHAR* name, uint32_t* length);

// The frame index.
int AddFrameIndex(const WCHAR* name, PathTreeNode* node);
int ReleaseFrameIndex(const WCHAR* name);
// 0 when the name is indexed (its record to *entry), 1 when not.
int IsFrameIndexMissing(const WCHAR* name, FrameIndexRecord** entry);
int ReleaseWindowFrameIndex(HWND window);

// The record of a registered window's node, null when absent.
WindowNodeRecord* FindWindowNodeRecord(HWND window);
WindowNodeRecord* NodeRecord(PathTreeNode* node);
// The provider or frame object of the window's node, null when not registered.
IFrameProvider* GetWindowObject(HWND window);
// 1 when the registered window's node holds an entry of that name.
int HasChildFrame(HWND window, const WCHAR* name);
// The provider of the frame of that name directly under the registered window; null when none.
IFrameProvider* FindChildFrame(HWND window, const WCHAR* name);

// Looks each ";"-separated piece of the text up under the path and ORs the values found into
// *mask. 0 when at least one piece was found, else 6. Pieces are not trimmed.
int ParseKeywordList(const WCHAR* path, std::u16string_view text, uint32_t* mask);

// The shared registry's free callback.
int RegistryFreeCallback(const WCHAR* name, void** data, uint32_t length, uint32_t type);
