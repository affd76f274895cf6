// The mapping-table export: table setup, file and memory exports and the export writer.
#include "runtime/convert/tr_map_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "platform/com/dispatch_adapter.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/sys/files.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "runtime/convert/builtin_plexmap.h"

int ExportEncodingKind(std::u16string_view name) {
  if (plat::EqualNoCaseAscii(name, u"utf8")) return kExportUtf8;
  if (plat::EqualNoCaseAscii(name, u"utf16") || plat::EqualNoCaseAscii(name, u"unicode"))
    return kExportUtf16;
  return kExportAnsi;
}

void AppendExportText(CGrowBuffer* buffer, int encoding, bool* mark_written,
                      std::u16string_view text) {
  switch (encoding) {
    case kExportUtf8: {
      if (!*mark_written) GrowBufferAppendBytes(buffer, "\xEF\xBB\xBF", 3);
      // Encoded straight into the buffer where it has room for the longest form; otherwise
      // (a buffer with a maximum near) only the bytes the text takes are asked for.
      const uint64_t most = uint64_t{plat::utf8::kMaxBytesPerUnit} * text.size();
      BYTE* room = most <= UINT32_MAX ? GrowBufferRoom(buffer, static_cast<uint32_t>(most)) : nullptr;
      if (room) {
        char* end = plat::utf8::EncodeTo(text, reinterpret_cast<char*>(room));
        GrowBufferCommit(buffer, static_cast<uint32_t>(end - reinterpret_cast<char*>(room)));
      } else {
        std::string bytes = plat::text::FromUtf16(text, CP_UTF8);
        GrowBufferAppendBytes(buffer, bytes.data(), static_cast<int>(bytes.size()));
      }
      break;
    }
    case kExportUtf16: {
      if (!*mark_written) GrowBufferAppendBytes(buffer, "\xFF\xFE", 2);
      std::string bytes;
      bytes.reserve(text.size() * 2);
      for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
      }
      GrowBufferAppendBytes(buffer, bytes.data(), static_cast<int>(bytes.size()));
      break;
    }
    default: {
      std::string bytes = plat::text::FromUtf16(text, CP_ACP);
      GrowBufferAppendBytes(buffer, bytes.data(), static_cast<int>(bytes.size()));
      break;
    }
  }
  *mark_written = true;
}

CTrMapExport::CTrMapExport() = default;

CTrMapExport::~CTrMapExport() {
  converter_.Release();
  table_.Destroy();
  if (fd_ >= 0) ::close(fd_);
  GrowBufferFree(output_);
}

int CTrMapExport::UseTableText(std::string text) {
  table_text_ = std::move(text);
  return TrmEnvInitialize() == S_OK ? 0 : 1;
}

HRESULT CTrMapExport::TrmEnvInitialize() {
  target_ = 0;
  mark_written_ = false;
  table_.Destroy();
  has_table_ = false;
  std::u16string error;
  int r = kPlexMapCompiled;
  if (table_text_) {
    const int roots = table_.CreateRoots();
    r = roots == 0 ? CompilePlexMapText(table_, table_text_->data(), table_text_->size(), &error)
                   : kPlexMapRootsFailed;
  } else {
    r = CompileBuiltinPlexMap(table_, &error);
  }
  switch (r) {
    case kPlexMapCompiled:
      has_table_ = true;
      return S_OK;
    case kPlexMapRootsFailed:
      error_text_ += u"Initialize Fail PlexMap Manager";
      break;
    case kPlexMapResourceMissing:
      error_text_ += u"Load Fail PlexMapTable Data";
      break;
    default:
      error_text_ = error;
      break;
  }
  table_.Destroy();
  return S_FALSE;
}

void CTrMapExport::Finish() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  converter_.Release();
  table_.Destroy();
  has_table_ = false;
}

HRESULT CTrMapExport::TrmExportFile(BSTR bstrSourceFile, BSTR bstrTargetFile, BSTR bstrEncoding,
                                    BSTR bstrParameter) {
  if (!has_table_) TrmEnvInitialize();
  std::shared_ptr<CPathTree> registry;
  if (int r = BuildPrivateRegistry(&registry); r != 0) return r;
  target_ = 1;
  mark_written_ = false;
  write_failed_ = false;
  encoding_ = ExportEncodingKind(plat::BstrView(bstrEncoding));
  if (!has_table_) return S_FALSE;
  const std::u16string source(plat::BstrView(bstrSourceFile));
  converter_.Begin(table_.Tree().get(), registry.get(), source, &ExportWriter, nullptr, this);
  if (CPlexoDocument* document = converter_.Document()) document->SetMode(kPlexoModeExport);
  if (IPlexoProjectManager* project = converter_.ProjectManager(); project && bstrParameter) {
    project->SetDivsionParameter(bstrParameter);
    plat::CComBSTR value;
    if (SUCCEEDED(project->RParam(plat::CComBSTR(u"mgrfile"), &value)) && value.Length() > 0) {
      project->LoadManager(value);
      project->SetParamLoad(0);
    }
  }
  if (output_) GrowBufferClear(output_);
  fd_ = ::open(NativePath(plat::BstrView(bstrTargetFile)).c_str(),
               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_text_ = u"[" + source + u"] Target file create fail";
    Finish();
    return S_FALSE;
  }
  // A document cut short fails only in the final call; it is not exported either.
  int parsed = ParseFormFile(converter_, source, &error_text_);
  if (parsed == kFormFileNotOpened) {
    error_text_ = u"[" + source + u"] File not found";
    Finish();
    return S_FALSE;
  }
  HRESULT result = parsed == kFormFileParsed ? S_OK : S_FALSE;
  if (write_failed_) {
    // A page that could not be written whole is not reported as exported.
    error_text_ = u"[" + source + u"] Target file write fail";
    result = S_FALSE;
  }
  Finish();
  return result;
}

HRESULT CTrMapExport::TrmExportSource(BSTR bstrSource, BSTR bstrEncoding, BYTE** cspExport,
                                      INT* nLength) {
  if (cspExport) *cspExport = nullptr;
  if (nLength) *nLength = 0;
  target_ = 0;
  mark_written_ = false;
  encoding_ = ExportEncodingKind(plat::BstrView(bstrEncoding));
  if (!has_table_ && TrmEnvInitialize() != S_OK) return S_OK;
  {
    CPlexoDocument document;
    if (document.Create(table_.Tree().get(), this, nullptr, u"", &ExportWriter, nullptr) ==
        kPlexoDocOk) {
      document.SetMode(kPlexoModeExport);
      if (auto* converter = dynamic_cast<CPlexoConverter*>(document.Converter())) {
        converter->SetConverterHost(&converter_);
      }
      std::u16string_view source = plat::BstrView(bstrSource);
      std::string bytes;
      bytes.reserve(source.size() * 2);
      for (char16_t c : source) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
      }
      if (document.Parse(bytes.data(), static_cast<int>(bytes.size()), 0) != kPlexoDocOk) {
        error_text_ = document.ErrorText();
      }
      document.Parse(nullptr, 0, 0);
    }
  }
  if (output_) {
    uint32_t length = 0;
    BYTE* data = GrowBufferGetData(output_, &length);
    if (cspExport) *cspExport = data;
    if (nLength) *nLength = static_cast<INT>(length);
  }
  return S_OK;
}

HRESULT CTrMapExport::GetErrorMsg(BSTR* pbstrErrorMsg) {
  if (!pbstrErrorMsg) return E_POINTER;
  *pbstrErrorMsg = plat::AllocBstr(error_text_);
  return S_OK;
}

// The page in the export's encoding; a file export empties the buffer into the file after
// every piece.
int CTrMapExport::ExportWriter(void* host, const WCHAR* text, const PlexoSourcePosition*) {
  auto* self = static_cast<CTrMapExport*>(host);
  if (!self) return 0;
  if (text) text = self->converter_.Expander().Expand(text);
  if (!text) return 0;
  if (!self->output_) self->output_ = GrowBufferCreate(4096, 0);
  if (!self->output_) return 0;
  AppendExportText(self->output_, self->encoding_, &self->mark_written_, text);
  if (self->target_ == 1 && self->fd_ >= 0) {
    uint32_t length = 0;
    BYTE* data = GrowBufferGetData(self->output_, &length);
    std::string_view bytes(reinterpret_cast<const char*>(data), data ? length : 0);
    if (!bytes.empty() && !plat::files::WriteAll(self->fd_, bytes)) self->write_failed_ = true;
    GrowBufferClear(self->output_);
  }
  return 0;
}

std::span<const plat::DispMember<CTrMapExport>> CTrMapExport::DispMembers() {
  using Self = CTrMapExport;
  using plat::disp::CodeResult;
  using plat::disp::Get;
  static const std::array<plat::DispMember<Self>, 3> kMembers = {{
      {u"TrmEnvInitialize", 1, DISPATCH_METHOD, CodeResult<&Self::TrmEnvInitialize>},
      {u"TrmExportFile", 2, DISPATCH_METHOD,
       CodeResult<&Self::TrmExportFile, plat::disp::OptionalArgs>},
      {u"GetErrorMsg", 4, DISPATCH_METHOD, Get<&Self::GetErrorMsg>},
  }};
  return kMembers;
}

HRESULT RegisterTrMapExport() {
  return plat::RegisterComClassOf<CTrMapExport>(CLSID_TrMapExport, kTrMapExportProgId,
                                                u"Korvane.TrMapExport", u"TrMapExport Class");
}
