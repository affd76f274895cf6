// The runtime control ("Korvane.Nimbrel.1"): the windowed control through which a page (or the
// page host, as the full-page handler of a form document) enters the form runtime. When its
// window is created it builds the root frame provider and a frame manager, registers itself
// in the shared registry, loads the process-wide mapping table, connects the provider to the
// page, installs the runtime's window hook (one per process) and tells OnCreateComplete.
// Afterwards it routes keystrokes to key maps, tab groups and the active frame, hands window
// events to the provider, and tears everything down when its window goes. Its port and
// BrokerType properties set the process-wide broker port and host.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "runtime/control/nimbrel_iface.h"
#include "runtime/frames/client_area.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/frame_provider.h"

// The control's window class.
inline constexpr char16_t kNimbrelWindowClass[] = u"NimbrelWindow";
// The registry node of the threads that run a runtime control.
inline constexpr char16_t kNimbrelThreadNode[] = u"__NIMBREL_THREAD__";
// Window messages the control's window answers with 0.
constexpr UINT kNimbrelQuietMessage1 = 0x479;
constexpr UINT kNimbrelQuietMessage2 = 0x47D;

class CNimbrel : public plat::ComObject<plat::DispatchImpl<CNimbrel, INimbrel>,
                                        IConnectionPointContainer, plat::ControlBase> {
 public:
  CNimbrel();
  ~CNimbrel() override;
  static std::span<const plat::DispMember<CNimbrel>> DispMembers();

  // ---- INimbrel ----
  HRESULT get_src(BSTR* pVal) override;
  HRESULT put_src(BSTR newVal) override;
  HRESULT get_port(LONG* pVal) override;
  HRESULT put_port(LONG newVal) override;
  HRESULT get_TransMap(BSTR* pVal) override;
  HRESULT put_TransMap(BSTR newVal) override;
  HRESULT get_BrokerType(BSTR* pVal) override;
  HRESULT put_BrokerType(BSTR newVal) override;
  HRESULT get_Provider(IDispatch** pVal) override;
  HRESULT put_OuterWindow(IDispatch* newVal) override;
  HRESULT get_OuterWindow(IDispatch** pVal) override;
  HRESULT CreateClientArea(BSTR bstrURL, BSTR bstrTitle, VARIANT* varByRef) override;
  HRESULT CloseClientArea() override;

  // ---- IConnectionPointContainer: _INimbrelEvents and the property-notify point ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- The control framework ----
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<INimbrel*>(this); }
  const CLSID& ControlClsid() override { return CLSID_Nimbrel; }
  IID DefaultEventsIid() override { return DIID__INimbrelEvents; }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;
  // The key routing first; keys it does not take go on to the container's control site.
  HRESULT TranslateAccelerator(MSG* msg) override;

  // ---- State, for the page host and tests ----
  HWND ControlWindow() const { return hwnd_; }
  bool SetUpDone() const { return setup_done_; }
  // The result of the last window set-up (0, or the failure it returned).
  HRESULT SetUpResult() const { return setup_result_; }
  CFrameManager* Manager() const { return manager_.get(); }
  CFrameProvider* RootProvider() const { return provider_object_; }
  // The base URL the set-up composed from the host page's location.
  const std::u16string& BaseUrl() const { return base_url_; }
  // The key routing alone: true when it took the message.
  bool RouteKey(MSG* msg);

  // Process-wide: live controls, and the window hook (null when none is installed).
  static int LiveControls();
  static HHOOK WindowHook();

  // The messages of the control's windows (every window of its class made for it);
  // *handled false lets the default processing run.
  LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

 private:
  // Script entries of the members that answer objects or take a VARIANT pointer.
  HRESULT ScriptProvider(VARIANT* out);
  HRESULT ScriptOuterWindow(VARIANT* out);
  HRESULT ScriptCreateClientArea(BSTR url, BSTR title, VARIANT parent);

  LRESULT OnCreate(HWND hwnd);
  HRESULT SetUp(HWND hwnd);
  void ReadHostPage(IDispatch** page_window);
  void ConnectProvider(IDispatch* page_window);
  void OnSize();
  void OnMouseActivate();
  void Teardown();
  bool RouteKeyUnguarded(MSG* msg);

  plat::CComBSTR src_;
  plat::CComBSTR transmap_;
  plat::CComBSTR broker_type_;
  plat::CComBSTR page_location_;
  std::u16string base_url_;
  std::unique_ptr<CFrameManager> manager_;
  plat::CComPtr<IFrameProvider> provider_;
  CFrameProvider* provider_object_ = nullptr;
  plat::CComPtr<IDispatch> outer_window_;
  std::unique_ptr<CClientArea> client_area_;
  bool client_area_mode_ = false;
  bool setup_done_ = false;
  HRESULT setup_result_ = S_OK;
  int browser_major_ = 6;
  DWORD registered_thread_ = 0;
  HHOOK hook_ = nullptr;
  HWND hwnd_ = nullptr;
  std::vector<HWND> windows_;  // every window of the control's class made for this control
  bool counted_ = true;
  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_;
};

// Registers the runtime's classes (the runtime control, the frame provider, the content
// filter and the broker object) with the class registry, and writes the runtime control's
// registration: its class and ProgID keys, the form document extensions with their content
// types, the content types' MIME database entries and the full-page handler keys.
HRESULT RegisterNimbrel();

// Selects the broker host by a BrokerType value ("hostname", "hostaddr", "localhost",
// "localaddr", compared case-sensitively); any other value, or a machine without a host
// name, leaves it as it is. The host name and address are this machine's.
void SelectBrokerHost(std::u16string_view broker_type);
