// The shared registry's lookup tables, keyword lists and free callback.
#include "runtime/frames/frame_registry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/win/window.h"
#include "runtime/base/resource_handler.h"
#include "runtime/frames/frame_provider_iface.h"

namespace {

constexpr WCHAR kWindowTable[] = u"/FFWH";
constexpr WCHAR kPublicData[] = u"/__PUBLIC_DATA__";
constexpr WCHAR kClientAreas[] = u"/__P-ClientArea";
constexpr WCHAR kFrameIndex[] = u"/__P-FRAME_INDEX__";
// Client areas added and not yet removed (more, never fewer, than the table holds: a table
// that went with its registry is not counted down).
std::atomic<long> g_client_areas{0};
// Keyword pieces longer than this are skipped.
constexpr size_t kKeywordPieceMax = 27;

// The registry and its lock, held together while a function runs.
struct Held {
  std::lock_guard<std::recursive_mutex> lock{SharedRegistryMutex()};
  std::shared_ptr<CPathTree> tree = GetSharedRegistry();
};

void* FindValue(CPathTree& tree, const WCHAR* path, const WCHAR* name, uint32_t* length) {
  PathTreeEntry* e = nullptr;
  if (tree.FindByPath(path, name, &e) != kPathFound || !e) return nullptr;
  if (length) *length = e->length;
  return e->data;
}

}  // namespace

std::recursive_mutex& SharedRegistryMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

std::u16string RegistryHexName(uintptr_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out;
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value);
  return out;
}

std::u16string RegistryHexName(HWND window) {
  return RegistryHexName(reinterpret_cast<uintptr_t>(window));
}

// ---- Window lookup table --------------------------------------------------------------------

int AddWindowEntry(HWND window, PathTreeNode* node, const WCHAR* name, int32_t kind) {
  Held h;
  if (!h.tree) return 1;
  WindowEntry entry{};
  entry.window = window;
  entry.node = node;
  entry.kind = kind;
  if (name) {
    // Names beyond the record's room are cut; the frame index keeps the whole name.
    size_t n = std::min(std::char_traits<WCHAR>::length(name), kWindowEntryNameChars - 1);
    std::memcpy(entry.name, name, n * sizeof(WCHAR));
  }
  return h.tree->InsertByPath(kWindowTable, RegistryHexName(window).c_str(), &entry,
                              sizeof entry, kWindowEntryType);
}

int RemoveWindowEntry(HWND window) {
  Held h;
  if (!h.tree) return 1;
  return h.tree->RemoveByPath(kWindowTable, RegistryHexName(window).c_str());
}

WindowEntry* FindWindowEntry(HWND window) {
  Held h;
  if (!h.tree || !window) return nullptr;
  uint32_t length = 0;
  void* v = FindValue(*h.tree, kWindowTable, RegistryHexName(window).c_str(), &length);
  return length == sizeof(WindowEntry) ? static_cast<WindowEntry*>(v) : nullptr;
}

// ---- Client areas ---------------------------------------------------------------------------

int AddClientArea(HWND window, const ClientAreaRecord& value) {
  Held h;
  if (!h.tree) return 1;
  // Counted before the entry is in, so that the count is never below the table.
  g_client_areas.fetch_add(1, std::memory_order_acq_rel);
  const int result = h.tree->InsertByPath(kClientAreas, RegistryHexName(window).c_str(), &value,
                                          sizeof value, kClientAreaType);
  if (result != kPathOk) g_client_areas.fetch_sub(1, std::memory_order_acq_rel);
  return result;
}

int RemoveClientArea(HWND window) {
  Held h;
  if (!h.tree) return 1;
  const std::u16string name = RegistryHexName(window);
  // Counted down only for an entry that was there and is gone.
  const bool held = FindValue(*h.tree, kClientAreas, name.c_str(), nullptr) != nullptr;
  const int result = h.tree->RemoveByPath(kClientAreas, name.c_str());
  if (held && !FindValue(*h.tree, kClientAreas, name.c_str(), nullptr))
    g_client_areas.fetch_sub(1, std::memory_order_acq_rel);
  return result;
}

bool MayHaveClientArea() { return g_client_areas.load(std::memory_order_acquire) > 0; }

ClientAreaRecord* FindClientArea(HWND window) {
  Held h;
  if (!h.tree) return nullptr;
  uint32_t length = 0;
  void* v = FindValue(*h.tree, kClientAreas, RegistryHexName(window).c_str(), &length);
  return length == sizeof(ClientAreaRecord) ? static_cast<ClientAreaRecord*>(v) : nullptr;
}

// ---- Public data ----------------------------------------------------------------------------

int SetPublicData(const WCHAR* name, const void* data, uint32_t length) {
  Held h;
  if (!h.tree) return 1;
  return h.tree->InsertByPath(kPublicData, name, data, length, kPublicDataType);
}

int RemovePublicData(const WCHAR* name) {
  Held h;
  if (!h.tree) return 1;
  return h.tree->RemoveByPath(kPublicData, name);
}

void* GetPublicData(const WCHAR* name, uint32_t* length) {
  Held h;
  if (length) *length = 0;
  if (!h.tree) return nullptr;
  return FindValue(*h.tree, kPublicData, name, length);
}

// ---- Frame index ----------------------------------------------------------------------------

namespace {

void FreeFrameIndexRecord(FrameIndexRecord* record) {
  if (!record) return;
  delete[] record->nodes;
  delete[] record->flags;
  delete record;
}

bool AppendNode(FrameIndexRecord* record, PathTreeNode* node) {
  auto* nodes = new (std::nothrow) PathTreeNode*[record->count + 1];
  auto* flags = new (std::nothrow) uint8_t[record->count + 1];
  if (!nodes || !flags) {
    delete[] nodes;
    delete[] flags;
    return false;
  }
  std::copy(record->nodes, record->nodes + record->count, nodes);
  std::fill(flags, flags + record->count + 1, uint8_t{0});
  nodes[record->count] = node;
  delete[] record->nodes;
  delete[] record->flags;
  record->nodes = nodes;
  record->flags = flags;
  ++record->count;
  return true;
}

}  // namespace

int IsFrameIndexMissing(const WCHAR* name, FrameIndexRecord** entry) {
  Held h;
  if (entry) *entry = nullptr;
  if (!h.tree || !name) return 1;
  void* v = FindValue(*h.tree, kFrameIndex, name, nullptr);
  if (!v) return 1;
  if (entry) *entry = static_cast<FrameIndexRecord*>(v);
  return 0;
}

int AddFrameIndex(const WCHAR* name, PathTreeNode* node) {
  Held h;
  if (!h.tree) return 1;
  FrameIndexRecord* record = nullptr;
  if (IsFrameIndexMissing(name, &record) == 0) {
    if (!AppendNode(record, node)) return kPathOutOfMemory;
    ++record->references;
    return 0;
  }
  record = new (std::nothrow) FrameIndexRecord{nullptr, nullptr, 0, 1};
  if (!record || !AppendNode(record, node)) {
    FreeFrameIndexRecord(record);
    return kPathOutOfMemory;
  }
  int r = h.tree->InsertByPath(kFrameIndex, name, record, 0, kFrameIndexType);
  if (r != kPathOk) FreeFrameIndexRecord(record);
  return r;
}

int ReleaseFrameIndex(const WCHAR* name) {
  Held h;
  if (!h.tree) return 1;
  FrameIndexRecord* record = nullptr;
  if (IsFrameIndexMissing(name, &record) != 0) return 1;
  if (--record->references <= 0) h.tree->RemoveByPath(kFrameIndex, name);
  return 0;
}

int ReleaseWindowFrameIndex(HWND window) {
  Held h;
  WindowEntry* entry = FindWindowEntry(window);
  if (!entry) return 1;
  WCHAR name[kWindowEntryNameChars];
  std::memcpy(name, entry->name, sizeof name);
  return ReleaseFrameIndex(name);
}

// ---- Window nodes ---------------------------------------------------------------------------

WindowNodeRecord* NodeRecord(PathTreeNode* node) {
  Held h;
  if (!h.tree || !node) return nullptr;
  uint32_t length = 0;
  uint32_t type = 0;
  void* v = h.tree->GetNodeData(node, &length, &type);
  if (!v || length != sizeof(WindowNodeRecord)) return nullptr;
  if (type != kManagerRecordType && type != kFrameRecordType) return nullptr;
  return static_cast<WindowNodeRecord*>(v);
}

WindowNodeRecord* FindWindowNodeRecord(HWND window) {
  Held h;
  WindowEntry* entry = FindWindowEntry(window);
  return entry ? NodeRecord(entry->node) : nullptr;
}

IFrameProvider* GetWindowObject(HWND window) {
  Held h;
  WindowNodeRecord* record = FindWindowNodeRecord(window);
  return record ? record->object : nullptr;
}

IFrameProvider* FindChildFrame(HWND window, const WCHAR* name) {
  Held h;
  WindowEntry* entry = FindWindowEntry(window);
  PathTreeEntry* child = nullptr;
  if (!entry || !name || h.tree->FindChild(entry->node, name, &child) != kPathFound || !child ||
      !(child->type & kPathChildNode)) {
    return nullptr;
  }
  WindowNodeRecord* record = NodeRecord(static_cast<PathTreeNode*>(child->data));
  return record ? record->object : nullptr;
}

int HasChildFrame(HWND window, const WCHAR* name) {
  Held h;
  WindowEntry* entry = FindWindowEntry(window);
  if (!entry || !name) return 0;
  return h.tree->FindChild(entry->node, name, nullptr) == kPathFound ? 1 : 0;
}

int ParseKeywordList(const WCHAR* path, std::u16string_view text, uint32_t* mask) {
  Held h;
  if (mask) *mask = 0;
  if (!h.tree) return kPathNotFound;
  bool found = false;
  uint32_t value = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string piece(text.substr(start, end - start));
    if (!piece.empty() && piece.size() <= kKeywordPieceMax) {
      PathTreeEntry* e = nullptr;
      if (h.tree->FindByPath(path, piece.c_str(), &e) == kPathFound && e && e->data &&
          e->length == sizeof(uint32_t)) {
        uint32_t v = 0;
        std::memcpy(&v, e->data, sizeof v);
        value |= v;
        found = true;
      }
    }
    start = end + 1;
  }
  if (mask) *mask = value;
  return found ? 0 : kPathNotFound;
}

// ---- Free callback --------------------------------------------------------------------------

namespace {

int FreeFrameRecord(void** data) {
  auto* record = static_cast<WindowNodeRecord*>(*data);
  if (record->window) {
    ReleaseWindowFrameIndex(record->window);
    RemoveWindowEntry(record->window);
  }
  if (record->second) RemoveWindowEntry(record->second);
  if (record->object) {
    // The frame's own window goes first; its provider then frees what it holds. When the
    // registry itself is going (the last manager left), the provider is released without
    // its teardown, which its destructor then runs on its own.
    if (IsWindow(record->window)) DestroyWindow(record->window);
    if (GetSharedRegistry()) record->object->_ResouceFree();
    IFrameProvider* object = record->object;
    record->object = nullptr;
    object->Release();
  }
  if (IUnknown* reference = record->reference) {
    record->reference = nullptr;
    reference->Release();
  }
  return 0;
}

}  // namespace

int RegistryFreeCallback(const WCHAR* name, void** data, uint32_t length, uint32_t type) {
  if (!data || !*data) return 0;
  switch (type) {
    case kManagerRecordType:
      if (length == sizeof(WindowNodeRecord)) {
        auto* record = static_cast<WindowNodeRecord*>(*data);
        if (IUnknown* reference = record->reference) {
          record->reference = nullptr;
          reference->Release();
        }
      }
      return 0;
    case kFrameRecordType:
      return length == sizeof(WindowNodeRecord) ? FreeFrameRecord(data) : 0;
    case kFrameIndexType:
      FreeFrameIndexRecord(static_cast<FrameIndexRecord*>(*data));
      *data = nullptr;
      return 0;
    default:
      // The resource tables' values.
      return ResourceTableFreeValue(name, data, length, type);
  }
}
