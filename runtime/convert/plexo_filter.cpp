// The content filter of form documents and the .pxd file methods.
#include "runtime/convert/plexo_filter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/com/dispatch_adapter.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/sys/files.h"
#include "platform/sys/prompt.h"
#include "platform/sys/thread.h"
#include "platform/text/code_page.h"
#include "runtime/base/sys_helper.h"
#include "runtime/convert/builtin_plexmap.h"

namespace {

constexpr size_t kRememberedUrlMax = 4095;
constexpr int kRepeatLimit = 3;
constexpr int kPendingRetries = 10;
constexpr ULONG kPendingStep = 128;
constexpr int kFileBlock = 4096;

// The filter's process-wide state: the browser version read once and the last URL that
// was passed through with its repeat count.
struct FilterProcessState {
  std::mutex lock;
  bool major_read = false;
  int major = 6;
  std::u16string last_url;
  int repeat = 0;
};

FilterProcessState& ProcessState() {
  static FilterProcessState state;
  return state;
}

// Writes the stream's output whole; false on a write error.
bool WriteAll(int fd, const BYTE* data, int length) {
  return plat::files::WriteAll(
      fd, std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
}

HRESULT RunFile(std::u16string_view source, std::u16string_view target, std::string* error,
                bool compress, uint64_t limit) {
  int in = ::open(NativePath(source).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return kPxdSourceNotOpened;
  int out = ::open(NativePath(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return kPxdTargetNotCreated;
  }
  CZStream stream;
  stream.SetOutputLimit(limit);
  int init = compress ? stream.InitDeflate(kFileBlock) : stream.InitInflate(kFileBlock);
  bool write_failed = false;
  bool read_failed = false;
  if (init == 1) {
    std::array<BYTE, kFileBlock> block;
    for (;;) {
      ssize_t n = ::read(in, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_failed = true;
      if (n <= 0) break;
      int length = static_cast<int>(n);
      const BYTE* output =
          compress ? stream.Deflate(block.data(), &length) : stream.Inflate(block.data(), &length);
      if (output && length > 0 && !WriteAll(out, output, length)) {
        write_failed = true;
        break;
      }
      if (compress && length < 0) break;  // the stream failed and was ended
      if (!compress) {
        const int e = stream.GetError();
        if (e != Z_OK && e != Z_STREAM_END) break;
      }
    }
    if (compress && stream.Mode() == CZStream::kModeDeflate && !write_failed) {
      int length = 0;
      uint32_t total = 0;
      const BYTE* output = stream.Finish(&length, &total);
      if (output && length > 0 && !WriteAll(out, output, length)) {
        write_failed = true;
      }
    }
  }
  HRESULT result = S_OK;
  int e = stream.GetError();
  if (!compress && e == Z_OK && init == 1) {
    // The input ended before the stream did: the file is cut short.
    e = kZErrTruncated;
    stream.SetError(e);
  }
  if ((compress && e != Z_OK) || (!compress && e != Z_STREAM_END)) {
    if (error) *error += stream.GetErrorText(e);
    result = E_FAIL;
  } else if (write_failed || read_failed) {
    if (error)
      *error +=
          std::string(write_failed ? "Write failed: " : "Read failed: ") + std::strerror(errno);
    result = E_FAIL;
  }
  if (compress) {
    stream.EndDeflate();
  } else {
    stream.EndInflate();
  }
  ::close(in);
  if (::close(out) != 0 && result == S_OK) {
    if (error) *error += std::string("Write failed: ") + std::strerror(errno);
    result = E_FAIL;
  }
  return result;
}

}  // namespace

HRESULT CompressFile(std::u16string_view source, std::u16string_view target, std::string* error) {
  return RunFile(source, target, error, true, 0);
}

HRESULT UncompressFile(std::u16string_view source, std::u16string_view target, std::string* error,
                       uint64_t limit) {
  return RunFile(source, target, error, false, limit);
}

bool PlexoFilterVerdict(std::u16string_view url, int browser_major, DWORD thread_id) {
  bool yes = false;
  bool file = plat::StartsWithNoCaseAscii(url, u"file:");
  if (browser_major >= 7 || !file) {
    std::u16string marker = kThreadMarkerName;
    marker += u"=Thread";
    marker += plat::HexText(thread_id);
    for (size_t at = url.find(u'_'); at != std::u16string_view::npos; at = url.find(u'_', at + 1)) {
      if (plat::StartsWithNoCaseAscii(url.substr(at), marker)) {
        yes = true;
        break;
      }
    }
  } else {
    yes = plat::web::GetNavigationState().Counter() != 0;
  }
  FilterProcessState& state = ProcessState();
  std::lock_guard<std::mutex> hold(state.lock);
  if (yes) {
    state.last_url.clear();
    state.repeat = 0;
    return true;
  }
  std::u16string_view kept = url.substr(0, kRememberedUrlMax);
  if (kept != state.last_url) {
    state.last_url = std::u16string(kept);
    state.repeat = 0;
    return false;
  }
  if (++state.repeat > kRepeatLimit) {
    state.last_url.clear();
    state.repeat = 0;
    return true;
  }
  return false;
}

void ResetPlexoFilterProcessState() {
  FilterProcessState& state = ProcessState();
  std::lock_guard<std::mutex> hold(state.lock);
  state.major_read = false;
  state.major = 6;
  state.last_url.clear();
  state.repeat = 0;
}

CPlexoFilter::~CPlexoFilter() { converter_.Release(); }

HRESULT CPlexoFilter::Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bind,
                            DWORD flags, void* filter_data) {
  FilterProcessState& state = ProcessState();
  {
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.major_read) {
      state.major_read = true;
      state.major = CSysHelper::GetIeMajorVersion();
    }
    browser_major_ = state.major;
  }
  bool verdict = false;
  if (bind) {
    LPWSTR text = nullptr;
    ULONG fetched = 0;
    if (SUCCEEDED(bind->GetBindString(BINDSTRING_URL, &text, 1, &fetched)) && fetched && text) {
      page_url_ = text;
    }
    CoTaskMemFree(text);
    verdict = PlexoFilterVerdict(page_url_, browser_major_, GetCurrentThreadId());
  }
  browser_major_ = CSysHelper::GetIeMajorVersion();
  std::u16string_view type = url ? std::u16string_view(url) : std::u16string_view();
  if (plat::EqualNoCaseAscii(type, kFormDocumentMime)) deflate_ = false;
  if (plat::EqualNoCaseAscii(type, kCompressedDocumentMime)) deflate_ = true;
  if (!(flags & PI_FILTER_MODE) || !filter_data) return E_INVALIDARG;
  auto* data = static_cast<PROTOCOLFILTERDATA*>(filter_data);
  incoming_ = data->pProtocol;
  sink_ = sink;
  table_ = GetGlobalPlexMapTree();
  registry_ = GetSharedRegistry();
  pass_through_ = !table_ || !registry_ || !verdict;
  if (!pass_through_ && converter_.Begin(table_.get(), registry_.get(), page_url_, nullptr, nullptr,
                                         nullptr) != kPlexoDocOk) {
    // A table the converter cannot use (no description node) converts nothing.
    converter_.Release();
    pass_through_ = true;
  }
  if (!pass_through_) {
    converting_ = true;
    ended_ = false;
    inflater_.InitInflate(kZChunkSize);
  }
  return S_OK;
}

void CPlexoFilter::EndConversion() {
  if (!converting_ || ended_) return;
  ended_ = true;
  converter_.End();
}

HRESULT CPlexoFilter::Read(void* buffer, ULONG size, ULONG* count) {
  if (count) *count = 0;
  if (pass_through_) return incoming_ ? incoming_->Read(buffer, size, count) : E_FAIL;
  if (!buffer && size > 0) return E_INVALIDARG;
  BYTE* out = static_cast<BYTE*>(buffer);
  // Converted text comes first; raw bytes of a fallen-back download follow it.
  if (converter_.HasOutput()) {
    ULONG n = static_cast<ULONG>(converter_.Read(out, static_cast<int>(size)));
    if (count) *count = n;
    return S_OK;
  }
  if (pending_at_ < pending_.size()) {
    ULONG n = TakePending(out, size);
    if (count) *count = n;
    return S_OK;
  }
  if (!incoming_) return E_FAIL;
  ULONG n = 0;
  HRESULT hr = ReadPass(out, size, &n);
  if (count) *count = n;
  return hr;
}

ULONG CPlexoFilter::TakePending(BYTE* out, ULONG size) {
  ULONG n = static_cast<ULONG>(std::min<size_t>(size, pending_.size() - pending_at_));
  if (n > 0) std::memcpy(out, pending_.data() + pending_at_, n);
  pending_at_ += n;
  if (pending_at_ >= pending_.size()) {
    pending_.clear();
    pending_at_ = 0;
  }
  return n;
}

HRESULT CPlexoFilter::ReadPass(BYTE* out, ULONG size, ULONG* count) {
  HRESULT result = S_FALSE;
  ULONG got = 0;
  do {
    result = S_FALSE;
    got = 0;
    // Never more than the read buffer holds, whatever the caller's size.
    ULONG want = std::min<ULONG>(size, kReadBufferSize - 1);
    if (want == 0) want = 1;
    HRESULT hr = incoming_->Read(buffer_, want, &got);
    for (int attempt = 0; hr == E_PENDING && attempt < kPendingRetries; ++attempt) {
      if (pending_pause_) Sleep(pending_pause_);
      ULONG ask = std::min<ULONG>(kPendingStep, kReadBufferSize - 1 - got);
      if (ask == 0) break;
      ULONG more = 0;
      hr = incoming_->Read(buffer_ + got, ask, &more);
      got += more;
    }
    const BYTE* data = nullptr;
    int length = 0;
    if (got > 0) {
      if (deflate_) {
        length = static_cast<int>(got);
        data = inflater_.Inflate(buffer_, &length);
        const int e = inflater_.GetError();
        if (e != Z_OK && e != Z_STREAM_END) {
          // A damaged compressed document cannot be shown in any form.
          error_text_ = u"XML Page : " + page_url_ + u"\r\n" +
                        plat::text::ToUtf16(inflater_.GetErrorText(), CP_UTF8);
          MessageBoxW(nullptr, error_text_.c_str(), kFilterCaption, MB_OK);
          ended_ = true;  // no final parse of what never arrived
          converter_.Release();
          return E_FAIL;
        }
        if (!data) length = 0;
      } else {
        buffer_[got] = 0;
        data = buffer_;
        length = static_cast<int>(got);
      }
    }
    if (length > 0 && !fallen_back_) {
      const size_t before = converter_.PendingOutput();
      if (!converter_.Write(data, length)) {
        // The refused piece goes on raw; what the converter made of it is dropped, and the
        // document gets no final parse.
        fallen_back_ = true;
        ended_ = true;
        converter_.TruncateOutput(before);
      }
    }
    // Nothing this pass: still pending, failed, or at the end of the data.
    if (length == 0) result = hr == E_PENDING || FAILED(hr) ? hr : S_FALSE;
    if (!type_reported_) {
      type_reported_ = true;
      if (sink_) sink_->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, u"text/html");
    }
    if (fallen_back_) {
      if (sink_) sink_->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, u"text/xml");
      // Bytes that do not fit the caller's buffer wait for the next Read.
      if (length > 0) {
        pending_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
      }
      ULONG n = 0;
      if (converter_.HasOutput()) {
        n = static_cast<ULONG>(converter_.Read(out, static_cast<int>(size)));
      } else {
        n = TakePending(out, size);
      }
      *count = n;
      if (n > 0) result = S_OK;
    } else {
      // At the end of the data the document gets its final parse, whose output is the end
      // of the page.
      if (length == 0 && hr == S_FALSE) EndConversion();
      if (converter_.HasOutput()) {
        *count = static_cast<ULONG>(converter_.Read(out, static_cast<int>(size)));
        result = S_OK;
      }
    }
  } while (*count == 0 && got > 0);
  return result;
}

HRESULT CPlexoFilter::Terminate(DWORD options) {
  plat::web::GetNavigationState().Reset();
  EndConversion();
  converter_.Release();
  converting_ = false;
  sink_.Release();
  inflater_.EndInflate();
  return incoming_ ? incoming_->Terminate(options) : E_FAIL;
}

HRESULT CPlexoFilter::Continue(PROTOCOLDATA* data) {
  return incoming_ ? incoming_->Continue(data) : E_FAIL;
}
HRESULT CPlexoFilter::Abort(HRESULT reason, DWORD options) {
  // A conversion stopped before the end of its document gets no final parse: it would blame
  // the cut on the document.
  if (converting_) ended_ = true;
  return incoming_ ? incoming_->Abort(reason, options) : E_FAIL;
}
HRESULT CPlexoFilter::Suspend() { return incoming_ ? incoming_->Suspend() : E_FAIL; }
HRESULT CPlexoFilter::Resume() { return incoming_ ? incoming_->Resume() : E_FAIL; }
HRESULT CPlexoFilter::Seek(int64_t move, DWORD origin, uint64_t* position) {
  return incoming_ ? incoming_->Seek(move, origin, position) : E_FAIL;
}
HRESULT CPlexoFilter::LockRequest(DWORD options) {
  return incoming_ ? incoming_->LockRequest(options) : E_FAIL;
}
HRESULT CPlexoFilter::UnlockRequest() { return incoming_ ? incoming_->UnlockRequest() : E_FAIL; }

HRESULT CPlexoFilter::Switch(PROTOCOLDATA* data) { return sink_ ? sink_->Switch(data) : E_FAIL; }
HRESULT CPlexoFilter::ReportProgress(ULONG status, LPCWSTR text) {
  return sink_ ? sink_->ReportProgress(status, text) : E_FAIL;
}
HRESULT CPlexoFilter::ReportData(DWORD flags, ULONG progress, ULONG progress_max) {
  return sink_ ? sink_->ReportData(flags, progress, progress_max) : E_FAIL;
}
HRESULT CPlexoFilter::ReportResult(HRESULT result, DWORD error, LPCWSTR text) {
  return sink_ ? sink_->ReportResult(result, error, text) : E_FAIL;
}

HRESULT CPlexoFilter::Compress(BSTR bstrSourceFile, BSTR bstrTargetFile) {
  std::string error;
  HRESULT hr = CompressFile(plat::BstrView(bstrSourceFile), plat::BstrView(bstrTargetFile), &error);
  error_text_ += plat::text::ToUtf16(error, CP_UTF8);
  return hr;
}

HRESULT CPlexoFilter::Uncompress(BSTR bstrSourceFile, BSTR bstrTargetFile) {
  std::string error;
  HRESULT hr =
      UncompressFile(plat::BstrView(bstrSourceFile), plat::BstrView(bstrTargetFile), &error);
  error_text_ += plat::text::ToUtf16(error, CP_UTF8);
  return hr;
}

std::span<const plat::DispMember<CPlexoFilter>> CPlexoFilter::DispMembers() {
  using Self = CPlexoFilter;
  using plat::disp::Method;
  static const std::array<plat::DispMember<Self>, 2> kMembers = {{
      {u"Compress", 1, DISPATCH_METHOD, Method<&Self::Compress>},
      {u"Uncompress", 2, DISPATCH_METHOD, Method<&Self::Uncompress>},
  }};
  return kMembers;
}

HRESULT RegisterPlexoFilter() {
  HRESULT hr = plat::RegisterComClassOf<CPlexoFilter>(CLSID_PlexoFilter, kPlexoFilterProgId,
                                                      u"Korvane.PlexoFilter", u"PlexoFilter Class");
  if (SUCCEEDED(hr)) {
    plat::web::RegisterContentFilter(kFormDocumentMime, CLSID_PlexoFilter);
    plat::web::RegisterContentFilter(kCompressedDocumentMime, CLSID_PlexoFilter);
  }
  return hr;
}
