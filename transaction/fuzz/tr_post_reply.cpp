// Feeds arbitrary server replies to a transaction's whole Post road: the reply's encoding
// headers, the reply processing (frames, blocks, text replies, error tables, result
// documents), the output entries the reply fills and their delivery to a dataset on the page,
// the reply cut into chunks at the points the input chooses, through an in-process download;
// or hands the same bytes to the road as the page's local database's answer. Every transfer
// must end (no hang) and leave the control's result readable. (An asynchronous Post completes
// on its final frame only; a text reply leaves it running, so the status is not checked.)
//
// Input: byte 0 chooses the road (bits 0-1: the reply headers, 3 takes them from the input;
// bit 2: the download stops with a failure after its data; bit 3: the local database road;
// bit 4: the data header is sent; bits 5-7: how many chunk lengths follow), then one byte per
// chunk length (0 stands for 256), then with headers from the input one line of header text
// (up to its '\n'; each '\r' ends a header), then the reply. What remains after the listed
// chunks is one chunk.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/web/page.h"
#include "platform/web/url_loader.h"
#include "testing/fake_local_db.h"
#include "transaction/tests/fake_dataset.h"
#include "transaction/tr_control.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;

struct Script {
  std::u16string headers;
  std::vector<std::string> chunks;
  HRESULT stop = S_OK;
};
Script g_script;
bool g_bound = false;    // a download was started
bool g_stopped = false;  // and its callback heard its end

// The binding of one scripted download: each step is a task on the page loop, as a real
// binding's are; Abort ends the steps and the callback hears E_ABORT.
class StandInBinding : public plat::ComObject<IBinding> {
 public:
  HRESULT Abort() override {
    if (aborted_ || stopped_) return S_FALSE;
    aborted_ = true;
    return S_OK;
  }

  void Run(plat::MessageLoop* loop, CComPtr<IBindStatusCallback> callback, Script script) {
    CComPtr<StandInBinding> self(this);
    loop->Post([self, callback, loop, script = std::move(script)]() mutable {
      if (FAILED(callback->OnStartBinding(0, self.get()))) self->aborted_ = true;
      if (!self->aborted_) {
        if (auto negotiate = plat::ComQuery<IHttpNegotiate>(callback.get()))
          negotiate->OnResponse(200, script.headers.c_str());
      }
      self->Step(loop, callback, std::move(script), 0, 0);
    });
  }

 private:
  void Step(plat::MessageLoop* loop, CComPtr<IBindStatusCallback> callback, Script script,
            size_t index, DWORD total) {
    CComPtr<StandInBinding> self(this);
    if (aborted_ || index >= script.chunks.size()) {
      stopped_ = true;
      g_stopped = true;
      callback->OnStopBinding(aborted_ ? E_ABORT : script.stop, nullptr);
      return;
    }
    const std::string& chunk = script.chunks[index];
    total += static_cast<DWORD>(chunk.size());
    DWORD flags = index == 0 ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
    if (index + 1 == script.chunks.size()) flags |= BSCF_LASTDATANOTIFICATION;
    if (FAILED(callback->OnDataAvailable(flags, total,
                                         reinterpret_cast<const BYTE*>(chunk.data()),
                                         static_cast<DWORD>(chunk.size())))) {
      aborted_ = true;
    }
    loop->Post([self, loop, callback, script = std::move(script), index, total]() mutable {
      self->Step(loop, callback, std::move(script), index + 1, total);
    });
  }

  bool aborted_ = false;
  bool stopped_ = false;
};

HRESULT StandInDownload(const plat::web::BindRequest&, IBindStatusCallback* callback,
                        IBinding** binding) {
  g_bound = true;
  auto object = plat::MakeComObject<StandInBinding>();
  object->Run(plat::MessageLoop::Current(), CComPtr<IBindStatusCallback>(callback), g_script);
  if (binding) *binding = CComPtr<IBinding>(object).Detach();
  return S_OK;
}

const char16_t* const kHeaders[] = {
    u"Content-Type: text/plain\r\n",
    u"Content-Type: text/plain\r\nx-Encoding: UTF-8\r\n",
    u"Content-Type: text/plain\r\nx-Encoding: UTF-16\r\nx-BOM: FFFE\r\n",
};

constexpr size_t kThreadStack = 256 * 1024;

struct World {
  plat::MessageLoop loop;
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  plat::web::Element* local_db_element = nullptr;
  CComPtr<trtest::FakeDataSet> input = plat::MakeComObject<trtest::FakeDataSet>();
  CComPtr<trtest::FakeDataSet> output = plat::MakeComObject<trtest::FakeDataSet>();

  World() {
    // Each Post starts the transaction's watchdog thread; under the address sanitizer a
    // thread's start and end clear the shadow of its whole stack, so a small stack keeps the
    // run short (the watchdog only waits).
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kThreadStack);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
    plat::PromptService::SetEcho(false);
    plat::web::SetBindDouble(StandInDownload);
    document.SetUrl(u"http://127.0.0.1:8080/app/page.html");
    site.SetAmbientCodePage(949);
    local_db_element = &document.AddElement(u"OBJECT", {{u"id", u"ldb"}});
    input->image = trtest::MakeImage("dsIn", "a,1\n");
    output->image = trtest::MakeImage("dsOut", "");
    document.AddElement(u"OBJECT", {{u"id", u"dsIn"}})
        .SetObject(static_cast<IDataSetUBuf*>(input.get()));
    document.AddElement(u"OBJECT", {{u"id", u"dsOut"}})
        .SetObject(static_cast<IDataSetUBuf*>(output.get()));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  static World* world = new World;
  const uint8_t selector = data[0];
  size_t at = 1;
  std::vector<size_t> lengths;
  for (int i = 0; i < (selector >> 5) && at < size; ++i, ++at)
    lengths.push_back(data[at] == 0 ? 256 : data[at]);

  g_script = Script{};
  g_bound = g_stopped = false;
  if ((selector & 3) == 3) {
    // The header text as the platform hands it over: one UTF-16 unit per byte, each '\r'
    // ending a header line.
    g_script.headers = kHeaders[0];
    for (; at < size && data[at] != '\n' && g_script.headers.size() < 512; ++at) {
      g_script.headers.push_back(data[at]);
      if (data[at] == '\r') g_script.headers.push_back(u'\n');
    }
    if (at < size) ++at;
  } else {
    g_script.headers = kHeaders[selector & 3];
  }
  const std::string reply(reinterpret_cast<const char*>(data) + at, size - at);
  g_script.stop = (selector & 4) ? INET_E_DOWNLOAD_FAILURE : S_OK;
  size_t from = 0;
  for (size_t length : lengths) {
    if (from >= reply.size()) break;
    g_script.chunks.push_back(reply.substr(from, length));
    from += length;
  }
  if (from < reply.size() || g_script.chunks.empty()) g_script.chunks.push_back(reply.substr(from));
  // A fresh local database each time: the double keeps every request it was given.
  auto local_db = plat::MakeComObject<testkit::FakeLocalDB>();
  local_db->SetReply(reply);
  world->local_db_element->SetObject(static_cast<ILocalDBU*>(local_db.get()));

  auto tr = plat::MakeComObject<CTrControl>();
  tr->SetClientSite(&world->site);
  tr->put_SyncLoad(0);
  tr->put_SendDataHeader((selector & 0x10) ? VARIANT_TRUE : 0);
  if (selector & 8) {
    tr->put_ServerIP(CComBSTR(u"LocalDB"));
    tr->put_Action(CComBSTR(u"ldb"));
  } else {
    tr->put_Action(CComBSTR(u"svc"));
  }
  tr->put_KeyName(CComBSTR(u"names"));
  tr->put_KeyValue(CComBSTR(u"SVC(I:in=dsIn,O:ORDERS=dsOut)"));
  tr->Post();
  using namespace std::chrono_literals;
  // The scripted download always stops, aborted or not: a transfer that never hears its end
  // is a hang. The local database answers within Post.
  if (!world->loop.PumpUntil([] { return !g_bound || g_stopped; }, 5s)) __builtin_trap();
  world->loop.RunPending();
  LONG status = 0;
  tr->get_Status(&status);
  LONG code = 0, count = 0;
  tr->get_ErrorCode(&code);
  CComBSTR message;
  tr->get_ErrorMsg(&message);
  tr->get_SrvErrCount(CComBSTR(u"DB"), &count);
  for (LONG i = 0; i < std::min<LONG>(count, 8); ++i) {
    plat::CComVariant value;
    tr->get_SrvErrCode(CComBSTR(u"DB"), i, &value);
  }
  tr->SetClientSite(nullptr);
  world->loop.RunPending();
  world->local_db_element->SetObject(nullptr);
  world->output->calls.clear();
  world->input->calls.clear();
  plat::PromptService::ClearRecords();
  return 0;
}
