// The frame provider's lookup of other frames (by path, by name, and as dynamic members of
// the provider), its extension store and the session frame of the root frame.
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/com/bstr.h"
#include "platform/web/page.h"
#include "runtime/frames/frame_events.h"
#include "runtime/frames/frame_provider.h"
#include "runtime/frames/frame_registry.h"
#include "support/ascii.h"

namespace {

// Lookup codes: a path with "/" and a plain name.
constexpr int kLookupPath = 25;
constexpr int kLookupName = 26;
constexpr int kLookupFailed = 1;
constexpr int kProviderIdLimit = 64;
// Dynamic member kinds.
constexpr int32_t kDynamicFrame = 0;
constexpr int32_t kDynamicPageMember = 1;
// The extension store: its root node and the type of its values.
constexpr uint32_t kExtBuckets = 100;
constexpr uint32_t kExtValueType = 1;
constexpr char16_t kShowSessionDialog[] = u"show session dialog";

std::u16string_view View(BSTR text) { return plat::BstrView(text); }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  return support::EqualNoCaseAscii(a, b);
}

// The store owns each value: a VARIANT on the heap, cleared and freed with its entry.
int FreeExtValue(const WCHAR*, void** data, uint32_t, uint32_t type) {
  if (type == kExtValueType && data && *data) {
    auto* value = static_cast<VARIANT*>(*data);
    VariantClear(value);
    delete value;
    *data = nullptr;
  }
  return 0;
}

uint32_t NodeType(const CPathTree& tree, PathTreeNode* node) {
  uint32_t length = 0;
  uint32_t type = 0;
  tree.GetNodeData(node, &length, &type);
  return type;
}

// The key of a "Data" access: a text of at least one character.
bool DataKey(BSTR name, const VARIANT& param, std::u16string* key) {
  const VARIANT* p = &param;
  while (p && p->vt == (VT_BYREF | VT_VARIANT)) p = p->pvarVal;
  if (!EqualNoCase(View(name), u"Data") || !p || p->vt != VT_BSTR || SysStringLen(p->bstrVal) == 0)
    return false;
  *key = std::u16string(View(p->bstrVal));
  return true;
}

}  // namespace

// ---- Lookup ---------------------------------------------------------------------------------

PathTreeNode* CFrameProvider::OwnNode() const {
  WindowEntry* entry = frame_hwnd_ ? FindWindowEntry(frame_hwnd_) : nullptr;
  return entry ? entry->node : nullptr;
}

PathTreeNode* CFrameProvider::LookupPath(std::u16string_view path, int* code) const {
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  *code = kLookupFailed;
  std::shared_ptr<CPathTree> tree = GetSharedRegistry();
  PathTreeNode* node = tree && !path.empty() ? OwnNode() : nullptr;
  if (!node) return nullptr;
  *code = path.find(u'/') == std::u16string_view::npos ? kLookupName : kLookupPath;
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t end = path.find(u'/', start);
    std::u16string segment(
        path.substr(start, end == std::u16string_view::npos ? path.npos : end - start));
    if (segment.empty() && first) {
      // The frame tree's root: the manager node above this frame.
      while (node && NodeType(*tree, node) != kManagerRecordType) node = CPathTree::ParentOf(node);
      if (!node) return nullptr;
    } else if (segment == u"..") {
      PathTreeNode* parent = CPathTree::ParentOf(node);
      if (parent && NodeRecord(parent)) node = parent;
    } else if (!segment.empty() && segment != u".") {
      PathTreeEntry* entry = nullptr;
      if (tree->FindChild(node, segment.c_str(), &entry) != kPathFound || !entry ||
          !(entry->type & kPathChildNode)) {
        return nullptr;
      }
      node = static_cast<PathTreeNode*>(entry->data);
    }
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return node;
}

PathTreeNode* CFrameProvider::LookupName(std::u16string_view name, uint32_t* type) const {
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  std::shared_ptr<CPathTree> tree = GetSharedRegistry();
  PathTreeNode* own = tree ? OwnNode() : nullptr;
  if (!own) return nullptr;
  std::u16string text(name);
  PathTreeEntry* entry = nullptr;
  if (tree->FindChild(own, text.c_str(), &entry) == kPathFound && entry) {
    *type = entry->type;
    return (entry->type & kPathChildNode) ? static_cast<PathTreeNode*>(entry->data) : nullptr;
  }
  FrameIndexRecord* index = nullptr;
  if (enable_global_id_ && IsFrameIndexMissing(text.c_str(), &index) == 0 && index &&
      index->count > 0) {
    *type = kFrameIndexType;
    return index->nodes[0];
  }
  return nullptr;
}

HRESULT CFrameProvider::get_Provider(BSTR wspID, IDispatch** pVal) {
  if (!wspID) return E_INVALIDARG;
  if (pVal) *pVal = nullptr;
  if (CheckNameLength(wspID, kProviderIdLimit, u"Provider-FrameID")) return S_FALSE;
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  int code = kLookupFailed;
  PathTreeNode* node = LookupPath(View(wspID), &code);
  if (!node && code == kLookupName) {
    uint32_t type = 0;
    node = LookupName(View(wspID), &type);
  }
  WindowNodeRecord* record = node ? NodeRecord(node) : nullptr;
  if (!record || !record->object) return S_FALSE;
  if (!pVal) return S_OK;
  return record->object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CFrameProvider::ScriptProvider(BSTR id, VARIANT* out) {
  IDispatch* provider = nullptr;
  HRESULT hr = get_Provider(id, &provider);
  VariantInit(out);
  if (provider) {
    out->vt = VT_DISPATCH;
    out->pdispVal = provider;
  }
  return hr;
}

HRESULT CFrameProvider::get_EnableGlobalID(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = enable_global_id_;
  return S_OK;
}

HRESULT CFrameProvider::put_EnableGlobalID(VARIANT_BOOL value) {
  enable_global_id_ = value;
  return S_OK;
}

// ---- Dynamic members ------------------------------------------------------------------------

HRESULT CFrameProvider::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                      DISPID* ids) {
  HRESULT typelib = plat::DispatchImpl<CFrameProvider, IFrameProvider>::GetIDsOfNames(
      riid, names, count, lcid, ids);
  if (SUCCEEDED(typelib) || !frame_hwnd_ || !names || !names[0] || !ids) return typelib;
  const std::u16string_view name(names[0]);
  // A name the table cannot hold whole gets no dynamic member.
  if (name.size() >= CDispatchNameTable::kNameChars) return typelib;
  uint32_t type = 0;
  PathTreeNode* node = LookupName(name, &type);
  if (node && ((type & kPathChildNode) || type == kFrameIndexType)) {
    DISPID id = names_.Add(name, kDynamicFrame, 0);
    if (id < 0) return typelib;
    ids[0] = id;
    return S_OK;
  }
  plat::CComPtr<IDispatch> window;
  get_window(&window.p);
  if (!window) return typelib;
  HRESULT hr = window->GetIDsOfNames(riid, names, count, lcid, ids);
  if (FAILED(hr)) return hr;
  DISPID id = names_.Add(name, kDynamicPageMember, ids[0]);
  if (id < 0) return hr;  // the table is full: the window's own id and answer
  ids[0] = id;
  return S_OK;
}

bool CFrameProvider::InvokeDynamic(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepinfo,
                                   UINT* arg_error, HRESULT* hr) {
  std::u16string name;
  int32_t kind = 0;
  DISPID page_id = 0;
  if (!names_.Take(id, &name, &kind, &page_id)) return false;
  if (kind == kDynamicFrame) {
    plat::CComBSTR text(name);
    plat::CComVariant ignored;
    *hr = ScriptProvider(text, result ? result : &ignored);
  } else if (kind == kDynamicPageMember) {
    plat::CComPtr<IDispatch> window;
    get_window(&window.p);
    *hr = window ? window->Invoke(page_id, riid, lcid, flags, params, result, excepinfo, arg_error)
                 : S_FALSE;
  } else {
    *hr = S_FALSE;
  }
  return true;
}

// ---- Extension store ------------------------------------------------------------------------

HRESULT CFrameProvider::get_ExtProp(BSTR bstrName, VARIANT varParam, VARIANT* pVal) {
  if (!bstrName) return E_INVALIDARG;
  std::u16string key;
  if (!DataKey(bstrName, varParam, &key) || !ext_store_) return S_OK;
  PathTreeEntry* entry = nullptr;
  if (ext_store_->FindChild(ext_store_->GetRoot(), key.c_str(), &entry) != kPathFound || !entry ||
      !entry->data) {
    if (pVal) {
      VariantClear(pVal);
      pVal->vt = VT_EMPTY;
    }
    return S_FALSE;
  }
  if (!pVal) return E_POINTER;
  VariantClear(pVal);
  return VariantCopy(pVal, static_cast<VARIANT*>(entry->data));
}

HRESULT CFrameProvider::put_ExtProp(BSTR bstrName, VARIANT varParam, VARIANT value) {
  if (!bstrName) return E_INVALIDARG;
  std::u16string key;
  if (DataKey(bstrName, varParam, &key)) {
    if (!ext_store_) {
      auto store = std::make_unique<CPathTree>();
      store->SetFreeCallback(&FreeExtValue);
      if (store->CreateNode(nullptr, u"Root", kExtBuckets, nullptr) != kPathOk)
        return E_OUTOFMEMORY;
      ext_store_ = std::move(store);
    }
    auto* copy = new VARIANT;
    VariantInit(copy);
    if (HRESULT hr = VariantCopyInd(copy, &value); FAILED(hr)) {
      delete copy;
      return hr;
    }
    PathTreeNode* root = ext_store_->GetRoot();
    ext_store_->RemoveEntry(root, key.c_str());  // the old value is cleared and freed
    if (ext_store_->InsertEntry(root, key.c_str(), copy, 0, kExtValueType) != kPathOk) {
      VariantClear(copy);
      delete copy;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  if (View(bstrName) == u"ClearData" && value.vt == VT_BOOL && value.boolVal) ext_store_.reset();
  return S_OK;
}

// ---- Browser bars ---------------------------------------------------------------------------

namespace {
// The bars in the order of their names.
constexpr std::u16string_view kBarNames[] = {u"AddressBar", u"MenuBar", u"StatusBar", u"ToolBar"};
}  // namespace

HRESULT CFrameProvider::ControlViewTarget(const VARIANT& document, BSTR name,
                                          plat::CComPtr<IWebBrowser2>* browser, int* bar) {
  if (frame_id_) return E_NOINTERFACE;  // only the root provider answers
  const VARIANT* v = &document;
  while (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  plat::CComPtr<IDispatch> page_document;
  if (v && v->vt == VT_BSTR && EqualNoCase(View(v->bstrVal), u"auto")) {
    plat::CComPtr<IDispatch> outer;
    if (HRESULT hr = get_OuterWindow(&outer.p); FAILED(hr)) return hr;
    plat::CComVariant top, doc;
    if (!outer) return E_NOINTERFACE;
    if (HRESULT hr = plat::DispatchCallByName(outer, u"top", DISPATCH_PROPERTYGET, {}, &top);
        FAILED(hr))
      return hr;
    if (top.vt != VT_DISPATCH || !top.pdispVal) return E_NOINTERFACE;
    if (HRESULT hr =
            plat::DispatchCallByName(top.pdispVal, u"document", DISPATCH_PROPERTYGET, {}, &doc);
        FAILED(hr))
      return hr;
    if (doc.vt != VT_DISPATCH || !doc.pdispVal) return E_NOINTERFACE;
    page_document = doc.pdispVal;
  } else if (v && v->vt == VT_DISPATCH && v->pdispVal) {
    page_document = v->pdispVal;
  } else {
    return E_INVALIDARG;
  }
  *bar = -1;
  for (int i = 0; i < 4; ++i)
    if (EqualNoCase(View(name), kBarNames[i])) *bar = i;
  if (*bar < 0) return E_INVALIDARG;
  // The document's containing browser.
  plat::web::Document* page = plat::web::Document::FromDispatch(page_document);
  *browser = plat::ComQuery<IWebBrowser2>(page ? page->Browser() : nullptr);
  return *browser ? S_OK : E_NOINTERFACE;
}

namespace {
// One bar of the browser: read (value null: write `put`) through its own member.
HRESULT BarValue(IWebBrowser2* browser, int bar, VARIANT_BOOL* value, VARIANT_BOOL put) {
  using Get = HRESULT (IWebBrowser2::*)(VARIANT_BOOL*);
  using Put = HRESULT (IWebBrowser2::*)(VARIANT_BOOL);
  static constexpr Get kGet[] = {&IWebBrowser2::get_AddressBar, &IWebBrowser2::get_MenuBar,
                                 &IWebBrowser2::get_StatusBar, &IWebBrowser2::get_ToolBar};
  static constexpr Put kPut[] = {&IWebBrowser2::put_AddressBar, &IWebBrowser2::put_MenuBar,
                                 &IWebBrowser2::put_StatusBar, &IWebBrowser2::put_ToolBar};
  return value ? (browser->*kGet[bar])(value) : (browser->*kPut[bar])(put);
}
}  // namespace

HRESULT CFrameProvider::get_IEControlView(VARIANT varDocument, BSTR bstrCtrlName,
                                          VARIANT_BOOL* pVal) {
  plat::CComPtr<IWebBrowser2> browser;
  int bar = 0;
  if (HRESULT hr = ControlViewTarget(varDocument, bstrCtrlName, std::addressof(browser), &bar);
      FAILED(hr))
    return hr;
  if (!pVal) return E_POINTER;
  return BarValue(browser, bar, pVal, 0);
}

HRESULT CFrameProvider::put_IEControlView(VARIANT varDocument, BSTR bstrCtrlName,
                                          VARIANT_BOOL value) {
  plat::CComPtr<IWebBrowser2> browser;
  int bar = 0;
  if (HRESULT hr = ControlViewTarget(varDocument, bstrCtrlName, std::addressof(browser), &bar);
      FAILED(hr))
    return hr;
  return BarValue(browser, bar, nullptr, value);
}

// ---- Session frame --------------------------------------------------------------------------

HRESULT CFrameProvider::CreateSessionProvider(BSTR bstrURL, BSTR bstrSessionMode) {
  if (!frame_hwnd_) return E_PENDING;
  if (session_) return NTE_EXISTS;
  if (!bstrURL || !bstrSessionMode) return E_INVALIDARG;
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    WindowEntry* entry = FindWindowEntry(frame_hwnd_);
    if (!entry || entry->kind != kControlWindow) return E_ACCESSDENIED;
  }
  session_ = std::make_unique<CSessionFrame>();
  const int show = EqualNoCase(View(bstrSessionMode), kShowSessionDialog) ? 1 : 0;
  return session_->CreateSession(frame_hwnd_, static_cast<IFrameProvider*>(this), base_location_,
                                 bstrURL, show);
}

HRESULT CFrameProvider::CallSessionScript(BSTR bstrScriptMethodName, VARIANT* pVal) {
  int32_t kind = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    WindowEntry* entry = frame_hwnd_ ? FindWindowEntry(frame_hwnd_) : nullptr;
    if (!entry) return E_PENDING;
    kind = entry->kind;
  }
  if (!bstrScriptMethodName) return E_INVALIDARG;
  if (kind == kControlWindow) {
    if (!session_) return E_PENDING;
    if (pVal && !(pVal->vt == VT_BSTR && !pVal->bstrVal)) {
      return session_->CallScript(bstrScriptMethodName, pVal);
    }
    plat::CComVariant dropped;
    return session_->CallScript(bstrScriptMethodName, &dropped);
  }
  if (kind == kFrameWindow) {
    plat::CComPtr<IDispatch> root;
    plat::CComBSTR slash(u"/");
    HRESULT hr = get_Provider(slash, &root.p);
    plat::CComPtr<IFrameProvider> provider = plat::ComQuery<IFrameProvider>(root.p);
    if (!provider) return FAILED(hr) ? hr : S_FALSE;
    return provider->CallSessionScript(bstrScriptMethodName, pVal);
  }
  return E_ACCESSDENIED;
}

HRESULT CFrameProvider::ScriptCallSessionScript(BSTR name, VARIANT* out) {
  VariantInit(out);
  return CallSessionScript(name, out);
}

void CFrameProvider::FreeLookupServices() {
  ext_store_.reset();
  session_.reset();
}
