// The transaction request body: one multipart/form-data body with a fixed boundary whose
// parts carry a length block before their value, so that a reader finds the end of a value
// by its length, not by the boundary (values are buffer images and compressed or encrypted
// blocks and may hold any bytes, the boundary text included).
//
// One part, all text single-byte, nothing between the pieces:
//   "--" boundary CR LF
//   "Content-Disposition: form-data;name=" '"'   (StandardCD on; off: "form-data:name=")
//   name '"' CR LF CR LF
//   0xFF length-text 0xFF
//   value
//   CR LF
// and the body ends with "--" boundary "--" CR LF.
//
// Length text by layout:
//   counted (0): the value's byte count, "%d"; "0" for a null or empty value
//   fixed   (1): the byte count plus one as ten digits with leading zeros ("0000000013" for 12
//                bytes); ten zeros for a null value, "0000000001" for an empty one
// Servers rely on both quirks (the colon form and the count plus one); they are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

inline constexpr std::string_view kRequestBoundary =
    "lantern27&pebbles&orchids&walrus&maple&19990715";
inline constexpr std::string_view kStandardDisposition = "Content-Disposition: form-data;name=";
inline constexpr std::string_view kLegacyDisposition = "Content-Disposition: form-data:name=";
// The Content-Type the transfer sends with the body.
inline constexpr std::string_view kRequestContentType =
    "multipart/form-data; boundary=lantern27&pebbles&orchids&walrus&maple&19990715";
// Longest value a part carries: the fixed layout writes the count plus one in ten digits of a
// 32-bit count.
inline constexpr size_t kMaxPartValue = 0x7FFFFFFE;

enum class BodyLayout { kCounted = 0, kFixed = 1 };

class CMultipartRequest {
 public:
  explicit CMultipartRequest(BodyLayout layout = BodyLayout::kCounted) : layout_(layout) {}

  BodyLayout Layout() const { return layout_; }
  void SetLayout(BodyLayout layout) { layout_ = layout; }
  // Empties the body; the layout stays.
  void Reset() { body_.clear(); }

  // Appends a part. A null value (value null) writes the length text of a value-less part.
  // Nothing is written, and false returned, for an empty name or a value beyond
  // kMaxPartValue. The disposition form is chosen by standard_cd on every call.
  bool AddPart(std::string_view name, const uint8_t* value, size_t length, bool standard_cd);
  bool AddPart(std::string_view name, std::string_view value, bool standard_cd) {
    return AddPart(name, reinterpret_cast<const uint8_t*>(value.data()), value.size(), standard_cd);
  }
  // Appends the closing delimiter.
  void Close();

  std::span<const uint8_t> Bytes() const { return body_; }
  size_t Length() const { return body_.size(); }
  std::vector<uint8_t> Take() { return std::move(body_); }

  // The length text of a value of that many bytes (is_null: a null value).
  static std::string LengthText(BodyLayout layout, size_t length, bool is_null);

 private:
  void Append(std::string_view text);
  BodyLayout layout_;
  std::vector<uint8_t> body_;
};

}  // namespace formats
