// CDownload: the bind-status callback of one component download. It passes every progress
// report on to its owner window (message 2027) and stops a download that cannot deliver a
// cabinet: a resource looked for twice in a row (result -1) or an answer whose media type is
// "text/html", parameters or not (an error page, result -2). Its stop posts the done notice
// (message 2025, wParam 0) to the owner.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"
#include "platform/web/url_loader.h"
#include "platform/win/defs.h"

namespace installer {

constexpr ULONG BINDSTATUS_FINDINGRESOURCE = 1;
constexpr ULONG BINDSTATUS_MIMETYPEAVAILABLE = 13;

// Whether a media type text names "text/html": the part before any ";", blanks removed,
// compared without regard to case.
bool IsHtmlMediaType(std::u16string_view text);

class CDownload : public plat::ComObject<IBindStatusCallback> {
 public:
  explicit CDownload(HWND owner) : owner_(owner) {}

  // When set, the data is kept (at most max_bytes, else the download aborts) and, at the
  // stop, finish receives the stop's result and the data and answers the row's result; a
  // success then posts the completion notice before the done notice.
  using Finish = std::function<HRESULT(HRESULT stop_result, const std::string& data)>;
  void KeepData(size_t max_bytes, Finish finish) {
    max_bytes_ = max_bytes;
    finish_ = std::move(finish);
  }
  // Aborts the download when it was started.
  void Abort() { AbortBinding(); }

  HRESULT OnStartBinding(DWORD reserved, IBinding* binding) override;
  HRESULT OnProgress(ULONG progress, ULONG progress_max, ULONG status_code,
                     LPCWSTR status_text) override;
  HRESULT OnDataAvailable(DWORD flags, DWORD total, const BYTE* data, DWORD size) override;
  HRESULT OnStopBinding(HRESULT result, LPCWSTR text) override;

  // 0, or -1 (looked for twice) or -2 (an HTML page).
  HRESULT Result() const { return result_; }

 private:
  ~CDownload() override = default;
  void AbortBinding();

  HWND owner_;
  plat::CComPtr<IBinding> binding_;
  bool binding_started_ = false;
  bool last_was_finding_ = false;
  HRESULT result_ = 0;
  size_t max_bytes_ = 0;
  Finish finish_;
  std::string data_;
};

}  // namespace installer
