// The filter converter: document holder, output encoding of the page, nested document
// downloads through the runtime's HTTP client, and the failure box.
#include "runtime/convert/filter_converter.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "platform/sys/prompt.h"
#include "platform/text/code_page.h"
#include "platform/web/url.h"
#include "runtime/convert/markup_scan.h"
#include "runtime/convert/tr_map_export.h"
#include "runtime/convert/zstream.h"
#include "runtime/http/http_client.h"

namespace {

std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}
PlexoProjectManagerFactory& ProjectFactory() {
  static PlexoProjectManagerFactory factory;
  return factory;
}
VarResourceFactory& ResourceFactory() {
  static VarResourceFactory factory;
  return factory;
}

// The filter converter whose document is being parsed on this thread: its own writer and
// downloader serve it even when the callbacks' host is another object.
thread_local CFilterConverter* t_active = nullptr;

class ActiveScope {
 public:
  explicit ActiveScope(CFilterConverter* converter) : saved_(t_active) { t_active = converter; }
  ~ActiveScope() { t_active = saved_; }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;

 private:
  CFilterConverter* saved_;
};

CFilterConverter* Active(void* host) {
  return t_active ? t_active : static_cast<CFilterConverter*>(host);
}

bool IsFileUrl(std::u16string_view url) {
  if (url.size() < 5) return false;
  for (size_t i = 0; i < 5; ++i) {
    char16_t c = url[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != u"file:"[i]) return false;
  }
  return true;
}

// Collects a nested document's body, inflating a compressed one, within the size bound.
struct NestedBody {
  CGrowBuffer* buffer;
  CZStream inflater;
  bool inflating = false;
  bool failed = false;
  size_t bytes = 0;
};

int CollectNested(int, const void* data, int length, int phase, void* user) {
  auto* body = static_cast<NestedBody*>(user);
  if (phase == kHttpPhaseHead || phase == kHttpPhaseEnd || !data || length <= 0) return 1;
  const void* bytes = data;
  int count = length;
  if (phase == kHttpPhaseCompressed) {
    if (!body->inflating) {
      body->inflating = true;
      body->inflater.InitInflate(kZChunkSize);
      body->inflater.SetOutputLimit(kNestedDocumentMax);
    }
    bytes = body->inflater.Inflate(data, &count);
    int error = body->inflater.GetError();
    if (error != 0 && error != 1) {
      body->failed = true;
      return 0;
    }
    if (!bytes) return 1;
  }
  body->bytes += static_cast<size_t>(count);
  if (body->bytes > kNestedDocumentMax || GrowBufferAppendBytes(body->buffer, bytes, count) != 1) {
    body->failed = true;
    return 0;
  }
  return 1;
}

}  // namespace

void SetPlexoProjectManagerFactory(PlexoProjectManagerFactory factory) {
  std::lock_guard<std::mutex> hold(FactoryLock());
  ProjectFactory() = std::move(factory);
}

void SetPlexoResourceFactory(VarResourceFactory factory) {
  std::lock_guard<std::mutex> hold(FactoryLock());
  ResourceFactory() = std::move(factory);
}

struct CFilterConverter::Holder {
  std::unique_ptr<CPlexoDocument> document;
  CGrowBuffer* output = nullptr;
  uint32_t read_position = 0;
  int encoding_kind = kEncodingUndecided;
  bool first_chunk = true;
  ~Holder() { GrowBufferFree(output); }
};

CFilterConverter::CFilterConverter() = default;

CFilterConverter::~CFilterConverter() {
  holder_.reset();
  project_.reset();
}

CPlexoDocument* CFilterConverter::Document() const {
  return holder_ ? holder_->document.get() : nullptr;
}

void CFilterConverter::Release() { holder_.reset(); }

int CFilterConverter::Begin(CPathTree* table, void* context, std::u16string_view page_url,
                            PlexoWriter writer, PlexoDownloader downloader, void* host) {
  holder_.reset();
  auto holder = std::unique_ptr<Holder>(new (std::nothrow) Holder());
  if (!holder) return kPlexoDocNoMemory;
  holder->document = std::make_unique<CPlexoDocument>();
  first_write_ = true;
  unicode_ = false;
  last_error_.clear();

  PlexoProjectManagerFactory project_factory;
  VarResourceFactory resource_factory;
  {
    std::lock_guard<std::mutex> hold(FactoryLock());
    project_factory = ProjectFactory();
    resource_factory = ResourceFactory();
  }
  // The conversion's project manager and the expander's resource handler share the
  // context's resource table.
  project_.reset();
  if (project_factory) {
    std::unique_ptr<IPlexoProjectManager> project;
    if (SUCCEEDED(project_factory(&project)) && project) {
      VARIANT data;
      VariantInit(&data);
      data.vt = VT_BYREF | VT_UI1;
      data.pbVal = static_cast<BYTE*>(context);
      project->Attach(data);
      plat::CComBSTR url(page_url);
      project->SetBaseURL(url);
      project->SetUrlSearchParameter(url);
      project_ = std::move(project);
    }
  }
  expander_ = std::make_unique<CVarExpander>();
  if (resource_factory) expander_->Init(2048, context, resource_factory);
  page_url_ = std::u16string(page_url);

  int r = holder->document->Create(table, host ? host : this, nullptr, page_url,
                                   writer ? writer : &OwnWriter,
                                   downloader ? downloader : &OwnDownloader);
  if (auto* converter = dynamic_cast<CPlexoConverter*>(holder->document->Converter())) {
    converter->SetConverterHost(this);
  }
  holder_ = std::move(holder);
  return r;
}

void CFilterConverter::Fail() {
  CPlexoDocument* document = Document();
  if (!document) return;
  document->AppendError(u"XML Page : ");
  document->AppendError(page_url_);
  last_error_ = document->ErrorText();
  if (!quiet_) MessageBoxW(nullptr, last_error_.c_str(), kFilterCaption, MB_OK);
}

int CFilterConverter::Parse(const void* data, int length, int more) {
  CPlexoDocument* document = Document();
  if (!document) return kPlexoDocOk;
  ActiveScope scope(this);
  int kind = kEncodingUndecided;
  int r = document->Parse(data, length, more, &kind);
  if (holder_->first_chunk) {
    holder_->first_chunk = false;
    holder_->encoding_kind = kind;
  }
  return r;
}

int CFilterConverter::Write(const void* data, int length) {
  CPlexoDocument* document = Document();
  if (!document) return 0;
  ActiveScope scope(this);
  int kind = kEncodingUndecided;
  int r = document->Parse(data, length, 1, &kind);
  if (holder_->first_chunk) {
    holder_->first_chunk = false;
    holder_->encoding_kind = kind;
  }
  if (r != kPlexoDocOk) {
    Fail();
    return 0;
  }
  return 1;
}

HRESULT CFilterConverter::End() {
  CPlexoDocument* document = Document();
  if (!document) return S_OK;
  HRESULT result = S_OK;
  ActiveScope scope(this);
  if (!document->HasParser()) {
    // A failure that a write met has been reported already.
    result = E_FAIL;
  } else if (document->Parse(nullptr, 0, 0) != kPlexoDocOk) {
    Fail();
    result = E_FAIL;
  }
  // The output stays readable until the next Begin.
  holder_->document.reset();
  return result;
}

int CFilterConverter::HasOutput() const {
  if (!holder_ || !holder_->output) return 0;
  return holder_->output->length > holder_->read_position ? 1 : 0;
}

size_t CFilterConverter::PendingOutput() const {
  if (!holder_ || !holder_->output) return 0;
  return holder_->output->length - holder_->read_position;
}

void CFilterConverter::TruncateOutput(size_t pending) {
  if (!holder_ || !holder_->output || pending >= PendingOutput()) return;
  CGrowBuffer* out = holder_->output;
  out->length = holder_->read_position + static_cast<uint32_t>(pending);
  if (out->data) out->data[out->length] = 0;
}

int CFilterConverter::Read(void* buffer, int size) {
  if (!holder_ || !holder_->output || !buffer || size <= 0) return 0;
  CGrowBuffer* out = holder_->output;
  uint32_t left = out->length - holder_->read_position;
  uint32_t n = left < static_cast<uint32_t>(size) ? left : static_cast<uint32_t>(size);
  std::memcpy(buffer, out->data + holder_->read_position, n);
  holder_->read_position += n;
  if (holder_->read_position >= out->length) {
    GrowBufferClear(out);
    holder_->read_position = 0;
  }
  return static_cast<int>(n);
}

void CFilterConverter::LoadProjectFile(std::u16string_view url) {
  if (!project_) return;
  // A page loads project files of its own origin only, as the page URL's "mgrfile" does; a
  // page named by a plain path is a local file.
  auto origin = [](std::u16string_view u) -> std::optional<plat::web::UrlOrigin> {
    if (!plat::web::HasScheme(u)) return plat::web::UrlOrigin{u"file", u"", 0};
    return plat::web::GetUrlOrigin(u);
  };
  if (!page_url_.empty()) {
    auto target = origin(plat::web::CombineUrl(page_url_, url));
    auto page = origin(page_url_);
    if (!target || !page || *target != *page) return;
  }
  project_->LoadManager(plat::CComBSTR(url));
}

int CFilterConverter::ProjectResourceCount() {
  if (!project_) return 0;
  LONG count = 0;
  if (FAILED(project_->GetResourceCount(&count))) return 0;
  return count;
}

void CFilterConverter::EnableExpansion() { expander_->SetEnabled(true); }

// Page bytes by output encoding:
//   unicode page, ANSI or UTF-8 input   UTF-8, first piece preceded by EF BB BF
//   unicode page, UTF-16 input          UTF-16LE, first piece preceded by FF FE
//   otherwise                           the ANSI code page, no mark
int CFilterConverter::OwnWriter(void* host, const WCHAR* text, const PlexoSourcePosition*) {
  CFilterConverter* self = Active(host);
  if (!self || !self->holder_) return -1;
  Holder& holder = *self->holder_;
  const WCHAR* expanded = self->expander_->Expand(text);
  // The document decided its input encoding before the first text was written.
  const int kind = holder.document ? holder.document->EncodingKind() : holder.encoding_kind;
  if (self->first_write_) {
    self->first_write_ = false;
    CPlexoDocument* document = holder.document.get();
    auto* converter = document ? dynamic_cast<CPlexoConverter*>(document->Converter()) : nullptr;
    self->unicode_ = converter && converter->UnicodePage();
    if (!holder.output) holder.output = GrowBufferCreate(4096, 0);
    if (!holder.output) return -1;
    if (self->unicode_) {
      if (kind == kEncodingAnsi || kind == kEncodingUtf8) {
        GrowBufferAppendBytes(holder.output, "\xEF\xBB\xBF", 3);
      } else if (kind == kEncodingUtf16Le || kind == kEncodingUtf16Be) {
        GrowBufferAppendBytes(holder.output, "\xFF\xFE", 2);
      }
    }
  }
  if (!holder.output) holder.output = GrowBufferCreate(4096, 0);
  if (!holder.output || !expanded) return 0;
  // Encoded straight into the output, as plexo-convert writes a page.
  const std::u16string_view piece(expanded, TextLength(expanded));
  int encoding = kExportAnsi;
  if (self->unicode_ && (kind == kEncodingUtf16Le || kind == kEncodingUtf16Be)) {
    encoding = kExportUtf16;
  } else if (self->unicode_ && (kind == kEncodingAnsi || kind == kEncodingUtf8)) {
    encoding = kExportUtf8;
  }
  bool mark_written = true;  // the mark went out with the first piece, above
  AppendExportText(holder.output, encoding, &mark_written, piece);
  return 0;
}

int CFilterConverter::OwnDownloader(void* host, const WCHAR* url, CGrowBuffer* buffer) {
  CFilterConverter* self = Active(host);
  if (!url || !buffer) return -1;
  std::u16string page = self ? self->page_url_ : std::u16string();
  std::u16string target = plat::web::CombineUrl(page, url);
  // A page from elsewhere may not pull local files into itself.
  if (IsFileUrl(target) && !page.empty() && !IsFileUrl(page)) return -1;
  CHttpClient client;
  if (!page.empty()) client.SetBaseUrl(plat::text::FromUtf16(page, CP_UTF8));
  NestedBody body;
  body.buffer = buffer;
  int status = client.Request("GET", plat::text::FromUtf16(url, CP_UTF8), CollectNested, &body);
  // A body the origin cut short is no document: it is left out like one that failed.
  return !body.failed && client.AnsweredWhole(status) ? 1 : -1;
}
