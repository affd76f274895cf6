// The broker object that pages create ("Korvane.PlexoBroker.1"): StartBroker starts the
// process's one local broker server; the server stops when the last broker object goes.
// Also the helper that names this machine for the broker's host setting.
#pragma once

#include <atomic>
#include <span>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/object_with_site.h"

struct IPlexoBroker : IDispatch {
  virtual HRESULT StartBroker(BSTR bstrBaseUrl, HWND hWnd, BSTR bstrTransMapUrl) = 0;
};
PLAT_INTERFACE_IID(IPlexoBroker, IDispatch, "DD115623-E206-447B-B2BB-617E0BF97A5E");

// The outgoing interface has no members; its connection point exists and never fires.
constexpr IID DIID__IPlexoBrokerEvents =
    plat::GuidFromLiteral("59BFEE64-800B-4873-99CE-D83AD345C589");
constexpr CLSID CLSID_PlexoBroker = plat::GuidFromLiteral("B1030121-330C-434F-B45C-3125B27BD32C");
inline constexpr char16_t kPlexoBrokerProgId[] = u"Korvane.PlexoBroker.1";

class CPlexoBroker : public plat::ComObject<plat::DispatchImpl<CPlexoBroker, IPlexoBroker>,
                                            IConnectionPointContainer, plat::ObjectWithSiteImpl> {
 public:
  CPlexoBroker();

  // Keeps copies of the URLs and the owner window, then starts the server: S_OK when it runs
  // (or already ran), S_FALSE when the listening socket could not be opened.
  HRESULT StartBroker(BSTR bstrBaseUrl, HWND hWnd, BSTR bstrTransMapUrl) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  static std::span<const plat::DispMember<CPlexoBroker>> DispMembers();

  BSTR BaseUrl() const { return base_url_; }
  BSTR TransMapUrl() const { return transmap_url_; }
  HWND Owner() const { return owner_; }

  // Live broker objects of the process.
  static long ObjectCount();

 protected:
  ~CPlexoBroker() override;

 private:
  plat::CComBSTR base_url_;
  plat::CComBSTR transmap_url_;
  HWND owner_ = nullptr;
  plat::ConnectionPointList points_;
};

// Registers the class with the class registry under its CLSID and ProgIDs.
HRESULT RegisterPlexoBroker();

// The machine's host name into `name` (at most `size` bytes with its NUL). With an address
// buffer (16 bytes or more), the name is resolved and its first IPv4 address written as
// dotted text: the result is that text's length, 0 when the name does not resolve. Without
// one the result is that of gethostname (0 on success).
int GetLocalHostAddress(char* name, int size, char* address);
