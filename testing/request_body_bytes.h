// Test helper: transaction request bodies written byte by byte from the body's layout (the
// service syntax: a "control" part and a "dataset" part holding the envelope of images),
// independent of the code that writes and reads them, so tests can also make malformed ones.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace requesttest {

inline constexpr std::string_view kBoundary = "lantern27&pebbles&orchids&walrus&maple&19990715";

// "%10d" with its blanks as zeros.
inline std::string Digits(long long n) {
  char text[32];
  std::snprintf(text, sizeof text, "%010lld", n);
  return text;
}

// One part: delimiter, head, the length block (value bytes + 1), the value, CR LF.
inline std::string Part(std::string_view name, std::string_view value) {
  std::string part = "--" + std::string(kBoundary) + "\r\n";
  part += "Content-Disposition: form-data;name=\"" + std::string(name) + "\"\r\n\r\n";
  part += '\xFF' + Digits(static_cast<long long>(value.size()) + 1) + '\xFF';
  part += value;
  part += "\r\n";
  return part;
}

// The envelope of a request: 'E', L = 10, code 0, no message, N images.
inline std::string Envelope(const std::vector<std::string>& images) {
  std::string e = "E" + Digits(10) + '\xFF' + Digits(0) + '\xFF' + Digits(static_cast<long long>(images.size()));
  for (const std::string& image : images) e += image;
  return e;
}

// A whole body: the control text (with CR LF and the parameters when given), the images,
// the closing delimiter.
inline std::string Body(std::string_view control, std::string_view parameters,
                        const std::vector<std::string>& images,
                        std::string_view dataset_part = "dataset") {
  std::string value(control);
  if (!parameters.empty()) value += "\r\n" + std::string(parameters);
  std::string body = Part("control", value) + Part(dataset_part, Envelope(images));
  body += "--" + std::string(kBoundary) + "--\r\n";
  return body;
}

}  // namespace requesttest
