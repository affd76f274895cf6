// The bind-status callback of a component download.
#include "installer/download.h"

#include "installer/installer_dialog.h"
#include "platform/win/message_queue.h"

namespace installer {

bool IsHtmlMediaType(std::u16string_view text) {
  const size_t cut = text.find(u';');
  if (cut != std::u16string_view::npos) text = text.substr(0, cut);
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  constexpr std::u16string_view kHtml = u"text/html";
  if (text.size() != kHtml.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kHtml[i]) return false;
  }
  return true;
}

HRESULT CDownload::OnStartBinding(DWORD, IBinding* binding) {
  binding_ = binding;
  binding_started_ = true;
  return S_OK;
}

void CDownload::AbortBinding() {
  if (binding_started_ && binding_) binding_->Abort();
}

HRESULT CDownload::OnProgress(ULONG, ULONG, ULONG status_code, LPCWSTR status_text) {
  // The status text is not passed on: a posted message cannot keep it alive.
  PostMessageW(owner_, WM_DOWNLOAD_PROGRESS, status_code, 0);
  if (status_code == BINDSTATUS_FINDINGRESOURCE) {
    if (last_was_finding_) {
      result_ = -1;
      AbortBinding();
    }
    last_was_finding_ = true;
    return S_OK;
  }
  last_was_finding_ = false;
  if (status_code == BINDSTATUS_MIMETYPEAVAILABLE && status_text &&
      IsHtmlMediaType(status_text)) {
    result_ = -2;
    AbortBinding();
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT CDownload::OnDataAvailable(DWORD, DWORD, const BYTE* data, DWORD size) {
  if (!finish_) return S_OK;
  if (data_.size() + size > max_bytes_) return E_OUTOFMEMORY;  // aborts the download
  data_.append(reinterpret_cast<const char*>(data), size);
  return S_OK;
}

// Stands for the class object in the completion notice: the dialog only tells it from 0.
static int class_object_marker = 0;

HRESULT CDownload::OnStopBinding(HRESULT result, LPCWSTR) {
  binding_ = nullptr;
  if (!finish_) {
    PostMessageW(owner_, WM_DOWNLOAD_DONE, 0, 0);
    return S_OK;
  }
  const HRESULT hr = result_ != 0 ? result_ : finish_(result, data_);
  data_.clear();
  if (SUCCEEDED(hr)) {
    PostMessageW(owner_, WM_DOWNLOAD_DONE, reinterpret_cast<WPARAM>(&class_object_marker), 0);
    PostMessageW(owner_, WM_DOWNLOAD_DONE, 0, 0);
  } else {
    PostMessageW(owner_, WM_DOWNLOAD_DONE, 0, static_cast<LPARAM>(hr));
  }
  return S_OK;
}

}  // namespace installer
