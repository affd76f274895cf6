// Feeds arbitrary documents and style sheets to a dataset's ImportXML as a page starts it: the
// document (and the style sheet, when there is one) fetched over http through an in-process
// download cut into chunks, or read from local files; the style sheet's transformation; the
// columns and rows read into the table, under a page in a Unicode code page or in 949, and
// with the import's size limit small or at its default. Every import must end and leave a
// table whose rows all read back.
//
// Input: byte 0 (bit 0: a style sheet is given; bit 1: the files are local; bit 2: the
// downloads end in a failure after their data; bit 3: the size limit is 512 bytes; bit 4:
// the page is in code page 949; bits 5-7: the chunks each download is cut into, less one),
// then with a style sheet two bytes (little-endian) of the document's length, then the
// document, then the style sheet.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/control/dataset_control.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/web/page.h"
#include "platform/web/url_loader.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;

struct Served {
  std::string xml, xsl;
  size_t chunks = 1;
  HRESULT stop = S_OK;
};
Served g_served;

// One download: each chunk is a task on the fetching thread's loop, as a real binding's are;
// Abort (or a refused chunk) ends the steps with E_ABORT.
class StandInBinding : public plat::ComObject<IBinding> {
 public:
  HRESULT Abort() override {
    if (aborted_ || stopped_) return S_FALSE;
    aborted_ = true;
    return S_OK;
  }

  void Step(plat::MessageLoop* loop, CComPtr<IBindStatusCallback> callback,
            std::string_view body, size_t from, DWORD total) {
    CComPtr<StandInBinding> self(this);
    if (from == 0 && FAILED(callback->OnStartBinding(0, this))) aborted_ = true;
    if (aborted_ || from >= body.size()) {
      stopped_ = true;
      callback->OnStopBinding(aborted_ ? E_ABORT : g_served.stop, nullptr);
      return;
    }
    const size_t piece = std::max<size_t>(1, body.size() / g_served.chunks);
    const std::string_view chunk = body.substr(from, piece);
    total += static_cast<DWORD>(chunk.size());
    DWORD flags = from == 0 ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
    if (from + chunk.size() >= body.size()) flags |= BSCF_LASTDATANOTIFICATION;
    if (FAILED(callback->OnDataAvailable(flags, total,
                                         reinterpret_cast<const BYTE*>(chunk.data()),
                                         static_cast<DWORD>(chunk.size())))) {
      aborted_ = true;
    }
    loop->Post([self, loop, callback, body, next = from + chunk.size(), total] {
      self->Step(loop, callback, body, next, total);
    });
  }

 private:
  bool aborted_ = false;
  bool stopped_ = false;
};

HRESULT StandInDownload(const plat::web::BindRequest& request, IBindStatusCallback* callback,
                        IBinding** binding) {
  const std::string_view body =
      request.url.ends_with(u".xsl") ? std::string_view(g_served.xsl) : g_served.xml;
  auto object = plat::MakeComObject<StandInBinding>();
  plat::MessageLoop* loop = plat::MessageLoop::Current();
  CComPtr<IBindStatusCallback> hold(callback);
  loop->Post([object, loop, hold, body] { object->Step(loop, hold, body, 0, 0); });
  if (binding) *binding = CComPtr<IBinding>(object).Detach();
  return S_OK;
}

// A local file holding the bytes, named by a file URL.
std::u16string AsFileUrl(int* fd, std::string_view bytes) {
  if (*fd < 0) *fd = memfd_create("fuzz-xml", 0);
  if (*fd < 0 || ftruncate(*fd, 0) != 0 ||
      pwrite(*fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    return u"";
  const std::string url = "file:///proc/self/fd/" + std::to_string(*fd);
  return std::u16string(url.begin(), url.end());
}

struct World {
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  int xml_fd = -1, xsl_fd = -1;

  World() {
    plat::PromptService::SetEcho(false);
    plat::web::SetBindDouble(StandInDownload);
    document.SetUrl(u"http://127.0.0.1:8080/app/page.html");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  static World* world = new World;
  const uint8_t selector = data[0];
  size_t at = 1;
  const bool styled = selector & 1;
  size_t xml_size = size - at;
  if (styled) {
    if (size < 3) return 0;
    xml_size = std::min<size_t>(data[1] | data[2] << 8, size - 3);
    at = 3;
  }
  g_served.xml.assign(reinterpret_cast<const char*>(data) + at, xml_size);
  g_served.xsl.assign(reinterpret_cast<const char*>(data) + at + xml_size, size - at - xml_size);
  g_served.chunks = (selector >> 5) + 1;
  g_served.stop = (selector & 4) ? INET_E_DOWNLOAD_FAILURE : S_OK;

  std::u16string xml_url = u"data.xml", xsl_url = styled ? u"style.xsl" : u"";
  if (selector & 2) {
    xml_url = AsFileUrl(&world->xml_fd, g_served.xml);
    if (styled) xsl_url = AsFileUrl(&world->xsl_fd, g_served.xsl);
  }
  plat::settings::ScopedSetting limit("xml_import_max_bytes", (selector & 8) ? "512" : "");
  world->site.SetAmbientCodePage((selector & 0x10) ? 949 : 65001);

  auto ds = plat::MakeComObject<CLuDataSetU>();
  ds->SetClientSite(&world->site);
  // No loop runs on this thread, so the import runs within the call.
  ds->ImportXML(CComBSTR(xml_url), CComBSTR(xsl_url), (selector & 0x20) ? 1 : 0);
  LONG rows = 0, columns = 0;
  ds->get_CountRow(&rows);
  ds->get_CountColumn(&columns);
  for (LONG r = 1; r <= rows; ++r) {
    for (LONG c = 1; c <= columns; ++c) {
      CComBSTR cell;
      if (FAILED(ds->get_ColumnString(r, c, &cell))) __builtin_trap();
    }
  }
  ds->SetClientSite(nullptr);
  plat::PromptService::ClearRecords();
  return 0;
}
