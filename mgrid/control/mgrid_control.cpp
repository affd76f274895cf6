// The grid's object: registration, construction and teardown, its page site and code page,
// quick activation and misc status, and its window (class "MGridU") with the messages this
// part of the grid answers.
#include "mgrid/control/mgrid_control.h"

#include "common/msg_resource.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/sys/module_version.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

using plat::CComVariant;

namespace {

// The grid's size on a page before the page gives one, in pixels.
constexpr LONG kDesignWidth = 320;
constexpr LONG kDesignHeight = 200;
// Ambient code pages the grid reads as another: automatic selection as none.
constexpr UINT kAutoSelectCodePage = 50001;

void RegisterWindowClass() {
  plat::win::RegisterObjectWindowClass<&CLuMGridU::HandleMessage, IMGridU>(
      kMGridWindowClass, GetSysColorBrush(COLOR_WINDOW));
}

UINT GridCodePage(const VARIANT& ambient) {
  if (ambient.vt != VT_UI4) return 0;
  if (ambient.ulVal == kAutoSelectCodePage) return 0;
  return ContainerCodePage(ambient.ulVal);
}

}  // namespace

HRESULT RegisterLuMGridU() {
  plat::RegisterModule(kLuMGridUModule);
  return plat::RegisterComClassOf<CLuMGridU>(CLSID_LuMGridU, kLuMGridUProgID, u"LuMGridU.MGridU",
                                             u"MGridU Class");
}

CLuMGridU::CLuMGridU() : events_(points_.Add<IDispatch>(DIID__IMGridUEvents, this)) {
  SetExtentPixels(kDesignWidth, kDesignHeight);
  SetEvents(&events_);
  link_ = plat::MakeComObject<CDataSetLink>().Detach();
  image_link_ = plat::MakeComObject<CImageSetLink>().Detach();
}

CLuMGridU::~CLuMGridU() {
  // The window's messages no longer reach an object that is going away.
  if (hwnd_ && IsWindow(hwnd_)) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  Close(OLECLOSE_NOSAVE);
}

HRESULT CLuMGridU::Close(DWORD save_option) {
  // A running export stops before anything it reads goes.
  exporter_.Stop();
  HRESULT hr = plat::ControlBase::Close(save_option);
  if (torn_down_) return hr;
  torn_down_ = true;
  // The peers stop calling the grid before its lists go.
  dataset_.Release();
  ReleaseExpressionCells();
  if (link_) std::exchange(link_, nullptr)->Unbind();
  image_set_.Release();
  if (image_link_) std::exchange(image_link_, nullptr)->Unbind();
  DestroyControlWindow();
  screen_rows_.clear();
  selected_rows_.clear();
  current_row_ = nullptr;
  current_column_ = nullptr;
  columns_.RemoveAll();
  temp_.Clear();
  return hr;
}

HRESULT CLuMGridU::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  plat::CComPtr<IMGridU> keep(static_cast<IMGridU*>(this));
  switch (FilterKey(msg)) {
    case kKeyConsumed:
      return S_OK;
    case kKeyDelivered:
      DispatchMessageW(msg);
      return S_OK;
    default:
      break;
  }
  // Not taken: the container's own accelerators are asked.
  IOleClientSite* site = site_ ? static_cast<IOleClientSite*>(site_) : ClientSite();
  plat::CComPtr<IOleControlSite> control_site = plat::ComQuery<IOleControlSite>(site);
  if (!control_site) return S_FALSE;
  DWORD modifiers = 0;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= KEYMOD_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= KEYMOD_CONTROL;
  if (GetKeyState(VK_MENU) < 0) modifiers |= KEYMOD_ALT;
  return control_site->TranslateAccelerator(msg, modifiers);
}

HRESULT CLuMGridU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (SUCCEEDED(FindControlConnectionPoint(iid, point))) return S_OK;
  return points_.Find(iid, point);
}

HRESULT CLuMGridU::SetClientSite(IOleClientSite* client_site) {
  // The page's site is kept as a plain pointer (its page keeps it).
  plat::web::ClientSite* site = plat::web::ClientSite::FromSite(client_site);
  plat::ControlBase::SetClientSite(site ? nullptr : client_site);
  site_ = site;
  code_page_ = 0;
  CComVariant ambient;
  if (site_ && SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &ambient)))
    code_page_ = GridCodePage(ambient);
  return S_OK;
}

HRESULT CLuMGridU::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  if (!site_) return plat::ControlBase::GetClientSite(site);
  *site = site_;
  site_->AddRef();
  return S_OK;
}

HRESULT CLuMGridU::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  HRESULT hr = plat::ControlBase::QuickActivate(container, control);
  if (FAILED(hr)) return hr;
  code_page_ = 0;
  CComVariant ambient;
  if (site_ && SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &ambient)))
    code_page_ = GridCodePage(ambient);
  return hr;
}

HRESULT CLuMGridU::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? kMGridMiscStatus : 0;
  return S_OK;
}

// ---- The window ----

HWND CLuMGridU::CreateControlWindow(HWND parent, LPCRECT position) {
  RegisterWindowClass();
  return plat::win::CreateObjectWindow(kMGridWindowClass,
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                       parent, position, kDesignWidth, kDesignHeight, this);
}

void CLuMGridU::MoveControlWindow(const RECTL& position) {
  plat::win::MoveObjectWindow(hwnd_, position);
}

void CLuMGridU::DestroyControlWindow() { plat::win::DestroyObjectWindow(&hwnd_); }

HRESULT CLuMGridU::OnDraw(HDC dc, const RECTL& bounds) {
  // The whole grid goes through one back buffer, copied in one step.
  const RECT r{bounds.left, bounds.top, bounds.right, bounds.bottom};
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return S_OK;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (Paint(memory)) {
    BitBlt(dc, r.left, r.top, w, h, memory, 0, 0, SRCCOPY);
  } else {
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return S_OK;
}

HBITMAP CLuMGridU::BackBuffer::Get(HDC dc, int w, int h) {
  if (bitmap_ && (w != width_ || h != height_)) Reset();
  if (!bitmap_) {
    bitmap_ = CreateCompatibleBitmap(dc, w, h);
    width_ = w;
    height_ = h;
  }
  return bitmap_;
}

void CLuMGridU::BackBuffer::Reset() {
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  width_ = height_ = 0;
}

void CLuMGridU::PaintWindow(HDC dc, const RECT& client) {
  // The paint fills the whole client area first, so what the kept bitmap held before is
  // covered; a paint that draws nothing leaves the bitmap unshown.
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, back_buffer_.Get(dc, w, h));
  if (Paint(memory)) {
    BitBlt(dc, client.left, client.top, w, h, memory, 0, 0, SRCCOPY);
  } else {
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  }
  SelectObject(memory, old);
  DeleteDC(memory);
}

void CLuMGridU::OnCreate() {
  ApplyWindowBorder(-1);
  if (indicator_.width == kIndicatorUnset) {
    indicator_.width = kIndicatorDefaultWidth;
    OffsetColumns(kIndicatorDefaultWidth);
  }
  if (!props_.column_info.empty()) ApplyLayout();
  CreateEditors();
  if (!props_.enable) EnableWindow(hwnd_, FALSE);
  if (props_.drag_drop & 1) CreateDropTarget();
}

std::u16string CLuMGridU::DragText(std::u16string_view colid, long row, long kind) {
  CComVariant text;
  GetText(plat::CComBSTR(colid), row, kind, &text);
  return text.vt == VT_BSTR ? std::u16string(plat::BstrView(text.bstrVal)) : std::u16string();
}

LRESULT CLuMGridU::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_NCCREATE:
      *handled = false;
      return 0;
    case WM_CREATE:
      // The window is known from its creation on: the layout applied here reads it.
      OnCreate();
      return 0;
    case WM_PAINT: {
      WindowValidated();
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT client;
      GetClientRect(hwnd_, &client);
      if (props_.draw) {
        PaintWindow(dc, client);
      } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
      }
      EndPaint(hwnd_, &ps);
      // The bars show where the painted view stands.
      SetScrollPositions();
      return 0;
    }
    case WM_VSCROLL:
      OnVScroll(LOWORD(wParam));
      return 0;
    case WM_HSCROLL:
      OnHScroll(LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      OnMouseWheel(static_cast<SHORT>(HIWORD(wParam)));
      return 0;
    case WM_SIZE:
      WindowValidated();
      OnSize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYUP:
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ControlFocusChanged(message == WM_SETFOCUS);
      if (message == WM_SETFOCUS)
        OnGridSetFocus();
      else
        OnGridKillFocus();
      return 0;
    case WM_DESTROY:
      WindowValidated();
      back_buffer_.Reset();
      DestroyEditors();
      RevokeDropTarget();
      return 0;
    case WM_TIMER:
      if (wParam == kDragTimer) OnDragTimer();
      if (wParam == kBlockTimer) OnBlockTimer();
      return 0;
    case kDropMessage:
    case kDragOverMessage:
    case kDragEnterMessage:
    case kDragLeaveMessage:
      return OnDropMessage(message, reinterpret_cast<const DropInfo*>(wParam));
    case WM_MGRID_GETSELECTION:
      if (wParam == kGetSelectionCopy)
        CopySelectionState(reinterpret_cast<CMGridSelectionState*>(lParam));
      return 0;
    case WM_KEYDOWN:
      OnGridKeyDown(wParam);
      return 0;
    case WM_SYSKEYDOWN:
      if (CancelBlockSelection()) Redraw(nullptr);
      *handled = false;
      return 0;
    case WM_CHAR:
      OnGridChar(wParam, lParam);
      return 0;
    case WM_IME_STARTCOMPOSITION:
      OnGridImeStart(wParam, lParam);
      return 0;
    case WM_IME_COMPOSITION:
      OnGridImeComposition(wParam, lParam);
      *handled = !EditShown();
      return 0;
    case WM_COMMAND:
      OnEditorCommand(wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      OnRButton(message, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_SETCURSOR:
      return OnSetCursor() ? TRUE : FALSE;
    case WM_MGRID_SETEXPRROW:
      SetExpressionRow(static_cast<long>(wParam));
      return 0;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      *handled = false;
      return 0;
    default:
      *handled = false;
      return 0;
  }
}
