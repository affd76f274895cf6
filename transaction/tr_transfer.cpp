// The transaction's POST: the binding runs on the platform's loader, which calls back on the
// page thread; only Abort may come from the watchdog's thread, so the binding it reaches is
// guarded.
#include "transaction/tr_transfer.h"

#include <chrono>
#include <new>

#include "common/reply_encoding.h"
#include "platform/sys/message_loop.h"
#include "platform/web/page.h"
#include "platform/web/url.h"
#include "support/ascii.h"

namespace {

constexpr std::string_view kContentType =
    "Content-Type:multipart/form-data; "
    "boundary=lantern27&pebbles&orchids&walrus&maple&19990715\r\n";

// The buffers the reply's custom headers are read into: a value that does not fit (with its
// terminator) is not read.
constexpr size_t kEncodingBuffer = 16;
constexpr size_t kBomBuffer = 8;

constexpr std::u16string_view kStreamReadError = u"STREAM read Error.";
constexpr std::u16string_view kTimeOut = u"TimeOut";

// The value of the named header, read into a buffer of `buffer` bytes: false when it is not
// there or does not fit with its terminator.
bool HeaderValue(std::u16string_view head, std::u16string_view name, size_t buffer,
                 std::string* value) {
  const std::optional<std::u16string_view> text = plat::web::ResponseHeader(head, name);
  if (!text || text->size() + 1 > buffer) return false;
  value->clear();
  for (char16_t c : *text) {
    if (c > 0x7F) return false;
    value->push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace

std::string TrRequestHeaderText(LONG transfer_code_page, bool param_encode,
                                std::u16string_view version) {
  std::string text(kContentType);
  if (const CReplyEncodingName* e = ReplyEncodingOf(transfer_code_page)) {
    text += "\r\nx-Encoding:";
    text += e->encoding;
    text += "\r\n";
    if (!e->bom.empty()) {
      text += "x-BOM:";
      text += e->bom;
      text += "\r\n";
    }
  }
  if (param_encode) text += "\r\nParamEncode:true\r\n";
  text += "\r\nX-UIClient:P40/T";
  for (char16_t c : version) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  text += "\r\n";
  return text;
}

std::vector<std::string> TrWireHeaders(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

HRESULT CTrTransfer::Create(CTrTransfer** out) {
  if (!out) return E_POINTER;
  auto* transfer = new (std::nothrow) CTrTransfer();
  if (!transfer) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
  transfer->AddRef();
  *out = transfer;
  return S_OK;
}

HRESULT CTrTransfer::SetPostData(const BYTE* body, size_t size) {
  std::vector<BYTE>().swap(post_data_);
  has_post_data_ = false;
  if (!body) return S_OK;
  try {
    post_data_.assign(body, body + size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  has_post_data_ = true;
  return S_OK;
}

HRESULT CTrTransfer::Start(const StartArgs& args) {
  HRESULT hr = SetPostData(args.body, args.body_size);
  if (FAILED(hr)) return hr;
  owner_ = args.owner;
  code_page_ = args.code_page;
  bind_flags_ = args.bind_flags;
  watchdog_ = args.watchdog;
  total_read_ = 0;
  timed_out_ = false;
  stopped_ = false;
  stop_result_ = S_OK;
  response_headers_.clear();
  active_ = true;

  plat::web::BindRequest request;
  // The page resolves the URL against its own address, as its bind host would.
  plat::web::Document* page = args.site ? args.site->GetDocument() : nullptr;
  request.url = page && !page->Url().empty() ? plat::web::CombineUrl(page->Url(), args.url)
                                             : args.url;
  if (page) request.cookies = page->Cookies();
  request.bind_flags = bind_flags_;
  request.verb = "POST";
  request.body.assign(post_data_.begin(), post_data_.end());
  if (has_post_data_) request.headers = TrWireHeaders(args.headers);

  // The reference the binding holds keeps the transfer alive until its stop notice; this one
  // keeps it alive through a synchronous wait.
  plat::CComPtr<CTrTransfer> self(this);
  hr = plat::web::BindToUrl(request, this);
  if (FAILED(hr)) {
    active_ = false;
    owner_ = nullptr;
    return hr;
  }
  if (!(bind_flags_ & BINDF_ASYNCHRONOUS)) {
    // A synchronous binding: the reply is delivered before Start returns. The watchdog (or
    // the loader's own bound) ends a silent one; a trickling one keeps the page thread here.
    plat::MessageLoop* loop = plat::MessageLoop::Current();
    while (loop && !stopped_) loop->PumpUntil([this] { return stopped_; }, std::chrono::hours(1));
  }
  return S_OK;
}

HRESULT CTrTransfer::Abort(bool timed_out) {
  if (!active_) return S_OK;
  plat::CComPtr<IBinding> binding;
  {
    std::lock_guard lock(binding_lock_);
    binding = binding_;
  }
  if (!binding) return S_OK;
  if (timed_out) timed_out_ = true;
  binding->Abort();
  return S_OK;
}

void CTrTransfer::Kick() {
  if (watchdog_) watchdog_->Kick(0);
}

HRESULT CTrTransfer::OnStartBinding(DWORD, IBinding* binding) {
  if (!active_) return E_FAIL;
  std::lock_guard lock(binding_lock_);
  binding_ = binding;
  return S_OK;
}

HRESULT CTrTransfer::OnProgress(ULONG, ULONG, ULONG status_code, LPCWSTR status_text) {
  Kick();
  if (status_code == BINDSTATUS_REDIRECTING && status_text && owner_)
    owner_->OnTransferError(this, static_cast<HRESULT>(BINDSTATUS_REDIRECTING), status_text);
  return S_OK;
}

HRESULT CTrTransfer::OnResponse(DWORD, LPCWSTR response_headers) {
  Kick();
  response_headers_ = response_headers ? response_headers : u"";
  return S_OK;
}

void CTrTransfer::ReadEncodingHeaders() {
  std::string encoding;
  std::string bom;
  if (!HeaderValue(response_headers_, u"x-Encoding", kEncodingBuffer, &encoding)) return;
  if (!HeaderValue(response_headers_, u"x-BOM", kBomBuffer, &bom)) return;
  if (owner_) owner_->SetReplyCodePage(encoding, bom);
}

HRESULT CTrTransfer::OnDataAvailable(DWORD flags, DWORD total, const BYTE* data, DWORD size) {
  const bool first = flags & BSCF_FIRSTDATANOTIFICATION;
  const bool last = flags & BSCF_LASTDATANOTIFICATION;
  if (first) ReadEncodingHeaders();
  if (!last) Kick();
  if (!active_) return S_OK;
  // The platform counts every byte so far; only what is new since the last notice is read.
  const DWORD fresh = total > total_read_ ? total - total_read_ : 0;
  if (fresh != 0) {
    if (!data || fresh > size) {
      if (owner_) owner_->OnTransferError(this, E_FAIL, kStreamReadError);
      Abort(false);
      return E_FAIL;
    }
    // The chunk goes out NUL-terminated (the terminator not counted), as readers expect.
    std::vector<BYTE> chunk;
    try {
      chunk.reserve(static_cast<size_t>(fresh) + 1);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    chunk.assign(data + (size - fresh), data + size);
    chunk.push_back(0);
    total_read_ += fresh;
    if (owner_) owner_->OnReplyData(this, chunk.data(), fresh);
  }
  if (last && active_) {
    active_ = false;
    if (owner_) owner_->OnReplyData(this, nullptr, 0);
  }
  return S_OK;
}

HRESULT CTrTransfer::OnStopBinding(HRESULT result, LPCWSTR text) {
  plat::CComPtr<CTrTransfer> self(this);  // the owner may drop its reference in a callback
  ITrTransferOwner* owner = owner_;
  stop_result_ = result;
  if (timed_out_) {
    if (owner) owner->OnTransferError(this, result, kTimeOut);
    timed_out_ = false;
  } else {
    if (watchdog_) watchdog_->Stop();
    // A binding that ended without its last chunk (refused, failed, aborted) still ends the
    // reply for the control.
    if (active_ && owner) owner->OnReplyData(this, nullptr, 0);
  }
  (void)text;
  {
    std::lock_guard lock(binding_lock_);
    binding_.Release();
  }
  owner_ = nullptr;
  code_page_ = 0;
  active_ = false;
  watchdog_ = nullptr;
  stopped_ = true;
  return S_OK;
}
