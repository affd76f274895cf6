// Picture bytes to pixels: the format by its signature, BMP and ICO read here (their rows go
// through the DIB conversion of the drawing layer), GIF, JPEG and PNG through their
// libraries (image_codecs.cpp).
//
// BMP file (little-endian):
//   offset  width  meaning
//   0       2      "BM"
//   2       4      file size (not trusted)
//   6       4      reserved
//   10      4      offset of the pixel rows
//   14      4      header size: 40, 52, 56, 108 or 124 (BITMAPINFOHEADER and its extensions)
//   18      ...    the rest of the header, then BI_BITFIELDS masks (with a 40-byte header),
//                  then the colour table (4 bytes an entry)
// ICO file:
//   0       2      reserved, 0
//   2       2      type: 1 icon (2 cursor)
//   4       2      image count
//   6       16n    entries: width, height (0 = 256), colours, reserved, planes, bit count
//                  (2 each), bytes (4), offset (4)
//   an image is a PNG, or a DIB (BITMAPINFOHEADER with the height doubled, the colour rows,
//   then a 1-bit AND mask where 1 is transparent)
#include "platform/gdi/image_decode.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_object.h"
#include "support/byte_cursor.h"
#include "support/checked.h"

namespace plat::gdi {
namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kBmpFileHeader = 14;
constexpr int kMaxIconEntries = 256;

bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// Reads a DIB (header at bytes[0], rows at rows_at) into out. height_rows is the number of
// colour rows (an icon's header counts its mask rows too).
bool ReadDib(std::span<const uint8_t> bytes, size_t rows_at, int height_rows, DecodedImage* out,
             std::string* error, size_t* rows_end) {
  support::ByteCursor c(bytes);
  uint32_t header_size = 0, compression = 0, colours_used = 0;
  uint32_t width_bits = 0, height_bits = 0;
  uint16_t planes = 0, bit_count = 0;
  if (!c.ReadLE32(&header_size) || !c.ReadLE32(&width_bits) || !c.ReadLE32(&height_bits) ||
      !c.ReadLE16(&planes) || !c.ReadLE16(&bit_count) || !c.ReadLE32(&compression) || !c.Skip(12) ||
      !c.ReadLE32(&colours_used))
    return Fail(error, "the bitmap header is cut short");
  if (header_size != 40 && header_size != 52 && header_size != 56 && header_size != 108 &&
      header_size != 124)
    return Fail(error, "the bitmap header has an unknown size");
  int32_t width = static_cast<int32_t>(width_bits);
  int32_t height = static_cast<int32_t>(height_bits);
  if (height_rows == 0) height_rows = height;
  bool top_down = height_rows < 0;
  int64_t rows = top_down ? -int64_t{height_rows} : height_rows;
  if (width <= 0 || rows <= 0 || height == INT32_MIN || !detail::SizeAllowed(width, rows))
    return Fail(error, "the bitmap's size is out of range");
  if (compression != 0 && compression != 3)
    return Fail(error, "the bitmap's compression is not supported");
  if (!detail::DibBitCountSupported(bit_count))
    return Fail(error, "the bitmap's bit count is not supported");
  if (compression == 3 && bit_count != 16 && bit_count != 32)
    return Fail(error, "bit fields need 16 or 32 bits");
  // The header block the DIB conversion reads: a 40-byte header, the masks, the colours.
  size_t masks = compression == 3 ? 12 : 0;
  int colours = 0;
  if (bit_count <= 8) {
    colours = (colours_used == 0 || colours_used > (1u << bit_count))
                  ? 1 << bit_count
                  : static_cast<int>(colours_used);
  }
  size_t table_at = header_size;
  size_t masks_at = 40;  // masks sit inside larger headers, after the 40-byte part
  if (header_size == 40) table_at += masks;
  size_t table_bytes = 4 * static_cast<size_t>(colours);
  if (!support::FitsWithin(table_at, table_bytes, bytes.size()) ||
      !support::FitsWithin(masks_at, masks, bytes.size()))
    return Fail(error, "the colour table is cut short");
  std::vector<uint8_t> header(40 + masks + table_bytes);
  std::memcpy(header.data(), bytes.data(), 40);
  BITMAPINFOHEADER h;
  std::memcpy(&h, header.data(), 40);
  h.biSize = 40;
  h.biHeight = top_down ? -static_cast<LONG>(rows) : static_cast<LONG>(rows);
  h.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(header.data(), &h, 40);
  std::memcpy(header.data() + 40, bytes.data() + masks_at, masks);
  std::memcpy(header.data() + 40 + masks, bytes.data() + table_at, table_bytes);
  size_t stride = detail::DibStride(width, bit_count);
  size_t need = 0;
  if (!support::CheckedMul(stride, static_cast<size_t>(rows), &need) ||
      !support::FitsWithin(rows_at, need, bytes.size()))
    return Fail(error, "the bitmap's rows are cut short");
  out->width = width;
  out->height = static_cast<int>(rows);
  out->argb.assign(static_cast<size_t>(width) * rows, 0);
  auto* info = reinterpret_cast<const BITMAPINFO*>(header.data());
  detail::DibToPixels(bytes.data() + rows_at, info, out->argb.data(), width, static_cast<int>(rows),
                      0, static_cast<int>(rows));
  // 32-bit rows may carry alpha; when every alpha byte is 0 the image is opaque.
  bool any_alpha = false;
  if (bit_count == 32 && compression == 0)
    for (uint32_t p : out->argb) any_alpha |= (p >> 24) != 0;
  for (uint32_t& p : out->argb) {
    if (!any_alpha)
      p |= 0xFF000000u;
    else if ((p >> 24) != 0xFF)
      out->has_alpha = true;
  }
  if (rows_end) *rows_end = rows_at + need;
  return true;
}

bool DecodeBmp(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error) {
  support::ByteCursor c(bytes);
  uint32_t offset = 0;
  if (!c.Skip(10) || !c.ReadLE32(&offset)) return Fail(error, "the bitmap file is cut short");
  if (bytes.size() < kBmpFileHeader + 40) return Fail(error, "the bitmap file is cut short");
  return ReadDib(bytes.subspan(kBmpFileHeader),
                 offset >= kBmpFileHeader ? offset - kBmpFileHeader : SIZE_MAX, 0, out, error,
                 nullptr);
}

bool DecodeIco(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error) {
  support::ByteCursor c(bytes);
  uint16_t reserved = 0, type = 0, count = 0;
  if (!c.ReadLE16(&reserved) || !c.ReadLE16(&type) || !c.ReadLE16(&count))
    return Fail(error, "the icon file is cut short");
  if (reserved != 0 || (type != 1 && type != 2) || count == 0 || count > kMaxIconEntries)
    return Fail(error, "the icon directory is not valid");
  // The largest image, the deepest among equals.
  uint32_t best_offset = 0, best_size = 0;
  int best_area = -1, best_bits = -1;
  for (int i = 0; i < count; ++i) {
    uint8_t w = 0, h = 0;
    uint16_t bits = 0;
    uint32_t size = 0, offset = 0;
    if (!c.ReadU8(&w) || !c.ReadU8(&h) || !c.Skip(4) || !c.ReadLE16(&bits) || !c.ReadLE32(&size) ||
        !c.ReadLE32(&offset))
      return Fail(error, "the icon directory is cut short");
    int area = (w ? w : 256) * (h ? h : 256);
    if (area > best_area || (area == best_area && bits > best_bits)) {
      best_area = area;
      best_bits = bits;
      best_offset = offset;
      best_size = size;
    }
  }
  if (!support::FitsWithin(best_offset, best_size, bytes.size()) || best_size < 8)
    return Fail(error, "an icon image lies outside the file");
  auto image = bytes.subspan(best_offset, best_size);
  if (std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.begin()))
    return detail::DecodePng(image, out, error);
  if (image.size() < 40) return Fail(error, "the icon's bitmap header is cut short");
  int32_t doubled = static_cast<int32_t>(support::LoadLE32(image.data() + 8));
  if (doubled <= 0 || doubled % 2) return Fail(error, "the icon's height is not valid");
  uint32_t header_size = support::LoadLE32(image.data());
  uint16_t bit_count = support::LoadLE16(image.data() + 14);
  uint32_t used = support::LoadLE32(image.data() + 32);
  size_t colours =
      bit_count <= 8 ? ((used == 0 || used > (1u << bit_count)) ? 1u << bit_count : used) : 0;
  size_t rows_at = size_t{header_size} + 4 * colours;
  size_t rows_end = 0;
  if (!ReadDib(image, rows_at, doubled / 2, out, error, &rows_end)) return false;
  // The AND mask: 1 bits are transparent (only when the colours carry no alpha of their own).
  size_t mask_stride = detail::DibStride(out->width, 1);
  size_t mask_bytes = mask_stride * static_cast<size_t>(out->height);
  if (!out->has_alpha && support::FitsWithin(rows_end, mask_bytes, image.size())) {
    const uint8_t* mask = image.data() + rows_end;
    for (int y = 0; y < out->height; ++y) {
      const uint8_t* row = mask + mask_stride * (out->height - 1 - y);
      for (int x = 0; x < out->width; ++x)
        if ((row[x / 8] >> (7 - x % 8)) & 1) {
          out->argb[size_t(y) * out->width + x] &= 0x00FFFFFF;
          out->has_alpha = true;
        }
    }
  }
  return true;
}

}  // namespace

namespace detail {
bool SizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}
}  // namespace detail

ImageFormat SniffImage(std::span<const uint8_t> b) {
  if (b.size() >= 8 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), b.begin()))
    return ImageFormat::kPng;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::kJpeg;
  if (b.size() >= 6 && std::memcmp(b.data(), "GIF8", 4) == 0 && (b[4] == '7' || b[4] == '9') &&
      b[5] == 'a')
    return ImageFormat::kGif;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFormat::kBmp;
  if (b.size() >= 4 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0)
    return ImageFormat::kIco;
  return ImageFormat::kUnknown;
}

bool DecodeImage(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error) {
  *out = DecodedImage();
  if (bytes.size() > kMaxImageBytes) return Fail(error, "the picture is too large");
  ImageFormat format = SniffImage(bytes);
  bool ok = false;
  switch (format) {
    case ImageFormat::kBmp:
      ok = DecodeBmp(bytes, out, error);
      break;
    case ImageFormat::kIco:
      ok = DecodeIco(bytes, out, error);
      break;
    case ImageFormat::kGif:
      ok = detail::DecodeGif(bytes, out, error);
      break;
    case ImageFormat::kJpeg:
      ok = detail::DecodeJpeg(bytes, out, error);
      break;
    case ImageFormat::kPng:
      ok = detail::DecodePng(bytes, out, error);
      break;
    case ImageFormat::kUnknown:
      return Fail(error, "the bytes are not a picture of a known format");
  }
  if (!ok) {
    *out = DecodedImage();
    return false;
  }
  out->format = format;
  return true;
}

}  // namespace plat::gdi
