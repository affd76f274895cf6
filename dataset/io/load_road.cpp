// The load road: starting a load (Reset, Append), the request URL, the download and its
// time-out, the reply-kind decision and the ends of a load. The decoders are in
// load_road_replies.cpp.
#include "dataset/io/load_road.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <utility>

#include "common/dump_file.h"
#include "common/origin_check.h"
#include "common/reply_encoding.h"
#include "dataset/io/envelope.h"
#include "dataset/io/frame_inflate.h"
#include "dataset/io/image_read_ahead.h"
#include "dataset/table/data_table_switch.h"
#include "formats/data_frame.h"
#include "platform/sys/diagnostics.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/sys/temp.h"
#include "platform/text/code_page.h"
#include "platform/web/page.h"
#include "support/ascii.h"
#include "support/large_block.h"

namespace {

constexpr UINT kWatchdogId = 50001;
constexpr uint64_t kDefaultMaxReply = uint64_t{1} << 30;
// Bind flags of the requests.
constexpr DWORD kBindDirectRead = 0x20000;
constexpr DWORD kBindAsync = 0x3;
constexpr DWORD kBindFwdBack = 0x200000;
constexpr DWORD kBindNoCache = 0x2030;
constexpr DWORD kBindCacheIfNetFail = 0x80040;
// The first bytes a reply needs before its kind is decided.
constexpr size_t kEnvelopeKindBytes = 48;
constexpr size_t kFrameKindBytes = 16;

std::u16string Trimmed(std::u16string_view text) {
  const size_t a = text.find_first_not_of(u" \t");
  if (a == std::u16string_view::npos) return {};
  const size_t b = text.find_last_not_of(u" \t");
  return std::u16string(text.substr(a, b - a + 1));
}

size_t FindNoCase(std::u16string_view text, std::u16string_view what) {
  if (what.size() > text.size()) return std::u16string_view::npos;
  for (size_t i = 0; i + what.size() <= text.size(); ++i) {
    if (support::EqualNoCaseAscii(text.substr(i, what.size()), what)) return i;
  }
  return std::u16string_view::npos;
}

std::u16string LocalTimeText() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const long ms =
      static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  const std::string text = std::to_string(tm.tm_hour) + ":" + std::to_string(tm.tm_min) + ":" +
                           std::to_string(tm.tm_sec) + ":" + std::to_string(ms);
  return std::u16string(text.begin(), text.end());
}

// Base64 text as a query value: '+', '/' and '=' would not reach the server as they are.
std::u16string PercentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  for (unsigned char c : text) {
    if (support::IsAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char16_t>(c);
    } else {
      out += u'%';
      out += static_cast<char16_t>(kHex[c >> 4]);
      out += static_cast<char16_t>(kHex[c & 15]);
    }
  }
  return out;
}

// The query without its "X-UUID=" items: a request key is made anew for every request.
std::u16string WithoutRequestKey(std::u16string_view query) {
  std::u16string out;
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find(u'&', at);
    if (end == std::u16string_view::npos) end = query.size();
    const std::u16string_view item = query.substr(at, end - at);
    if (!support::StartsWithNoCaseAscii(item, u"X-UUID=")) {
      if (!out.empty() || at > 0) out += out.empty() && at == 0 ? u"" : u"&";
      out += item;
    }
    at = end + 1;
  }
  if (!out.empty() && out.front() == u'&') out.erase(0, 1);
  return out;
}

}  // namespace

std::u16string BuildRequestUrl(const CRequestUrlParts& parts) {
  std::u16string url = parts.data_id;
  std::u16string query;
  bool has_query = false;
  const size_t q = url.find(u'?');
  if (q != std::u16string::npos && q > 0) {
    query = url.substr(q + 1);
    url.resize(q);
    has_query = true;
  }
  if (has_query) query = WithoutRequestKey(query);
  if (FindNoCase(query, u"X-UIClient=P40/D") != std::u16string::npos) {
    url += u"?" + query;
  } else {
    url += u"?X-UIClient=P40/D" + parts.version;
    if (!query.empty()) url += u"&" + query;
  }
  if (!parts.request_key.empty()) {
    url += url.find(u'?') == std::u16string::npos ? u"?X-UUID=" : u"&X-UUID=";
    url += parts.request_key;
  }
  if (!parts.session_key.empty()) {
    url += u"&disposition=encryptdataset&Sessionkey=" + PercentEncoded(parts.session_key);
  }
  return url;
}

CDataSetLoadRoad::CDataSetLoadRoad(IDataSetLoadHost& host) : host_(host) {
  const std::string limit = plat::settings::Get(kMaxReplySetting);
  max_reply_ = limit.empty() ? kDefaultMaxReply : std::strtoull(limit.c_str(), nullptr, 10);
  if (max_reply_ == 0) max_reply_ = kDefaultMaxReply;
}

CDataSetLoadRoad::~CDataSetLoadRoad() {
  watchdog_.Stop();
  ReleaseDownload(true);
  FinishRawSave(false);
}

void CDataSetLoadRoad::Prepare() {
  watchdog_.Prepare();
  if (!transfer_) transfer_ = std::make_unique<plat::web::TransferSlot>();
}

void CDataSetLoadRoad::OpenRawSave() {
  // Page script names the file: only its last path element is taken, never a folder.
  const std::string path = plat::text::FromUtf16(settings_.raw_path, CP_UTF8);
  std::string name =
      path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  if (name.empty() || name == "." || name == "..") name = "reply.bin";
  const std::string folder = plat::PrivateTempFolder();
  if (folder.empty()) return;
  raw_target_ = folder + "/" + name;
  raw_file_ = std::fopen((raw_target_ + ".part").c_str(), "wb");
}

void CDataSetLoadRoad::FinishRawSave(bool complete) {
  if (!raw_file_) return;
  const bool written = std::fclose(raw_file_) == 0;
  raw_file_ = nullptr;
  const std::string part = raw_target_ + ".part";
  if (complete && written) {
    std::rename(part.c_str(), raw_target_.c_str());
  } else {
    std::remove(part.c_str());
  }
}

// ---- Starting a load ----

HRESULT CDataSetLoadRoad::Reset() { return Start(false); }

HRESULT CDataSetLoadRoad::Append() { return Start(true); }

HRESULT CDataSetLoadRoad::Start(bool append) {
  settings_ = host_.LoadSettings();
  if (append && (settings_.logical || host_.LoadState().StructureMark().empty())) append = false;
  CDataTableSwitch& table = host_.LoadTable();
  if (!append) host_.SetDataId(host_.DataIdAsPut());
  if (!host_.UserMode()) return S_OK;
  if (!append && host_.Huge()) {
    if (!host_.StoreCacheValid() || settings_.ignore_huge_file) table.ClearRows();
    host_.StoreSetFileName(host_.DataId());
  }
  host_.SettlePageCodePage(!append);
  host_.ClearError();
  reply_kind_ = kReplyUnknown;
  host_.SetStatus(kDataSetStatusLoading);
  if (!append) host_.LoadState().ClearStructureMark();
  if (append || !settings_.keep_encoding) host_.SetReplyEncoding(-1);
  if (!append && settings_.logical) return host_.ResetLogical();
  append_mode_ = append;

  if ((settings_.cache_load || loading_) && !host_.LoadState().LoadedId().empty() &&
      host_.LoadState().LoadedId() == host_.DataId()) {
    return S_OK;
  }
  if (!append) {
    table.ClearAll();
    host_.SetRowPos(-1);
    if (host_.DataId().empty()) {
      // Nothing to load: the table stays cleared and the load has ended.
      host_.SetStatus(kDataSetStatusCleared);
      return S_OK;
    }
  }
  host_.LoadState().MarkTold();
  ReleaseDownload(true);
  if (FAILED(CBindCallback::Create(&download_))) return E_FAIL;
  if (!append) host_.SetRowPos(-1);
  loading_ = true;
  host_.LoadState().Begin();
  if (!append) host_.NotifyLoadStarted();
  host_.LoadState().ClearLoadedId();
  last_packet_type_ = -1;
  block_count_ = frame_count_ = 0;
  block_loaded_ = false;
  local_db_ = false;
  origin_checked_ = false;
  recv_.clear();
  recv_at_ = 0;
  where_ = Where::kCopied;
  view_ = {};
  received_total_ = 0;
  wide_carry_.clear();
  text_reader_.reset();
  inflater_.reset();
  inflate_declined_ = false;
  read_ahead_.reset();
  host_.ServerErrors().Clear();
  FinishRawSave(false);
  if (settings_.raw_save) OpenRawSave();
  StartWatchdog();
  // A Reset makes a new debug dump file; an Append goes on writing the last one.
  if (!append) dump_name_ = settings_.save_data ? MakeDumpFile(host_.LoadSite()) : std::string();

  CRequestUrlParts parts;
  parts.data_id = host_.DataId();
  parts.version = settings_.version;
  if (settings_.send_uuid_key) parts.request_key = host_.NewRequestKey();
  if (!append) {
    // The timing entries of one load; a failed load does not carry them into the next.
    timing_text_.clear();
    if (settings_.run_time_check) timing_text_ = u"&SP-ST=" + LocalTimeText();
    if (settings_.use_encrypt) {
      if (settings_.encrypt_method != u"SEED") {
        host_.ShowMessage(u"Cannot EncryptMethod Type.", u"Encrypt Error.", MB_OK);
        FailedStart(append, kErrLoadStart, {});
        return S_OK;
      }
      parts.session_key = host_.NewWrappedSessionKey();
      if (parts.session_key.empty()) {
        host_.ShowMessage(u"Wrong RSAPK.", u"Encrypt Error", MB_OK);
        FailedStart(append, kErrLoadStart, {});
        return S_OK;
      }
    }
  }
  request_url_ = BuildRequestUrl(parts);
  host_.SetDataId(request_url_);
  const std::u16string source = Trimmed(append ? request_url_ : host_.DataIdAsPut());
  if (support::StartsWithNoCaseAscii(source, u"localdb://")) {
    LocalDbLoad(append, append ? request_url_ : source);
    return S_OK;
  }
  if (!append && send_timing_) request_url_ += last_timing_;
  host_.SetDataId(request_url_);
  return StartDownload(append, request_url_);
}

void CDataSetLoadRoad::LocalDbLoad(bool append, std::u16string_view source) {
  const size_t scheme = source.find(u"://");
  std::u16string_view rest = source.substr(scheme + 3);
  const size_t q = rest.find(u'?');
  const std::u16string id(rest.substr(0, q));
  const std::u16string argument(q == std::u16string_view::npos ? u"" : rest.substr(q + 1));
  plat::CComPtr<ILocalDBUDataBuf> local = id.empty() ? nullptr : host_.FindLocalDb(id);
  if (!local) {
    FailedStart(append, kErrLoadStart, RequestDetail());
    return;
  }
  ReleaseDownload(false);
  LPSTR data = nullptr;
  LONG size = 0;
  plat::CComBSTR arg(argument);
  const HRESULT hr = local->GetData(&data, &size, arg);
  watchdog_.Stop();
  if (FAILED(hr)) {
    // A refused request is a failed load, not an empty answer.
    CoTaskMemFree(data);
    FailedStart(append, kErrLoadStart, RequestDetail());
    return;
  }
  const bool held = !data || size <= 0 || recv_.Append(data, static_cast<size_t>(size));
  CoTaskMemFree(data);
  if (!held) {
    FailReceiveMemory();
    return;
  }
  local_db_ = true;
  reply_kind_ = kReplyFrames;
  host_.LoadState().SetStructureMark(CDataSetLoadState::kMarkMultiPart);
  ReadFrames();
  if (!loading_) return;
  if (std::find(Unread().begin(), Unread().end(), formats::kFrameStart) != Unread().end()) {
    FailFrameRead(formats::kFrameShortPayload);  // an answer that ends inside a frame
    return;
  }
  CommonEnd();
}

HRESULT CDataSetLoadRoad::StartDownload(bool append, const std::u16string& url) {
  if (!append && CachedStoreLoad()) return S_OK;
  DWORD flags = 0;
  if (!settings_.sync_load) flags |= kBindAsync;
  if (append) {
    flags |= settings_.cache_load ? kBindCacheIfNetFail : kBindNoCache;
  } else {
    flags |= kBindDirectRead | (settings_.cache_load ? kBindFwdBack : kBindNoCache);
  }
  download_->Request().bind_flags = flags;
  download_->Request().max_bytes = max_reply_;
  // The reply is read where it arrives, in the download's run.
  download_->Request().keep_data = true;
  download_->Request().slot = transfer_.get();
  // The watchdog bounds the silence between chunks; the whole download is not bounded.
  download_->Request().timeout_ms = 0x7FFFFFFF;
  download_->SetOwner(this);
  download_->SetActive(true);
  const HRESULT hr = download_->Start(url.c_str(), host_.LoadSite(), true, false);
  if (hr == E_UNEXPECTED && download_->TooLong()) {
    FailedStart(append, kErrUrlTooLong, {});
    return S_FALSE;
  }
  if (settings_.run_time_check && !append) timing_text_ += u"&SP-BT=" + LocalTimeText();
  if (SUCCEEDED(hr) && host_.LoadState().Succeeded()) return S_OK;
  if (FAILED(hr)) FailedStart(append, kErrLoadStart, RequestDetail());
  return S_OK;
}

// A load that could not start ends as failed, with the failure notices.
void CDataSetLoadRoad::FailedStart(bool append, int code, std::u16string_view detail) {
  watchdog_.Stop();
  host_.SetStatus(kDataSetStatusFailed);
  host_.ReportError(code, detail, !detail.empty());
  ReleaseDownload(true);
  loading_ = false;
  CDataTableSwitch& table = host_.LoadTable();
  table.ClearAllMark();
  if (append) {
    if (table.CountRow() > 0 && host_.RowPos() < 1) host_.SetRowPos(0);
  } else {
    host_.SetRowPos(table.CountRow() > 0 ? 0 : -1);
  }
  if (host_.RowPos() >= 0) table.MarkRows(host_.RowPos(), host_.RowPos());
  host_.LoadState().Fail();
  FailureNotices(true);
}

std::u16string CDataSetLoadRoad::RequestDetail() const { return u"DataID=" + request_url_; }

// The spill store of a Huge-mode dataset answers without a download.
bool CDataSetLoadRoad::CachedStoreLoad() {
  if (!host_.Huge() || settings_.ignore_huge_file || !host_.StoreCacheValid()) return false;
  watchdog_.Stop();
  if (!host_.StoreReloadColumns()) {
    FailedStart(false, kErrLoadStart, RequestDetail());
    return true;
  }
  host_.LoadState().MarkSinksTold();
  host_.NotifyLoadStarted();
  host_.LoadState().SetResult(S_OK);
  host_.FilterAfterLoad(false);
  host_.SortAfterLoad();
  int removed = 0, built = 0;
  host_.RebuildSubtotalRows(true, &removed, &built);
  ReleaseDownload(true);
  loading_ = false;
  host_.SetStatus(kDataSetStatusLoaded);
  host_.LoadState().SetLoadedId(request_url_);
  const LONG rows = host_.LoadTable().CountRow();
  host_.SinksLoadCompleted(rows);
  host_.LoadState().MarkScriptTold();
  host_.ScriptLoadCompleted(rows);
  return true;
}

// ---- The download ----

void CDataSetLoadRoad::StartWatchdog() {
  plat::MessageLoop* loop = plat::MessageLoop::Current();
  if (!loop) return;
  if (!has_page_thread_) {
    page_thread_ = loop->GetPoster();
    has_page_thread_ = true;
  }
  watchdog_.Start(this, kWatchdogId,
                  static_cast<DWORD>(settings_.timeout_ms > 0 ? settings_.timeout_ms : 1),
                  &CDataSetLoadRoad::OnTimeout);
}

// The watchdog thread only posts: the page thread aborts the download that is current then.
void CDataSetLoadRoad::OnTimeout(void* owner, UINT) {
  auto* self = static_cast<CDataSetLoadRoad*>(owner);
  self->watchdog_.Stop();
  std::weak_ptr<int> alive = self->alive_;
  self->page_thread_.Post([self, alive] {
    if (alive.lock()) self->AbortDownload(true);
  });
}

void CDataSetLoadRoad::AbortDownload(bool timeout) {
  if (!download_) return;
  if (timeout) {
    // The stop comes back through OnDownloadStopped, which reports the time-out.
    download_->Abort(true);
    return;
  }
  watchdog_.Stop();
  ReleaseDownload(true);
}

void CDataSetLoadRoad::ReleaseDownload(bool abort) {
  if (!download_) return;
  CBindCallback* download = std::exchange(download_, nullptr);
  download->SetOwner(nullptr);
  if (abort) download->Abort(false);
  download->SetActive(false);
  download->Release();
}

void CDataSetLoadRoad::OnDownloadProgress(CDataDownload* download, ULONG status, LPCWSTR text) {
  if (download != download_ || status != BINDSTATUS_REDIRECTING) return;
  // The dataset loads only from the address it asked: a redirect fails the load.
  OnDownloadFailed(BINDSTATUS_REDIRECTING, text ? text : u"");
}

// The reply's custom headers set the reply encoding: "x-Encoding" with "x-BOM", then
// "X-PacketType" with "x-BOM". A value longer than its field holds counts as absent.
void CDataSetLoadRoad::OnDownloadResponse(CDataDownload* download, DWORD, LPCWSTR headers) {
  if (download != download_ || !headers) return;
  auto find = [&](std::u16string_view name, size_t limit) -> std::optional<std::u16string> {
    const std::optional<std::u16string_view> value = plat::web::ResponseHeader(headers, name);
    if (!value || value->size() > limit) return std::nullopt;
    return std::u16string(*value);
  };
  const auto encoding = find(u"x-Encoding", 15);
  if (encoding) {
    if (const auto bom = find(u"x-BOM", 7)) {
      host_.SetReplyEncoding(ReplyCodePage(*encoding, *bom));
    }
  }
  if (const auto packet = find(u"X-PacketType", 127)) {
    if (const auto bom = find(u"x-BOM", 7)) {
      if (*packet == u"QUARN-CSV") {
        host_.SetReplyEncoding(*bom == u"FFFE" ? kReplyCsvUtf16LE : kReplyCsvUtf16BE);
        host_.SetPageCodePage(0);
      }
    }
  }
}

HRESULT CDataSetLoadRoad::OnDownloadData(CDataDownload* download, DWORD flags, DWORD total,
                                         const BYTE* data, DWORD size) {
  if (download != download_) return S_OK;
  // The time-out measures the silence between chunks, not the whole download.
  if (!(flags & BSCF_LASTDATANOTIFICATION)) watchdog_.Reset(0);
  if (size > 0 && data) {
    OnChunk(flags, total, data, size);
  } else if (where_ == Where::kRun && loading_) {
    // The last, empty chunk: the run the reply's end reads, or its unread bytes copied.
    if (!(flags & BSCF_KEPTDATA) || !data || total != received_total_) {
      FailReceiveMemory();
      return S_OK;
    }
    view_ = std::span<const uint8_t>(data - total, total);
  } else if (where_ == Where::kChunk) {
    where_ = Where::kCopied;
    view_ = {};
    recv_at_ = 0;
  }
  return S_OK;
}

void CDataSetLoadRoad::OnDownloadStopped(CDataDownload* download, HRESULT result, LPCWSTR text) {
  if (download != download_) return;
  if (download_->TimedOut()) {
    download_->ClearTimedOut();
    OnDownloadFailed(0, u"TimeOut");
    return;
  }
  watchdog_.Stop();
  if (result == E_OUTOFMEMORY) {
    // The reply is larger than a dataset may hold.
    ReleaseDownload(false);
    loading_ = false;
    DropBuffer();
    FailLoad(kErrReceiveMemory, {});
    return;
  }
  if (FAILED(result)) {
    // A transfer that failed (an HTTP error status, a connection cut before the announced
    // length) is a failed load, not the end of a shorter reply.
    std::u16string detail = text && *text ? std::u16string(text) : u"";
    if (detail.empty()) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
      detail = std::u16string(hex, hex + std::strlen(hex));
    }
    OnDownloadFailed(0, detail);
    return;
  }
  OnReplyEnd();
}

void CDataSetLoadRoad::OnDownloadFailed(int code, std::u16string_view text) {
  watchdog_.Stop();
  host_.LoadState().Fail();
  host_.SetStatus(kDataSetStatusFailed);
  DropBuffer();
  ReleaseDownload(true);
  FinishRawSave(false);
  loading_ = false;
  if (code == static_cast<int>(BINDSTATUS_REDIRECTING)) {
    host_.ReportError(kErrRedirect, text, true);
  } else if (text.size() >= 7 && support::EqualNoCaseAscii(text.substr(0, 7), u"TimeOut")) {
    host_.ReportError(kErrTimeOut, {}, false);
  } else {
    host_.ReportError(kErrDownload, text, true);
  }
  host_.LoadState().ClearLoadedId();
  CDataTableSwitch& table = host_.LoadTable();
  table.ClearAllMark();
  host_.SetRowPos(table.CountRow() > 0 ? 0 : -1);
  if (host_.RowPos() >= 0) table.MarkRows(0, 0);
  FailureNotices(true);
}

// ---- Receiving ----

void CDataSetLoadRoad::OnChunk(DWORD flags, DWORD total, const BYTE* data, size_t size) {
  if (!loading_) return;
  if (raw_file_) std::fwrite(data, 1, size, raw_file_);
  if (settings_.save_data && !dump_name_.empty())
    plat::diag::AppendCaptureFile(dump_name_, std::span<const uint8_t>(data, size));
  const bool first = received_total_ == 0;
  received_total_ += size;
  const bool utf16 = host_.ReplyEncoding() == kReplyCsvUtf16LE;
  const bool kept = (flags & BSCF_KEPTDATA) && total == received_total_ && !utf16;
  if (where_ == Where::kRun) {
    // The download keeps the reply until the road stops it: a chunk outside the run leaves
    // the bytes shown before nowhere to be read.
    if (!kept) return FailReceiveMemory();
    view_ = std::span<const uint8_t>(data + size - total, total);
  } else if (where_ == Where::kChunk) {
    // The text reader took the last chunk whole.
    where_ = Where::kCopied;
    view_ = {};
    recv_at_ = 0;
  }
  const bool none_waiting = where_ == Where::kCopied && recv_at_ == recv_.size();
  if (none_waiting && kept && first) {
    // The reply is read where it arrives, in the download's run.
    recv_.clear();
    recv_at_ = 0;
    where_ = Where::kRun;
    view_ = std::span<const uint8_t>(data + size - total, total);
  } else if (none_waiting && !utf16 && reply_kind_ == kReplyText && origin_checked_) {
    // A text reply's reader keeps a line cut between chunks itself: the chunk is read as it is.
    recv_.clear();
    recv_at_ = 0;
    where_ = Where::kChunk;
    view_ = std::span<const uint8_t>(data, size);
  } else if (where_ != Where::kCopied) {
    // Read in place.
  } else if (utf16) {
    // A UTF-16 packet: its text reaches the readers in the ANSI code page. A character cut
    // between chunks waits for its other bytes.
    wide_carry_.append(reinterpret_cast<const char*>(data), size);
    size_t units = wide_carry_.size() / 2;
    if (units > 0) {
      const char16_t last =
          static_cast<char16_t>(static_cast<uint8_t>(wide_carry_[units * 2 - 2]) |
                                static_cast<uint8_t>(wide_carry_[units * 2 - 1]) << 8);
      if (last >= 0xD800 && last <= 0xDBFF) --units;  // a high surrogate waits for its pair
    }
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i) {
      text[i] = static_cast<char16_t>(static_cast<uint8_t>(wide_carry_[2 * i]) |
                                      static_cast<uint8_t>(wide_carry_[2 * i + 1]) << 8);
    }
    wide_carry_.erase(0, units * 2);
    if (!text.empty() && text.front() == 0xFEFF && received_total_ <= size) text.erase(0, 1);
    const std::string narrow = plat::text::FromUtf16(text, CP_ACP);
    if (!recv_.Append(narrow.data(), narrow.size())) return FailReceiveMemory();
  } else if (!recv_.Append(data, size)) {
    return FailReceiveMemory();
  }
  if (!CheckOrigin(false)) return;
  if (reply_kind_ == kReplyUnknown) DecideKind(false);
  if (where_ == Where::kCopied &&
      (reply_kind_ == kReplyImageEnvelope || reply_kind_ == kReplyBlockEnvelope ||
       reply_kind_ == kReplyFrames)) {
    ReserveClaimed();
  }
  ProcessReceived(false);
}

// An envelope block or a data frame is read only once it is whole, so its bytes gather here;
// the size its head claims (bounded by the reply limit) is reserved once instead of growing
// the buffer by doubling, which copies the bytes again at every step and holds two copies at
// the last. A claim is only the sender's word: the room is never more than 64 MiB or twice
// the bytes that came, whichever is more, ahead of what arrived, so a short reply that claims
// a gigabyte costs no gigabyte, and a block that really is that large grows by doubling past
// that point. The room is asked for in 2 MiB pages, so that filling it takes few page faults.
void CDataSetLoadRoad::ReserveClaimed() {
  const std::span<const uint8_t> bytes = Unread();
  size_t claimed = 0;
  if (reply_kind_ != kReplyFrames) {
    claimed = envelope::ClaimedBlockSize(bytes);
  } else if (formats::CountFrames(bytes, formats::FrameSeparator::kNone) == 0) {
    // The frame at the front is not whole: only its head is read.
    formats::DecodedFrame frame;
    if (formats::ParseFrame(bytes, formats::FrameReaderProfile::DataSet(), {}, &frame) ==
            formats::kFrameShortPayload &&
        frame.header.payload_length > 0) {
      claimed = frame.start + formats::kFrameHeaderSize +
                static_cast<size_t>(frame.header.payload_length);
    }
  }
  if (claimed == 0) return;
  constexpr uint64_t kRoomAhead = uint64_t{64} << 20;
  const uint64_t limit = std::min(uint64_t{claimed}, max_reply_);
  const uint64_t ahead = std::max<uint64_t>(kRoomAhead, 2 * uint64_t{bytes.size()});
  size_t want = recv_at_ + static_cast<size_t>(std::min(limit, ahead)) + 1;
  if (want <= recv_.capacity()) return;
  // Past the first room the buffer at least doubles, so a large block is copied a few times
  // in all, not once for every chunk that arrives.
  want = std::max(want, static_cast<size_t>(std::min<uint64_t>(2 * uint64_t{recv_.capacity()},
                                                               recv_at_ + limit + 1)));
  // Without the room the bytes still gather, by growing.
  recv_.Reserve(want);
}

// The unread bytes of the view are copied, and read there from now on. Called while the view
// is valid: during the notification that showed it.
void CDataSetLoadRoad::LeaveView() {
  if (where_ == Where::kCopied) return;
  const std::span<const uint8_t> unread = Unread();
  where_ = Where::kCopied;
  recv_.clear();
  recv_at_ = 0;
  const bool held = recv_.Append(unread.data(), unread.size());
  view_ = {};
  if (!held) FailReceiveMemory();
}

// The download keeps no more of the reply: the bytes not yet read are copied now, while the
// run that holds them is where the view shows it.
void CDataSetLoadRoad::StopKeeping() {
  LeaveView();
  if (download_) download_->StopKeepingData();
}

// Bytes read at the front go once they make up half of what was received: from the received
// copy at once; from the download's run (which then keeps nothing more) once they are more
// than kRunDropBytes, so that a reply of many blocks or frames is not held whole.
void CDataSetLoadRoad::DropConsumed() {
  if (recv_at_ == 0 || recv_at_ * 2 < ReceivedSize()) return;
  if (where_ == Where::kCopied) {
    recv_.EraseFront(recv_at_);
    recv_at_ = 0;
  } else if (where_ == Where::kRun && recv_at_ >= kRunDropBytes) {
    StopKeeping();
  }
}

void CDataSetLoadRoad::FailReceiveMemory() {
  watchdog_.Stop();
  ReleaseDownload(true);
  FinishRawSave(false);
  loading_ = false;
  DropBuffer();
  FailLoad(kErrReceiveMemory, {});
}

// The rule every control applies to the data it loads holds for dataset replies too: the
// reply must come from the page's own origin, or open with an "@!allow.domains" line that
// admits the page (the line is not data). A dataset outside a page has nothing to compare.
bool CDataSetLoadRoad::CheckOrigin(bool at_end) {
  if (origin_checked_) return true;
  plat::web::ClientSite* site = host_.LoadSite();
  if (!site || !site->GetDocument() || !download_) {
    origin_checked_ = true;
    return true;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(Unread().data()), Unread().size());
  const std::string_view keyword(kAllowDomainsKeyword, kAllowDomainsKeywordLength);
  if (!at_end) {
    const size_t n = std::min(bytes.size(), keyword.size());
    const bool maybe = support::EqualNoCaseAscii(bytes.substr(0, n), keyword.substr(0, n));
    if (maybe && bytes.size() < keyword.size()) return false;
    if (IsAllowDomainsHeader(bytes) && bytes.find('\n') == std::string_view::npos) return false;
  }
  origin_checked_ = true;
  size_t skip = 0;
  std::u16string message;
  if (FAILED(
          CheckFirstChunk(site, download_->Url(), host_.PageCodePage(), bytes, &skip, &message))) {
    OnDownloadFailed(0, message);
    return false;
  }
  recv_at_ += skip;
  return true;
}

// The kind is decided once the bytes received tell it as the whole reply would: a block
// envelope's test reads the byte its d field names, a frame marker the 16 bytes after 0xFE;
// until they are here (or the reply has ended) the kind waits, however the reply is split.
void CDataSetLoadRoad::DecideKind(bool at_end) {
  const std::span<const uint8_t> bytes = Unread();
  const size_t n = bytes.size();
  if (n == 0) return;
  if (bytes[0] == 0xFF) {
    if (n < kEnvelopeKindBytes) return;
    if (!at_end && envelope::BlockTestWaits(bytes)) return;
    reply_kind_ = envelope::IsEnvelopeBlock(bytes) ? kReplyBlockEnvelope : kReplyImageEnvelope;
    return;
  }
  if (n < kFrameKindBytes) return;
  const auto start = std::find(bytes.begin(), bytes.end(), formats::kFrameStart);
  if (!at_end && start != bytes.end() && bytes.end() - start <= 16) return;
  if (formats::HasFrameMarker(bytes)) {
    reply_kind_ = kReplyFrames;
  } else if (settings_.protocol == 0) {
    reply_kind_ = kReplyText;
  }
}

void CDataSetLoadRoad::ProcessReceived(bool at_end) {
  // A raw save decides the reply's kind but decodes nothing: the table stays as Reset left it.
  switch (settings_.raw_save ? kReplyUnknown : reply_kind_) {
    case kReplyFrames:
      host_.LoadState().SetStructureMark(CDataSetLoadState::kMarkMultiPart);
      ReadFrames();
      break;
    case kReplyBlockEnvelope:
      host_.LoadState().SetStructureMark(CDataSetLoadState::kMarkImage);
      ReadBlocks(at_end);
      break;
    case kReplyImageEnvelope:
      // Read when the reply has ended; its rows are read ahead as they come.
      ReadAheadEnvelope("G");
      break;
    case kReplyText: {
      // The reader holds what it needs of a text reply: the download need not keep it. Its
      // keeping stops before the bytes shown are read when they are few: reading them takes
      // long, and the download copies every byte that arrived meanwhile as the keeping stops.
      if (where_ == Where::kRun && Unread().size() <= kTextCopiedFirst) {
        StopKeeping();
        if (!loading_) return;
      }
      if (!text_reader_) text_reader_ = std::make_unique<CTextReplyReader>(append_mode_);
      const std::string_view bytes(reinterpret_cast<const char*>(Unread().data()),
                                   Unread().size());
      CTextReplyReader::State state = text_reader_->Feed(bytes, *this);
      if (where_ == Where::kCopied) {
        recv_.clear();
        recv_at_ = 0;
      } else {
        recv_at_ = ReceivedSize();
        if (where_ == Where::kRun) StopKeeping();
      }
      if (at_end && state == CTextReplyReader::State::kMore) state = text_reader_->Finish(*this);
      if (state != CTextReplyReader::State::kMore) {
        // The result line ended the reply: later bytes are not read.
        text_reader_.reset();
        reply_kind_ = kReplyText + 1;  // still a text reply; nothing more is read
        ReleaseDownload(true);
        if (!at_end) OnReplyEnd();
        return;
      }
      break;
    }
    default:
      break;
  }
  if (!loading_ || at_end) return;
  const LONG rows = host_.LoadTable().CountRow();
  if (reply_kind_ < kReplyImageEnvelope || (reply_kind_ == kReplyBlockEnvelope && block_loaded_)) {
    host_.NotifyLoadProcess(rows);
  } else if (reply_kind_ == kReplyFrames && last_packet_type_ != 0 && last_packet_type_ != 99 &&
             last_packet_type_ != -1) {
    host_.NotifyLoadProcess(rows);
  }
}

void CDataSetLoadRoad::OnReplyEnd() {
  if (!loading_) return;
  // The bytes that completed the reply may still hold a block, a frame or the last line.
  if (!CheckOrigin(true)) return;
  if (reply_kind_ == kReplyUnknown) DecideKind(true);
  if (settings_.raw_save) {
    FinishRawSave(true);
    CommonEnd();
    return;
  }
  if (reply_kind_ == kReplyText || reply_kind_ == kReplyBlockEnvelope) ProcessReceived(true);
  if (!loading_) return;
  if (reply_kind_ == kReplyFrames) {
    // A frame that the reply ended inside claims more than it holds.
    if (std::find(Unread().begin(), Unread().end(), formats::kFrameStart) != Unread().end()) {
      size_t consumed = 0;
      const int result = ReadFrame(&consumed, local_db_);
      FailFrameRead(result < 0 ? result : formats::kFrameShortPayload);
      return;
    }
  }
  loading_ = false;
  switch (reply_kind_) {
    case kReplyImageEnvelope:
      host_.LoadState().SetStructureMark(CDataSetLoadState::kMarkText40);
      ReadAheadEnvelope("G");
      if (!ReadImageEnvelope()) {
        DropBuffer();
        ReleaseDownload(true);
        LayoutNotices();
        return;
      }
      LayoutNotices();
      break;
    case kReplyUnknown: {
      // No kind could be told (too short, or text where the protocol admits none). The
      // download stopped normally, so the load ends as failed without an error code.
      DropBuffer();
      ReleaseDownload(true);
      host_.SetStatus(kDataSetStatusFailed);
      host_.LoadState().Fail();
      FailureNotices(false);
      return;
    }
    default:
      break;
  }
  CommonEnd();
}

// ---- The ends of a load ----

void CDataSetLoadRoad::DropBuffer() {
  recv_.Release();
  recv_at_ = 0;
  where_ = Where::kCopied;
  view_ = {};
  text_reader_.reset();
  inflater_.reset();
  inflate_declined_ = false;
  read_ahead_.reset();
}

void CDataSetLoadRoad::LayoutNotices() {
  host_.NotifyLayoutChanged(host_.LoadTable().CountColumn());
}

void CDataSetLoadRoad::CommonEnd() {
  loading_ = false;
  watchdog_.Stop();
  DropBuffer();
  ReleaseDownload(true);
  CDataTableSwitch& table = host_.LoadTable();
  if (!local_db_ && !host_.FinishStoreWrite() && host_.LoadState().Succeeded()) {
    FailLoad(kErrReplyLayout, u"The spill file could not be written.", true);
  }
  if (settings_.use_filter) host_.FilterAfterLoad(local_db_);
  host_.SortAfterLoad();
  int removed = 0, built = 0;
  host_.RebuildSubtotalRows(true, &removed, &built);
  if (settings_.run_time_check && !local_db_ && !append_mode_) {
    timing_text_ += u"&SP-ET=" + LocalTimeText();
    last_timing_ = std::move(timing_text_);
    timing_text_.clear();
    send_timing_ = true;
  }
  if (host_.LoadState().Succeeded()) host_.LoadState().SetLoadedId(request_url_);
  table.ClearAllMark();
  bool set_here = false;
  if (table.CountRow() > 0 && host_.RowPos() < 0) {
    host_.SetRowPos(0);
    set_here = true;
  }
  if (host_.RowPos() >= 0) table.MarkRows(host_.RowPos(), host_.RowPos());
  if (!host_.LoadState().Succeeded()) return;
  const LONG rows = table.CountRow();
  LONG before = host_.RowPos();
  if (host_.LoadState().TakeSinksNotice()) {
    host_.SetStatus(kDataSetStatusLoaded);
    host_.SinksLoadCompleted(rows);
  }
  if (set_here && host_.RowPos() == before) host_.SinksRowPosChanged(host_.RowPos() + 1);
  before = host_.RowPos();
  if (host_.LoadState().TakeScriptNotice()) {
    host_.SetStatus(kDataSetStatusLoaded);
    host_.ScriptLoadCompleted(rows);
  }
  if (set_here && host_.RowPos() == before) host_.ScriptRowPosChanged(host_.RowPos() + 1);
}

// Status 2, the error, the first row made current when there was none, the failure notices.
int CDataSetLoadRoad::FailLoad(int code, std::u16string_view detail, bool has_detail) {
  host_.SetStatus(kDataSetStatusFailed);
  host_.ReportError(code, detail, has_detail || !detail.empty());
  const bool set_here = SettleFirstRow(true);
  host_.LoadState().Fail();
  FailureNotices(set_here);
  return 1;
}

// ClearAllMark; the first row made current when the table has rows and none is; the
// current row marked. True when the row was set here.
bool CDataSetLoadRoad::SettleFirstRow(bool only_when_none) {
  CDataTableSwitch& table = host_.LoadTable();
  table.ClearAllMark();
  bool set_here = false;
  if (table.CountRow() > 0 && (host_.RowPos() < 0 || (!only_when_none && host_.RowPos() == 0))) {
    set_here = host_.RowPos() < 0;
    host_.SetRowPos(0);
  }
  if (host_.RowPos() >= 0) table.MarkRows(host_.RowPos(), host_.RowPos());
  return set_here;
}

void CDataSetLoadRoad::FailureNotices(bool row_notices) {
  const LONG rows = host_.LoadTable().CountRow();
  LONG before = host_.RowPos();
  if (host_.LoadState().TakeSinksNotice()) {
    host_.SinksLoadCompleted(rows);
  }
  if (row_notices && host_.RowPos() >= 0 && host_.RowPos() == before) {
    host_.SinksRowPosChanged(host_.RowPos() + 1);
  }
  before = host_.RowPos();
  if (host_.LoadState().TakeScriptNotice()) {
    host_.ScriptLoadError();
  }
  if (row_notices && host_.RowPos() >= 0 && host_.RowPos() == before) {
    host_.ScriptRowPosChanged(host_.RowPos() + 1);
  }
}

// ---- ResetSubsum ----

HRESULT CDataSetLoadRoad::ResetSubsum() {
  CDataTableSwitch& table = host_.LoadTable();
  const void* kept = nullptr;
  if (host_.RowPos() >= 0 && table.RowLevel(host_.RowPos()) > 0) {
    host_.SetRowPos(-1);
  } else if (host_.RowPos() >= 0) {
    kept = host_.RowKey(host_.RowPos());
  }
  int removed = 0, built = 0;
  host_.RebuildSubtotalRows(false, &removed, &built);
  if (removed <= 0 || built <= 0) return S_OK;
  host_.SetRowPos(kept ? host_.RowOfKey(kept) : -1);
  if (host_.RowPos() < 0) host_.SetRowPos(table.CountRow() > 0 ? 0 : -1);
  LONG before = host_.RowPos();
  host_.SinksRowsetChanged();
  if (host_.RowPos() == before) host_.SinksRowPosChanged(host_.RowPos() + 1);
  before = host_.RowPos();
  host_.ScriptRowsetChanged();
  if (host_.RowPos() == before) host_.ScriptRowPosChanged(host_.RowPos() + 1);
  return S_OK;
}
