// Decoding of picture bytes (BMP, ICO, GIF, JPEG, PNG) into 32-bit pixels. The bytes come
// from outside: every length is checked before it is read, sizes are capped, and a bad
// image gives an error text, never a crash.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat::gdi {

// Bytes of an image accepted at most, and pixels of a decoded image at most (the widest
// side at most kMaxImageSide): a picture larger than a page of print at 600 dpi is refused.
constexpr size_t kMaxImageBytes = size_t{64} << 20;
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

enum class ImageFormat { kUnknown, kBmp, kIco, kGif, kJpeg, kPng };

// The format named by the leading bytes.
ImageFormat SniffImage(std::span<const uint8_t> bytes);

struct DecodedImage {
  ImageFormat format = ImageFormat::kUnknown;
  int width = 0;
  int height = 0;
  // 0xAARRGGBB, straight (not premultiplied) alpha, top row first.
  std::vector<uint32_t> argb;
  bool has_alpha = false;  // some pixel is not opaque
};

// Decodes bytes in any of the formats; false with the reason in *error.
bool DecodeImage(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error);

namespace detail {
// The decoders of the formats the libraries read (image_codecs.cpp).
bool DecodeGif(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error);
bool DecodeJpeg(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error);
bool DecodePng(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error);
// Width and height within the caps.
bool SizeAllowed(int64_t width, int64_t height);
}  // namespace detail

}  // namespace plat::gdi
