// Feeds arbitrary bytes to the picture decoders (BMP, ICO, GIF, JPEG, PNG), which read
// downloaded and stored pictures. A decoded picture must have the size it claims and draw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/dc.h"
#include "platform/gdi/image_decode.h"
#include "platform/gdi/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  plat::gdi::DecodedImage image;
  std::string error;
  if (!plat::gdi::DecodeImage(bytes, &image, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (image.argb.size() != static_cast<size_t>(image.width) * image.height) std::abort();
  IPicture* picture = nullptr;
  if (FAILED(plat::gdi::LoadPicture(bytes, &picture))) std::abort();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, 8, 8);
  SelectObject(dc, target);
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture->get_Width(&w);
  picture->get_Height(&h);
  picture->Render(dc, 0, 0, 8, 8, 0, h, w, -h, nullptr);
  DeleteDC(dc);
  DeleteObject(target);
  picture->Release();
  return 0;
}
