// The blocking document download: the answer is collected whole (up to a size limit) and
// decoded to UTF-16 on request.
#include "runtime/http/xml_http_download.h"

#include <algorithm>
#include <cstdlib>

#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "runtime/base/str_conv.h"
#include "runtime/http/http_client.h"

namespace {

constexpr size_t kDefaultMaxBytes = 64u << 20;

size_t MaxBytesSetting() {
  std::string text = plat::settings::Get("xml_http_max_bytes");
  char* end = nullptr;
  unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  return (!text.empty() && end && *end == '\0' && n > 0) ? static_cast<size_t>(n)
                                                         : kDefaultMaxBytes;
}

struct Collector {
  CXmlHttpDownload::Answer* answer;
  size_t max_bytes;
  bool head = false;
  bool too_large = false;
};

int Collect(int, const void* data, int length, int phase, void* user) {
  auto* c = static_cast<Collector*>(user);
  if (phase == kHttpPhaseHead) {
    const auto* r = static_cast<const CHttpResponse*>(data);
    c->head = true;
    c->answer->status = r->status;
    if (r->has_content_length) c->answer->content_length = r->content_length;
    return 1;
  }
  if (phase == kHttpPhaseEnd || !data || length <= 0) return 1;
  if (c->answer->body.size() + static_cast<size_t>(length) > c->max_bytes) {
    c->too_large = true;
    return 0;
  }
  c->answer->body.append(static_cast<const char*>(data), static_cast<size_t>(length));
  return 1;
}

void AppendText(plat::CComBSTR& holder, std::u16string_view text) {
  if (text.empty()) return;
  std::u16string joined(holder.view());
  joined += text;
  holder.Attach(plat::AllocBstr(joined));
}

}  // namespace

CXmlHttpDownload::CXmlHttpDownload()
    : fetcher_([](std::string_view url, Answer& answer) {
        return FetchWithClient(url, answer, MaxBytesSetting());
      }) {}

HRESULT CXmlHttpDownload::FetchWithClient(std::string_view url, Answer& answer, size_t max_bytes) {
  answer = Answer{};
  Collector c{&answer, max_bytes};
  CHttpClient client;
  client.Request("GET", url, Collect, &c);
  // A body that ended early is no document: it is refused, not handed on as if whole.
  if (!c.head || c.too_large || client.LastFailure() != HttpFailure::kNone)
    return INET_E_DOWNLOAD_FAILURE;
  return S_OK;
}

HRESULT CXmlHttpDownload::Get(std::u16string_view url) {
  ClearResponse();
  CStrConv conv;
  char* narrow = conv.ToNarrow(url.data(), static_cast<int>(url.size()));
  std::string text = narrow ? std::string(narrow) : std::string();
  CoTaskMemFree(narrow);
  Answer answer;
  HRESULT hr = fetcher_(text, answer);
  if (FAILED(hr)) return hr;
  status_ = answer.status;
  content_length_ = static_cast<uint32_t>(std::clamp<int64_t>(
      answer.content_length.value_or(static_cast<int64_t>(answer.body.size())), 0, UINT32_MAX));
  response_ = std::move(answer.body);
  return S_OK;
}

int CXmlHttpDownload::ReadBody(plat::CComBSTR& holder) const {
  if (!response_ || response_->empty()) return 0;
  std::string_view bytes = *response_;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    // UTF-8 goes straight to UTF-16, so that no character is lost to the ANSI code page.
    std::u16string text;
    plat::utf8::Decode(bytes.substr(3), text);
    AppendText(holder, text);
  } else if (bytes.starts_with("\xFF\xFE")) {
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                    static_cast<uint8_t>(bytes[i + 1]) << 8);
    AppendText(holder, text);
  } else {
    int n =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return 0;
    std::u16string text(static_cast<size_t>(n), u'\0');
    n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                            n);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    AppendText(holder, text);
  }
  return 0;
}

void CXmlHttpDownload::ClearResponse() {
  response_.reset();
  content_length_ = 0;
  status_ = 0;
}
