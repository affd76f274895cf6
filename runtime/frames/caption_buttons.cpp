// Caption buttons: their slots, placement right to left from the system buttons, drawing
// with the pictures' bitmaps, hit-testing, the pressed state and the action.
#include "runtime/frames/caption_buttons.h"

#include <algorithm>
#include <cstring>

#include "platform/com/stream.h"
#include "platform/com/variant.h"
#include "platform/gdi/dc.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "runtime/frames/frame_registry.h"

namespace {

bool HasCaption(HWND frame) {
  return (static_cast<DWORD>(GetWindowLongW(frame, GWL_STYLE)) & WS_CAPTION) == WS_CAPTION;
}

// The bitmap behind a picture of type bitmap, with its size; null for anything else.
HBITMAP BitmapOf(IPicture* picture, BITMAP* info) {
  if (PictureType(picture) != PICTYPE_BITMAP) return nullptr;
  OLE_HANDLE handle = 0;
  if (FAILED(picture->get_Handle(&handle)) || !handle) return nullptr;
  auto bitmap = reinterpret_cast<HBITMAP>(handle);
  if (!GetObjectW(bitmap, sizeof *info, info)) return nullptr;
  return bitmap;
}

// The number of system buttons the caption shows.
int SystemButtons(DWORD style) {
  if (!(style & WS_SYSMENU)) return 0;
  return (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) ? 3 : 1;
}

}  // namespace

SHORT PictureType(IPicture* picture) {
  SHORT type = PICTYPE_NONE;
  if (!picture || FAILED(picture->get_Type(&type))) return PICTYPE_NONE;
  return type;
}

plat::CComPtr<IPicture> LoadPublicDataPicture(const WCHAR* id) {
  plat::CComPtr<IPicture> picture;
  if (!id || !*id) return picture;
  // The data is copied while the registry is locked: another frame may remove it.
  HGLOBAL block = nullptr;
  uint32_t length = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    void* data = GetPublicData(id, &length);
    if (!data || length == 0) return picture;
    block = GlobalAlloc(GMEM_MOVEABLE, length);
    if (!block) return picture;
    std::memcpy(GlobalLock(block), data, length);
    GlobalUnlock(block);
  }
  plat::CComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream.p)) || !stream) {
    GlobalFree(block);
    return picture;
  }
  if (FAILED(OleLoadPicture(stream, static_cast<LONG>(length), FALSE, plat::iid_of<IPicture>(),
                            reinterpret_cast<void**>(&picture.p)))) {
    picture.Release();
  }
  return picture;
}

void CCaptionButtons::Clear() {
  for (CaptionButtonSlot& slot : slots_) slot = CaptionButtonSlot{};
}

void CCaptionButtons::Set(LONG index, const WCHAR* image_id, const WCHAR* pressed_id,
                          IDispatch* action, const VARIANT* mask) {
  CaptionButtonSlot& slot = slots_[static_cast<size_t>(index - 1)];
  slot = CaptionButtonSlot{};
  if (!image_id || !*image_id) return;  // an empty image removes the button
  if (mask) {
    plat::CComVariant colour;
    if (SUCCEEDED(VariantChangeType(&colour, mask, 0, VT_UI4))) {
      slot.mask_flag = 1;
      slot.mask_colour = colour.ulVal;
    }
  }
  plat::CComPtr<IPicture> image = LoadPublicDataPicture(image_id);
  plat::CComPtr<IPicture> pressed = LoadPublicDataPicture(pressed_id);
  slot.action = action;
  if (PictureType(image) == PICTYPE_BITMAP) {
    slot.image = image;
    slot.has_image = 1;
  }
  if (PictureType(pressed) == PICTYPE_BITMAP) slot.pressed_image = pressed;
}

void CCaptionButtons::Draw(HWND frame) {
  if (!IsWindow(frame) || !HasCaption(frame)) return;
  const int fy = GetSystemMetrics(SM_CYFRAME);
  const int bh = GetSystemMetrics(SM_CYSIZE);
  const int fx = GetSystemMetrics(SM_CXFRAME);
  const int bw = GetSystemMetrics(SM_CXSIZE);
  const int border = GetSystemMetrics(SM_CXBORDER);
  const auto style = static_cast<DWORD>(GetWindowLongW(frame, GWL_STYLE));
  RECT window{};
  GetWindowRect(frame, &window);
  int e = (window.right - window.left) - SystemButtons(style) * bw - fx - border;
  HDC dc = GetWindowDC(frame);
  if (!dc) return;
  HDC memory = CreateCompatibleDC(dc);
  for (CaptionButtonSlot& slot : slots_) {
    BITMAP info{};
    HBITMAP normal = slot.image ? BitmapOf(slot.image, &info) : nullptr;
    if (!normal) {
      e -= kCaptionButtonGap;
      continue;
    }
    BITMAP pressed_info{};
    HBITMAP shown = normal;
    if (slot.pressed && slot.pressed_image) {
      if (HBITMAP p = BitmapOf(slot.pressed_image, &pressed_info)) shown = p;
    }
    const int w = info.bmWidth;
    const int h = info.bmHeight;
    const int d = std::min(h, bh);
    const int y = h <= bh ? fy + (bh - h) / 2 : fy;
    const int x = e - w - kCaptionButtonMargin;
    slot.rect = RECT{x - fx, y, e - fx - kCaptionButtonMargin, y + d};
    HGDIOBJ old = SelectObject(memory, shown);
    if (slot.mask_flag) {
      TransparentBlt(dc, x, y, w, d, memory, 0, 0, w, d, slot.mask_colour);
    } else {
      BitBlt(dc, x, y, w, d, memory, 0, 0, SRCCOPY);
    }
    SelectObject(memory, old);
    e = x;
  }
  DeleteDC(memory);
  ReleaseDC(frame, dc);
}

int CCaptionButtons::Hit(HWND frame, int screen_x, int screen_y) const {
  if (!IsWindow(frame) || !HasCaption(frame)) return -1;
  POINT p{screen_x, screen_y};
  ScreenToClient(frame, &p);
  const int bh = GetSystemMetrics(SM_CYSIZE);
  bool minimized = IsIconic(frame);
  for (int i = 0; i < kCaptionButtonSlots; ++i) {
    const CaptionButtonSlot& slot = slots_[static_cast<size_t>(i)];
    if (!slot.has_image) continue;
    if (slot.rect.left <= p.x && p.x <= slot.rect.right && p.y >= -(bh + 1) &&
        (p.y < 0 || minimized)) {
      return i;
    }
  }
  return -1;
}

int CCaptionButtons::SetPressed(HWND frame, int slot, int pressed) {
  if (slot == -1) {
    if (pressed) return 0;
    for (CaptionButtonSlot& s : slots_) s.pressed = 0;
  } else {
    if (slot < 0 || slot >= kCaptionButtonSlots) return 0;
    CaptionButtonSlot& s = slots_[static_cast<size_t>(slot)];
    if (!s.has_image || !s.image || !s.pressed_image) return 0;
    s.pressed = pressed;
  }
  Draw(frame);
  return 1;
}

int CCaptionButtons::Run(int slot) {
  if (slot < 0 || slot >= kCaptionButtonSlots) return 1;
  // The action may replace this very button; the call keeps its own reference.
  plat::CComPtr<IDispatch> action = slots_[static_cast<size_t>(slot)].action;
  if (!action) return 1;
  DISPPARAMS none{};
  plat::CComVariant result;
  EXCEPINFO exception{};
  HRESULT hr = action->Invoke(0, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result,
                              &exception, nullptr);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  if (hr == DISP_E_EXCEPTION && slots_[static_cast<size_t>(slot)].action == action) {
    slots_[static_cast<size_t>(slot)].action.Release();
  }
  return 1;
}
