// The standard control implementations: the property map read and written through the
// control's dispatch interface, the control stream format, the view, in-place and
// document-object members, quick activation and the safety options.
#include "platform/com/control_base.h"

#include <cstring>

#include "platform/com/bstr.h"

namespace plat {
namespace {

constexpr DWORD kSafetySupported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE |
                              OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
                              OLEMISC_SETCLIENTSITEFIRST;
const OLECHAR kContentsStream[] = u"Contents";

RECTL ToRectl(LPCRECT r) {
  RECTL out;
  // RECT and RECTL are the same four LONGs.
  static_assert(sizeof(RECTL) == 4 * sizeof(LONG));
  std::memcpy(&out, static_cast<const void*>(r), sizeof out);
  return out;
}

RECT* AsRect(RECTL* r) { return reinterpret_cast<RECT*>(r); }

HRESULT ReadBytes(IStream* stream, void* out, ULONG size) {
  ULONG got = 0;
  HRESULT hr = stream->Read(out, size, &got);
  if (FAILED(hr)) return hr;
  return got == size ? S_OK : STG_E_READFAULT;
}

HRESULT WriteBytes(IStream* stream, const void* data, ULONG size) {
  ULONG put = 0;
  HRESULT hr = stream->Write(data, size, &put);
  if (FAILED(hr)) return hr;
  return put == size ? S_OK : STG_E_MEDIUMFULL;
}

// The fixed width of a value of type vt in the control stream; 0 for a text, -1 when the
// type cannot be persisted (pointers, one-byte types).
int FixedWidth(VARTYPE vt) {
  if (vt == VT_BSTR) return 0;
  size_t size = ScalarValueSize(vt);
  bool scalar = size != sizeof(void*) || vt == VT_I8 || vt == VT_UI8 || vt == VT_R8 ||
                vt == VT_CY || vt == VT_DATE;
  return scalar && size >= 2 ? static_cast<int>(size) : -1;
}

HRESULT WriteValue(IStream* stream, const VARIANT& v) {
  WORD vt = v.vt;
  HRESULT hr = WriteBytes(stream, &vt, sizeof vt);
  if (FAILED(hr)) return hr;
  int width = FixedWidth(v.vt);
  if (width < 0) return DISP_E_BADVARTYPE;
  if (width > 0) return WriteBytes(stream, &v.llVal, static_cast<ULONG>(width));
  ULONG bytes = v.bstrVal ? (SysStringLen(v.bstrVal) + 1) * sizeof(OLECHAR) : 0;
  hr = WriteBytes(stream, &bytes, sizeof bytes);
  if (FAILED(hr) || bytes == 0) return hr;
  return WriteBytes(stream, v.bstrVal, bytes);
}

// Reads one value of the type the map gives; a different type or a length past the limit
// means a damaged stream.
HRESULT ReadValue(IStream* stream, VARTYPE expected, CComVariant* out) {
  WORD vt = 0;
  HRESULT hr = ReadBytes(stream, &vt, sizeof vt);
  if (FAILED(hr)) return hr;
  int width = FixedWidth(vt);
  if (vt != expected || width < 0) return STG_E_READFAULT;
  out->Clear();
  if (width > 0) {
    out->llVal = 0;
    hr = ReadBytes(stream, &out->llVal, static_cast<ULONG>(width));
    if (SUCCEEDED(hr)) out->vt = vt;
    return hr;
  }
  ULONG bytes = 0;
  hr = ReadBytes(stream, &bytes, sizeof bytes);
  if (FAILED(hr)) return hr;
  out->vt = VT_BSTR;
  out->bstrVal = nullptr;
  if (bytes == 0) return S_OK;
  if (bytes > kControlStreamMaxText || bytes % sizeof(OLECHAR) != 0) return STG_E_READFAULT;
  std::u16string text(bytes / sizeof(OLECHAR), u'\0');
  hr = ReadBytes(stream, text.data(), bytes);
  if (FAILED(hr)) return hr;
  if (text.back() != u'\0') return STG_E_READFAULT;
  out->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size() - 1));
  return out->bstrVal ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

LONG PixelsToHimetric(LONG pixels, int dpi) {
  int64_t v = static_cast<int64_t>(pixels) * 2540;
  return static_cast<LONG>((v >= 0 ? v + dpi / 2 : v - dpi / 2) / dpi);
}

LONG HimetricToPixels(LONG himetric, int dpi) {
  int64_t v = static_cast<int64_t>(himetric) * dpi;
  return static_cast<LONG>((v >= 0 ? v + 1270 : v - 1270) / 2540);
}

ControlBase::ControlBase() = default;

ControlBase::~ControlBase() {
  if (notify_point_) notify_point_->DisconnectContainer();
}

bool ControlBase::FindMixinInterface(REFIID riid, void** object) {
  auto answer = [&](auto* as) {
    *object = as;
    return true;
  };
  if (riid == iid_of<IViewObjectEx>()) return answer(static_cast<IViewObjectEx*>(this));
  if (riid == iid_of<IViewObject2>()) return answer(static_cast<IViewObject2*>(this));
  if (riid == iid_of<IViewObject>()) return answer(static_cast<IViewObject*>(this));
  if (riid == iid_of<IOleInPlaceObjectWindowless>())
    return answer(static_cast<IOleInPlaceObjectWindowless*>(this));
  if (riid == iid_of<IOleInPlaceObject>()) return answer(static_cast<IOleInPlaceObject*>(this));
  if (riid == iid_of<IOleWindow>())
    return answer(static_cast<IOleWindow*>(static_cast<IOleInPlaceObjectWindowless*>(this)));
  if (riid == iid_of<IOleInPlaceActiveObject>())
    return answer(static_cast<IOleInPlaceActiveObject*>(this));
  if (riid == iid_of<IOleControl>()) return answer(static_cast<IOleControl*>(this));
  if (riid == iid_of<IOleObject>()) return answer(static_cast<IOleObject*>(this));
  if (riid == iid_of<IPersistStreamInit>()) return answer(static_cast<IPersistStreamInit*>(this));
  if (riid == iid_of<IPersist>())
    return answer(static_cast<IPersist*>(static_cast<IPersistStreamInit*>(this)));
  if (riid == iid_of<ISupportErrorInfo>()) return answer(static_cast<ISupportErrorInfo*>(this));
  if (riid == iid_of<ISpecifyPropertyPages>())
    return answer(static_cast<ISpecifyPropertyPages*>(this));
  if (riid == iid_of<IQuickActivate>()) return answer(static_cast<IQuickActivate*>(this));
  if (riid == iid_of<IPersistStorage>()) return answer(static_cast<IPersistStorage*>(this));
  if (riid == iid_of<IDataObject>()) return answer(static_cast<IDataObject*>(this));
  if (riid == iid_of<IProvideClassInfo>())
    return answer(static_cast<IProvideClassInfo*>(static_cast<IProvideClassInfo2*>(this)));
  if (riid == iid_of<IProvideClassInfo2>()) return answer(static_cast<IProvideClassInfo2*>(this));
  if (riid == iid_of<IPersistPropertyBag>()) return answer(static_cast<IPersistPropertyBag*>(this));
  if (riid == iid_of<IObjectSafety>()) return answer(static_cast<IObjectSafety*>(this));
  return false;
}

HRESULT ControlBase::OnDraw(HDC, const RECTL&) { return S_OK; }
HWND ControlBase::CreateControlWindow(HWND, LPCRECT) { return nullptr; }

void ControlBase::SetExtentPixels(LONG cx, LONG cy, int dpi) {
  extent_ = SIZEL{PixelsToHimetric(cx, dpi), PixelsToHimetric(cy, dpi)};
}

ConnectionPoint<IPropertyNotifySink>* ControlBase::NotifyPoint() {
  if (!notify_point_) {
    // The point belongs to the control's container, which is the control itself when it
    // is one. A cast, not QueryInterface: this may run while the control is being made or
    // destroyed, when its reference count must not move.
    auto* container = dynamic_cast<IConnectionPointContainer*>(this);
    notify_point_ = MakeComObject<ConnectionPoint<IPropertyNotifySink>>(
        iid_of<IPropertyNotifySink>(), container);
  }
  return notify_point_.get();
}

HRESULT ControlBase::FindControlConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (iid != iid_of<IPropertyNotifySink>()) return CONNECT_E_NOCONNECTION;
  return CComPtr<IConnectionPoint>(NotifyPoint()).CopyTo(point);
}

EventSource<IPropertyNotifySink>& ControlBase::PropertyNotifySinks() {
  return NotifyPoint()->sinks();
}

bool ControlBase::FireOnRequestEdit(DISPID id) {
  // No sink can listen before the point is made: a control nobody watches makes none.
  if (EventsFrozen() || !notify_point_) return true;
  bool allowed = true;
  PropertyNotifySinks().Fire([&](IPropertyNotifySink* sink) {
    if (sink->OnRequestEdit(id) == S_FALSE) allowed = false;
  });
  return allowed;
}

void ControlBase::FireOnChanged(DISPID id) {
  if (EventsFrozen() || !notify_point_) return;
  PropertyNotifySinks().Fire([&](IPropertyNotifySink* sink) { sink->OnChanged(id); });
}

void ControlBase::FireViewChange() {
  if (view_sink_ && (view_aspects_ & DVASPECT_CONTENT)) view_sink_->OnViewChange(DVASPECT_CONTENT, -1);
}

// ---- Properties --------------------------------------------------------------------------

HRESULT ControlBase::ReadProperty(const ControlProperty& p, VARIANT* value) {
  VariantClear(value);
  if (p.kind != ControlProperty::Kind::kProperty) {
    value->vt = VT_UI4;
    value->lVal = p.kind == ControlProperty::Kind::kExtentX ? extent_.cx : extent_.cy;
    return S_OK;
  }
  IDispatch* dispatch = PropertyDispatch();
  if (!dispatch) return E_UNEXPECTED;
  CComVariant got;
  HRESULT hr = DispatchCall(dispatch, p.dispid, DISPATCH_PROPERTYGET, std::span<const VARIANT>{}, &got);
  if (FAILED(hr)) return hr;
  return VariantChangeType(value, &got, 0, p.vt);
}

HRESULT ControlBase::WriteProperty(const ControlProperty& p, const VARIANT& value) {
  if (p.kind != ControlProperty::Kind::kProperty) {
    CComVariant v;
    HRESULT hr = VariantChangeType(&v, &value, 0, VT_UI4);
    if (FAILED(hr)) return hr;
    (p.kind == ControlProperty::Kind::kExtentX ? extent_.cx : extent_.cy) = v.lVal;
    return S_OK;
  }
  IDispatch* dispatch = PropertyDispatch();
  if (!dispatch) return E_UNEXPECTED;
  return DispatchCall(dispatch, p.dispid, DISPATCH_PROPERTYPUT, std::span<const VARIANT>(&value, 1),
                      nullptr);
}

// ---- IViewObject, IViewObject2, IViewObjectEx ----------------------------------------------

HRESULT ControlBase::Draw(DWORD aspect, LONG, void*, void*, HDC, HDC dc, const RECTL* bounds,
                          const RECTL*, ContinueDrawProc, ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT && aspect != DVASPECT_DOCPRINT) return DV_E_DVASPECT;
  if (!dc) return E_INVALIDARG;
  RECTL area;
  if (bounds) {
    area = *bounds;
  } else if (in_place_active_) {
    area = position_;  // an active control draws where it stands
  } else {
    return E_INVALIDARG;
  }
  return OnDraw(dc, area);
}

HRESULT ControlBase::GetColorSet(DWORD, LONG, void*, void*, HDC, void** colors) {
  if (colors) *colors = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  view_aspects_ = aspects;
  view_flags_ = flags;
  view_sink_ = sink;
  return S_OK;
}

HRESULT ControlBase::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects) *aspects = view_aspects_;
  if (flags) *flags = view_flags_;
  if (sink) view_sink_.CopyTo(sink);
  return S_OK;
}

HRESULT ControlBase::GetExtent(DWORD aspect, LONG, void*, SIZEL* size) {
  return GetExtent(aspect, size);
}

HRESULT ControlBase::GetRect(DWORD aspect, RECTL* rect) {
  if (!rect) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *rect = position_;
  return S_OK;
}

HRESULT ControlBase::GetViewStatus(DWORD* status) {
  if (!status) return E_POINTER;
  *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
  return S_OK;
}

HRESULT ControlBase::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINTL location, LONG, DWORD* hit) {
  if (!hit || !bounds) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  RECTL r = ToRectl(bounds);
  bool inside = location.x >= r.left && location.x < r.right && location.y >= r.top &&
                location.y < r.bottom;
  *hit = inside ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT ControlBase::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG, DWORD* hit) {
  if (!hit || !bounds || !location) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  RECTL a = ToRectl(bounds);
  RECTL b = ToRectl(location);
  bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  *hit = overlap ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

// ---- In place ----------------------------------------------------------------------------

HRESULT ControlBase::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = window_;
  return window_ ? S_OK : E_FAIL;
}

HRESULT ControlBase::InPlaceDeactivate() {
  if (!in_place_active_) return S_OK;
  UIDeactivate();
  in_place_active_ = false;
  if (window_) DestroyControlWindow();
  window_ = nullptr;
  frame_.Release();
  ui_window_.Release();
  if (auto site = InPlaceSite()) site->OnInPlaceDeactivate();
  return S_OK;
}

HRESULT ControlBase::UIDeactivate() {
  if (!ui_active_) return S_OK;
  ui_active_ = false;
  if (ui_window_) ui_window_->SetActiveObject(nullptr, nullptr);
  if (frame_) frame_->SetActiveObject(nullptr, nullptr);
  if (auto site = InPlaceSite()) site->OnUIDeactivate(FALSE);
  return S_OK;
}

HRESULT ControlBase::SetObjectRects(LPCRECT position, LPCRECT) {
  if (!position) return E_POINTER;
  position_ = ToRectl(position);
  if (window_) MoveControlWindow(position_);
  return S_OK;
}

HRESULT ControlBase::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) {
  if (result) *result = 0;
  return S_FALSE;
}

HRESULT ControlBase::GetDropTarget(IUnknown** target) {
  if (target) *target = nullptr;
  return E_NOTIMPL;
}

// ---- IOleControl -------------------------------------------------------------------------

HRESULT ControlBase::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  *info = CONTROLINFO{};  // no mnemonics
  return S_OK;
}

HRESULT ControlBase::FreezeEvents(BOOL freeze) {
  if (freeze) {
    ++freeze_count_;
  } else if (freeze_count_ > 0) {
    --freeze_count_;
  }
  return S_OK;
}

// ---- IOleObject --------------------------------------------------------------------------

HRESULT ControlBase::SetClientSite(IOleClientSite* site) {
  client_site_ = site;
  return S_OK;
}

HRESULT ControlBase::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  return client_site_.CopyTo(site);
}

HRESULT ControlBase::Close(DWORD save_option) {
  if (save_option == OLECLOSE_SAVEIFDIRTY && dirty_ && client_site_) client_site_->SaveObject();
  InPlaceDeactivate();
  ole_sinks_.Fire([](IAdviseSink* sink) { sink->OnClose(); });
  return S_OK;
}

HRESULT ControlBase::GetMoniker(DWORD, DWORD, IUnknown** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

CComPtr<IOleInPlaceSite> ControlBase::InPlaceSite() const {
  return client_site_ ? ComQuery<IOleInPlaceSite>(client_site_.get()) : nullptr;
}

HRESULT ControlBase::ActivateInPlace(IOleClientSite* site, HWND parent, LPCRECT position) {
  if (site && !client_site_) SetClientSite(site);
  if (in_place_active_) {
    if (position) position_ = ToRectl(position);
    return S_OK;
  }
  CComPtr<IOleInPlaceSite> in_place = InPlaceSite();
  // RECT is the window layer's; RECTL has its layout (four LONGs).
  RECTL place{}, clip{};
  if (in_place) {
    if (in_place->CanInPlaceActivate() != S_OK) return E_FAIL;
    in_place->OnInPlaceActivate();
    OLEINPLACEFRAMEINFO info;
    frame_.Release();
    ui_window_.Release();
    if (SUCCEEDED(in_place->GetWindowContext(&frame_.p, &ui_window_.p, AsRect(&place),
                                             AsRect(&clip), &info)) &&
        !position) {
      position = AsRect(&place);
    }
    if (!parent) in_place->GetWindow(&parent);
  }
  if (position) position_ = ToRectl(position);
  in_place_active_ = true;
  window_ = CreateControlWindow(parent, position);
  return S_OK;
}

HRESULT ControlBase::ActivateUI() {
  if (ui_active_) return S_OK;
  ui_active_ = true;
  // The site first: it UI-deactivates the control that was active before this one.
  if (auto site = InPlaceSite()) site->OnUIActivate();
  auto* active = static_cast<IOleInPlaceActiveObject*>(this);
  if (frame_) frame_->SetActiveObject(active, nullptr);
  if (ui_window_) ui_window_->SetActiveObject(active, nullptr);
  return S_OK;
}

void ControlBase::ControlFocusChanged(bool got_focus) {
  if (got_focus && in_place_active_ && !ui_active_) ActivateUI();
  if (!client_site_) return;
  if (auto control_site = ComQuery<IOleControlSite>(client_site_.get()))
    control_site->OnFocus(got_focus ? TRUE : FALSE);
}

HRESULT ControlBase::RequestNewPlace(const RECTL& place) {
  auto site = InPlaceSite();
  if (!in_place_active_ || !site) return E_UNEXPECTED;
  RECTL copy = place;
  return site->OnPosRectChange(AsRect(&copy));
}

HRESULT ControlBase::DoVerb(LONG verb, MSG*, IOleClientSite* site, LONG, HWND parent,
                            LPCRECT position) {
  switch (verb) {
    case OLEIVERB_INPLACEACTIVATE:
      return ActivateInPlace(site, parent, position);
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE: {
      HRESULT hr = ActivateInPlace(site, parent, position);
      return FAILED(hr) ? hr : ActivateUI();
    }
    case OLEIVERB_HIDE:
      return UIDeactivate();
    case OLEIVERB_OPEN:
    case OLEIVERB_PROPERTIES:
      return E_NOTIMPL;
    default:
      return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
  }
}

HRESULT ControlBase::EnumVerbs(IUnknown** verbs) {
  if (verbs) *verbs = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

HRESULT ControlBase::GetUserType(DWORD, LPOLESTR* type) {
  if (type) *type = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::SetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!(extent_ == *size)) dirty_ = true;
  extent_ = *size;
  return S_OK;
}

HRESULT ControlBase::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *size = extent_;
  return S_OK;
}

HRESULT ControlBase::Advise(IAdviseSink* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = ole_sinks_.Advise(sink);
  return *cookie ? S_OK : E_POINTER;
}

HRESULT ControlBase::Unadvise(DWORD cookie) {
  return SUCCEEDED(ole_sinks_.Unadvise(cookie)) ? S_OK : OLE_E_NOCONNECTION;
}

HRESULT ControlBase::EnumAdvise(IUnknown** advise) {
  if (advise) *advise = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? kMiscStatus : 0;
  return S_OK;
}

// ---- Persistence -------------------------------------------------------------------------

HRESULT ControlBase::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = ControlClsid();
  return S_OK;
}

HRESULT ControlBase::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT ControlBase::InitNew() { return S_OK; }

HRESULT ControlBase::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  DWORD version = 0;
  HRESULT hr = ReadBytes(stream, &version, sizeof version);
  if (FAILED(hr)) return hr;
  if (version != kControlStreamVersion) return STG_E_READFAULT;
  for (const ControlProperty& p : PropertyMap()) {
    CComVariant value;
    hr = ReadValue(stream, p.vt, &value);
    if (FAILED(hr)) return hr;
    hr = WriteProperty(p, value);
    if (FAILED(hr)) return hr;
  }
  dirty_ = false;
  return OnPropertiesLoaded();
}

HRESULT ControlBase::Save(IStream* stream, BOOL clear_dirty) {
  if (!stream) return E_POINTER;
  DWORD version = kControlStreamVersion;
  HRESULT hr = WriteBytes(stream, &version, sizeof version);
  for (const ControlProperty& p : PropertyMap()) {
    if (FAILED(hr)) return hr;
    CComVariant value;
    hr = ReadProperty(p, &value);
    if (SUCCEEDED(hr)) hr = WriteValue(stream, value);
  }
  if (SUCCEEDED(hr) && clear_dirty) dirty_ = false;
  return hr;
}

HRESULT ControlBase::GetSizeMax(ULARGE_INTEGER* size) {
  if (size) size->QuadPart = 0;
  return E_NOTIMPL;
}

HRESULT ControlBase::InitNew(IStorage*) { return InitNew(); }

HRESULT ControlBase::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  CComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
  if (FAILED(hr)) return hr;
  return Load(stream.get());
}

HRESULT ControlBase::Save(IStorage* storage, BOOL) {
  if (!storage) return E_POINTER;
  CComPtr<IStream> stream;
  HRESULT hr = storage->CreateStream(kContentsStream,
                                     STGM_WRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &stream);
  if (FAILED(hr)) return hr;
  return Save(stream.get(), TRUE);
}

HRESULT ControlBase::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  for (const ControlProperty& p : PropertyMap()) {
    CComVariant value;
    value.vt = p.vt;  // the bag converts to the map's type
    value.llVal = 0;
    HRESULT hr = bag->Read(p.name, &value, log);
    if (hr == E_INVALIDARG) continue;  // a name the page does not give keeps its default
    if (FAILED(hr)) return hr;
    hr = WriteProperty(p, value);
    if (FAILED(hr)) return hr;
  }
  dirty_ = false;
  return OnPropertiesLoaded();
}

HRESULT ControlBase::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  for (const ControlProperty& p : PropertyMap()) {
    CComVariant value;
    HRESULT hr = ReadProperty(p, &value);
    if (FAILED(hr)) return hr;
    hr = bag->Write(p.name, &value);
    if (FAILED(hr)) return hr;
  }
  if (clear_dirty) dirty_ = false;
  return S_OK;
}

// ---- Errors, quick activation, pages, data, class info, safety ---------------------------

HRESULT ControlBase::InterfaceSupportsErrorInfo(REFIID iid) {
  return SupportsErrorInfo(iid) ? S_OK : S_FALSE;
}

HRESULT ControlBase::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (!container || !control) return E_POINTER;
  if (container->cbSize < sizeof(QACONTAINER) || control->cbSize < sizeof(QACONTROL))
    return E_INVALIDARG;
  SetClientSite(container->pClientSite);
  if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
  control->dwPropNotifyCookie = 0;
  if (container->pPropertyNotifySink) {
    control->dwPropNotifyCookie = PropertyNotifySinks().Advise(container->pPropertyNotifySink);
  }
  control->dwEventCookie = 0;
  IID events = DefaultEventsIid();
  if (container->pUnkEventSink && events != GUID_NULL) {
    CComPtr<IConnectionPointContainer> points = ComQuery<IConnectionPointContainer>(ControlUnknown());
    CComPtr<IConnectionPoint> point;
    if (points && SUCCEEDED(points->FindConnectionPoint(events, &point))) {
      point->Advise(container->pUnkEventSink, &control->dwEventCookie);
    }
  }
  GetMiscStatus(DVASPECT_CONTENT, &control->dwMiscStatus);
  GetViewStatus(&control->dwViewStatus);
  control->dwPointerActivationPolicy = 0;
  return S_OK;
}

HRESULT ControlBase::SetContentExtent(SIZEL* size) { return SetExtent(DVASPECT_CONTENT, size); }
HRESULT ControlBase::GetContentExtent(SIZEL* size) { return GetExtent(DVASPECT_CONTENT, size); }

HRESULT ControlBase::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  std::vector<CLSID> list = PropertyPageClsids();
  pages->cElems = 0;
  pages->pElems = nullptr;
  if (list.empty()) return S_OK;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(list.size() * sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  std::copy(list.begin(), list.end(), pages->pElems);
  pages->cElems = static_cast<ULONG>(list.size());
  return S_OK;
}

HRESULT ControlBase::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD* cookie) {
  if (cookie) *cookie = 0;
  return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT ControlBase::GetClassInfo(ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;  // type information is not modelled
}

HRESULT ControlBase::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = DefaultEventsIid();
  return *guid == GUID_NULL ? E_FAIL : S_OK;
}

HRESULT ControlBase::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  *supported = *enabled = 0;
  CComPtr<IUnknown> probe;
  if (FAILED(ControlUnknown()->QueryInterface(iid, reinterpret_cast<void**>(&probe))))
    return E_NOINTERFACE;
  *supported = kSafetySupported;
  *enabled = safety_enabled_;
  return S_OK;
}

HRESULT ControlBase::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  CComPtr<IUnknown> probe;
  if (FAILED(ControlUnknown()->QueryInterface(iid, reinterpret_cast<void**>(&probe))))
    return E_NOINTERFACE;
  if (mask & ~kSafetySupported) return E_FAIL;
  safety_enabled_ = (safety_enabled_ & ~mask) | (enabled & mask);
  return S_OK;
}

}  // namespace plat
