// The source-line map: a conversion in source-line map mode whose writer keeps no page, only
// the line pairs of its script blocks.
#include "runtime/convert/plexo_sync.h"

#include "platform/com/class_registry.h"
#include "platform/sys/prompt.h"
#include "runtime/convert/builtin_plexmap.h"

namespace {

constexpr HRESULT kSyncFailed = 1;

}  // namespace

CPlexoSync::CPlexoSync() { pairs_.Reset(); }

HRESULT CPlexoSync::Reset() {
  pairs_.Reset();
  error_text_.clear();
  return S_OK;
}

HRESULT CPlexoSync::CollectionSyncData(BSTR bstrFilename, UINT* uSyncCount) {
  CPlexMapTable table;
  std::u16string error;
  const int compiled = CompileBuiltinPlexMap(table, &error);
  if (compiled != kPlexMapCompiled) {
    if (compiled == kPlexMapCompileError) {
      error_text_ = error;
      MessageBoxW(nullptr, error_text_.c_str(), u"PlexoSync", MB_OK);
    }
    table.Destroy();
    return kSyncFailed;
  }
  std::shared_ptr<CPathTree> registry;
  if (int r = BuildPrivateRegistry(&registry); r != 0) return r;

  const std::u16string file(plat::BstrView(bstrFilename));
  converter_.Begin(table.Tree().get(), registry.get(), file, &SyncWriter, nullptr, this);
  if (CPlexoDocument* document = converter_.Document()) document->SetMode(kPlexoModeSourceMap);
  if (IPlexoProjectManager* project = converter_.ProjectManager()) project->SetParamLoad(0);
  pairs_.Prepare(table.Tree().get());

  int parsed = ParseFormFile(converter_, file, &error_text_);
  if (parsed == kFormFileNotOpened) error_text_ = u"[" + file + u"] File not found";
  HRESULT result = parsed == kFormFileParsed ? S_OK : kSyncFailed;
  converter_.Release();
  table.Destroy();
  if (uSyncCount) *uSyncCount = static_cast<UINT>(pairs_.Count());
  return result;
}

HRESULT CPlexoSync::GetSyncLine(UINT uIndex, tagPlexoSyncInfo* syncPlexoInfo) {
  if (!syncPlexoInfo) return E_POINTER;
  PlexoLinePair pair;
  if (!pairs_.GetPair(uIndex, &pair)) {
    *syncPlexoInfo = {0, 0};
    return S_FALSE;
  }
  *syncPlexoInfo = {pair.form_line, pair.page_line};
  return S_OK;
}

HRESULT CPlexoSync::GetErrorString(BSTR* bstrError) {
  if (!bstrError) return E_POINTER;
  *bstrError = error_text_.empty() ? nullptr : plat::AllocBstr(error_text_);
  return S_OK;
}

int CPlexoSync::SyncWriter(void* host, const WCHAR* text, const PlexoSourcePosition* position) {
  auto* self = static_cast<CPlexoSync*>(host);
  if (!self) return 0;
  if (position) {
    self->pairs_.AddSourcePosition(static_cast<uint32_t>(position->line));
  } else if (text) {
    self->pairs_.ScanOutput(text);
  }
  return 0;
}

HRESULT RegisterPlexoSync() {
  return plat::RegisterComClassOf<CPlexoSync>(CLSID_PlexoSync, kPlexoSyncProgId,
                                              u"Korvane.PlexoSync", u"PlexoSync Class");
}
