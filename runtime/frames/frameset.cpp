// Framesets: sizes, the layout of the cells, and the frames placed in them.
#include "runtime/frames/frameset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <mutex>

#include "platform/com/class_registry.h"
#include "platform/com/dispatch_adapter.h"
#include "runtime/frames/frame_provider.h"
#include "runtime/frames/frame_provider_iface.h"
#include "runtime/frames/frame_registry.h"
#include "runtime/frames/placement.h"
#include "support/c_decimal.h"

namespace {

using Self = CFrameset;
namespace d = plat::disp;

WCHAR Fold(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Fold(text[i]) != word[i]) return false;
  }
  return true;
}

std::u16string_view View(BSTR text) {
  return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// A computed extent: the value plus 0.3, truncated, kept inside 32 bits.
LONG Truncate(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<LONG>(std::clamp(std::trunc(value), double{INT32_MIN}, double{INT32_MAX}));
}

const VARIANT& Deref(const VARIANT& v) {
  const VARIANT* p = &v;
  while (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal) p = p->pvarVal;
  return *p;
}

// An argument that script left out.
bool Missing(const VARIANT& v) {
  return v.vt == VT_EMPTY || (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

}  // namespace

// ---- Sizes and truth values -----------------------------------------------------------------

void ParseFramesetSize(const VARIANT& in, LONG* size, LONG* percent) {
  const VARIANT& value = Deref(in);
  *percent = 0;
  if (Missing(value) || value.vt == VT_NULL) {
    *size = kFramesetStar;
    return;
  }
  if (value.vt == VT_BSTR) {
    std::u16string_view text = View(value.bstrVal);
    *size = support::ReadCDecimal(text);
    for (WCHAR c : text) {
      if (c == u'%') {
        *percent = 1;
        return;
      }
      if (c == u'*') {
        *size = kFramesetStar;
        return;
      }
    }
    return;
  }
  plat::CComVariant number;
  *size = SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) ? number.lVal : 0;
}

bool ParseFramesetBool(const VARIANT& in, bool fallback) {
  const VARIANT& value = Deref(in);
  if (value.vt == VT_BOOL) return value.boolVal != VARIANT_FALSE;
  if (value.vt != VT_BSTR) return fallback;
  std::u16string_view text = View(value.bstrVal);
  if (StartsWithNoCase(text, u"false") || StartsWithNoCase(text, u"no")) return false;
  if (StartsWithNoCase(text, u"true") || StartsWithNoCase(text, u"yes")) return true;
  return fallback;
}

// ---- Layout ---------------------------------------------------------------------------------

void LayOutFrameset(std::span<FramesetEntry> entries, int orientation, const FramesetBase& base) {
  const bool rows = orientation == kFramesetRows;
  const int64_t total = rows ? base.height : base.width;
  int64_t stars = 0, pct = 0, px = 0;
  for (FramesetEntry& e : entries) {
    e.x = base.x;
    e.y = base.y;
    e.cx = base.width;
    e.cy = base.height;
    if (e.size == kFramesetStar && !e.percent) {
      ++stars;
    } else if (e.percent) {
      pct += e.size;
    } else {
      px += e.size;
    }
  }
  if (entries.empty()) return;
  // Mode 0: pixels, the rest shared by the "*" cells. Mode 1: pixels scaled to fill. Mode 2:
  // pixels only, percent and "*" cells empty. Mode 3: pixels, then percent of the rest.
  int mode = 0;
  double f = 0, s = 0, b = 0;
  if (pct == 0) {
    if (px <= 0) return;
    if (stars > 0 && px < total) {
      mode = 0;
      f = Truncate(static_cast<double>(total - px) / static_cast<double>(stars) + 0.3);
    } else {
      mode = 1;
      s = static_cast<double>(px);
      b = static_cast<double>(total);
    }
  } else if (pct < 0) {
    return;
  } else if (px >= total) {
    mode = 2;
  } else {
    mode = 3;
    const int64_t rest = total - px;
    if (stars > 0 && pct < 100) {
      const double given = Truncate(static_cast<double>(rest) * static_cast<double>(pct) * 0.01);
      f = Truncate((static_cast<double>(rest) - given) / static_cast<double>(stars) + 0.3);
      b = given;
    } else {
      b = static_cast<double>(rest);
    }
    s = static_cast<double>(pct);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    FramesetEntry& e = entries[i];
    if (i > 0) {
      const FramesetEntry& prev = entries[i - 1];
      if (rows) {
        e.y = Truncate(static_cast<double>(prev.y) + prev.cy);
      } else {
        e.x = Truncate(static_cast<double>(prev.x) + prev.cx);
      }
    }
    const bool star = e.size == kFramesetStar && !e.percent;
    LONG extent = 0;
    switch (mode) {
      case 0:
        extent = star ? static_cast<LONG>(f) : e.size;
        break;
      case 1:
        extent = star ? static_cast<LONG>(f) : Truncate(e.size / s * b + 0.3);
        break;
      case 2:
        extent = star || e.percent ? 0 : e.size;
        break;
      default:
        extent = star        ? static_cast<LONG>(f)
                 : e.percent ? Truncate(e.size / s * b + 0.3)
                             : e.size;
        break;
    }
    (rows ? e.cy : e.cx) = extent;
  }
  // The last cell reaches the end of the base.
  FramesetEntry& last = entries.back();
  if (last.x != base.x || last.y != base.y || last.cx != base.width || last.cy != base.height) {
    // Cells before it that reach past the end leave it empty, not of negative extent.
    if (rows) {
      last.cy = std::max<LONG>(0, Truncate(static_cast<double>(base.y) + base.height - last.y));
    } else {
      last.cx = std::max<LONG>(0, Truncate(static_cast<double>(base.x) + base.width - last.x));
    }
  }
}

// ---- The object -----------------------------------------------------------------------------

CFrameset::~CFrameset() { entries_.clear(); }

std::span<const plat::DispMember<CFrameset>> CFrameset::DispMembers() {
  static const plat::DispMember<Self> kMembers[] = {
      {u"AddFrame", DISPID_FS_AddFrame, d::kMethod,
       d::Method<&Self::ScriptAddFrame, d::OptionalArgs>},
      {u"OverlapFrame", DISPID_FS_OverlapFrame, d::kMethod,
       d::Method<&Self::ScriptOverlapFrame, d::OptionalArgs>},
      {u"CreateSubFrameset", DISPID_FS_CreateSubFrameset, d::kGet,
       d::Get<&Self::ScriptCreateSubFrameset, false, d::OptionalArgs>},
      {u"size", DISPID_FS_size, d::kProp,
       d::Prop<&Self::get_size, &Self::put_size, false, d::OptionalArgs>},
  };
  return kMembers;
}

HRESULT RegisterFrameset() {
  return plat::RegisterComClassOf<CFrameset>(CLSID_Frameset, kFramesetProgId, u"Korvane.Frameset",
                                             u"Frameset Class");
}

void CFrameset::Init(IFrameProvider* owner, int orientation, const FramesetBase& base) {
  owner_ = owner;
  orientation_ = orientation;
  base_ = base;
}

void CFrameset::DetachOwner() {
  owner_ = nullptr;
  for (FramesetEntry& e : entries_) {
    if (e.sub) e.sub->DetachOwner();
  }
}

int CFrameset::OrientationOf(BSTR text) {
  std::u16string_view t = View(text);
  if (t.size() == 4 && StartsWithNoCase(t, u"cols")) return kFramesetCols;
  if (t.size() == 4 && StartsWithNoCase(t, u"rows")) return kFramesetRows;
  return -1;
}

HRESULT CFrameset::GetInterfaceSafetyOptions(REFIID, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  *supported = *enabled = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  return S_OK;
}

HRESULT CFrameset::SetInterfaceSafetyOptions(REFIID, DWORD, DWORD) { return S_OK; }

// ---- Frames and cells -----------------------------------------------------------------------

HRESULT CFrameset::CreateMember(BSTR id, BSTR url, bool show, bool border, bool chain) {
  if (!owner_) return E_FAIL;
  plat::CComBSTR title(u"FrameUnit");
  plat::CComBSTR src(url ? View(url) : std::u16string_view());
  plat::CComVariant x(LONG{0}), y(LONG{0}), cx(LONG{0}), cy(LONG{0});
  plat::CComVariant type(u"sunken");
  plat::CComVariant style(border ? u"border" : u"");
  plat::CComVariant shown(show ? u"show" : u"hide");
  HRESULT hr = owner_->CreateFrame(id, src, title, &x, &y, &cx, &cy, &type, &style, &shown,
                                   chain ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  LONG handle = 0;
  owner_->get_FHWND(&handle);
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<ULONG>(handle)));
  if (plat::CComPtr<IFrameProvider> member = FindChildFrame(window, id)) member->_IsFramesetWindow();
  return hr;
}

HRESULT CFrameset::AddFrame(BSTR bstrID, BSTR bstrURL, VARIANT varSize, VARIANT varShow,
                            VARIANT varBorder, VARIANT varResize, VARIANT varEventChain) {
  if (!bstrID) return E_INVALIDARG;
  // A full table takes no more cells: refused before a frame is made that would have none.
  if (entries_.size() >= kFramesetEntryLimit) return E_FAIL;
  const bool show = ParseFramesetBool(varShow, true);
  const bool border = ParseFramesetBool(varBorder, false);
  ParseFramesetBool(varResize, false);  // read, and of no effect
  const bool chain = ParseFramesetBool(varEventChain, false);
  HRESULT hr = CreateMember(bstrID, bstrURL, show, border, chain);
  if (FAILED(hr)) return hr;
  FramesetEntry entry;
  entry.id = std::u16string(View(bstrID));
  ParseFramesetSize(varSize, &entry.size, &entry.percent);
  entries_.push_back(std::move(entry));
  LayOutFrameset(entries_, orientation_, base_);
  Apply();
  return hr;
}

HRESULT CFrameset::OverlapFrame(BSTR bstrID, BSTR bstrURL, VARIANT varShow, VARIANT varBorder,
                                VARIANT varEventChain) {
  if (!bstrID) return E_INVALIDARG;
  const bool show = ParseFramesetBool(varShow, true);
  const bool border = ParseFramesetBool(varBorder, false);
  const bool chain = ParseFramesetBool(varEventChain, false);
  HRESULT hr = CreateMember(bstrID, bstrURL, show, border, chain);
  if (FAILED(hr)) return hr;
  // Without a cell before it the frame stays where it was made.
  if (!entries_.empty()) entries_.back().overlaps.emplace_back(View(bstrID));
  Apply();
  return hr;
}

HRESULT CFrameset::get_CreateSubFrameset(BSTR bstrSortType, VARIANT varSize, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const int orientation = OrientationOf(bstrSortType);
  if (orientation < 0 || !owner_) return E_FAIL;
  if (entries_.size() >= kFramesetEntryLimit) return E_FAIL;
  FramesetEntry entry;
  entry.id = kSubFramesetUnitId;
  entry.kind = 1;
  ParseFramesetSize(varSize, &entry.size, &entry.percent);
  entries_.push_back(std::move(entry));
  LayOutFrameset(entries_, orientation_, base_);
  FramesetEntry& cell = entries_.back();
  plat::CComPtr<CFrameset> sub = plat::MakeComObject<CFrameset>();
  sub->Init(owner_, orientation, {cell.x, cell.y, cell.cx, cell.cy});
  cell.sub = sub;
  HRESULT hr = sub->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  Apply();
  return hr;
}

FramesetEntry* CFrameset::Find(std::u16string_view id, CFrameset** holder, INT* overlap_index) {
  for (FramesetEntry& e : entries_) {
    if (e.kind == 1 && e.sub) {
      if (FramesetEntry* found = e.sub->Find(id, holder, overlap_index)) return found;
      continue;
    }
    if (e.id == id) {
      *holder = this;
      return &e;
    }
    for (size_t i = 0; i < e.overlaps.size(); ++i) {
      if (e.overlaps[i] != id) continue;
      if (overlap_index) *overlap_index = static_cast<INT>(i);
      *holder = this;
      return &e;
    }
  }
  return nullptr;
}

HRESULT CFrameset::_GetFrameLinkInfoById(BSTR bstrID, INT* pnOverlapIndex, VARIANT* pvarInfo) {
  CFrameset* holder = nullptr;
  FramesetEntry* entry = Find(View(bstrID), &holder, pnOverlapIndex);
  if (!entry) return S_FALSE;
  if (pvarInfo) {
    VariantClear(pvarInfo);
    pvarInfo->vt = VT_BYREF | VT_UI1;
    pvarInfo->pbVal = reinterpret_cast<BYTE*>(entry);
  }
  return S_OK;
}

HRESULT CFrameset::put_size(BSTR bstrID, VARIANT value) {
  CFrameset* holder = nullptr;
  FramesetEntry* entry = Find(View(bstrID), &holder, nullptr);
  if (!entry) return S_FALSE;
  ParseFramesetSize(value, &entry->size, &entry->percent);
  LayOutFrameset(holder->entries_, holder->orientation_, holder->base_);
  holder->Apply();
  return S_OK;
}

HRESULT CFrameset::get_size(BSTR bstrID, VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  CFrameset* holder = nullptr;
  const FramesetEntry* entry = Find(View(bstrID), &holder, nullptr);
  if (!entry) {
    pVal->vt = VT_NULL;
    return S_OK;
  }
  if (entry->size == kFramesetStar && !entry->percent) {
    pVal->vt = VT_BSTR;
    pVal->bstrVal = SysAllocString(u"*");
  } else if (entry->percent) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", entry->size);
    const std::u16string wide(text, text + std::char_traits<char>::length(text));
    pVal->vt = VT_BSTR;
    pVal->bstrVal = SysAllocString(wide.c_str());
  } else {
    pVal->vt = VT_I4;
    pVal->lVal = entry->size;
  }
  return S_OK;
}

HRESULT CFrameset::_OnResizeEvent(RECT rcBase) {
  // The caller passes the width and height in the right and bottom fields.
  base_ = {rcBase.left, rcBase.top, rcBase.right, rcBase.bottom};
  LayOutFrameset(entries_, orientation_, base_);
  Apply();
  return S_OK;
}

void CFrameset::Apply() {
  for (const FramesetEntry& e : entries_) {
    if (e.kind == 1) {
      if (e.sub) e.sub->_OnResizeEvent(RECT{e.x, e.y, e.cx, e.cy});
      continue;
    }
    for (const std::u16string& id : e.overlaps) Place(id, e);
    Place(e.id, e);
  }
}

void CFrameset::Place(const std::u16string& id, const FramesetEntry& cell) {
  if (!owner_) return;
  LONG handle = 0;
  owner_->get_FHWND(&handle);
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<ULONG>(handle)));
  if (plat::CComPtr<IFrameProvider> frame = FindChildFrame(window, id.c_str())) {
    frame->SetPlacement(cell.x, cell.y, cell.cx, cell.cy);
  }
}

// ---- Script entries -------------------------------------------------------------------------

HRESULT CFrameset::ScriptAddFrame(BSTR id, BSTR url, VARIANT size, VARIANT show, VARIANT border,
                                  VARIANT resize, VARIANT chain) {
  return AddFrame(id, url, size, show, border, resize, chain);
}

HRESULT CFrameset::ScriptOverlapFrame(BSTR id, BSTR url, VARIANT show, VARIANT border,
                                      VARIANT chain) {
  return OverlapFrame(id, url, show, border, chain);
}

HRESULT CFrameset::ScriptCreateSubFrameset(BSTR type, VARIANT size, VARIANT* out) {
  IDispatch* d = nullptr;
  HRESULT hr = get_CreateSubFrameset(type, size, &d);
  return DispatchResult(hr, d, out);
}
