// The frame manager: window order and activation, the shared registry's layout, and the
// process-wide mapping table.
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/key_routing.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/sys/thread.h"
#include "platform/text/code_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/base/sys_helper.h"
#include "runtime/convert/map_compiler.h"
#include "runtime/convert/map_table.h"
#include "runtime/frames/frame_provider_iface.h"
#include "runtime/http/http_client.h"

extern const plat::ResourceModule kResourceModule_runtime_convert;

namespace {

constexpr char16_t kPlexMapErrorCaption[] = u"PlexMap Table Error";
// A mapping table read from a URL is at most this long.
constexpr int kPlexMapMaxBytes = 16 << 20;
constexpr int kPlexMapGrowStep = 4096;
// How many parent levels above the control window the browser's frame window stands.
constexpr int kBrowserFrameLevels = 3;

struct ProcessState {
  std::atomic<int> managers{0};
  std::mutex table_mutex;
  std::unique_ptr<CPlexMapTable> table;  // the process-wide table while it is loaded
  HMODULE builtin_module = &kResourceModule_runtime_convert;
};

ProcessState& Process() {
  static ProcessState state;
  return state;
}

// Drops the process-wide table; conversions under way keep the tree they hold.
void DestroyProcessTable(ProcessState& p) {
  SetGlobalPlexMapTree(nullptr);
  p.table.reset();
}

struct KeywordRow {
  const char16_t* name;
  uint32_t value;
};
struct KeywordGroup {
  const char16_t* name;
  std::initializer_list<KeywordRow> rows;
};

// The frame options keywords; the values are the window system's constants of the same
// meaning (show commands, window styles), the frame templates' numbers and the event values.
const KeywordGroup kFormatGroups[] = {
    {u"Show",
     {{u"FORCEMINIMIZE", 11}, {u"HIDE", 0}, {u"MAXIMIZE", 3}, {u"MINIMIZE", 6}, {u"RESTORE", 9},
      {u"SHOW", 5}, {u"SHOWDEFAULT", 10}, {u"SHOWMAXIMIZED", 3}, {u"SHOWMINIMIZED", 2},
      {u"SHOWMINNOACTIVE", 7}, {u"SHOWNA", 8}, {u"SHOWNOACTIVATE", 4}, {u"SHOWNORMAL", 1}}},
    {u"Style",
     {{u"BORDER", 0x00800000}, {u"CAPTION", 0x00C00000}, {u"DISABLED", 0x08000000},
      {u"DLGFRAME", 0x00400000}, {u"MAXIMIZE", 0x01000000}, {u"MAXIMIZEBOX", 0x00010000},
      {u"MINIMIZE", 0x20000000}, {u"MINIMIZEBOX", 0x00020000}, {u"SIZEBOX", 0x00040000},
      {u"SYSMENU", 0x00080000}, {u"TABSTOP", 0x00010000}, {u"VISIBLE", 0x10000000},
      {u"THICKFRAME", 0x00040000}, {u"CLIPCHILDREN", 0x02000000}}},
    {u"Frame", {{u"WINDOW", 111}, {u"SUNKEN", 203}, {u"BAR", 103}, {u"TOOL", 204},
                {u"NOCTRL", 0x8000}}},
    {u"WinSort", {{u"CASCADE", 0}, {u"HORIZON", 1}, {u"VERTICAL", 2}}},
    {u"Event", {{u"OnClose", 1}, {u"OnCreate", 2}, {u"OnError", 3}, {u"OnDoc", 4},
                {u"OnWinStat", 8}}},
};

int BuildFormatTable(CPathTree& tree, PathTreeNode* root) {
  PathTreeNode* format = nullptr;
  if (int r = tree.CreateNode(root, u"WINFORMAT", 10, &format); r != kPathOk) return r;
  for (const KeywordGroup& group : kFormatGroups) {
    PathTreeNode* node = nullptr;
    if (int r = tree.CreateNode(format, group.name, 10, &node); r != kPathOk) return r;
    for (const KeywordRow& row : group.rows) {
      if (int r = tree.InsertEntry(node, row.name, &row.value, sizeof row.value, 0); r != kPathOk)
        return r;
    }
  }
  return kPathOk;
}

// Makes the whole layout of the shared registry.
int CreateSharedRegistry(std::shared_ptr<CPathTree>* out) {
  auto tree = std::make_shared<CPathTree>();
  tree->SetFreeCallback(&RegistryFreeCallback);
  PathTreeNode* root = nullptr;
  if (int r = CreateRegistryLayout(*tree, &root); r != kPathOk) return r;
  if (int r = BuildFormatTable(*tree, root); r != kPathOk) return r;
  if (CSysHelper::GetIeMajorVersion() > 6) {
    if (int r = tree->CreateNode(root, u"__NIMBREL_THREAD__", 10, nullptr); r != kPathOk) return r;
    const ProcessActivationRecord zero{};
    if (int r = tree->SetNodeData(root, &zero, sizeof zero, kProcessActivationType); r != kPathOk)
      return r;
  }
  *out = std::move(tree);
  return kPathOk;
}

ProcessActivationRecord* RootRecord(CPathTree& tree) {
  uint32_t length = 0;
  uint32_t type = 0;
  void* v = tree.GetNodeData(tree.GetRoot(), &length, &type);
  if (!v || type != kProcessActivationType || length != sizeof(ProcessActivationRecord))
    return nullptr;
  return static_cast<ProcessActivationRecord*>(v);
}

void PostFrameEvent(HWND window, WPARAM type) {
  PostMessageW(window, kFrameEventMessage, type, 0);
}

void Flash(HWND window, DWORD flags) {
  FLASHWINFO info;
  info.hwnd = window;
  info.dwFlags = flags;
  FlashWindowEx(&info);
}

struct BodyCollector {
  CGrowBuffer* buffer = nullptr;
  bool overflow = false;
};

int CollectBody(int, const void* data, int length, int phase, void* user) {
  auto* c = static_cast<BodyCollector*>(user);
  if ((phase == kHttpPhaseData || phase == kHttpPhaseDocument) && data && length > 0) {
    if (!GrowBufferAppendBytes(c->buffer, data, length)) c->overflow = true;
  }
  return 1;
}

std::u16string CompileErrorText(const CPlexMapCompiler& compiler) {
  return plat::text::ToUtf16(compiler.FormatError(), CP_UTF8) + u"\r\n";
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

CFrameManager::CFrameManager() { ++Process().managers; }

CFrameManager::~CFrameManager() {
  FreeOrder();
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    if (std::shared_ptr<CPathTree> tree = GetSharedRegistry(); tree && node_) {
      RemoveOwnWindowEntries();
      tree->RemoveNode(node_);
      node_ = nullptr;
    }
  }
  // A manager that never attached still counts among the managers: the last one to go
  // releases the registry whether or not it had a node.
  if (counted_) ReleaseSharedState();
  counted_ = false;
  SetOuterWindow(nullptr);
  ClearOwnedKeyMaps(key_maps_);  // the global key maps hold their functions
  tabs_.RemoveAll();
}

int CFrameManager::LiveCount() { return Process().managers.load(); }

void CFrameManager::SetOuterWindow(IDispatch* window) {
  if (window) window->AddRef();
  if (outer_window_) outer_window_->Release();
  outer_window_ = window;
}

// ---- Registration ---------------------------------------------------------------------------

int CFrameManager::AttachWindow(HWND control_window, IFrameProvider* provider) {
  if (!control_window) return kFrameNullArgument;
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  std::shared_ptr<CPathTree> tree = GetSharedRegistry();
  if (!tree) {
    if (int r = CreateSharedRegistry(&tree); r != kPathOk) return r;
    SetSharedRegistry(tree);
  }
  return RegisterManagerNode(*tree, control_window, provider);
}

int CFrameManager::RegisterManagerNode(CPathTree& tree, HWND control_window,
                                       IFrameProvider* provider) {
  HWND browser_frame = control_window;
  for (int level = 0; level < kBrowserFrameLevels; ++level) {
    HWND parent = GetParent(browser_frame);
    if (!parent) break;
    browser_frame = parent;
  }
  std::u16string name = RegistryHexName(control_window);
  PathTreeNode* node = nullptr;
  int r = tree.CreateNode(tree.GetRoot(), name.c_str(), 10, &node);
  if (r == kPathNodeExists) return kPathEntryExists;  // this control is registered already
  if (r != kPathOk) return r;
  node_ = node;
  control_window_ = control_window;
  const WindowNodeRecord record{control_window, browser_frame, control_window, provider, nullptr};
  if (r = tree.SetNodeData(node, &record, sizeof record, kManagerRecordType); r != kPathOk)
    return r;
  if (r = AddWindowEntry(control_window, node, name.c_str(), kControlWindow); r != kPathOk)
    return r;
  return AddWindowEntry(browser_frame, node, name.c_str(), kBrowserFrameWindow);
}

// The lookup entries of the control window and of the browser frame window point at the
// manager's node; they go with it, so that no entry is left naming a freed node. (Another
// control in the same browser window keeps the browser frame's entry it made first.)
void CFrameManager::RemoveOwnWindowEntries() {
  WindowNodeRecord* record = NodeRecord(node_);
  const HWND windows[] = {control_window_, record ? record->second : nullptr};
  for (HWND w : windows) {
    WindowEntry* entry = w ? FindWindowEntry(w) : nullptr;
    if (entry && entry->node == node_) RemoveWindowEntry(w);
  }
}

int CFrameManager::RegisterFrameWindow(const WCHAR* name, IFrameProvider* object, HWND window,
                                       HWND parent) {
  if (!name || !*name || !object || !window) return kFrameFailed;
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  std::shared_ptr<CPathTree> tree = GetSharedRegistry();
  if (!tree) return kFrameFailed;
  if (!parent) parent = GetParent(window);
  WindowEntry* parent_entry = FindWindowEntry(parent);
  if (!parent_entry) return kPathNotFound;
  PathTreeNode* parent_node = parent_entry->node;
  PathTreeNode* node = nullptr;
  if (tree->CreateNode(parent_node, name, 2, &node) != kPathOk) return kFrameFailed;
  const WindowNodeRecord record{window, nullptr, nullptr, object, nullptr};
  if (tree->SetNodeData(node, &record, sizeof record, kFrameRecordType) != kPathOk) {
    tree->RemoveNode(node);
    return kFrameFailed;
  }
  if (int r = AddWindowEntry(window, node, name, kFrameWindow); r != kPathOk) return r;
  if (int r = PushWindow(window, node); r != 0) return r;
  ActivateTop();
  if (WindowNodeRecord* parent_record = NodeRecord(parent_node)) {
    parent_record->last_active = GetTopWindow();
  }
  return AddFrameIndex(name, node);
}

void CFrameManager::CloseFrameWindow(HWND window) {
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  std::shared_ptr<CPathTree> tree = GetSharedRegistry();
  WindowEntry* entry = FindWindowEntry(window);
  if (!tree || !entry) return;
  PathTreeNode* node = entry->node;
  if (node == node_) RemoveOwnWindowEntries();
  tree->RemoveNode(node);
  RemoveWindowEntry(window);
  if (node == node_) {
    node_ = nullptr;
    if (counted_) ReleaseSharedState();
    counted_ = false;
  }
}

void ReleaseSharedState() {
  ProcessState& p = Process();
  if (--p.managers > 0) return;
  p.managers = 0;
  {
    std::lock_guard<std::mutex> hold(p.table_mutex);
    DestroyProcessTable(p);
  }
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  std::shared_ptr<CPathTree> tree = GetSharedRegistry();
  SetSharedRegistry(nullptr);
  if (tree) tree->Clear();
}

// ---- Window order ---------------------------------------------------------------------------

CFrameManager::OrderEntry* CFrameManager::FindEntry(HWND window) const {
  for (OrderEntry* e = front_; e; e = e->next) {
    if (e->window == window) return e;
  }
  return nullptr;
}

void CFrameManager::Unlink(OrderEntry* e) {
  if (e->prev) e->prev->next = e->next; else front_ = e->next;
  if (e->next) e->next->prev = e->prev;
  e->prev = e->next = nullptr;
}

void CFrameManager::LinkFront(OrderEntry* e) {
  e->prev = nullptr;
  e->next = front_;
  if (front_) front_->prev = e;
  front_ = e;
}

void CFrameManager::FreeOrder() {
  while (OrderEntry* e = front_) {
    Unlink(e);
    delete e;
  }
}

int CFrameManager::PushWindow(HWND window, PathTreeNode* node) {
  auto* e = new (std::nothrow) OrderEntry{nullptr, nullptr, window, node};
  if (!e) return kPathOutOfMemory;
  LinkFront(e);
  return 0;
}

int CFrameManager::RemoveWindow(HWND window) {
  OrderEntry* e = FindEntry(window);
  if (!e) return kFrameNoWindow;
  Unlink(e);
  delete e;
  return 0;
}

int CFrameManager::MoveToFront(HWND window) {
  OrderEntry* e = FindEntry(window);
  if (!e) return kFrameNoWindow;
  if (e != front_) {
    Unlink(e);
    LinkFront(e);
  }
  return 0;
}

std::vector<HWND> CFrameManager::WindowOrder() const {
  std::vector<HWND> out;
  for (OrderEntry* e = front_; e; e = e->next) out.push_back(e->window);
  return out;
}

void CFrameManager::ActivateWindow(HWND window) {
  if (!window || window == GetTopWindow()) return;
  if (MoveToFront(window) == 0) ActivateTop();
}

int CFrameManager::StepTab(int direction) {
  HWND next = tabs_.Step(direction);
  if (!next) return 0;
  if (next != GetTopWindow() && MoveToFront(next) == 0) ActivateTop();
  return 1;
}

void CFrameManager::ActivateTop() {
  if (!front_) return;
  HWND top = front_->window;
  bool main = top == main_window_;
  if (OrderEntry* second = front_->next) {
    if (second->window != main_window_) Flash(second->window, FLASHW_STOP);
    PostFrameEvent(second->window, kFrameEventDeactivated);
  }
  if (!main) {
    BringWindowToTop(top);
    Flash(top, FLASHW_CAPTION);
    Flash(top, FLASHW_CAPTION);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    std::shared_ptr<CPathTree> tree = GetSharedRegistry();
    WindowEntry* entry = tree ? FindWindowEntry(top) : nullptr;
    if (!entry) return;
    PathTreeNode* node = entry->node;
    PathTreeNode* parent = CPathTree::ParentOf(node);
    PathTreeNode* updated = !main && parent ? parent : node;
    if (WindowNodeRecord* record = NodeRecord(updated)) record->last_active = top;
    if (!main) {
      HWND below = top;
      for (PathTreeNode* n = parent; n; n = CPathTree::ParentOf(n)) {
        WindowNodeRecord* record = NodeRecord(n);
        if (!record) break;
        BringWindowToTop(record->window);
        record->last_active = below;
        below = record->window;
      }
    }
    if (ProcessActivationRecord* root = RootRecord(*tree)) root->last_active = top;
  }
  if (tabs_.BoundGroupCount() > 0) tabs_.SelectGroup(reinterpret_cast<uintptr_t>(top));
  tabs_.SetCurrentMember(top);
  SendMessageW(top, WM_SETFOCUS, 0, 0);
  PostFrameEvent(top, kFrameEventActivated);
}

// ---- The process-wide mapping table ---------------------------------------------------------

int CFrameManager::LoadPlexMap(const char16_t* transmap_url, const char16_t* base_url) {
  ProcessState& p = Process();
  std::lock_guard<std::mutex> hold(p.table_mutex);
  if (map_loaded_ || GetGlobalPlexMapTree()) return 0;
  int r = CompileTable(transmap_url, base_url);
  if (r == 0) {
    map_loaded_ = 1;
    SetGlobalPlexMapTree(p.table->Tree());
  } else {
    map_loaded_ = 0;
    DestroyProcessTable(p);  // the next manager tries again
  }
  return r;
}

int CFrameManager::CompileTable(const char16_t* transmap_url, const char16_t* base_url) {
  ProcessState& p = Process();
  if (!p.table) p.table = std::make_unique<CPlexMapTable>();
  if (int r = p.table->CreateRoots(); r != 0) return r == kPathNodeExists ? 0 : r;
  CPlexMapCompiler compiler;
  if (int r = compiler.Attach(p.table->Tree().get()); r != kMapAttachOk) return r;
  auto show = [&](const std::u16string& text) {
    MessageBoxW(control_window_, text.c_str(), kPlexMapErrorCaption, MB_OK | MB_ICONWARNING);
  };
  if (transmap_url && *transmap_url) {
    const UINT cp = plat::settings::AnsiCodePage();
    CHttpClient client;
    if (base_url && *base_url) client.SetBaseUrl(plat::text::FromUtf16(base_url, cp));
    std::unique_ptr<CGrowBuffer, void (*)(CGrowBuffer*)> buffer(
        GrowBufferCreate(kPlexMapGrowStep, kPlexMapMaxBytes), &GrowBufferFree);
    if (!buffer) return kPathOutOfMemory;
    BodyCollector collect{buffer.get()};
    int status = client.Request("GET", plat::text::FromUtf16(transmap_url, cp), &CollectBody,
                                &collect);
    // No answer, a body cut short or one beyond the bound is an HTTP failure as well: a
    // table compiled from part of the text would convert every page of the process wrongly.
    bool failed = collect.overflow || !client.AnsweredWhole(status);
    std::u16string head = u"HTTP CODE : " + plat::text::ToUtf16(std::to_string(status), CP_UTF8) +
                          u"\r\nURL : " + plat::text::ToUtf16(client.LastUrl(), cp);
    if (failed) {
      if (status > 0 && status < 300) head += u"\r\n" + plat::text::ToUtf16(client.LastError(), cp);
      show(head);
      return kPlexMapHttpError;
    }
    uint32_t length = 0;
    BYTE* data = GrowBufferGetData(buffer.get(), &length);
    if (int r = compiler.CompileText(reinterpret_cast<const char*>(data), length); r != 0) {
      show(head + u"\r\n" + CompileErrorText(compiler));
      return r;
    }
  } else {
    DWORD size = 0;
    std::unique_ptr<char[]> text =
        CSysHelper::LoadKorvaneResource(p.builtin_module, CSysHelper::kBuiltInPlexMap, &size);
    if (!text) return kPlexMapBuiltinMissing;
    if (int r = compiler.CompileText(text.get(), size); r != 0) {
      show(CompileErrorText(compiler));
      return r;
    }
  }
  // Without the index the converter keeps every frame until its top-level element closes.
  IndexPlexMapPaths(*p.table->Tree());
  return 0;
}

void SetBuiltinPlexMapModule(HMODULE module) {
  ProcessState& p = Process();
  std::lock_guard<std::mutex> hold(p.table_mutex);
  p.builtin_module = module ? module : &kResourceModule_runtime_convert;
}
