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

}  // namespace formats
