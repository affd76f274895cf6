// CTrTransfer: one POST of a request body to the application server. It is the bind-status
// callback of the platform's URL download: it supplies the verb, the body and the request
// headers, reads the reply's encoding headers on the first chunk, hands every chunk of the
// reply to its owner (the transaction control) and reports the end of the reply, a time-out
// or a redirection. Every sign of life restarts the request watchdog.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/timeout_timer.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/web/url_loader.h"

namespace plat::web {
class ClientSite;
}

class CTrTransfer;

// What a transfer tells the transaction control, always on the page thread.
class ITrTransferOwner {
 public:
  virtual ~ITrTransferOwner() = default;
  // A chunk of the reply; a null pointer and 0 mark its end.
  virtual void OnReplyData(CTrTransfer* transfer, const BYTE* bytes, DWORD count) = 0;
  // A redirection (code 3, the new location), a time-out (the result, "TimeOut") or a failed
  // read of the reply (the result, "STREAM read Error.").
  virtual void OnTransferError(CTrTransfer* transfer, HRESULT code, std::u16string_view text) = 0;
  // The reply's "x-Encoding" and "x-BOM" headers, when both came.
  virtual void SetReplyCodePage(std::string_view encoding, std::string_view bom) = 0;
};

// Bind flags the Post road passes: a synchronous binding (SyncLoad on) and an asynchronous one.
constexpr DWORD kTrBindSync = BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE | BINDF_PULLDATA;  // 0xB0
constexpr DWORD kTrBindAsync = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_GETNEWESTVERSION |
                               BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE | BINDF_DIRECT_READ;  // 0x22033

// The additional request headers of a POST, built as the server expects them: the pieces are
// joined as they are, so some are separated by an empty line.
std::string TrRequestHeaderText(LONG transfer_code_page, bool param_encode,
                                std::u16string_view version);
// The same text as header lines for the wire: an empty line cannot stand between request
// headers, so empty lines are dropped.
std::vector<std::string> TrWireHeaders(std::string_view text);

class CTrTransfer : public plat::ComObject<IBindStatusCallback, IHttpNegotiate> {
 public:
  // A transfer with one reference, bind flags 0xB0, verb POST and no body.
  static HRESULT Create(CTrTransfer** out);

  // Replaces the kept copy of the body; a null body leaves the transfer without one.
  HRESULT SetPostData(const BYTE* body, size_t size);

  struct StartArgs {
    ITrTransferOwner* owner = nullptr;
    LONG code_page = 0;
    std::u16string url;
    plat::web::ClientSite* site = nullptr;  // the page: resolves the URL, gives its cookies
    const BYTE* body = nullptr;
    size_t body_size = 0;
    DWORD bind_flags = kTrBindSync;
    std::string headers;               // TrRequestHeaderText
    CTrWatchdog* watchdog = nullptr;   // kicked on every sign of life, stopped at the end
  };
  // Keeps the body and the owner, marks the transfer active and starts the binding. Without
  // BINDF_ASYNCHRONOUS the call returns after the whole reply has been delivered (the page
  // thread's queue is pumped meanwhile). The first failing result, or S_OK.
  HRESULT Start(const StartArgs& args);
  // When active: marks the transfer timed out when asked and aborts the binding. Any thread.
  HRESULT Abort(bool timed_out);
  // The owner goes away: nothing more is told to it.
  void Detach() {
    owner_ = nullptr;
    watchdog_ = nullptr;
  }

  bool IsActive() const { return active_; }
  DWORD BindFlags() const { return bind_flags_; }
  const std::vector<BYTE>& PostData() const { return post_data_; }
  // The kept copy of the body is zero-filled beyond what was copied (there is nothing beyond).
  bool HasPostData() const { return has_post_data_; }
  // What the binding answered in OnStopBinding; S_OK while it runs.
  HRESULT StopResult() const { return stop_result_; }
  bool Stopped() const { return stopped_; }

  // ---- IBindStatusCallback ----
  HRESULT OnStartBinding(DWORD reserved, IBinding* binding) override;
  HRESULT OnProgress(ULONG progress, ULONG progress_max, ULONG status_code,
                     LPCWSTR status_text) override;
  HRESULT OnDataAvailable(DWORD flags, DWORD total, const BYTE* data, DWORD size) override;
  HRESULT OnStopBinding(HRESULT result, LPCWSTR text) override;
  // ---- IHttpNegotiate ----
  HRESULT OnResponse(DWORD status_code, LPCWSTR response_headers) override;

 private:
  CTrTransfer() = default;
  void Kick();
  void ReadEncodingHeaders();

  ITrTransferOwner* owner_ = nullptr;
  LONG code_page_ = 0;
  CTrWatchdog* watchdog_ = nullptr;
  DWORD bind_flags_ = kTrBindSync;
  std::vector<BYTE> post_data_;
  bool has_post_data_ = false;
  DWORD total_read_ = 0;
  std::atomic<bool> active_ = false;
  std::atomic<bool> timed_out_ = false;
  bool stopped_ = false;
  HRESULT stop_result_ = S_OK;
  std::u16string response_headers_;
  mutable std::mutex binding_lock_;  // Abort may come from the watchdog's thread
  plat::CComPtr<IBinding> binding_;
};
