// The standard control implementations that every control lists in its interface map after
// its own interfaces: drawing (IViewObjectEx, IViewObject2, IViewObject), in-place objects
// (IOleInPlaceObjectWindowless, IOleInPlaceObject, IOleWindow, IOleInPlaceActiveObject),
// IOleControl, IOleObject with extents in HIMETRIC, persistence of the property map
// (IPersistStreamInit, IPersistStorage, IPersistPropertyBag), ISupportErrorInfo,
// IQuickActivate, ISpecifyPropertyPages, IDataObject, IProvideClassInfo2, IObjectSafety, and
// the IPropertyNotifySink connection point.
//
// A control derives from plat::ComObject<its interfaces..., plat::ControlBase> and overrides
// the configuration members: its property map (persisted names, dispids and types, in
// persistence order), the dispatch interface its properties are read and written through,
// its CLSID, and what it draws. Every interface member stays virtual, so a control replaces
// what it does differently (a custom property-bag save, a client site it keeps itself).
// The control's own IConnectionPointContainer answers the property-notify point through
// FindControlConnectionPoint. Windows: the base is windowless; a control that needs a window
// makes it in CreateControlWindow (with platform/win) and the base reports and moves it.
//
// Activation with the container: when the client site answers IOleInPlaceSite, in-place
// activation asks CanInPlaceActivate, tells OnInPlaceActivate and takes the window context
// (the parent window and the place, when DoVerb gives none); UI activation (the verbs
// OLEIVERB_UIACTIVATE, OLEIVERB_PRIMARY and OLEIVERB_SHOW, or the control's window taking
// the focus) tells OnUIActivate and makes the control the frame's active object, so that the
// container offers it its keys (IOleInPlaceActiveObject::TranslateAccelerator).
// UIDeactivate and InPlaceDeactivate tell OnUIDeactivate and OnInPlaceDeactivate. A windowed
// control calls ControlFocusChanged from its WM_SETFOCUS and WM_KILLFOCUS: the site hears
// IOleControlSite::OnFocus. A control asks for another place with RequestNewPlace (the site's
// OnPosRectChange, answered by SetObjectRects).
//
// Stream layout of IPersistStreamInit (what IPersistStorage writes into its "Contents"
// stream), little-endian:
//   offset 0, 4 bytes: version, kControlStreamVersion
//   then per map entry, in map order: 2 bytes VARTYPE, then the value:
//     VT_BOOL, VT_I2, VT_UI2: 2 bytes; VT_I4, VT_UI4, VT_INT, VT_UINT, VT_R4, VT_ERROR: 4 bytes;
//     VT_R8, VT_I8, VT_UI8, VT_CY, VT_DATE: 8 bytes;
//     VT_BSTR: 4 bytes byte length L (0 for a null text, else the UTF-16 bytes and the
//       terminating zero), then L bytes;
//   the extent entries ("_cx", "_cy") are VT_UI4 HIMETRIC values.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/com/ole_control.h"

namespace plat {

constexpr DWORD kControlStreamVersion = 0x00010000;
// The longest text a control stream may hold (bytes); a longer one is refused as damaged.
constexpr ULONG kControlStreamMaxText = 16u << 20;

// One persisted property. Kind kExtentX/kExtentY are the control's own extent ("_cx",
// "_cy"); kProperty entries are read and written through the control's dispatch interface.
struct ControlProperty {
  enum class Kind { kProperty, kExtentX, kExtentY };
  const char16_t* name;
  DISPID dispid;
  VARTYPE vt;
  Kind kind = Kind::kProperty;
};

// HIMETRIC (0.01 mm) and pixels at a logical resolution, rounded half up.
LONG PixelsToHimetric(LONG pixels, int dpi = 96);
LONG HimetricToPixels(LONG himetric, int dpi = 96);

class ControlBase : public IViewObjectEx,
                    public IOleInPlaceObjectWindowless,
                    public IOleInPlaceActiveObject,
                    public IOleControl,
                    public IOleObject,
                    public IPersistStreamInit,
                    public IPersistStorage,
                    public IPersistPropertyBag,
                    public ISupportErrorInfo,
                    public IQuickActivate,
                    public ISpecifyPropertyPages,
                    public IDataObject,
                    public IProvideClassInfo2,
                    public IObjectSafety {
 public:
  ControlBase();
  virtual ~ControlBase();

  // For ComObject: answers the interfaces above (IPersist through IPersistStreamInit,
  // IOleWindow through IOleInPlaceObjectWindowless); sets *object without AddRef.
  bool FindMixinInterface(REFIID riid, void** object);

  // ---- Configuration (overridden by the control) ----
  virtual std::span<const ControlProperty> PropertyMap() = 0;
  // The dispatch interface of the control's properties (no new reference).
  virtual IDispatch* PropertyDispatch() = 0;
  virtual const CLSID& ControlClsid() = 0;
  // The dispatch event interface (IProvideClassInfo2's default source); GUID_NULL for none.
  virtual IID DefaultEventsIid() { return GUID_NULL; }
  // The property pages (ISpecifyPropertyPages).
  virtual std::vector<CLSID> PropertyPageClsids() { return {}; }
  // Interfaces that report errors through the thread's error object.
  virtual bool SupportsErrorInfo(REFIID) { return false; }
  // What the control draws: into dc over bounds (logical units of dc).
  virtual HRESULT OnDraw(HDC dc, const RECTL& bounds);
  // Called after a load (stream, storage or bag) that succeeded.
  virtual HRESULT OnPropertiesLoaded() { return S_OK; }
  // A windowed control makes its window here (child of parent at position); null keeps the
  // control windowless.
  virtual HWND CreateControlWindow(HWND parent, LPCRECT position);
  // Moves the control's window (platform/win); the base does not know windows.
  virtual void MoveControlWindow(const RECTL&) {}
  virtual void DestroyControlWindow() {}

  // ---- State for the control ----
  IOleClientSite* ClientSite() const { return client_site_; }
  SIZEL Extent() const { return extent_; }  // HIMETRIC
  void SetExtentPixels(LONG cx, LONG cy, int dpi = 96);
  bool Dirty() const { return dirty_; }
  void SetDirty(bool dirty) { dirty_ = dirty; }
  bool EventsFrozen() const { return freeze_count_ > 0; }
  bool InPlaceActive() const { return in_place_active_; }
  bool UIActive() const { return ui_active_; }
  const RECTL& Position() const { return position_; }
  HWND Window() const { return window_; }
  DWORD SafetyOptions() const { return safety_enabled_; }

  // The property-notify connection point, for the control's FindConnectionPoint.
  HRESULT FindControlConnectionPoint(REFIID iid, IConnectionPoint** point);
  EventSource<IPropertyNotifySink>& PropertyNotifySinks();
  // OnRequestEdit to every sink: false when one refuses (S_FALSE); true while frozen.
  bool FireOnRequestEdit(DISPID id);
  // OnChanged to every sink, unless events are frozen.
  void FireOnChanged(DISPID id);
  // Tells the view's advise sink that the picture changed.
  void FireViewChange();
  // The control's window gained (true) or lost the focus: the site hears OnFocus, and a
  // control that gains it while not UI-active becomes UI-active.
  void ControlFocusChanged(bool got_focus);
  // Asks the in-place site for another place (client pixels of the container window); the
  // site answers with SetObjectRects. E_UNEXPECTED when not in place or the site has no
  // in-place interface.
  HRESULT RequestNewPlace(const RECTL& place);

  // ---- IViewObject, IViewObject2, IViewObjectEx ----
  HRESULT Draw(DWORD aspect, LONG index, void* aspect_info, void* target_device, HDC target_dc,
               HDC dc, const RECTL* bounds, const RECTL* window_bounds,
               ContinueDrawProc keep_going, ULONG_PTR keep_going_param) override;
  HRESULT GetColorSet(DWORD, LONG, void*, void*, HDC, void** colors) override;
  HRESULT Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  HRESULT Unfreeze(DWORD) override { return E_NOTIMPL; }
  HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT GetExtent(DWORD aspect, LONG index, void* target_device, SIZEL* size) override;
  HRESULT GetRect(DWORD aspect, RECTL* rect) override;
  HRESULT GetViewStatus(DWORD* status) override;
  HRESULT QueryHitPoint(DWORD aspect, LPCRECT bounds, POINTL location, LONG, DWORD* hit) override;
  HRESULT QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG, DWORD* hit) override;
  HRESULT GetNaturalExtent(DWORD, LONG, void*, HDC, void*, SIZEL*) override { return E_NOTIMPL; }

  // ---- IOleWindow, IOleInPlaceObject(Windowless), IOleInPlaceActiveObject ----
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override;
  HRESULT UIDeactivate() override;
  HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) override;
  HRESULT GetDropTarget(IUnknown** target) override;
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
  HRESULT OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT ResizeBorder(LPCRECT, IUnknown*, BOOL) override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }

  // ---- IOleControl ----
  HRESULT GetControlInfo(CONTROLINFO* info) override;
  HRESULT OnMnemonic(MSG*) override { return E_NOTIMPL; }
  HRESULT OnAmbientPropertyChange(DISPID) override { return S_OK; }
  HRESULT FreezeEvents(BOOL freeze) override;

  // ---- IOleObject ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT Close(DWORD save_option) override;
  HRESULT SetMoniker(DWORD, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IUnknown** moniker) override;
  HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT GetClipboardData(DWORD, IDataObject** data) override;
  HRESULT DoVerb(LONG verb, MSG* msg, IOleClientSite* site, LONG index, HWND parent,
                 LPCRECT position) override;
  HRESULT EnumVerbs(IUnknown** verbs) override;
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID* clsid) override;
  HRESULT GetUserType(DWORD, LPOLESTR* type) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT Advise(IAdviseSink* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumAdvise(IUnknown** advise) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT SetColorScheme(void*) override { return E_NOTIMPL; }

  // ---- IPersist, IPersistStreamInit, IPersistStorage, IPersistPropertyBag ----
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT InitNew() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clear_dirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT InitNew(IStorage* storage) override;
  HRESULT Load(IStorage* storage) override;
  HRESULT Save(IStorage* storage, BOOL same_as_load) override;
  HRESULT SaveCompleted(IStorage*) override { return S_OK; }
  HRESULT HandsOffStorage() override { return S_OK; }
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;

  // ---- ISupportErrorInfo, IQuickActivate, ISpecifyPropertyPages ----
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;
  HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT SetContentExtent(SIZEL* size) override;
  HRESULT GetContentExtent(SIZEL* size) override;
  HRESULT GetPages(CAUUID* pages) override;

  // ---- IDataObject: the framework offers no formats of its own ----
  HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override;
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override;
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IUnknown**) override { return OLE_E_ADVISENOTSUPPORTED; }

  // ---- IProvideClassInfo2, IObjectSafety ----
  HRESULT GetClassInfo(ITypeInfo** info) override;
  HRESULT GetGUID(DWORD kind, GUID* guid) override;
  HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

 protected:
  IUnknown* ControlUnknown() { return static_cast<IOleObject*>(this); }

 private:
  HRESULT ReadProperty(const ControlProperty& p, VARIANT* value);
  HRESULT WriteProperty(const ControlProperty& p, const VARIANT& value);
  ConnectionPoint<IPropertyNotifySink>* NotifyPoint();
  HRESULT ActivateInPlace(IOleClientSite* site, HWND parent, LPCRECT position);
  HRESULT ActivateUI();
  CComPtr<IOleInPlaceSite> InPlaceSite() const;

  CComPtr<IOleClientSite> client_site_;
  CComPtr<IAdviseSink> view_sink_;
  DWORD view_aspects_ = 0;
  DWORD view_flags_ = 0;
  EventSource<IAdviseSink> ole_sinks_;
  CComPtr<ConnectionPoint<IPropertyNotifySink>> notify_point_;
  SIZEL extent_{};
  RECTL position_{};
  HWND window_ = nullptr;
  bool in_place_active_ = false;
  bool ui_active_ = false;
  // The window context of the in-place site while in place.
  CComPtr<IOleInPlaceFrame> frame_;
  CComPtr<IOleInPlaceUIWindow> ui_window_;
  bool dirty_ = false;
  int freeze_count_ = 0;
  DWORD safety_enabled_ = 0;
};

}  // namespace plat
