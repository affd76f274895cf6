// PlexoFilter: the content filter of the two form document types. Inserted into a download,
// it decides whether the runtime asked for the document, converts it to an HTML page while
// the bytes arrive (inflating compressed documents first) or hands it on unchanged, and
// falls back to the raw markup as "text/xml" when the converter refuses it. Its script
// methods compress and uncompress files in the compressed form document format.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/web/content_filter.h"
#include "runtime/convert/filter_converter.h"
#include "runtime/convert/zstream.h"

inline constexpr char16_t kFormDocumentMime[] = u"application/x-plexos-xml";
inline constexpr char16_t kCompressedDocumentMime[] = u"application/x-plexos-deflate";
// The marker a runtime frame puts into the URLs it navigates to.
inline constexpr char16_t kThreadMarkerName[] = u"_CurrentThreadID";

// Results of Compress and Uncompress besides S_OK and E_FAIL.
constexpr HRESULT kPxdSourceNotOpened = 2;
constexpr HRESULT kPxdTargetNotCreated = 4;

// Compresses (or inflates) the source file into the target file in 4096-byte blocks. The
// failure text, if any, goes to *error. `limit` bounds the inflated size (0: none).
HRESULT CompressFile(std::u16string_view source, std::u16string_view target, std::string* error);
HRESULT UncompressFile(std::u16string_view source, std::u16string_view target, std::string* error,
                       uint64_t limit = plat::settings::FormMaxBytes());

// The "convert" verdict of a download: the thread marker, the older browser's navigation
// counter for file URLs, or the fifth request in a row of the same URL.
bool PlexoFilterVerdict(std::u16string_view url, int browser_major, DWORD thread_id);
// Forgets the remembered URL and the browser version read once per process.
void ResetPlexoFilterProcessState();

struct IPlexoFilter : IDispatch {
  virtual HRESULT Compress(BSTR bstrSourceFile, BSTR bstrTargetFile) = 0;
  virtual HRESULT Uncompress(BSTR bstrSourceFile, BSTR bstrTargetFile) = 0;
};
PLAT_INTERFACE_IID(IPlexoFilter, IDispatch, "866B01D9-BB68-4074-85B3-2EF570981457");

constexpr CLSID CLSID_PlexoFilter = plat::GuidFromLiteral("16F165FF-E9B6-496C-AD6D-039418EA3420");
inline constexpr char16_t kPlexoFilterProgId[] = u"Korvane.PlexoFilter.1";

class CPlexoFilter : public plat::ComObject<IInternetProtocol, IInternetProtocolSink,
                                            plat::DispatchImpl<CPlexoFilter, IPlexoFilter>> {
 public:
  static constexpr ULONG kReadBufferSize = 16384;

  CPlexoFilter() = default;
  ~CPlexoFilter() override;

  // IInternetProtocolRoot
  HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bind, DWORD flags,
                void* filter_data) override;
  HRESULT Continue(PROTOCOLDATA* data) override;
  HRESULT Abort(HRESULT reason, DWORD options) override;
  HRESULT Terminate(DWORD options) override;
  HRESULT Suspend() override;
  HRESULT Resume() override;
  // IInternetProtocol
  HRESULT Read(void* buffer, ULONG size, ULONG* count) override;
  HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) override;
  HRESULT LockRequest(DWORD options) override;
  HRESULT UnlockRequest() override;
  // IInternetProtocolSink
  HRESULT Switch(PROTOCOLDATA* data) override;
  HRESULT ReportProgress(ULONG status, LPCWSTR text) override;
  HRESULT ReportData(DWORD flags, ULONG progress, ULONG progress_max) override;
  HRESULT ReportResult(HRESULT result, DWORD error, LPCWSTR text) override;
  // IPlexoFilter
  HRESULT Compress(BSTR bstrSourceFile, BSTR bstrTargetFile) override;
  HRESULT Uncompress(BSTR bstrSourceFile, BSTR bstrTargetFile) override;

  static std::span<const plat::DispMember<CPlexoFilter>> DispMembers();

  bool PassingThrough() const { return pass_through_; }
  bool FallenBack() const { return fallen_back_; }
  const std::u16string& ErrorText() const { return error_text_; }
  const std::u16string& PageUrl() const { return page_url_; }
  // The pause between reads of a pending incoming protocol (200 ms).
  void SetPendingPause(DWORD ms) { pending_pause_ = ms; }

 private:
  HRESULT ReadPass(BYTE* out, ULONG size, ULONG* count);
  ULONG TakePending(BYTE* out, ULONG size);
  void EndConversion();

  plat::CComPtr<IInternetProtocolSink> sink_;
  plat::CComPtr<IInternetProtocol> incoming_;
  std::u16string page_url_;
  std::u16string error_text_;
  bool pass_through_ = true;
  bool type_reported_ = false;
  bool fallen_back_ = false;
  CFilterConverter converter_;
  bool converting_ = false;
  bool deflate_ = false;
  CZStream inflater_;
  int browser_major_ = 6;
  std::shared_ptr<CPathTree> table_;
  std::shared_ptr<CPathTree> registry_;
  std::string pending_;  // raw bytes a fallen-back pass could not hand over yet
  size_t pending_at_ = 0;
  BYTE buffer_[kReadBufferSize];
  DWORD pending_pause_ = 200;
  bool ended_ = false;
};

// Registers the class and the filter for the two form document types.
HRESULT RegisterPlexoFilter();
