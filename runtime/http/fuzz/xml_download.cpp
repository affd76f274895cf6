// Feeds arbitrary bytes as a downloaded document's body to the text download: held as the
// answer, then decoded by its byte-order mark (UTF-8, UTF-16 little-endian, or the ANSI
// code page) and appended to a holder's text. The first byte chooses the status and
// whether the answer announces a length (true, short or long).
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/http/xml_http_download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  const uint8_t selector = data[0];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  CXmlHttpDownload download([&](std::string_view, CXmlHttpDownload::Answer& answer) {
    answer.status = (selector & 1) ? 200 : 404;
    answer.body = body;
    switch ((selector >> 1) % 4) {
      case 0: break;
      case 1: answer.content_length = static_cast<int64_t>(body.size()); break;
      case 2: answer.content_length = static_cast<int64_t>(body.size()) / 2; break;
      default: answer.content_length = INT64_MAX; break;
    }
    return S_OK;
  });
  if (download.Get(u"http://origin.test/doc.xml") != S_OK) return 0;
  plat::CComBSTR holder(u"kept:");
  download.ReadBody(holder);
  if (holder.view().substr(0, 5) != u"kept:" || holder.view().size() > 5 + body.size())
    __builtin_trap();
  download.ClearResponse();
  return 0;
}
