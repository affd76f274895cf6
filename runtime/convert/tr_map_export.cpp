// The mapping-table export: table setup, file and memory exports and the export writer.
#include "runtime/convert/tr_map_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/com/class_registry.h"
#include "platform/text/code_page.h"
#include "runtime/convert/builtin_plexmap.h"

namespace {

constexpr int kExportBlock = 4095;

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

std::string NativePath(std::u16string_view path) {
  std::string out = plat::text::FromUtf16(path, CP_UTF8);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool WriteAll(int fd, const BYTE* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// A text argument; a missing one stays null.
HRESULT TextArg(plat::DispArgs& args, UINT index, plat::CComBSTR& out) {
  if (args.IsMissing(index)) return S_OK;
  std::u16string value;
  HRESULT hr = args.GetText(index, &value);
  if (SUCCEEDED(hr)) out.Attach(plat::AllocBstr(value));
  return hr;
}

}  // namespace

int ExportEncodingKind(std::u16string_view name) {
  if (EqualsNoCase(name, u"utf8")) return kExportUtf8;
  if (EqualsNoCase(name, u"utf16") || EqualsNoCase(name, u"unicode")) return kExportUtf16;
  return kExportAnsi;
}

void AppendExportText(CGrowBuffer* buffer, int encoding, bool* mark_written,
                      std::u16string_view text) {
  switch (encoding) {
    case kExportUtf8: {
      if (!*mark_written) GrowBufferAppendBytes(buffer, "\xEF\xBB\xBF", 3);
      std::string bytes = plat::text::FromUtf16(text, CP_UTF8);
      GrowBufferAppendBytes(buffer, bytes.data(), static_cast<int>(bytes.size()));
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
  int in = ::open(NativePath(source).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error_text_ = u"[" + source + u"] File not found";
    Finish();
    return S_FALSE;
  }
  HRESULT result = S_OK;
  std::array<char, kExportBlock> block;
  for (;;) {
    ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (converter_.Parse(block.data(), static_cast<int>(n), 1) != kPlexoDocOk) {
      if (CPlexoDocument* document = converter_.Document()) error_text_ += document->ErrorText();
      result = S_FALSE;
      break;
    }
  }
  // A document cut short fails only in the final call; it is not exported either.
  if (converter_.Parse(nullptr, 0, 0) != kPlexoDocOk && result == S_OK) {
    if (CPlexoDocument* document = converter_.Document()) error_text_ += document->ErrorText();
    result = S_FALSE;
  }
  ::close(in);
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
  InstallPlexoConverter();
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
    if (data && length > 0 && !WriteAll(self->fd_, data, length)) self->write_failed_ = true;
    GrowBufferClear(self->output_);
  }
  return 0;
}

std::span<const plat::DispMember<CTrMapExport>> CTrMapExport::DispMembers() {
  using Self = CTrMapExport;
  using Args = plat::DispArgs;
  static const std::array<plat::DispMember<Self>, 3> kMembers = {{
      {u"TrmEnvInitialize", 1, DISPATCH_METHOD,
       [](Self& self, WORD, Args&, VARIANT* result) -> HRESULT {
         HRESULT hr = self.TrmEnvInitialize();
         result->vt = VT_I4;
         result->lVal = hr;
         return S_OK;
       }},
      {u"TrmExportFile", 2, DISPATCH_METHOD,
       [](Self& self, WORD, Args& args, VARIANT* result) -> HRESULT {
         plat::CComBSTR source, target, encoding, parameter;
         HRESULT hr = TextArg(args, 0, source);
         if (SUCCEEDED(hr)) hr = TextArg(args, 1, target);
         if (SUCCEEDED(hr)) hr = TextArg(args, 2, encoding);
         if (SUCCEEDED(hr)) hr = TextArg(args, 3, parameter);
         if (FAILED(hr)) return hr;
         result->vt = VT_I4;
         result->lVal = self.TrmExportFile(source, target, encoding, parameter);
         return S_OK;
       }},
      {u"GetErrorMsg", 4, DISPATCH_METHOD,
       [](Self& self, WORD, Args&, VARIANT* result) -> HRESULT {
         BSTR out = nullptr;
         HRESULT hr = self.GetErrorMsg(&out);
         result->vt = VT_BSTR;
         result->bstrVal = out;
         return hr;
       }},
  }};
  return kMembers;
}

HRESULT RegisterTrMapExport() {
  plat::ClassInfo info;
  info.clsid = CLSID_TrMapExport;
  info.progid = kTrMapExportProgId;
  info.version_independent_progid = u"Korvane.TrMapExport";
  info.description = u"TrMapExport Class";
  info.create = plat::MakeClassFactory<CTrMapExport>();
  return plat::RegisterComClass(std::move(info));
}
