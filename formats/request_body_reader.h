// Reading a transaction request body (the layout is in request_body.h): the parts in order,
// each value a view of the body found through its length block. Bodies come from outside (a
// local database control gets them from page script's Post), so every length is checked
// against the bytes that are there, the number of parts and the length of a name are
// bounded, and anything that departs from the layout is refused with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/request_body.h"

namespace formats {

// Most parts one body may carry (a legacy body has a names part and one part per dataset).
inline constexpr size_t kMaxRequestParts = 1024;
// Longest part name.
inline constexpr size_t kMaxPartName = 256;

struct RequestBodyPart {
  std::string_view name;
  bool standard_cd = false;  // the ";name=" form
  bool is_null = false;      // the fixed layout's value-less part
  std::span<const uint8_t> value;
};

struct RequestBody {
  std::vector<RequestBodyPart> parts;
  // The first part of that name, or null.
  const RequestBodyPart* Find(std::string_view name) const;
};

// Reads a whole body of the layout, up to and including its closing delimiter (nothing may
// follow it). nullopt with the reason in *error on any departure from the layout.
std::optional<RequestBody> ReadRequestBody(std::span<const uint8_t> body, BodyLayout layout,
                                           std::string* error);

// A request of the service syntax as the local database control searches it (it does not
// read the body part by part, and needs no closing delimiter):
//   "--" boundary CR LF, compared byte for byte
//   the first `name="` after it (case ignored), a part name that begins with "control"; the
//   first 0xFF after the name, ten digits L (the value's bytes plus the CR that ends it), the
//   value 12 bytes after the 0xFF: the control text and, after a LF, the parameter text
//   the boundary line again after that value (case ignored), then a part whose name begins
//   with "dataset", read the same way; its value is the envelope of buffer images:
//   'E', ten digits H, one byte, [H bytes and one byte when H > 0], ten digits N, N images
// Values are taken with the CR that closes them, which their length text counts (the control
// text reads "Save(I:A=ds)\r"). Every search and every length stays inside the body.
struct LocalRequestBody {
  std::string control;     // the control value up to its first LF (ANSI bytes)
  std::string parameters;  // the bytes after that LF; empty without one
  bool has_images = false;
  int64_t image_count = 0;
  std::span<const uint8_t> images;  // the bytes from the first image to the value's end
};

// False when the body does not have this shape or a length points outside it.
bool ReadLocalRequestBody(std::span<const uint8_t> body, LocalRequestBody* out);

}  // namespace formats
