// The minimal load path: Reset downloads the buffer image that DataID names and ends the load
// with the same notices, errors and row position as the full load engine does for a
// buffer-image reply.
#include "dataset/control/dataset_load.h"

#include <utility>

#include "dataset/control/dataset_control.h"
#include "platform/web/page.h"

using plat::CComBSTR;
using plat::CComPtr;

namespace {

constexpr int kErrLoadStart = 50012;
constexpr int kErrTimeOut = 50073;
constexpr UINT kWatchdogId = 50001;
// A reply larger than this is refused rather than held in memory.
constexpr ULONGLONG kMaxReplyBytes = 1ull << 30;

std::u16string Trimmed(std::u16string_view text) {
  size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return {};
  size_t last = text.find_last_not_of(u" \t");
  return std::u16string(text.substr(first, last - first + 1));
}

}  // namespace

class CMinimalLoadPath::Download : public plat::ComObject<IBindStatusCallback> {
 public:
  explicit Download(CMinimalLoadPath* owner) : owner_(owner) {}

  // The owner no longer hears of this download.
  void Detach() { owner_ = nullptr; }
  void Abort() {
    if (binding_) binding_->Abort();
  }
  void SetBinding(IBinding* binding) {
    if (!binding_) binding_ = binding;
  }

  HRESULT OnStartBinding(DWORD, IBinding* binding) override {
    SetBinding(binding);
    return S_OK;
  }
  HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  HRESULT OnDataAvailable(DWORD, DWORD, const BYTE* data, DWORD size) override {
    if (owner_ && data && size) owner_->OnData(data, size);
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT result, LPCWSTR text) override {
    binding_.Release();
    if (CMinimalLoadPath* owner = std::exchange(owner_, nullptr)) {
      owner->OnEnd(result, text ? std::u16string_view(text) : std::u16string_view());
    }
    return S_OK;
  }

 private:
  CMinimalLoadPath* owner_;
  CComPtr<IBinding> binding_;
};

CMinimalLoadPath::CMinimalLoadPath(CLuDataSetU& control) : control_(control) {}

CMinimalLoadPath::~CMinimalLoadPath() {
  watchdog_.Stop();
  AbortDownload(false);
}

void CMinimalLoadPath::OnTimeout(void* owner, UINT) {
  auto* self = static_cast<CMinimalLoadPath*>(owner);
  self->watchdog_.Stop();
  std::weak_ptr<int> alive = self->alive_;
  self->page_thread_.Post([self, alive] {
    if (alive.lock()) self->AbortDownload(true);
  });
}

void CMinimalLoadPath::AbortDownload(bool timeout) {
  if (!download_) return;
  if (!timeout) watchdog_.Stop();
  if (timeout) {
    // The stop comes back through OnEnd, which reports the time-out.
    timed_out_ = true;
    download_->Abort();
    return;
  }
  CComPtr<Download> download = std::move(download_);
  download->Detach();
  download->Abort();
  received_.clear();
}

HRESULT CMinimalLoadPath::Reset() {
  CLuDataSetU& c = control_;
  const std::u16string url = Trimmed(c.data_id_copy_.view());
  if (url.empty()) return S_OK;
  AbortDownload(false);
  c.data_id_ = CComBSTR(url);
  c.error_code_ = 0;
  c.error_msg_ = CComBSTR(u"");
  c.status_ = 3;
  c.sinks_told_ = c.script_told_ = false;
  c.load_result_ = S_OK;
  c.table_.ClearAll();
  c.row_pos_ = -1;
  timed_out_ = false;
  received_.clear();
  control_.NotifyLoadStarted();

  plat::web::BindRequest request;
  request.url = url;
  if (c.site_ && c.site_->GetDocument()) request.cookies = c.site_->GetDocument()->Cookies();
  request.max_bytes = kMaxReplyBytes;
  download_ = plat::MakeComObject<Download>(this);
  if (plat::MessageLoop* loop = plat::MessageLoop::Current()) {
    // Taken once: a running watchdog callback may read it.
    if (!has_page_thread_) {
      page_thread_ = loop->GetPoster();
      has_page_thread_ = true;
    }
    watchdog_.Start(this, kWatchdogId, static_cast<DWORD>(c.timeout_),
                    &CMinimalLoadPath::OnTimeout);
  }
  CComPtr<IBinding> binding;
  const HRESULT hr = plat::web::BindToUrl(request, download_, &binding);
  if (FAILED(hr)) {
    watchdog_.Stop();
    download_->Detach();
    download_.Release();
    c.load_result_ = E_FAIL;
    bool changed = false;
    c.FailLoad(kErrLoadStart, u"DataID=" + url, &changed);
    return S_OK;
  }
  if (download_) download_->SetBinding(binding);
  return S_OK;
}

void CMinimalLoadPath::OnData(const BYTE* data, size_t size) {
  watchdog_.Reset(0);
  received_.append(reinterpret_cast<const char*>(data), size);
}

void CMinimalLoadPath::OnEnd(HRESULT result, std::u16string_view text) {
  CLuDataSetU& c = control_;
  watchdog_.Stop();
  download_.Release();
  std::string reply = std::move(received_);
  received_.clear();
  bool changed = false;
  if (timed_out_ || result == INET_E_CONNECTION_TIMEOUT) {
    timed_out_ = false;
    c.load_result_ = E_FAIL;
    c.FailLoad(kErrTimeOut, {}, &changed);
    return;
  }
  if (FAILED(result)) {
    c.load_result_ = E_FAIL;
    c.FailLoad(kErrDownloadFailed, text, &changed);
    return;
  }
  const auto* bytes = reinterpret_cast<const BYTE*>(reply.data());
  if (reply.size() < 2 || bytes[0] != 0xFF || bytes[1] != 'G') {
    c.load_result_ = E_FAIL;
    c.FailLoad(kErrBadData, {}, &changed);
    return;
  }
  if (FAILED(c.LoadImage(bytes, static_cast<LONG>(reply.size()), true, true, false))) {
    // The image was refused: the error is reported; the load ends as failed.
    const int code = c.error_code_;
    c.FailLoad(code, {}, &changed);
    return;
  }
  const LONG columns = c.table_.CountColumn();
  c.NotifyLayoutChanged(columns);

  // The common end of a load.
  c.AfterLoad();
  c.last_load_url_ = CComBSTR(c.data_id_.view());
  c.table_.ClearAllMark();
  bool set_here = false;
  if (c.table_.CountRow() > 0 && c.row_pos_ < 0) {
    c.row_pos_ = 0;
    set_here = true;
  }
  if (c.row_pos_ >= 0) c.table_.SetRowMark(c.row_pos_, 1);
  const LONG rows = c.table_.CountRow();
  LONG before = c.row_pos_;
  if (!c.sinks_told_) {
    c.sinks_told_ = true;
    c.status_ = 4;
    c.sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnLoadCompleted(rows); });
  }
  if (set_here && c.row_pos_ == before) {
    const LONG pos = c.row_pos_ + 1;
    c.sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowPosChanged(pos); });
  }
  before = c.row_pos_;
  if (!c.script_told_) {
    c.script_told_ = true;
    c.events_.OnLoadCompleted(rows);
  }
  if (set_here && c.row_pos_ == before) c.events_.OnRowPosChanged(c.row_pos_ + 1);
}
