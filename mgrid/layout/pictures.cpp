// Loading the grid's pictures from the module's PNG resources.
#include "mgrid/layout/pictures.h"

#include <span>
#include <string>

#include "platform/gdi/image_decode.h"
#include "platform/gdi/objects.h"
#include "platform/sys/resource.h"

extern const plat::ResourceModule kResourceModule_mgrid_layout;

namespace {
constexpr char16_t kPngType[] = u"PNG";
}

HBITMAP LoadMGridPicture(int id) {
  HRSRC found = FindResourceW(&kResourceModule_mgrid_layout, id, kPngType);
  if (!found) return nullptr;
  DWORD size = SizeofResource(&kResourceModule_mgrid_layout, found);
  const auto* bytes =
      static_cast<const uint8_t*>(LoadResource(&kResourceModule_mgrid_layout, found));
  if (!bytes) return nullptr;
  plat::gdi::DecodedImage image;
  std::string error;
  if (!plat::gdi::DecodeImage(std::span<const uint8_t>(bytes, size), &image, &error))
    return nullptr;
  // 0xAARRGGBB pixels, top row first: the 32-bit bitmap's own layout once alpha is dropped.
  return CreateBitmap(image.width, image.height, 1, 32, image.argb.data());
}
