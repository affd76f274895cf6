// Arbitrary bytes as a whole downloaded page through the content filter, the way the browser
// stand-in runs it: the first byte picks the type (plain or compressed form document) and
// how the download hands its bytes over (piece sizes, a pending answer now and then), the
// rest is the page. The filter converts, or falls back and hands the bytes on raw; reading
// always ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/prompt.h"
#include "platform/sys/thread.h"
#include "runtime/base/path_tree.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/plexo_filter.h"

namespace {

class Download : public plat::ComObject<IInternetProtocol> {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0, at = 0;
  uint8_t step = 1;
  unsigned calls = 0;
  HRESULT Start(LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD, void*) override {
    return S_OK;
  }
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT Terminate(DWORD) override { return S_OK; }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT Read(void* buffer, ULONG want, ULONG* count) override {
    *count = 0;
    if (at >= size) return S_FALSE;
    if (++calls % 7 == 0 && (step & 0x80)) return E_PENDING;
    const size_t piece = 1 + (static_cast<size_t>(step & 0x7F) * 61) % 4096;
    const ULONG n = static_cast<ULONG>(std::min<size_t>({want, piece, size - at}));
    std::memcpy(buffer, data + at, n);
    at += n;
    *count = n;
    return S_OK;
  }
  HRESULT Seek(int64_t, DWORD, uint64_t*) override { return E_NOTIMPL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }
};

class Sink : public plat::ComObject<IInternetProtocolSink> {
 public:
  HRESULT Switch(PROTOCOLDATA*) override { return S_OK; }
  HRESULT ReportProgress(ULONG, LPCWSTR) override { return S_OK; }
  HRESULT ReportData(DWORD, ULONG, ULONG) override { return S_OK; }
  HRESULT ReportResult(HRESULT, DWORD, LPCWSTR) override { return S_OK; }
};

class BindInfo : public plat::ComObject<IInternetBindInfo> {
 public:
  // The page's URL carries the navigating thread's marker, as the browser's navigation
  // writes it: without it the filter hands the download on unconverted.
  HRESULT GetBindString(ULONG kind, LPWSTR* strings, ULONG count, ULONG* fetched) override {
    static const std::u16string url = std::u16string(u"http://127.0.0.1/page.pxm?") +
                                       kThreadMarkerName + u"=Thread" +
                                       plat::HexText(GetCurrentThreadId());
    const size_t bytes = (url.size() + 1) * sizeof(char16_t);
    *fetched = 0;
    if (kind != BINDSTRING_URL || count < 1) return E_INVALIDARG;
    strings[0] = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(strings[0], url.c_str(), bytes);
    *fetched = 1;
    return S_OK;
  }
};

void InstallTables() {
  static bool done = [] {
    auto table = std::make_shared<CPlexMapTable>();
    std::u16string error;
    CompileBuiltinPlexMap(*table, &error);
    static std::shared_ptr<CPlexMapTable> keep = table;
    SetGlobalPlexMapTree(table->Tree());
    auto registry = std::make_shared<CPathTree>();
    PathTreeNode* root = nullptr;
    registry->CreateNode(nullptr, u"ROOT", 10, &root);
    SetSharedRegistry(registry);
    plat::PromptService::SetEcho(false);  // a damaged page's message box, recorded only
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 18) return 0;
  InstallTables();
  ResetPlexoFilterProcessState();
  auto download = plat::MakeComObject<Download>();
  download->data = data + 1;
  download->size = size - 1;
  download->step = data[0];
  auto sink = plat::MakeComObject<Sink>();
  auto bind = plat::MakeComObject<BindInfo>();
  auto filter = plat::MakeComObject<CPlexoFilter>();
  filter->SetPendingPause(0);
  PROTOCOLFILTERDATA filter_data{sizeof(PROTOCOLFILTERDATA), nullptr, download.get(), nullptr, 0};
  const char16_t* type = (data[0] & 0x40) ? kCompressedDocumentMime : kFormDocumentMime;
  if (filter->Start(type, sink.get(), bind.get(), PI_FILTER_MODE, &filter_data) != S_OK) return 0;
  std::vector<char> buffer(1 + (data[0] & 0x3F) * 257);
  // Converted text may be far longer than the page, so only reads that give nothing count
  // towards a read loop that never ends.
  for (size_t empty_reads = 0;;) {
    ULONG count = 0;
    const HRESULT hr = filter->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &count);
    if (count > buffer.size()) __builtin_trap();
    if (hr == S_FALSE || (FAILED(hr) && hr != E_PENDING)) break;
    if (count == 0 && ++empty_reads > 4 * size + 10000) __builtin_trap();
  }
  filter->Terminate(0);
  plat::PromptService::ClearRecords();
  return 0;
}
