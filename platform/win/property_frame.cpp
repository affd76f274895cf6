// The property frame model: pages by CLSID from the class registry, one site per page that
// keeps the page's last status, one active page at a time inside the frame's dialog window.
#include "platform/win/property_frame.h"

#include <algorithm>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace plat::win {

class PropertyFrame::Site : public ComObject<IPropertyPageSite> {
 public:
  DWORD status = 0;
  HRESULT OnStatusChange(DWORD flags) override {
    status = flags;
    return S_OK;
  }
  HRESULT GetLocaleID(LCID* locale) override {
    if (!locale) return E_POINTER;
    *locale = 1042;
    return S_OK;
  }
  HRESULT GetPageContainer(IUnknown** container) override {
    if (container) *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
};

namespace {

INT_PTR FrameProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The page's place inside the frame: the frame's client area less a margin for its tabs.
constexpr int kPageLeft = 6;
constexpr int kPageTop = 28;

}  // namespace

PropertyFrame::PropertyFrame() = default;
PropertyFrame::~PropertyFrame() { Close(); }

HRESULT PropertyFrame::Open(std::span<IUnknown* const> objects, HWND owner) {
  Close();
  if (objects.empty() || !objects[0]) return E_INVALIDARG;
  CComPtr<ISpecifyPropertyPages> specify = ComQuery<ISpecifyPropertyPages>(objects[0]);
  if (!specify) return E_NOINTERFACE;
  CAUUID clsids;
  HRESULT hr = specify->GetPages(&clsids);
  if (FAILED(hr)) return hr;
  std::vector<CLSID> list(clsids.pElems, clsids.pElems + clsids.cElems);
  CoTaskMemFree(clsids.pElems);
  if (list.empty()) return E_NOINTERFACE;

  for (IUnknown* object : objects) objects_.emplace_back(object);
  std::vector<IUnknown*> raw;
  for (auto& o : objects_) raw.push_back(o.get());

  LONG width = 0, height = 0;
  for (const CLSID& clsid : list) {
    Entry entry{clsid, {}, MakeComObject<Site>(), {}, {}};
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid_of<IPropertyPage>(),
                          reinterpret_cast<void**>(&entry.page));
    if (FAILED(hr)) {
      Close();
      return hr;
    }
    entry.page->SetPageSite(entry.site);
    PROPPAGEINFO info;
    if (SUCCEEDED(entry.page->GetPageInfo(&info))) {
      if (info.pszTitle) entry.title = info.pszTitle;
      entry.size = info.size;
      CoTaskMemFree(info.pszTitle);
      CoTaskMemFree(info.pszDocString);
      CoTaskMemFree(info.pszHelpFile);
    }
    width = std::max(width, entry.size.cx);
    height = std::max(height, entry.size.cy);
    hr = entry.page->SetObjects(static_cast<ULONG>(raw.size()), raw.data());
    if (FAILED(hr)) {
      entry.page->SetPageSite(nullptr);
      Close();
      return hr;
    }
    pages_.push_back(std::move(entry));
  }

  // The frame's own dialog: room for the largest page, below a band for the page tabs.
  DialogTemplate frame;
  frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  frame.caption = u"Properties";
  frame.cx = static_cast<short>((width + 2 * kPageLeft) * 4 / kDialogBaseUnitX + 1);
  frame.cy = static_cast<short>((height + kPageTop + kPageLeft) * 8 / kDialogBaseUnitY + 1);
  window_ = CreateDialogIndirectParamW(nullptr, &frame, owner, &FrameProc, 0);
  if (!window_) {
    Close();
    return E_FAIL;
  }
  return ShowPage(0);
}

IPropertyPage* PropertyFrame::Page(size_t index) const {
  return index < pages_.size() ? pages_[index].page.get() : nullptr;
}

const CLSID& PropertyFrame::PageClsid(size_t index) const {
  static const CLSID none = GUID_NULL;
  return index < pages_.size() ? pages_[index].clsid : none;
}

std::u16string PropertyFrame::PageTitle(size_t index) const {
  return index < pages_.size() ? pages_[index].title : std::u16string();
}

HRESULT PropertyFrame::ShowPage(size_t index) {
  if (!window_ || index >= pages_.size()) return E_INVALIDARG;
  if (activated_) {
    pages_[active_].page->Deactivate();
    activated_ = false;
  }
  active_ = index;
  const Entry& entry = pages_[index];
  RECT place{kPageLeft, kPageTop, kPageLeft + entry.size.cx, kPageTop + entry.size.cy};
  HRESULT hr = entry.page->Activate(window_, &place, TRUE);
  if (FAILED(hr)) return hr;
  activated_ = true;
  entry.page->Show(SW_SHOW);
  return S_OK;
}

HWND PropertyFrame::PageWindow() const {
  return window_ && activated_ ? GetWindow(window_, GW_CHILD) : nullptr;
}

DWORD PropertyFrame::LastStatus(size_t index) const {
  return index < pages_.size() ? pages_[index].site->status : 0;
}

bool PropertyFrame::AnyDirty() const {
  return std::any_of(pages_.begin(), pages_.end(),
                     [](const Entry& e) { return e.page->IsPageDirty() == S_OK; });
}

HRESULT PropertyFrame::Apply() {
  for (Entry& entry : pages_) {
    if (entry.page->IsPageDirty() != S_OK) continue;
    HRESULT hr = entry.page->Apply();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT PropertyFrame::Ok() {
  HRESULT hr = Apply();
  if (SUCCEEDED(hr)) Close();
  return hr;
}

void PropertyFrame::Close() {
  if (activated_ && active_ < pages_.size()) pages_[active_].page->Deactivate();
  activated_ = false;
  for (Entry& entry : pages_) {
    entry.page->SetObjects(0, nullptr);
    entry.page->SetPageSite(nullptr);
  }
  pages_.clear();
  objects_.clear();
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
  active_ = 0;
}

HRESULT PropertyFrame::SendDesignToolRecord(const DesignToolRecord& record) {
  if (!activated_ || active_ >= pages_.size()) return E_UNEXPECTED;
  CComPtr<IDesignToolNotice> notice = ComQuery<IDesignToolNotice>(pages_[active_].page);
  if (!notice) return S_FALSE;
  return notice->OnDesignToolRecord(record);
}

}  // namespace plat::win
