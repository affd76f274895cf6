// Feeds arbitrary server replies to a dataset's whole load road (reply kind, origin rule,
// text replies, data frames, envelope blocks, the buffer-image envelope, server errors,
// subtotal rows and the ends of a load), the reply cut into chunks at the points the input
// chooses, through an in-process download; or hands the same bytes to the road as the page's
// local database's answer. Every load must end (no hang) and leave a readable table, the
// table a text reply leaves when it arrives in one chunk that the download does not keep, or
// another reply in the same chunks whether the download keeps them or not.
//
// Input: byte 0 chooses the road (bit 0: an Append follows the Reset; bits 1-2: the reply
// headers, 1 being the encoding headers; bit 3: the download stops with a failure after its
// data; bit 4: the local database road; bits 5-7: how many chunk lengths follow), then one
// byte per chunk length (0 stands for 256), then with the encoding headers one byte that
// picks them, then the reply. What remains after the listed chunks is one chunk. A reply of
// even length arrives as a download that keeps its data (read where it arrives), one of odd
// length in chunks of their own.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "formats/data_frame.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/web/url_loader.h"
#include "testing/fake_local_db.h"
#include "testing/scripted_download.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;

testkit::ScriptedAnswer g_script;

HRESULT StandInDownload(const plat::web::BindRequest& request, IBindStatusCallback* callback,
                        IBinding** binding) {
  auto object = plat::MakeComObject<testkit::ScriptedBinding>();
  testkit::ScriptedAnswer answer = g_script;
  answer.keep_data = answer.keep_data && request.keep_data;
  object->Run(plat::MessageLoop::Current(), CComPtr<IBindStatusCallback>(callback),
              std::move(answer));
  if (binding) *binding = CComPtr<IBinding>(object).Detach();
  return S_OK;
}

const char16_t* const kHeaders[] = {
    u"Content-Type: text/plain\r\n",
    nullptr,  // the encoding headers below, picked by a byte of the input
    u"Content-Type: text/plain\r\nX-PacketType: QUARN-CSV\r\nx-BOM: FFFE\r\n",
    u"Content-Type: text/plain\r\nX-PacketType: QUARN-CSV\r\nx-BOM: FEFF\r\n",
};
// What "x-Encoding" and "x-BOM" may say: the encodings the server names, and names or byte
// orders it does not.
const char16_t* const kEncodingHeaders[] = {
    u"Content-Type: text/plain\r\nx-Encoding: UTF-8\r\nx-BOM: EFBBBF\r\n",
    u"Content-Type: text/plain\r\nx-Encoding: UTF-16\r\nx-BOM: FFFE\r\n",
    u"Content-Type: text/plain\r\nx-Encoding: UTF-16\r\nx-BOM: FEFF\r\n",
    u"Content-Type: text/plain\r\nx-Encoding: UTF-7\r\nx-BOM: \r\n",
    u"Content-Type: text/plain\r\nx-Encoding: UTF-16\r\nx-BOM: fffe\r\n",
    u"Content-Type: text/plain\r\nx-Encoding: UTF-32\r\nx-BOM: FFFE\r\n",
    u"Content-Type: text/plain\r\nx-Encoding: UTF-16\r\n",
    u"Content-Type: text/plain\r\nx-Encoding: UTF-\u00e98\r\nx-BOM: \r\n",
};

struct World {
  plat::MessageLoop loop;
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  plat::web::Element* local_db_element = nullptr;

  World() {
    plat::PromptService::SetEcho(false);
    plat::web::SetBindDouble(StandInDownload);
    document.SetUrl(u"http://127.0.0.1:8080/page.html");
    site.SetAmbientCodePage(949);
    local_db_element = &document.AddElement(u"OBJECT", {{u"id", u"ldb"}});
  }
};

// What a load leaves: its status and error, the table's counts and its first cells.
struct Outcome {
  LONG status = 0, code = 0, rows = 0, columns = 0;
  std::vector<std::u16string> cells;
  bool operator==(const Outcome&) const = default;
};

// Loads the scripted reply (or the local database's) with Reset, and Append after it when
// `append`.
Outcome Load(World& world, bool local_db, bool append) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  ds->SetClientSite(&world.site);
  ds->put_DataID(CComBSTR(local_db ? u"localdb://ldb?a=1" : u"/data.do?a=1"));
  auto ended = [&] {
    LONG status = 0;
    ds->get_Status(&status);
    return status != 3;
  };
  using namespace std::chrono_literals;
  for (int i = 0; i < (append ? 2 : 1); ++i) {
    if (i == 0)
      ds->Reset();
    else
      ds->Append();
    // The scripted download always stops: a load still running after its stop is a hang.
    if (!world.loop.PumpUntil(ended, 5s)) __builtin_trap();
  }
  Outcome out;
  ds->get_Status(&out.status);
  ds->get_ErrorCode(&out.code);
  ds->get_CountRow(&out.rows);
  ds->get_CountColumn(&out.columns);
  for (LONG r = 1; r <= std::min<LONG>(out.rows, 50); ++r) {
    for (LONG c = 1; c <= std::min<LONG>(out.columns, 20); ++c) {
      CComBSTR cell;
      ds->get_ColumnString(r, c, &cell);
      out.cells.emplace_back(cell.view());
    }
  }
  ds->SetClientSite(nullptr);
  world.loop.RunPending();
  return out;
}

// A reply the road reads as text (no byte 0xFE for a frame marker, no byte 0xFF opening an
// envelope) reads the same however it is split. Other kinds depend on the split by design:
// the kind is decided from the first bytes that arrive (a frame marker further on leaves a text
// reply text), and frames and envelope blocks are read as each arrives whole (a broken one
// further on fails the load only when it is there).
bool ReadAsText(const std::string& reply) {
  return reply.find(static_cast<char>(formats::kFrameStart)) == std::string::npos &&
         (reply.empty() || static_cast<uint8_t>(reply[0]) != 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  static World* world = new World;
  const uint8_t selector = data[0];
  size_t at = 1;
  std::vector<size_t> lengths;
  for (int i = 0; i < (selector >> 5) && at < size; ++i, ++at)
    lengths.push_back(data[at] == 0 ? 256 : data[at]);
  g_script = testkit::ScriptedAnswer{};
  const int headers = (selector >> 1) & 3;
  if (headers == 1) {
    g_script.headers = kEncodingHeaders[at < size ? data[at] % 8 : 0];
    if (at < size) ++at;
  } else {
    g_script.headers = kHeaders[headers];
  }
  const std::string reply(reinterpret_cast<const char*>(data) + at, size - at);

  g_script.stop = (selector & 8) ? INET_E_DOWNLOAD_FAILURE : S_OK;
  g_script.keep_data = reply.size() % 2 == 0;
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

  const Outcome got = Load(*world, (selector & 0x10) != 0, (selector & 1) != 0);
  // The plain form of the road: a text reply in one chunk, copied as it arrives (neither read
  // where the download keeps it nor grown as chunks come); other replies in the same chunks
  // copied where they were kept, or kept where they were copied.
  if (!(selector & 0x10)) {
    if (ReadAsText(reply)) {
      g_script.chunks = {reply};
      g_script.keep_data = false;
    } else {
      g_script.keep_data = !g_script.keep_data;
    }
    if (!(Load(*world, false, (selector & 1) != 0) == got)) __builtin_trap();
  }
  world->local_db_element->SetObject(nullptr);
  plat::PromptService::ClearRecords();
  return 0;
}
