// The reader of transaction request bodies.
#include "formats/request_body_reader.h"

#include "support/ascii.h"
#include "support/byte_cursor.h"

namespace formats {

namespace {

constexpr uint8_t kLengthMark = 0xFF;
// Digits of a counted length text: a value is at most kMaxPartValue bytes.
constexpr size_t kMaxCountedDigits = 10;
constexpr size_t kFixedDigits = 10;
// The envelope's fixed head before its header text: 'E', ten digits, one byte.
constexpr size_t kEnvelopeHead = 1 + kFixedDigits + 1;
// An envelope value no longer than its header and this many bytes carries no table.
constexpr int64_t kEnvelopeWithoutTable = 24;

bool Literal(support::ByteCursor& in, std::string_view text) {
  std::span<const uint8_t> got;
  return in.Take(text.size(), &got) &&
         std::string_view(reinterpret_cast<const char*>(got.data()), got.size()) == text;
}

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

// The length text between the two 0xFF marks: the value's length and whether it is null.
bool ReadLength(support::ByteCursor& in, BodyLayout layout, size_t* length, bool* is_null,
                std::string* error) {
  uint8_t mark = 0;
  if (!in.ReadU8(&mark) || mark != kLengthMark) return Fail(error, "no length block");
  const size_t most = layout == BodyLayout::kFixed ? kFixedDigits : kMaxCountedDigits;
  uint64_t number = 0;
  size_t digits = 0;
  bool leading_zero = false;
  for (;;) {
    uint8_t c = 0;
    if (!in.ReadU8(&c)) return Fail(error, "length block without its end");
    if (c == kLengthMark) break;
    if (!support::IsDigit(static_cast<char>(c)) || ++digits > most) {
      return Fail(error, "bad length text");
    }
    if (digits == 1 && c == '0') leading_zero = true;
    number = number * 10 + (c - '0');
  }
  // The counted layout writes "%d": no leading zero.
  if (layout == BodyLayout::kCounted && leading_zero && digits > 1) {
    return Fail(error, "bad length text");
  }
  if (digits == 0) return Fail(error, "empty length text");
  if (layout == BodyLayout::kFixed) {
    if (digits != kFixedDigits) return Fail(error, "length text not ten digits");
    *is_null = number == 0;
    number = *is_null ? 0 : number - 1;
  } else {
    *is_null = false;
  }
  if (number > kMaxPartValue) return Fail(error, "length beyond the largest value");
  *length = static_cast<size_t>(number);
  return true;
}

// Ten decimal digits (leading blanks allowed, as "%10d" writes them before zero-filling).
bool ReadTenDigits(std::span<const uint8_t> text, size_t at, int64_t* value) {
  if (at > text.size() || text.size() - at < kFixedDigits) return false;
  int64_t v = 0;
  bool digits = false;
  for (size_t i = 0; i < kFixedDigits; ++i) {
    const uint8_t c = text[at + i];
    if (c == ' ' && !digits) continue;
    if (!support::IsDigit(static_cast<char>(c))) return false;
    digits = true;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return digits;
}

constexpr size_t kValueAfterMark = 12;  // 0xFF, ten digits, one byte
constexpr std::string_view kNameKey = "name=\"";

// The first occurrence of the pattern (ASCII case ignored) at or after `from`, or npos.
size_t FindNoCase(std::span<const uint8_t> text, size_t from, std::string_view pattern) {
  const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
  for (size_t i = from; i <= all.size() && all.size() - i >= pattern.size(); ++i) {
    if (support::EqualFolded(all.substr(i, pattern.size()), pattern)) return i;
  }
  return std::string_view::npos;
}

bool StartsWith(std::span<const uint8_t> text, size_t at, std::string_view prefix) {
  return at <= text.size() && text.size() - at >= prefix.size() &&
         std::string_view(reinterpret_cast<const char*>(text.data()) + at, prefix.size()) ==
             prefix;
}

// The local database's search for a part after `from`: the first `name="` (case ignored),
// a name that begins with `name`, then the first 0xFF after it, ten digits L (the value's
// bytes plus the CR that ends it) and the value 12 bytes after the 0xFF.
bool SearchPart(std::span<const uint8_t> body, size_t from, std::string_view name,
                size_t* value, int64_t* length) {
  const size_t key = FindNoCase(body, from, kNameKey);
  if (key == std::string_view::npos) return false;
  const size_t name_at = key + kNameKey.size();
  if (!StartsWith(body, name_at, name)) return false;
  size_t at = name_at;
  while (at < body.size() && body[at] != kLengthMark) ++at;
  if (at == body.size()) return false;
  if (!ReadTenDigits(body, at + 1, length) || *length <= 0) return false;
  *value = at + kValueAfterMark;
  return *value <= body.size() && static_cast<uint64_t>(*length) <= body.size() - *value;
}

bool ReadPart(support::ByteCursor& in, BodyLayout layout, RequestBodyPart* part,
              std::string* error) {
  if (!Literal(in, "\r\n")) return Fail(error, "no line end after the delimiter");
  std::span<const uint8_t> disposition;
  if (!in.Take(kStandardDisposition.size(), &disposition)) return Fail(error, "no disposition");
  const std::string_view head(reinterpret_cast<const char*>(disposition.data()),
                              disposition.size());
  if (head == kStandardDisposition) {
    part->standard_cd = true;
  } else if (head != kLegacyDisposition) {
    return Fail(error, "no disposition");
  }
  if (!Literal(in, "\"")) return Fail(error, "no quote before the name");
  const size_t start = in.Position();
  std::span<const uint8_t> rest = in.Rest();
  size_t n = 0;
  while (n < rest.size() && n <= kMaxPartName && rest[n] != '"') ++n;
  if (n == 0 || n > kMaxPartName || n == rest.size()) return Fail(error, "bad part name");
  part->name = std::string_view(reinterpret_cast<const char*>(rest.data()), n);
  in.Seek(start + n);
  if (!Literal(in, "\"\r\n\r\n")) return Fail(error, "bad end of the part head");
  size_t length = 0;
  if (!ReadLength(in, layout, &length, &part->is_null, error)) return false;
  if (!in.Take(length, &part->value)) return Fail(error, "value shorter than its length");
  if (!Literal(in, "\r\n")) return Fail(error, "no line end after the value");
  return true;
}

}  // namespace

const RequestBodyPart* RequestBody::Find(std::string_view name) const {
  for (const RequestBodyPart& part : parts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

std::optional<RequestBody> ReadRequestBody(std::span<const uint8_t> body, BodyLayout layout,
                                           std::string* error) {
  support::ByteCursor in(body);
  RequestBody result;
  for (;;) {
    if (!Literal(in, "--") || !Literal(in, kRequestBoundary)) {
      Fail(error, "no delimiter");
      return std::nullopt;
    }
    if (in.Remaining() >= 2 && in.Here()[0] == '-' && in.Here()[1] == '-') {
      if (!Literal(in, "--\r\n") || !in.AtEnd()) {
        Fail(error, "bytes after the closing delimiter");
        return std::nullopt;
      }
      return result;
    }
    if (result.parts.size() == kMaxRequestParts) {
      Fail(error, "too many parts");
      return std::nullopt;
    }
    RequestBodyPart part;
    if (!ReadPart(in, layout, &part, error)) return std::nullopt;
    result.parts.push_back(part);
  }
}

bool ReadLocalRequestBody(std::span<const uint8_t> body, LocalRequestBody* out) {
  *out = LocalRequestBody();
  const std::string delimiter = "--" + std::string(kRequestBoundary) + "\r\n";
  if (!StartsWith(body, 0, delimiter)) return false;

  size_t value = 0;
  int64_t length = 0;
  if (!SearchPart(body, delimiter.size(), "control", &value, &length)) return false;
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
  if (next == std::string_view::npos) return false;
  size_t data = 0;
  int64_t data_length = 0;
  if (!SearchPart(body, next + delimiter.size(), "dataset", &data, &data_length)) return false;
  const std::span<const uint8_t> envelope = body.subspan(data, static_cast<size_t>(data_length));
  if (envelope.empty() || envelope[0] != 'E') return false;
  int64_t header = 0;
  if (!ReadTenDigits(envelope, 1, &header) || header < 0) return false;
  size_t at = kEnvelopeHead;
  if (header > 0) {
    if (static_cast<uint64_t>(header) + 1 > envelope.size()) return false;
    at += static_cast<size_t>(header) + 1;
  }
  if (data_length <= header + kEnvelopeWithoutTable) return true;  // no table in the request
  if (!ReadTenDigits(envelope, at, &out->image_count) || out->image_count < 0) return false;
  at += kFixedDigits;
  out->has_images = true;
  out->images = envelope.subspan(at);
  return true;
}

}  // namespace formats
