// The text area's download over the page's URL downloads: headers read for the encoding,
// the first chunk checked under the same-origin rule, chunks passed on as they come.
#include "inputctl/textarea/text_download.h"

#include "common/origin_check.h"
#include "common/reply_encoding.h"
#include "platform/web/page.h"
#include "platform/web/url.h"

namespace {

class PageTextDownload;

// The callback the binding holds; it outlives its download when aborted, so it reaches the
// download only through a pointer the download clears.
class Callback : public plat::ComObject<IBindStatusCallback, IHttpNegotiate> {
 public:
  explicit Callback(PageTextDownload* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }

  HRESULT OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT OnProgress(ULONG, ULONG, ULONG status, LPCWSTR text) override;
  HRESULT OnDataAvailable(DWORD, DWORD, const BYTE* data, DWORD size) override;
  HRESULT OnStopBinding(HRESULT result, LPCWSTR text) override;
  HRESULT OnResponse(DWORD, LPCWSTR headers) override;

 private:
  PageTextDownload* owner_;
};

class PageTextDownload : public CTextDownload {
 public:
  ~PageTextDownload() override { Abort(); }

  HRESULT Start(const TextDownloadRequest& request, ITextDownloadSink* sink) override {
    request_ = request;
    sink_ = sink;
    std::u16string page_url;
    plat::web::Document* document = request.site ? request.site->GetDocument() : nullptr;
    if (document) page_url = document->Url();
    data_url_ = page_url.empty() ? request.url : plat::web::CombineUrl(page_url, request.url);
    plat::web::BindRequest bind;
    bind.url = data_url_;
    bind.bind_flags = request.bind_flags;
    if (document) bind.cookies = document->Cookies();
    callback_ = plat::MakeComObject<Callback>(this);
    HRESULT hr = plat::web::BindToUrl(bind, callback_.get(), &binding_);
    if (FAILED(hr)) {
      callback_->Detach();
      callback_.Release();
    }
    return hr;
  }

  void Abort() override {
    if (callback_) callback_->Detach();
    callback_.Release();
    if (binding_) binding_->Abort();
    binding_.Release();
    sink_ = nullptr;
  }

  void Redirected(std::u16string_view target) { data_url_ = target; }

  void Headers(std::u16string_view head) {
    if (auto length = plat::web::ResponseHeader(head, u"Content-Length"); length && sink_) {
      uint64_t bytes = 0;
      bool digits = !length->empty() && length->size() <= 19;
      for (char16_t c : *length) {
        if (c < u'0' || c > u'9') digits = false;
        if (digits) bytes = bytes * 10 + static_cast<uint64_t>(c - u'0');
      }
      if (digits) sink_->OnDownloadLength(this, bytes);
    }
    auto encoding = plat::web::ResponseHeader(head, u"x-Encoding");
    if (!encoding || !sink_) return;
    auto bom = plat::web::ResponseHeader(head, u"x-BOM");
    sink_->OnDownloadEncoding(this, ReplyCodePage(*encoding, bom.value_or(u"")));
  }

  // False stops the binding.
  bool Chunk(std::string_view bytes) {
    if (!sink_) return false;
    if (first_ && request_.check_origin) {
      size_t skip = 0;
      std::u16string message;
      if (FAILED(CheckFirstChunk(request_.site, data_url_, request_.code_page, bytes, &skip,
                                 &message))) {
        refused_ = true;
        sink_->OnDownloadFailure(this, message);
        return false;
      }
      bytes.remove_prefix(std::min(skip, bytes.size()));
    }
    first_ = false;
    if (!bytes.empty()) sink_->OnDownloadChunk(this, bytes);
    return sink_ != nullptr;
  }

  void Stopped(HRESULT result, std::u16string_view text) {
    ITextDownloadSink* sink = sink_;
    if (!sink) return;
    if (FAILED(result) && !refused_) sink->OnDownloadFailure(this, text);
    if (sink_) sink_->OnDownloadEnd(this);
  }

 private:
  TextDownloadRequest request_;
  ITextDownloadSink* sink_ = nullptr;
  std::u16string data_url_;
  plat::CComPtr<Callback> callback_;
  plat::CComPtr<IBinding> binding_;
  bool first_ = true;
  bool refused_ = false;
};

HRESULT Callback::OnProgress(ULONG, ULONG, ULONG status, LPCWSTR text) {
  if (owner_ && status == BINDSTATUS_REDIRECTING && text) owner_->Redirected(text);
  return S_OK;
}
HRESULT Callback::OnDataAvailable(DWORD, DWORD, const BYTE* data, DWORD size) {
  if (!owner_) return E_ABORT;
  plat::CComPtr<Callback> keep(this);
  return owner_->Chunk(std::string_view(reinterpret_cast<const char*>(data), size)) ? S_OK
                                                                                    : E_ABORT;
}
HRESULT Callback::OnStopBinding(HRESULT result, LPCWSTR text) {
  plat::CComPtr<Callback> keep(this);
  if (owner_) owner_->Stopped(result, text ? std::u16string_view(text) : std::u16string_view());
  return S_OK;
}
HRESULT Callback::OnResponse(DWORD, LPCWSTR headers) {
  if (owner_ && headers) owner_->Headers(headers);
  return S_OK;
}

}  // namespace

std::unique_ptr<CTextDownload> MakePageTextDownload() {
  return std::make_unique<PageTextDownload>();
}
