// PlexoSync: converts a form document file through the built-in mapping table only to learn
// where the script blocks of the page come from, as pairs of form document line and page
// line; tools map script errors back to the form document with them.
#pragma once

#include <string>

#include "platform/com/unknown.h"
#include "runtime/convert/filter_converter.h"
#include "runtime/convert/plexo_converter.h"

struct tagPlexoSyncInfo {
  uint32_t ulXmlStartLine;
  uint32_t ulTransLine;
};

struct IPlexoSync : IUnknown {
  virtual HRESULT Reset() = 0;
  virtual HRESULT CollectionSyncData(BSTR bstrFilename, UINT* uSyncCount) = 0;
  virtual HRESULT GetSyncLine(UINT uIndex, tagPlexoSyncInfo* syncPlexoInfo) = 0;
  virtual HRESULT GetErrorString(BSTR* bstrError) = 0;
};
PLAT_INTERFACE_IID(IPlexoSync, IUnknown, "0E26256D-FCDF-4411-82D5-33D4524C9BC0");

constexpr CLSID CLSID_PlexoSync = plat::GuidFromLiteral("AB56DC67-FB97-4143-B165-21FB82D6488D");
inline constexpr char16_t kPlexoSyncProgId[] = u"Korvane.PlexoSync.1";

class CPlexoSync : public plat::ComObject<IPlexoSync> {
 public:
  CPlexoSync();
  HRESULT Reset() override;
  HRESULT CollectionSyncData(BSTR bstrFilename, UINT* uSyncCount) override;
  HRESULT GetSyncLine(UINT uIndex, tagPlexoSyncInfo* syncPlexoInfo) override;
  HRESULT GetErrorString(BSTR* bstrError) override;

 private:
  static int SyncWriter(void* host, const WCHAR* text, const PlexoSourcePosition* position);

  CFilterConverter converter_;
  CScriptLinePairs pairs_;
  std::u16string error_text_;
};

HRESULT RegisterPlexoSync();
