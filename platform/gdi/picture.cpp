// The picture object: a decoded image held as a DIB section, drawn by Render.
#include "platform/gdi/picture.h"

#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/image_decode.h"

namespace {

constexpr int kDpi = 96;
constexpr LONG kHimetricPerInch = 2540;

class Picture : public plat::ComObject<IPicture> {
 public:
  Picture(HBITMAP bitmap, SHORT type, int width, int height, bool alpha)
      : m_bitmap(bitmap), m_type(type), m_width(width), m_height(height), m_alpha(alpha) {}

  HRESULT get_Handle(OLE_HANDLE* handle) override {
    if (!handle) return E_POINTER;
    *handle = reinterpret_cast<OLE_HANDLE>(m_bitmap);
    return S_OK;
  }
  HRESULT get_hPal(OLE_HANDLE* palette) override {
    if (!palette) return E_POINTER;
    *palette = 0;
    return S_OK;
  }
  HRESULT get_Type(SHORT* type) override {
    if (!type) return E_POINTER;
    *type = m_type;
    return S_OK;
  }
  HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (!width) return E_POINTER;
    *width = MulDiv(m_width, kHimetricPerInch, kDpi);
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (!height) return E_POINTER;
    *height = MulDiv(m_height, kHimetricPerInch, kDpi);
    return S_OK;
  }

  HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC x_src,
                 OLE_YPOS_HIMETRIC y_src, OLE_XSIZE_HIMETRIC cx_src, OLE_YSIZE_HIMETRIC cy_src,
                 const RECT*) override {
    if (!dc) return E_INVALIDARG;
    if (cx == 0 || cy == 0 || cx_src == 0 || cy_src == 0) return E_INVALIDARG;
    LONG height_hm = MulDiv(m_height, kHimetricPerInch, kDpi);
    // HIMETRIC runs up from the bottom; pixel rows run down from the top.
    int left = MulDiv(x_src, kDpi, kHimetricPerInch);
    int right = MulDiv(x_src + cx_src, kDpi, kHimetricPerInch);
    int top = MulDiv(height_hm - y_src, kDpi, kHimetricPerInch);
    int bottom = MulDiv(height_hm - (y_src + cy_src), kDpi, kHimetricPerInch);
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return E_FAIL;
    HGDIOBJ old = SelectObject(memory, m_bitmap);
    BOOL ok;
    if (m_alpha) {
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      ok = AlphaBlend(dc, x, y, cx, cy, memory, left, top, right - left, bottom - top, blend);
    } else {
      ok = StretchBlt(dc, x, y, cx, cy, memory, left, top, right - left, bottom - top, SRCCOPY);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    return ok ? S_OK : E_FAIL;
  }

 protected:
  ~Picture() override { DeleteObject(m_bitmap); }

 private:
  HBITMAP m_bitmap;
  SHORT m_type;
  int m_width;
  int m_height;
  bool m_alpha;
};

}  // namespace

namespace plat::gdi {

HRESULT LoadPicture(std::span<const uint8_t> bytes, IPicture** picture, std::string* error) {
  if (!picture) return E_POINTER;
  *picture = nullptr;
  DecodedImage image;
  if (!DecodeImage(bytes, &image, error)) return CTL_E_INVALIDPICTURE;
  BITMAPINFO info{};
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return E_OUTOFMEMORY;
  auto* px = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < image.argb.size(); ++i) {
    uint32_t p = image.argb[i], a = p >> 24;
    if (a == 0xFF) {
      px[i] = p;
    } else {  // premultiplied, as blending reads it
      uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255,
               b = (p & 0xFF) * a / 255;
      px[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  SHORT type = image.format == ImageFormat::kIco ? PICTYPE_ICON : PICTYPE_BITMAP;
  auto object =
      plat::MakeComObject<Picture>(bitmap, type, image.width, image.height, image.has_alpha);
  *picture = object.Detach();
  return S_OK;
}

}  // namespace plat::gdi

HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!stream || size < 0) return E_INVALIDARG;
  if (iid != plat::iid_of<IPicture>() && iid != IID_IUnknown) return E_NOINTERFACE;
  ULONGLONG total = 0, position = 0;
  if (FAILED(stream->GetSize(&total)) || FAILED(stream->Seek(0, STREAM_SEEK_CUR, &position)))
    return E_FAIL;
  ULONGLONG left = total > position ? total - position : 0;
  ULONGLONG want = size == 0 ? left : std::min<ULONGLONG>(static_cast<ULONGLONG>(size), left);
  if (want > plat::gdi::kMaxImageBytes) return CTL_E_INVALIDPICTURE;
  std::vector<uint8_t> bytes(static_cast<size_t>(want));
  ULONG read = 0;
  if (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read))) return E_FAIL;
  bytes.resize(read);
  IPicture* picture = nullptr;
  HRESULT hr = plat::gdi::LoadPicture(bytes, &picture);
  if (FAILED(hr)) return hr;
  *out = picture;  // IPicture and IUnknown share the pointer
  return S_OK;
}
