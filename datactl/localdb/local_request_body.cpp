// The request body reader of the local database control (layout in the header).
#include "datactl/localdb/local_request_body.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

constexpr size_t kLengthDigits = 10;
constexpr size_t kValueAfterMark = 12;  // 0xFF, ten digits, one byte
constexpr uint8_t kLengthMark = 0xFF;
constexpr std::string_view kNameKey = "name=\"";

char Lower(uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// The first occurrence of the pattern (ASCII case ignored) at or after `from`, or npos.
size_t FindNoCase(std::span<const uint8_t> text, size_t from, std::string_view pattern) {
  if (pattern.size() > text.size()) return std::string::npos;
  for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < pattern.size() && Lower(text[i + k]) == Lower(static_cast<uint8_t>(pattern[k]))) {
      ++k;
    }
    if (k == pattern.size()) return i;
  }
  return std::string::npos;
}

bool StartsWith(std::span<const uint8_t> text, size_t at, std::string_view prefix) {
  return at <= text.size() && text.size() - at >= prefix.size() &&
         std::memcmp(text.data() + at, prefix.data(), prefix.size()) == 0;
}

// Ten decimal digits (leading blanks allowed, as "%10d" writes them before zero-filling).
bool ReadDigits(std::span<const uint8_t> text, size_t at, int64_t* value) {
  if (at > text.size() || text.size() - at < kLengthDigits) return false;
  int64_t v = 0;
  bool digits = false;
  for (size_t i = 0; i < kLengthDigits; ++i) {
    const uint8_t c = text[at + i];
    if (c == ' ' && !digits) continue;
    if (c < '0' || c > '9') return false;
    digits = true;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return digits;
}

// The part whose head starts at `from`: its name must begin with `name`. On success `value`
// is the offset of the value and `length` its length text's number.
bool ReadPart(std::span<const uint8_t> body, size_t from, std::string_view name, size_t* value,
              int64_t* length) {
  const size_t key = FindNoCase(body, from, kNameKey);
  if (key == std::string::npos) return false;
  const size_t name_at = key + kNameKey.size();
  if (!StartsWith(body, name_at, name)) return false;
  const auto mark = std::find(body.begin() + static_cast<std::ptrdiff_t>(name_at), body.end(),
                              kLengthMark);
  if (mark == body.end()) return false;
  const size_t at = static_cast<size_t>(mark - body.begin());
  if (!ReadDigits(body, at + 1, length) || *length <= 0) return false;
  *value = at + kValueAfterMark;
  return *value <= body.size() && static_cast<uint64_t>(*length) <= body.size() - *value;
}

}  // namespace

bool ReadLocalRequestBody(std::span<const uint8_t> body, LocalRequestBody* out) {
  *out = LocalRequestBody();
  std::string delimiter = "--" + std::string(kRequestBoundary) + "\r\n";
  if (!StartsWith(body, 0, delimiter)) return false;

  size_t value = 0;
  int64_t length = 0;
  if (!ReadPart(body, delimiter.size(), "control", &value, &length)) return false;
  const std::string_view control(reinterpret_cast<const char*>(body.data()) + value,
                                 static_cast<size_t>(length));
  const size_t lf = control.find('\n');
  if (lf != std::string_view::npos && lf > 0) {
    out->control = control.substr(0, lf);
    out->parameters = control.substr(lf + 1);
  } else {
    out->control = control;
  }

  const size_t next = FindNoCase(body, value + static_cast<size_t>(length), delimiter);
  if (next == std::string::npos) return false;
  size_t data = 0;
  int64_t data_length = 0;
  if (!ReadPart(body, next + delimiter.size(), "dataset", &data, &data_length)) return false;
  const std::span<const uint8_t> envelope = body.subspan(data, static_cast<size_t>(data_length));
  if (envelope.empty() || envelope[0] != 'E') return false;
  int64_t header = 0;
  if (!ReadDigits(envelope, 1, &header) || header < 0) return false;
  size_t at = 1 + kLengthDigits + 1;
  if (header > 0) {
    if (static_cast<uint64_t>(header) + 1 > envelope.size()) return false;
    at += static_cast<size_t>(header) + 1;
  }
  if (data_length <= header + 24) return true;  // the request carries no table
  if (!ReadDigits(envelope, at, &out->image_count) || out->image_count < 0) return false;
  at += kLengthDigits;
  out->has_images = true;
  out->images = envelope.subspan(at);
  return true;
}

}  // namespace formats
