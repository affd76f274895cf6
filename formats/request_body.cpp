// Writing the transaction request body.
#include "formats/request_body.h"

#include <cstdio>

namespace formats {

namespace {

constexpr uint8_t kLengthMark = 0xFF;

}  // namespace

std::string CMultipartRequest::LengthText(BodyLayout layout, size_t length, bool is_null) {
  char text[16];
  if (layout == BodyLayout::kCounted) {
    std::snprintf(text, sizeof text, "%zu", is_null ? size_t{0} : length);
  } else {
    std::snprintf(text, sizeof text, "%010zu", is_null ? size_t{0} : length + 1);
  }
  return text;
}

void CMultipartRequest::Append(std::string_view text) {
  body_.insert(body_.end(), text.begin(), text.end());
}

bool CMultipartRequest::AddPart(std::string_view name, const uint8_t* value, size_t length,
                                bool standard_cd) {
  if (name.empty() || length > kMaxPartValue) return false;
  if (!value) length = 0;
  const std::string length_text = LengthText(layout_, length, value == nullptr);
  // The part and the closing delimiter that will follow, reserved at once.
  body_.reserve(body_.size() + 2 + kRequestBoundary.size() + 2 + kStandardDisposition.size() + 1 +
                name.size() + 5 + 2 + length_text.size() + length + 2 + kRequestBoundary.size() +
                6);
  Append("--");
  Append(kRequestBoundary);
  Append("\r\n");
  Append(standard_cd ? kStandardDisposition : kLegacyDisposition);
  Append("\"");
  Append(name);
  Append("\"\r\n\r\n");
  body_.push_back(kLengthMark);
  Append(length_text);
  body_.push_back(kLengthMark);
  if (value) body_.insert(body_.end(), value, value + length);
  Append("\r\n");
  return true;
}

void CMultipartRequest::Close() {
  Append("--");
  Append(kRequestBoundary);
  Append("--\r\n");
}

}  // namespace formats
