// Feeds arbitrary replies to the text area's download of its Src, through an in-process
// stand-in for the network: the reply's headers (Content-Length, x-Encoding, x-BOM) and its
// body, cut into chunks, with the same-origin rule on the first chunk against a page on
// http://h.test/. What the download passes on is then decoded as the control decodes it.
//
// Input: byte 0 (bit 0: the origin rule is applied; bits 1-3: the chunks the body is cut
// into, less one; bit 4: the download ends in a failure), then the head as UTF-8 up to the
// first NUL byte, then the body.
#include "inputctl/textarea/text_download.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "inputctl/textarea/text_decode.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/web/page.h"
#include "platform/web/url_loader.h"

namespace {

struct Reply {
  std::u16string head;
  std::string_view body;
  size_t chunks = 1;
  HRESULT end = S_OK;
};
Reply g_reply;

class StandInBinding : public plat::ComObject<IBinding> {
 public:
  HRESULT Abort() override {
    aborted_ = true;
    return S_OK;
  }
  bool aborted_ = false;
};

// Answers at once, on the calling thread, in a binding's order.
HRESULT StandInDownload(const plat::web::BindRequest&, IBindStatusCallback* callback,
                        IBinding** binding) {
  auto object = plat::MakeComObject<StandInBinding>();
  plat::CComPtr<IBindStatusCallback> hold(callback);
  callback->OnStartBinding(0, object.get());
  if (auto negotiate = plat::ComQuery<IHttpNegotiate>(callback))
    negotiate->OnResponse(200, g_reply.head.c_str());
  const std::string_view body = g_reply.body;
  const size_t piece = std::max<size_t>(1, body.size() / g_reply.chunks);
  DWORD total = 0;
  for (size_t at = 0; at < body.size() && !object->aborted_; at += piece) {
    const std::string_view chunk = body.substr(at, piece);
    total += static_cast<DWORD>(chunk.size());
    if (FAILED(callback->OnDataAvailable(
            at == 0 ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION, total,
            reinterpret_cast<const BYTE*>(chunk.data()), static_cast<DWORD>(chunk.size()))))
      break;
  }
  callback->OnStopBinding(object->aborted_ ? E_ABORT : g_reply.end, nullptr);
  if (binding) *binding = plat::CComPtr<IBinding>(object).Detach();
  return S_OK;
}

// Gathers what the download tells, as the control does.
class Sink : public ITextDownloadSink {
 public:
  void OnDownloadChunk(CTextDownload*, std::string_view bytes) override {
    if (received.size() + bytes.size() <= (1u << 20)) received.append(bytes);
  }
  void OnDownloadEncoding(CTextDownload*, LONG value) override { encoding = value; }
  void OnDownloadEnd(CTextDownload*) override { ended = true; }
  void OnDownloadFailure(CTextDownload*, std::u16string_view) override { failed = true; }
  std::string received;
  LONG encoding = 0;
  bool ended = false, failed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const bool installed = [] {
    plat::web::SetBindDouble(&StandInDownload);
    return true;
  }();
  (void)installed;
  const uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  g_reply.head = plat::utf8::ToUtf16(rest.substr(0, nul));
  g_reply.body = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  g_reply.chunks = ((flags >> 1) & 7) + 1;
  g_reply.end = (flags & 0x10) ? E_FAIL : S_OK;

  plat::web::Document page;
  page.SetUrl(u"http://h.test/page.htm");
  plat::web::Element& element = page.AddElement(u"OBJECT", {{u"id", u"txt"}});
  Sink sink;
  TextDownloadRequest request;
  request.url = u"data.txt";
  request.site = &element.Site();
  request.code_page = 949;
  request.check_origin = (flags & 1) != 0;
  auto download = MakePageTextDownload();
  if (SUCCEEDED(download->Start(request, &sink)) && !sink.failed && sink.ended)
    (void)DecodeDownloadText(sink.received, sink.encoding);
  download.reset();
  plat::web::ClosePage(&page);
  return 0;
}
