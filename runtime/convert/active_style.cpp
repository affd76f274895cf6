// The active style object over the style data store, with its dispatch table for page script
// and its class registration.
#include "runtime/convert/active_style.h"

#include <array>
#include <string>

#include "platform/com/dispatch_adapter.h"
#include "platform/com/class_registry.h"

namespace {

std::u16string_view View(BSTR text) { return plat::BstrView(text); }

// Writes a BSTR into a by-reference script argument when one was passed.
void WriteOutText(const VARIANT* arg, BSTR text) {
  if (arg && arg->vt == (VT_BYREF | VT_BSTR) && arg->pbstrVal) {
    SysFreeString(*arg->pbstrVal);
    *arg->pbstrVal = text;
    return;
  }
  SysFreeString(text);
}

}  // namespace

CPlexoActiveStyle::CPlexoActiveStyle() { EnsureStore(); }

bool CPlexoActiveStyle::EnsureStore() {
  if (store_) return true;
  auto store = std::make_unique<CPlexStyleStore>();
  if (store->Init() != 0) return false;
  store_ = std::move(store);
  return true;
}

HRESULT CPlexoActiveStyle::ImportPlexStyleString(BSTR bstrBaseUrl, BSTR bstrPlexStyleString) {
  if (!EnsureStore()) return E_OUTOFMEMORY;
  return store_->Import(View(bstrBaseUrl), View(bstrPlexStyleString), kStyleImportText);
}

HRESULT CPlexoActiveStyle::ImportPlexStyleUrl(BSTR bstrBaseUrl, BSTR bstrPlexStyleUrl) {
  if (!EnsureStore()) return E_OUTOFMEMORY;
  return store_->Import(View(bstrBaseUrl), View(bstrPlexStyleUrl), kStyleImportUrl);
}

HRESULT CPlexoActiveStyle::SelectPlexStyle(BSTR bstrElement, BSTR bstrID, BSTR bstrClass,
                                           BSTR bstrRef) {
  if (!store_) return S_FALSE;
  store_->Select(View(bstrElement), View(bstrClass), View(bstrID), View(bstrRef));
  return S_OK;
}

HRESULT CPlexoActiveStyle::UnselectPlexStyle() {
  if (!store_) return S_FALSE;
  return store_->Unselect() == 0 ? S_OK : S_FALSE;
}

HRESULT CPlexoActiveStyle::CollectStyleData(INT* nStyleDataCount) {
  if (!store_) return S_FALSE;
  int count = store_->Collect();
  if (nStyleDataCount) *nStyleDataCount = count;
  return count > 0 ? S_OK : S_FALSE;
}

HRESULT CPlexoActiveStyle::GetStyleData(INT nIndex, BSTR* pbstrName, BSTR* pbstrValue) {
  if (!store_) return E_FAIL;
  return store_->GetData(nIndex, pbstrName, pbstrValue) == 1 ? S_OK : S_FALSE;
}

HRESULT CPlexoActiveStyle::GetStyleDataString(BSTR bstrPair, BSTR bstrSector, BSTR* pbstrOut) {
  if (!store_) return S_FALSE;
  int count = store_->Collect();
  if (count <= 0) {
    if (pbstrOut) *pbstrOut = nullptr;
    return S_FALSE;
  }
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    plat::CComBSTR name;
    plat::CComBSTR value;
    if (store_->GetData(i, &name, &value) != 1) continue;
    text += name.view();
    text += View(bstrPair);
    text += value.view();
    text += View(bstrSector);
  }
  if (pbstrOut) *pbstrOut = plat::AllocBstr(text);
  return S_OK;
}

HRESULT CPlexoActiveStyle::GetStyleRealDataCount(INT* pnDataCount) {
  if (!store_) {
    if (pnDataCount) *pnDataCount = 0;
    return S_FALSE;
  }
  int count = store_->CountRaw();
  if (count <= 0) return S_FALSE;
  if (pnDataCount) *pnDataCount = count;
  return S_OK;
}

// GetStyleData answers through two by-reference arguments, so its line reads them itself.
std::span<const plat::DispMember<CPlexoActiveStyle>> CPlexoActiveStyle::DispMembers() {
  using Self = CPlexoActiveStyle;
  using plat::disp::Get;
  using plat::disp::Method;
  using plat::disp::OptionalArgs;
  static const std::array<plat::DispMember<Self>, 8> kMembers = {{
      {u"ImportPlexStyleString", 1, DISPATCH_METHOD,
       Method<&Self::ImportPlexStyleString, OptionalArgs>},
      {u"ImportPlexStyleUrl", 2, DISPATCH_METHOD, Method<&Self::ImportPlexStyleUrl, OptionalArgs>},
      {u"SelectPlexStyle", 3, DISPATCH_METHOD, Method<&Self::SelectPlexStyle, OptionalArgs>},
      {u"UnselectPlexStyle", 4, DISPATCH_METHOD, Method<&Self::UnselectPlexStyle>},
      {u"CollectStyleData", 5, DISPATCH_METHOD, Get<&Self::CollectStyleData>},
      {u"GetStyleData", 6, DISPATCH_METHOD,
       [](Self& self, WORD, plat::DispArgs& args, VARIANT*) -> HRESULT {
         LONG index = 0;
         HRESULT hr = args.GetI4(0, &index);
         if (FAILED(hr)) return hr;
         BSTR name = nullptr;
         BSTR value = nullptr;
         hr = self.GetStyleData(index, &name, &value);
         WriteOutText(args.at(1), name);
         WriteOutText(args.at(2), value);
         return hr;
       }},
      {u"GetStyleDataString", 7, DISPATCH_METHOD,
       Get<&Self::GetStyleDataString, false, OptionalArgs>},
      {u"GetStyleRealDataCount", 8, DISPATCH_METHOD, Get<&Self::GetStyleRealDataCount>},
  }};
  return kMembers;
}

HRESULT RegisterPlexoActiveStyle() {
  return plat::RegisterComClassOf<CPlexoActiveStyle>(
      CLSID_PlexoActiveStyle, kPlexoActiveStyleProgId, u"Korvane.PlexoActiveStyle",
      u"PlexoActiveStyle Class");
}
