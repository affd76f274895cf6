// Content filters: objects that a download host inserts between an incoming protocol and its
// own sink for documents of a registered content type. The host starts the filter with the
// incoming protocol, reads the filtered bytes from it until it answers S_FALSE, and
// terminates it; the filter reports the content type it hands on through the sink.
// Also the navigation state that a navigating frame leaves for the filter to read.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/com/unknown.h"

// Flags of Start.
constexpr DWORD PI_FILTER_MODE = 0x00000002;
// Progress codes of ReportProgress.
constexpr ULONG BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE = 22;
// Bind strings.
constexpr ULONG BINDSTRING_URL = 14;

struct PROTOCOLDATA {
  DWORD grfFlags;
  DWORD dwState;
  void* pData;
  ULONG cbData;
};

struct IInternetProtocolSink;

struct IInternetProtocolRoot : IUnknown {
  // `filter_data` carries a PROTOCOLFILTERDATA in filter mode.
  virtual HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, struct IInternetBindInfo* bind,
                        DWORD flags, void* filter_data) = 0;
  virtual HRESULT Continue(PROTOCOLDATA* data) = 0;
  virtual HRESULT Abort(HRESULT reason, DWORD options) = 0;
  virtual HRESULT Terminate(DWORD options) = 0;
  virtual HRESULT Suspend() = 0;
  virtual HRESULT Resume() = 0;
};
PLAT_INTERFACE_IID(IInternetProtocolRoot, IUnknown, "79EAC9E3-BAF9-11CE-8C82-00AA004BA90B");

struct IInternetProtocol : IInternetProtocolRoot {
  // S_OK with bytes, S_FALSE at the end of the data, E_PENDING while none have arrived.
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* count) = 0;
  virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) = 0;
  virtual HRESULT LockRequest(DWORD options) = 0;
  virtual HRESULT UnlockRequest() = 0;
};
PLAT_INTERFACE_IID(IInternetProtocol, IInternetProtocolRoot,
                   "79EAC9E4-BAF9-11CE-8C82-00AA004BA90B");

struct IInternetProtocolSink : IUnknown {
  virtual HRESULT Switch(PROTOCOLDATA* data) = 0;
  virtual HRESULT ReportProgress(ULONG status, LPCWSTR text) = 0;
  virtual HRESULT ReportData(DWORD flags, ULONG progress, ULONG progress_max) = 0;
  virtual HRESULT ReportResult(HRESULT result, DWORD error, LPCWSTR text) = 0;
};
PLAT_INTERFACE_IID(IInternetProtocolSink, IUnknown, "79EAC9E5-BAF9-11CE-8C82-00AA004BA90B");

struct IInternetBindInfo : IUnknown {
  // Fills up to `count` strings of the kind (task-allocator copies the caller frees).
  virtual HRESULT GetBindString(ULONG kind, LPWSTR* strings, ULONG count, ULONG* fetched) = 0;
};
PLAT_INTERFACE_IID(IInternetBindInfo, IUnknown, "79EAC9E1-BAF9-11CE-8C82-00AA004BA90B");

struct PROTOCOLFILTERDATA {
  DWORD cbSize;
  IInternetProtocolSink* pProtocolSink;
  IInternetProtocol* pProtocol;
  IUnknown* pUnk;
  DWORD dwFilterFlags;
};

namespace plat::web {

// Content types with a registered filter class (the host creates the filter through the
// class registry). Names compare without regard to case.
void RegisterContentFilter(std::u16string_view content_type, const CLSID& clsid);
void UnregisterContentFilter(std::u16string_view content_type);
std::optional<CLSID> FindContentFilter(std::u16string_view content_type);

// The navigation that a runtime frame has under way: a counter of navigations and the
// navigating thread. The frame manager owns the real one; the process-wide default keeps
// both in atomics.
class INavigationState {
 public:
  virtual ~INavigationState() = default;
  virtual long Counter() const = 0;
  virtual DWORD Thread() const = 0;
  // A frame starts navigating on this thread.
  virtual void Begin(DWORD thread) = 0;
  // Sets the counter and the thread to 0.
  virtual void Reset() = 0;
};

// The state in use; never null.
INavigationState& GetNavigationState();
// Installs another state (null restores the default); the caller keeps it alive.
void SetNavigationState(INavigationState* state);

}  // namespace plat::web
