// Design-time property pages: the page a control names through ISpecifyPropertyPages
// (IPropertyPage) and the frame's side of it (IPropertyPageSite), with the platform's IIDs and
// member order. A frame creates each page by CLSID, gives it its site and the objects it
// edits, activates it into a window of its own, and applies it; the page tells the site when
// its dirty state changes (OnStatusChange).
#pragma once

#include <algorithm>
#include <span>

#include "platform/com/bstr.h"
#include "platform/com/ole_control.h"

// OnStatusChange flags.
constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;

struct PROPPAGEINFO {
  ULONG cb = sizeof(PROPPAGEINFO);
  LPOLESTR pszTitle = nullptr;  // CoTaskMemAlloc'd; the frame frees it
  SIZEL size{};                 // pixels (cx, cy)
  LPOLESTR pszDocString = nullptr;
  LPOLESTR pszHelpFile = nullptr;
  DWORD dwHelpContext = 0;
};

struct IPropertyPageSite : IUnknown {
  virtual HRESULT OnStatusChange(DWORD flags) = 0;
  virtual HRESULT GetLocaleID(LCID* locale) = 0;
  virtual HRESULT GetPageContainer(IUnknown** container) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;
};
PLAT_INTERFACE_IID(IPropertyPageSite, IUnknown, "B196B28C-BAB4-101A-B69C-00AA00341D07");

struct IPropertyPage : IUnknown {
  virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
  // Creates the page's window as a child of parent over rect (parent's client pixels).
  virtual HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
  // The objects the page edits; count 0 releases them.
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  virtual HRESULT Show(UINT command) = 0;
  virtual HRESULT Move(LPCRECT rect) = 0;
  // S_OK when dirty, S_FALSE when clean.
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
  virtual HRESULT Help(LPCOLESTR help_dir) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;
};
PLAT_INTERFACE_IID(IPropertyPage, IUnknown, "B196B28D-BAB4-101A-B69C-00AA00341D07");

namespace plat {

// Answers ISpecifyPropertyPages::GetPages with the CLSIDs (a task-allocator array).
inline HRESULT AnswerPropertyPages(std::span<const CLSID> clsids, CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  if (clsids.empty()) return S_OK;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(clsids.size() * sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  std::copy(clsids.begin(), clsids.end(), pages->pElems);
  pages->cElems = static_cast<ULONG>(clsids.size());
  return S_OK;
}

}  // namespace plat
