// Reading a transaction request body as the local database control searches it: the
// multipart body of the service syntax, whose "control" part holds the control text (and,
// after a LF, the parameter text) and whose "dataset" part holds the envelope of buffer
// images. Every search and every length stays inside the body.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/request_body.h"

namespace formats {


// Part layout read here (the head as the transaction control writes it):
//   "--" boundary CR LF
//   ... name="<part name>" ... (the first `name=` and double quote after the delimiter)
//   0xFF, ten digits L (value bytes + 1, counting the CR that ends the value), one byte,
//   then the value (it starts 12 bytes after the 0xFF)
// Dataset part value (the envelope):
//   'E', ten digits H, one byte, [H bytes and one byte when H > 0], ten digits N, N images
struct LocalRequestBody {
  std::string control;     // the control value up to its first LF (ANSI bytes)
  std::string parameters;  // the bytes after that LF; empty without one
  bool has_images = false;
  int64_t image_count = 0;
  std::span<const uint8_t> images;  // the bytes from the first image to the value's end
};

// False when the body does not have this layout or a length points outside it.
bool ReadLocalRequestBody(std::span<const uint8_t> body, LocalRequestBody* out);

}  // namespace formats
