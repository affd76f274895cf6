// CDownload: the bind-status callback of one component download. It passes every progress
// report on to its owner window (message 2027) and stops a download that cannot deliver a
// cabinet: a resource looked for twice in a row (result -1) or an answer whose media type is
// "text/html", parameters or not (an error page, result -2). Its stop posts the done notice
// (message 2025, wParam 0) to the owner.
#pragma once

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

  HRESULT OnStartBinding(DWORD reserved, IBinding* binding) override;
  HRESULT OnProgress(ULONG progress, ULONG progress_max, ULONG status_code,
                     LPCWSTR status_text) override;
  HRESULT OnDataAvailable(DWORD, DWORD, const BYTE*, DWORD) override { return S_OK; }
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
};

}  // namespace installer
