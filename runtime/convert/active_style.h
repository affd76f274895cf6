// The active style object: the COM face of the PlexStyle store. The converter makes one per
// conversion; pages and tools create it by ProgID. Sheets are imported as text or by URL,
// elements selected and unselected along the form's nesting, and the properties of the
// innermost element read out one by one or as one string.
#pragma once

#include <memory>

#include "platform/com/dispatch.h"
#include "runtime/convert/plex_style.h"

struct IPlexoActiveStyle : IDispatch {
  virtual HRESULT ImportPlexStyleString(BSTR bstrBaseUrl, BSTR bstrPlexStyleString) = 0;
  virtual HRESULT ImportPlexStyleUrl(BSTR bstrBaseUrl, BSTR bstrPlexStyleUrl) = 0;
  // Note the order: the id comes before the class.
  virtual HRESULT SelectPlexStyle(BSTR bstrElement, BSTR bstrID, BSTR bstrClass, BSTR bstrRef) = 0;
  virtual HRESULT UnselectPlexStyle() = 0;
  virtual HRESULT CollectStyleData(INT* nStyleDataCount) = 0;
  virtual HRESULT GetStyleData(INT nIndex, BSTR* pbstrName, BSTR* pbstrValue) = 0;
  virtual HRESULT GetStyleDataString(BSTR bstrPair, BSTR bstrSector, BSTR* pbstrOut) = 0;
  virtual HRESULT GetStyleRealDataCount(INT* pnDataCount) = 0;
};
PLAT_INTERFACE_IID(IPlexoActiveStyle, IDispatch, "053A57D7-1954-4062-B62D-383BB6CBF39B");

constexpr CLSID CLSID_PlexoActiveStyle =
    plat::GuidFromLiteral("A577585E-F674-4983-9476-E0750D1F3DF0");
inline constexpr char16_t kPlexoActiveStyleProgId[] = u"Korvane.PlexoActiveStyle.1";

class CPlexoActiveStyle
    : public plat::ComObject<plat::DispatchImpl<CPlexoActiveStyle, IPlexoActiveStyle>> {
 public:
  CPlexoActiveStyle();

  HRESULT ImportPlexStyleString(BSTR bstrBaseUrl, BSTR bstrPlexStyleString) override;
  HRESULT ImportPlexStyleUrl(BSTR bstrBaseUrl, BSTR bstrPlexStyleUrl) override;
  HRESULT SelectPlexStyle(BSTR bstrElement, BSTR bstrID, BSTR bstrClass, BSTR bstrRef) override;
  HRESULT UnselectPlexStyle() override;
  HRESULT CollectStyleData(INT* nStyleDataCount) override;
  HRESULT GetStyleData(INT nIndex, BSTR* pbstrName, BSTR* pbstrValue) override;
  HRESULT GetStyleDataString(BSTR bstrPair, BSTR bstrSector, BSTR* pbstrOut) override;
  HRESULT GetStyleRealDataCount(INT* pnDataCount) override;

  static std::span<const plat::DispMember<CPlexoActiveStyle>> DispMembers();

  // The store, for hosts that give it another sheet fetcher; null when it is missing.
  CPlexStyleStore* Store() { return store_.get(); }

 private:
  bool EnsureStore();

  std::unique_ptr<CPlexStyleStore> store_;
};

// Registers the class with the class registry under its CLSID and ProgIDs.
HRESULT RegisterPlexoActiveStyle();
