// The interfaces through which a container embeds, draws, activates, persists and asks
// about a control, with the platform's IIDs and member order: IOleClientSite, IOleObject,
// IViewObject/IViewObject2/IViewObjectEx, IOleWindow, IOleInPlaceObject(Windowless),
// IOleInPlaceActiveObject, IOleInPlaceSite with its frame and document window (IOleInPlaceFrame,
// IOleInPlaceUIWindow), IOleControl, IOleControlSite, IPersistStreamInit, IPersistStorage
// over IStorage, IQuickActivate, ISpecifyPropertyPages, IDataObject, IProvideClassInfo(2),
// IObjectSafety.
// Rectangles, points and messages are the window and drawing layers' (RECT, MSG), named
// here by declaration only; sizes and points passed by value use SIZEL and POINTL.
#pragma once

#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"

struct RECT;
struct MSG;
using LPCRECT = const RECT*;

struct POINTL {
  LONG x = 0;
  LONG y = 0;
};
struct SIZEL {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZEL&, const SIZEL&) = default;
};
struct RECTL {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
using OLE_COLOR = DWORD;
using ULONG_PTR = uintptr_t;
using CLIPFORMAT = WORD;
using LPOLESTR = OLECHAR*;

constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeHresult(0x80040003);
constexpr HRESULT OLE_E_NOCONNECTION = MakeHresult(0x80040004);
constexpr HRESULT OLE_E_BLANK = MakeHresult(0x80040007);
constexpr HRESULT OLE_E_NOTRUNNING = MakeHresult(0x80040005);
constexpr HRESULT OLEOBJ_E_NOVERBS = MakeHresult(0x80040180);
constexpr HRESULT OLEOBJ_S_INVALIDVERB = MakeHresult(0x00040181);
constexpr HRESULT DV_E_FORMATETC = MakeHresult(0x80040064);
constexpr HRESULT DV_E_LINDEX = MakeHresult(0x80040068);
constexpr HRESULT DV_E_TYMED = MakeHresult(0x80040069);
constexpr HRESULT DV_E_DVASPECT = MakeHresult(0x8004006B);
constexpr HRESULT VIEW_E_DRAW = MakeHresult(0x80040140);
constexpr HRESULT DATA_S_SAMEFORMATETC = MakeHresult(0x00040130);
constexpr HRESULT STG_E_FILENOTFOUND = MakeHresult(0x80030002);
constexpr HRESULT STG_E_READFAULT = MakeHresult(0x8003001E);
constexpr HRESULT CTL_E_INVALIDPROPERTYVALUE = MakeHresult(0x800A017C);
constexpr HRESULT INPLACE_E_NOTOOLSPACE = MakeHresult(0x800401A1);

// Aspects and verbs.
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_THUMBNAIL = 2;
constexpr DWORD DVASPECT_ICON = 4;
constexpr DWORD DVASPECT_DOCPRINT = 8;
constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_OPEN = -2;
constexpr LONG OLEIVERB_HIDE = -3;
constexpr LONG OLEIVERB_UIACTIVATE = -4;
constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
constexpr LONG OLEIVERB_PROPERTIES = -7;
constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
constexpr DWORD OLECLOSE_NOSAVE = 1;
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;
constexpr DWORD VIEWSTATUS_OPAQUE = 1;
constexpr DWORD VIEWSTATUS_SOLIDBKGND = 2;
constexpr DWORD HITRESULT_OUTSIDE = 0;
constexpr DWORD HITRESULT_HIT = 3;
constexpr DWORD USERCLASSTYPE_FULL = 1;

struct IAdviseSink : IUnknown {
  virtual void OnDataChange(void* format, void* medium) = 0;
  virtual void OnViewChange(DWORD aspect, LONG index) = 0;
  virtual void OnRename(IUnknown* moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;
};
PLAT_INTERFACE_IID(IAdviseSink, IUnknown, "0000010F-0000-0000-C000-000000000046");

struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IUnknown** moniker) = 0;
  virtual HRESULT GetContainer(IUnknown** container) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;
};
PLAT_INTERFACE_IID(IOleClientSite, IUnknown, "00000118-0000-0000-C000-000000000046");

struct IDataObject;

struct IOleObject : IUnknown {
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT SetHostNames(LPCOLESTR container_app, LPCOLESTR container_object) = 0;
  virtual HRESULT Close(DWORD save_option) = 0;
  virtual HRESULT SetMoniker(DWORD which, IUnknown* moniker) = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IUnknown** moniker) = 0;
  virtual HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT GetClipboardData(DWORD reserved, IDataObject** data) = 0;
  virtual HRESULT DoVerb(LONG verb, MSG* msg, IOleClientSite* site, LONG index, HWND parent,
                         LPCRECT position) = 0;
  virtual HRESULT EnumVerbs(IUnknown** verbs) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
  virtual HRESULT GetUserType(DWORD form, LPOLESTR* type) = 0;
  // Extents in HIMETRIC (0.01 mm).
  virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT Advise(IAdviseSink* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumAdvise(IUnknown** advise) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  virtual HRESULT SetColorScheme(void* palette) = 0;
};
PLAT_INTERFACE_IID(IOleObject, IUnknown, "00000112-0000-0000-C000-000000000046");
constexpr IID IID_IOleObject = plat::iid_of<IOleObject>();

using ContinueDrawProc = BOOL (*)(ULONG_PTR);
struct IViewObject : IUnknown {
  // Draws the aspect into dc over bounds (logical units of dc).
  virtual HRESULT Draw(DWORD aspect, LONG index, void* aspect_info, void* target_device,
                       HDC target_dc, HDC dc, const RECTL* bounds, const RECTL* window_bounds,
                       ContinueDrawProc keep_going, ULONG_PTR keep_going_param) = 0;
  virtual HRESULT GetColorSet(DWORD aspect, LONG index, void* aspect_info, void* target_device,
                              HDC target_dc, void** colors) = 0;
  virtual HRESULT Freeze(DWORD aspect, LONG index, void* aspect_info, DWORD* freeze) = 0;
  virtual HRESULT Unfreeze(DWORD freeze) = 0;
  virtual HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
  virtual HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;
};
PLAT_INTERFACE_IID(IViewObject, IUnknown, "0000010D-0000-0000-C000-000000000046");

struct IViewObject2 : IViewObject {
  virtual HRESULT GetExtent(DWORD aspect, LONG index, void* target_device, SIZEL* size) = 0;
};
PLAT_INTERFACE_IID(IViewObject2, IViewObject, "00000127-0000-0000-C000-000000000046");

struct IViewObjectEx : IViewObject2 {
  virtual HRESULT GetRect(DWORD aspect, RECTL* rect) = 0;
  virtual HRESULT GetViewStatus(DWORD* status) = 0;
  virtual HRESULT QueryHitPoint(DWORD aspect, LPCRECT bounds, POINTL location, LONG close_hint,
                                DWORD* hit) = 0;
  virtual HRESULT QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG close_hint,
                               DWORD* hit) = 0;
  virtual HRESULT GetNaturalExtent(DWORD aspect, LONG index, void* target_device,
                                   HDC target_dc, void* info, SIZEL* size) = 0;
};
PLAT_INTERFACE_IID(IViewObjectEx, IViewObject2, "3AF24292-0C96-11CE-A0CF-00AA00600AB8");

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enter) = 0;
};
PLAT_INTERFACE_IID(IOleWindow, IUnknown, "00000114-0000-0000-C000-000000000046");

struct IOleInPlaceObject : IOleWindow {
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  virtual HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;
};
PLAT_INTERFACE_IID(IOleInPlaceObject, IOleWindow, "00000113-0000-0000-C000-000000000046");

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
  virtual HRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
  virtual HRESULT GetDropTarget(IUnknown** target) = 0;
};
PLAT_INTERFACE_IID(IOleInPlaceObjectWindowless, IOleInPlaceObject,
                   "1C2056CC-5EF4-101B-8BC8-00AA003E3B29");

struct IOleInPlaceActiveObject : IOleWindow {
  // S_OK: the control took the key; S_FALSE: the container goes on with it.
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(LPCRECT border, IUnknown* frame, BOOL frame_window) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
};
PLAT_INTERFACE_IID(IOleInPlaceActiveObject, IOleWindow, "00000117-0000-0000-C000-000000000046");

// The container's in-place frame and document window, as a control's in-place site hands
// them out with its window context. A control tells the frame (and the document window)
// which object is UI-active with SetActiveObject (null when none is); the rest concerns menus
// and tool space, which a page container does not give out.
struct OLEINPLACEFRAMEINFO {
  UINT cb = sizeof(OLEINPLACEFRAMEINFO);
  BOOL fMDIApp = 0;
  HWND hwndFrame = nullptr;
  void* haccel = nullptr;
  UINT cAccelEntries = 0;
};
struct IOleInPlaceUIWindow : IOleWindow {
  virtual HRESULT GetBorder(RECT* border) = 0;
  virtual HRESULT RequestBorderSpace(LPCRECT widths) = 0;
  virtual HRESULT SetBorderSpace(LPCRECT widths) = 0;
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) = 0;
};
PLAT_INTERFACE_IID(IOleInPlaceUIWindow, IOleWindow, "00000115-0000-0000-C000-000000000046");

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  virtual HRESULT InsertMenus(void* menu, void* widths) = 0;
  virtual HRESULT SetMenu(void* menu, void* ole_menu, HWND active_object) = 0;
  virtual HRESULT RemoveMenus(void* menu) = 0;
  virtual HRESULT SetStatusText(LPCOLESTR text) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg, WORD id) = 0;
};
PLAT_INTERFACE_IID(IOleInPlaceFrame, IOleInPlaceUIWindow, "00000116-0000-0000-C000-000000000046");

// The container's side of an in-place object. The object asks CanInPlaceActivate, then
// tells OnInPlaceActivate, takes its window context (the frame, the document window, its
// position and clip in the container window's client pixels), and tells OnUIActivate when it
// becomes the one UI-active object (the container UI-deactivates the one before).
// OnPosRectChange is how an object asks for another place: the container answers with
// IOleInPlaceObject::SetObjectRects of the place it grants.
struct IOleInPlaceSite : IOleWindow {
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                   RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) = 0;
  virtual HRESULT Scroll(SIZEL extent) = 0;
  virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  virtual HRESULT OnPosRectChange(LPCRECT position) = 0;
};
PLAT_INTERFACE_IID(IOleInPlaceSite, IOleWindow, "00000119-0000-0000-C000-000000000046");

struct CONTROLINFO {
  ULONG cb = sizeof(CONTROLINFO);
  void* hAccel = nullptr;
  USHORT cAccel = 0;
  DWORD dwFlags = 0;
};
struct IOleControl : IUnknown {
  virtual HRESULT GetControlInfo(CONTROLINFO* info) = 0;
  virtual HRESULT OnMnemonic(MSG* msg) = 0;
  virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
  virtual HRESULT FreezeEvents(BOOL freeze) = 0;
};
PLAT_INTERFACE_IID(IOleControl, IUnknown, "B196B288-BAB4-101A-B69C-00AA00341D07");

// The container's side of a control: the keys a control does not take go on to its site's
// TranslateAccelerator with the modifier keys held (KEYMOD_ bits); a control tells OnFocus
// when its window gains or loses the focus; TransformCoords converts between HIMETRIC and the
// container's units (pixels of its window, as floats): XFORMCOORDS_POSITION converts a
// point, XFORMCOORDS_SIZE a size, in the direction the HIMETRICTOCONTAINER or
// CONTAINERTOHIMETRIC flag gives.
struct POINTF {
  float x = 0;
  float y = 0;
};
constexpr DWORD XFORMCOORDS_POSITION = 0x1;
constexpr DWORD XFORMCOORDS_SIZE = 0x2;
constexpr DWORD XFORMCOORDS_HIMETRICTOCONTAINER = 0x4;
constexpr DWORD XFORMCOORDS_CONTAINERTOHIMETRIC = 0x8;
constexpr DWORD KEYMOD_SHIFT = 0x1;
constexpr DWORD KEYMOD_CONTROL = 0x2;
constexpr DWORD KEYMOD_ALT = 0x4;
struct IOleControlSite : IUnknown {
  virtual HRESULT OnControlInfoChanged() = 0;
  virtual HRESULT LockInPlaceActive(BOOL lock) = 0;
  virtual HRESULT GetExtendedControl(IDispatch** control) = 0;
  virtual HRESULT TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) = 0;
  // S_OK: the container took the key; S_FALSE: nobody did.
  virtual HRESULT TranslateAccelerator(MSG* msg, DWORD modifiers) = 0;
  virtual HRESULT OnFocus(BOOL got_focus) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;
};
PLAT_INTERFACE_IID(IOleControlSite, IUnknown, "B196B289-BAB4-101A-B69C-00AA00341D07");

struct ULARGE_INTEGER {
  ULONGLONG QuadPart = 0;
};
struct IPersistStreamInit : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clear_dirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
  virtual HRESULT InitNew() = 0;
};
PLAT_INTERFACE_IID(IPersistStreamInit, IPersist, "7FD52380-4E07-101B-AE2D-08002B2EC713");

constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
constexpr DWORD STGM_CREATE = 0x1000;
// Storages as far as controls use them: named streams inside.
struct IStorage : IUnknown {
  virtual HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               IStream** stream) = 0;
  virtual HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2,
                             IStream** stream) = 0;
};
PLAT_INTERFACE_IID(IStorage, IUnknown, "0000000B-0000-0000-C000-000000000046");

struct IPersistStorage : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, BOOL same_as_load) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;
};
PLAT_INTERFACE_IID(IPersistStorage, IPersist, "0000010A-0000-0000-C000-000000000046");

// IQuickActivate: the container hands over its ambient state and sinks in one call.
struct QACONTAINER {
  ULONG cbSize = sizeof(QACONTAINER);
  IOleClientSite* pClientSite = nullptr;
  IAdviseSink* pAdviseSink = nullptr;
  IPropertyNotifySink* pPropertyNotifySink = nullptr;
  IUnknown* pUnkEventSink = nullptr;
  DWORD dwAmbientFlags = 0;
  OLE_COLOR colorFore = 0;
  OLE_COLOR colorBack = 0;
  IUnknown* pFont = nullptr;
  void* pUndoMgr = nullptr;
  DWORD dwAppearance = 0;
  LONG lcid = 0;
  void* hpal = nullptr;
  void* pBindHost = nullptr;
  void* pOleControlSite = nullptr;
  void* pServiceProvider = nullptr;
};
struct QACONTROL {
  ULONG cbSize = sizeof(QACONTROL);
  DWORD dwMiscStatus = 0;
  DWORD dwViewStatus = 0;
  DWORD dwEventCookie = 0;
  DWORD dwPropNotifyCookie = 0;
  DWORD dwPointerActivationPolicy = 0;
};
struct IQuickActivate : IUnknown {
  virtual HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) = 0;
  virtual HRESULT SetContentExtent(SIZEL* size) = 0;
  virtual HRESULT GetContentExtent(SIZEL* size) = 0;
};
PLAT_INTERFACE_IID(IQuickActivate, IUnknown, "CF51ED10-62FE-11CF-BF86-00A0C9034836");

// A counted array of CLSIDs from the task allocator (CoTaskMemFree frees pElems).
struct CAUUID {
  ULONG cElems = 0;
  GUID* pElems = nullptr;
};
struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;
};
PLAT_INTERFACE_IID(ISpecifyPropertyPages, IUnknown, "B196B28B-BAB4-101A-B69C-00AA00341D07");

// Data transfer: one format, one medium.
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD DATADIR_GET = 1;
struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  void* ptd = nullptr;
  DWORD dwAspect = DVASPECT_CONTENT;
  LONG lindex = -1;
  DWORD tymed = TYMED_HGLOBAL;
};
struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  HGLOBAL hGlobal = nullptr;
  IStream* pstm = nullptr;
  IUnknown* pUnkForRelease = nullptr;
};
// Frees the medium's block or releases its stream (unless pUnkForRelease owns it).
void ReleaseStgMedium(STGMEDIUM* medium);

struct IEnumFORMATETC : IUnknown {
  virtual HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** copy) = 0;
};
PLAT_INTERFACE_IID(IEnumFORMATETC, IUnknown, "00000103-0000-0000-C000-000000000046");

struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* cookie) = 0;
  virtual HRESULT DUnadvise(DWORD cookie) = 0;
  virtual HRESULT EnumDAdvise(IUnknown** advise) = 0;
};
PLAT_INTERFACE_IID(IDataObject, IUnknown, "0000010E-0000-0000-C000-000000000046");

struct IProvideClassInfo : IUnknown {
  // Type information is not modelled: E_NOTIMPL.
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};
PLAT_INTERFACE_IID(IProvideClassInfo, IUnknown, "B196B283-BAB4-101A-B69C-00AA00341D07");

constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;
struct IProvideClassInfo2 : IProvideClassInfo {
  virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;
};
PLAT_INTERFACE_IID(IProvideClassInfo2, IProvideClassInfo, "A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");

constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;
struct IObjectSafety : IUnknown {
  virtual HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) = 0;
  virtual HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) = 0;
};
PLAT_INTERFACE_IID(IObjectSafety, IUnknown, "CB5BDC81-93C1-11CF-8F20-00805F2CD064");

// Error information of the calling thread (SetErrorInfo/GetErrorInfo).
struct IErrorInfo : IUnknown {
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* file) = 0;
  virtual HRESULT GetHelpContext(DWORD* context) = 0;
};
PLAT_INTERFACE_IID(IErrorInfo, IUnknown, "1CF2B120-547D-101B-8E65-08002B2BD119");

struct ISupportErrorInfo : IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};
PLAT_INTERFACE_IID(ISupportErrorInfo, IUnknown, "DF0B3D60-548F-101B-8E65-08002B2BD119");

// The thread's error object: SetErrorInfo replaces it (null clears), GetErrorInfo hands it
// over and clears it (S_FALSE when there is none).
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);

namespace plat {

// Sets the thread's error object for a failure of interface iid and answers hr.
HRESULT ReportError(REFIID iid, std::u16string_view source, std::u16string_view description,
                    HRESULT hr);

// A storage of named streams in memory, for containers and tests.
CComPtr<IStorage> CreateMemoryStorage();

}  // namespace plat
