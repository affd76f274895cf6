// The broker object: keeps its StartBroker values, starts the shared server with them, and
// counts the live objects of the process so that the last one to go stops the server.
#include "runtime/broker/plexo_broker.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/com/class_registry.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/text/code_page.h"
#include "runtime/broker/broker_server.h"

namespace {

std::atomic<long> g_broker_objects{0};

std::string Ansi(BSTR text) {
  return text ? plat::text::FromUtf16(plat::BstrView(text), CP_ACP) : std::string();
}

// Replaces the stored copy; a null BSTR clears it. False when the copy cannot be made.
bool StoreCopy(plat::CComBSTR& to, BSTR from) {
  if (!from) {
    to.Attach(nullptr);
    return true;
  }
  BSTR copy = SysAllocStringLen(from, SysStringLen(from));
  if (!copy) return false;
  to.Attach(copy);
  return true;
}

}  // namespace

CPlexoBroker::CPlexoBroker() {
  ++g_broker_objects;
  points_.Add<IDispatch>(DIID__IPlexoBrokerEvents, this);
}

CPlexoBroker::~CPlexoBroker() {
  if (--g_broker_objects == 0) CBrokerServer::Instance().Stop();
  ReleaseSite();
}

long CPlexoBroker::ObjectCount() { return g_broker_objects.load(); }

HRESULT CPlexoBroker::StartBroker(BSTR bstrBaseUrl, HWND hWnd, BSTR bstrTransMapUrl) {
  if (!StoreCopy(base_url_, bstrBaseUrl) || !StoreCopy(transmap_url_, bstrTransMapUrl))
    return E_OUTOFMEMORY;
  owner_ = hWnd;
  BrokerStartSettings settings;
  settings.base_url = Ansi(base_url_);
  settings.transmap_url = Ansi(transmap_url_);
  settings.owner = owner_;
  return CBrokerServer::Instance().Start(settings) == kBrokerStarted ? S_OK : S_FALSE;
}

HRESULT CPlexoBroker::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return points_.Find(iid, point);
}

namespace plat::disp::detail {
// The owner window comes from script as a number.
template <class P>
struct In<HWND, P> : Scalar<HWND, VT_I8, P> {
  HWND Pass() const {
    return this->v.vt == VT_I8 ? reinterpret_cast<HWND>(static_cast<intptr_t>(this->v.llVal))
                               : nullptr;
  }
};
}  // namespace plat::disp::detail

std::span<const plat::DispMember<CPlexoBroker>> CPlexoBroker::DispMembers() {
  using Self = CPlexoBroker;
  using plat::disp::Method;
  // Every argument may be left out: a missing URL is a null text, a missing window none.
  static const plat::DispMember<Self> kMembers[] = {
      {u"StartBroker", 1, plat::disp::kMethod,
       Method<&Self::StartBroker, plat::disp::OptionalArgs>},
  };
  return kMembers;
}

HRESULT RegisterPlexoBroker() {
  return plat::RegisterComClassOf<CPlexoBroker>(CLSID_PlexoBroker, kPlexoBrokerProgId,
                                                u"Korvane.PlexoBroker", u"PlexoBroker Class");
}

int GetLocalHostAddress(char* name, int size, char* address) {
  if (!name || size <= 0) return -1;
  int rc = gethostname(name, static_cast<size_t>(size));
  name[size - 1] = '\0';
  if (!address) return rc;
  address[0] = '\0';
  if (rc != 0) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(
      &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  int n = std::snprintf(address, 16, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  freeaddrinfo(found);
  return n;
}
