// The resource handler over a path tree: the table node "RESOURCE[<thread id>]" under the
// root "ROOT" holds one entry per resource, its escaped value a task-allocator text held by
// reference (type 12).
#include "runtime/base/resource_handler.h"

#include <array>
#include <cstring>

#include "platform/com/dispatch_adapter.h"
#include "platform/com/class_registry.h"
#include "platform/sys/thread.h"
#include "runtime/base/document_fetch.h"

namespace {

constexpr const WCHAR* kRootName = u"ROOT";
constexpr uint32_t kRootBuckets = 10;

WCHAR* CopyToTaskMem(std::u16string_view text) {
  auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  copy[text.size()] = 0;
  return copy;
}

std::u16string TextOf(const void* data) {
  return data ? std::u16string(static_cast<const WCHAR*>(data)) : std::u16string();
}

}  // namespace

int ResourceTableFreeValue(const WCHAR*, void** data, uint32_t length, uint32_t type) {
  if (type == kResourceEntryType && length == 0 && data && *data) {
    CoTaskMemFree(*data);
    *data = nullptr;
  }
  return 0;
}

// Resource files: outside quotes only "=" and comments ("/*" to "*/") count; quoted strings
// alternate between name and value ("" inside stands for one quote). A pair is taken when
// both strings are non-empty and an "=" stood outside quotes since the previous value.
std::vector<std::pair<std::u16string, std::u16string>> ParseResourceFile(std::u16string_view text) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  std::u16string name;
  bool want_value = false;
  bool equals = false;
  size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
      size_t end = text.find(u"*/", i + 2);
      i = end == std::u16string_view::npos ? text.size() : end + 2;
      continue;
    }
    if (c == u'=') equals = true;
    if (c != u'"') {
      ++i;
      continue;
    }
    std::u16string s;
    bool closed = false;
    for (++i; i < text.size(); ++i) {
      if (text[i] != u'"') {
        s += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == u'"') {
        s += u'"';
        ++i;
      } else {
        closed = true;
        ++i;
        break;
      }
    }
    if (!closed) break;  // an unterminated string ends the file
    if (!want_value) {
      name = std::move(s);
    } else {
      if (!name.empty() && !s.empty() && equals) pairs.emplace_back(std::move(name), std::move(s));
      name.clear();
      equals = false;
    }
    want_value = !want_value;
  }
  return pairs;
}

std::u16string EscapeResourceValue(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char16_t c = value[i];
    switch (c) {
      case u'"':
        out += u"&quot;";
        break;
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'\\':
        // The escape keeps the next character as it stands (a final backslash is dropped).
        if (i + 1 < value.size()) out += value[++i];
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

CResourceHandler::~CResourceHandler() { ReleaseResource(); }

void CResourceHandler::SetTablePath() {
  table_path_ = u"/RESOURCE[" + plat::HexText(GetCurrentThreadId()) + u"]";
}

PathTreeNode* CResourceHandler::Table() const {
  if (!tree_ || table_path_.empty()) return nullptr;
  return tree_->FindPath(table_path_.c_str());
}

void CResourceHandler::FreeEntryValue(PathTreeEntry* entry) {
  if (!entry || entry->type != kResourceEntryType || entry->length != 0) return;
  CoTaskMemFree(entry->data);
  entry->data = nullptr;
}

void CResourceHandler::FreeTableValues(PathTreeNode* table) {
  // Values are freed here whatever the tree's callback does: a lent tree's callback may not
  // know type 12.
  struct Ctx {
    CPathTree* tree;
    PathTreeNode* table;
  } ctx{tree_, table};
  tree_->EnumChildren(
      table,
      [](const WCHAR* name, void*, uint32_t, uint32_t type, uint32_t, uint32_t, void* user) -> int {
        if (type != kResourceEntryType) return 0;
        auto* c = static_cast<Ctx*>(user);
        PathTreeEntry* entry = nullptr;
        if (c->tree->FindChild(c->table, name, &entry) == kPathFound) FreeEntryValue(entry);
        return 0;
      },
      &ctx);
}

HRESULT CResourceHandler::Attach(VARIANT varData) {
  if (varData.vt == (VT_BYREF | VT_UI1) && varData.pbVal) {
    ReleaseResource();
    tree_ = reinterpret_cast<CPathTree*>(varData.pbVal);
    own_tree_ = false;
    lent_ = true;
    SetTablePath();
  }
  return S_OK;
}

HRESULT CResourceHandler::CreateResource(LONG nHashSize) {
  SetTablePath();
  if (!tree_) {
    tree_ = new (std::nothrow) CPathTree();
    if (!tree_) return E_OUTOFMEMORY;
    own_tree_ = true;
    lent_ = false;
    tree_->SetFreeCallback(ResourceTableFreeValue);
  }
  PathTreeNode* root = tree_->GetRoot();
  if (!root && tree_->CreateNode(nullptr, kRootName, kRootBuckets, &root) != kPathOk) {
    ReleaseResource();
    return E_FAIL;
  }
  std::u16string name = table_path_.substr(1);
  uint32_t buckets = nHashSize > 0 ? static_cast<uint32_t>(nHashSize) : 1;
  if (tree_->CreateNode(root, name.c_str(), buckets, nullptr) != kPathOk) {
    ReleaseResource();
    return E_FAIL;
  }
  hash_size_ = nHashSize;
  return S_OK;
}

HRESULT CResourceHandler::ReleaseResource() {
  if (own_tree_) delete tree_;
  tree_ = nullptr;
  own_tree_ = false;
  lent_ = false;
  items_.clear();
  collected_ = false;
  return S_OK;
}

HRESULT CResourceHandler::Load(BSTR bstrURL, VARIANT_BOOL bIsOverWriteMode) {
  if (!tree_ || !Table()) {
    HRESULT hr = CreateResource(hash_size_);
    if (FAILED(hr)) return hr;
  }
  std::u16string text;
  // A download that fails loads nothing; the handler answers success as its callers expect.
  if (FAILED(FetchDocumentText(plat::BstrView(bstrURL), &text))) return S_OK;
  for (const auto& [name, value] : ParseResourceFile(text)) {
    plat::CComBSTR key(name);
    plat::CComBSTR val(value);
    if (FAILED(Insert(key, val, bIsOverWriteMode))) break;
  }
  return S_OK;
}

HRESULT CResourceHandler::Insert(BSTR bstrKey, BSTR bstrValue, VARIANT_BOOL bIsDupUpdate) {
  if (!tree_) return E_FAIL;
  WCHAR* copy = CopyToTaskMem(EscapeResourceValue(plat::BstrView(bstrValue)));
  if (!copy) return E_FAIL;
  PathTreeNode* table = Table();
  std::u16string key(plat::BstrView(bstrKey));
  int rc =
      table ? tree_->InsertEntry(table, key.c_str(), copy, 0, kResourceEntryType) : kPathNoNode;
  if (rc == kPathOk) return S_OK;
  PathTreeEntry* entry = nullptr;
  if (rc == kPathEntryExists && bIsDupUpdate == VARIANT_TRUE &&
      tree_->FindChild(table, key.c_str(), &entry) == kPathFound &&
      entry->type == kResourceEntryType) {
    FreeEntryValue(entry);
    entry->data = copy;
    return S_OK;
  }
  CoTaskMemFree(copy);
  return E_FAIL;
}

HRESULT CResourceHandler::Delete(BSTR bstrKey) {
  PathTreeNode* table = Table();
  if (!table) return E_FAIL;
  std::u16string key(plat::BstrView(bstrKey));
  PathTreeEntry* entry = nullptr;
  if (tree_->FindChild(table, key.c_str(), &entry) == kPathFound) {
    if (entry->type & kPathChildNode) return E_FAIL;
    FreeEntryValue(entry);
    tree_->RemoveEntry(table, key.c_str());
  }
  return S_OK;
}

HRESULT CResourceHandler::CollectResource() {
  if (!tree_) return S_FALSE;
  PathTreeNode* table = Table();
  if (!table) return E_FAIL;
  struct Ctx {
    std::vector<std::pair<std::u16string, std::u16string>>* items;
    size_t capacity;
  } ctx{&items_, tree_->CountEntries(table)};
  items_.clear();
  items_.reserve(ctx.capacity);
  tree_->EnumChildren(
      table,
      [](const WCHAR* name, void* data, uint32_t, uint32_t type, uint32_t, uint32_t,
         void* user) -> int {
        auto* c = static_cast<Ctx*>(user);
        if ((type & kPathChildNode) || c->items->size() >= c->capacity) return 0;
        c->items->emplace_back(name ? std::u16string(name) : std::u16string(), TextOf(data));
        return 0;
      },
      &ctx);
  collected_ = true;
  return S_OK;
}

HRESULT CResourceHandler::get_Resource(BSTR bstrKey, BSTR* value) {
  PathTreeNode* table = Table();
  if (!table) return E_FAIL;
  std::u16string key(plat::BstrView(bstrKey));
  PathTreeEntry* entry = nullptr;
  if (tree_->FindChild(table, key.c_str(), &entry) != kPathFound) return E_FAIL;
  if (entry->type & kPathChildNode) return E_FAIL;
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(TextOf(entry->data));
  return S_OK;
}

HRESULT CResourceHandler::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!tree_) return S_FALSE;
  if (PathTreeNode* table = Table()) *count = static_cast<LONG>(tree_->CountEntries(table));
  return S_OK;
}

HRESULT CResourceHandler::get_ItemName(LONG nIndex, BSTR* name) {
  if (!collected_ || nIndex < 0 || static_cast<size_t>(nIndex) >= items_.size()) return E_FAIL;
  if (name) *name = plat::AllocBstr(items_[static_cast<size_t>(nIndex)].first);
  return S_OK;
}

HRESULT CResourceHandler::get_ItemValue(LONG nIndex, BSTR* value) {
  if (!collected_ || nIndex < 0 || static_cast<size_t>(nIndex) >= items_.size()) return E_FAIL;
  if (value) *value = plat::AllocBstr(items_[static_cast<size_t>(nIndex)].second);
  return S_OK;
}

HRESULT CResourceHandler::ClearResource() {
  if (!tree_) return E_FAIL;
  SetTablePath();
  PathTreeNode* root = tree_->GetRoot();
  if (!root) return E_FAIL;
  if (PathTreeNode* table = Table()) {
    FreeTableValues(table);
    if (tree_->DeleteNode(table) != kPathOk) return E_FAIL;
  }
  std::u16string name = table_path_.substr(1);
  if (tree_->CreateNode(root, name.c_str(), static_cast<uint32_t>(kResourceDefaultHashSize),
                        nullptr) != kPathOk) {
    return E_FAIL;
  }
  return S_OK;
}

// Script reaches every member except Attach, whose argument is a pointer into the process.
std::span<const plat::DispMember<CResourceHandler>> CResourceHandler::DispMembers() {
  using Self = CResourceHandler;
  using plat::disp::Get;
  using plat::disp::Method;
  using plat::disp::OptionalArgs;
  static const std::array<plat::DispMember<Self>, 11> kMembers = {{
      {u"Load", 2, DISPATCH_METHOD, Method<&Self::Load, OptionalArgs>},
      {u"CreateResource", 3, DISPATCH_METHOD, Method<&Self::CreateResource>},
      {u"ReleaseResource", 4, DISPATCH_METHOD, Method<&Self::ReleaseResource>},
      {u"Insert", 5, DISPATCH_METHOD, Method<&Self::Insert, OptionalArgs>},
      {u"Delete", 6, DISPATCH_METHOD, Method<&Self::Delete, OptionalArgs>},
      {u"CollectResource", 7, DISPATCH_METHOD, Method<&Self::CollectResource>},
      {u"Resource", 8, DISPATCH_PROPERTYGET, Get<&Self::get_Resource, false, OptionalArgs>},
      {u"Count", 9, DISPATCH_PROPERTYGET, Get<&Self::get_Count>},
      {u"ItemName", 10, DISPATCH_PROPERTYGET, Get<&Self::get_ItemName>},
      {u"ItemValue", 11, DISPATCH_PROPERTYGET, Get<&Self::get_ItemValue>},
      {u"ClearResource", 12, DISPATCH_METHOD, Method<&Self::ClearResource>},
  }};
  return kMembers;
}

HRESULT CreateResourceHandler(IResourceHandler** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto handler = plat::MakeComObject<CResourceHandler>();
  if (!handler) return E_OUTOFMEMORY;
  return handler->QueryInterface(plat::iid_of<IResourceHandler>(), reinterpret_cast<void**>(out));
}

HRESULT RegisterResourceHandler() {
  return plat::RegisterComClassOf<CResourceHandler>(CLSID_ResourceHandler, kResourceHandlerProgId,
                                                    u"Korvane.ResourceHandler",
                                                    u"ResourceHandler Class");
}
