// The benchmarks' expat peer: expat with element and text handlers that look at what they
// are given (names, attribute values and text counted), as a program with handlers would.
#pragma once

#include <expat.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace plexo_bench {

struct ExpatCounts {
  size_t elements = 0;
  size_t attributes = 0;
  size_t text = 0;
};

inline void SetExpatHandlers(XML_Parser parser, ExpatCounts* counts) {
  XML_SetUserData(parser, counts);
  XML_SetElementHandler(
      parser,
      [](void* user, const XML_Char* name, const XML_Char** attributes) {
        auto* c = static_cast<ExpatCounts*>(user);
        c->elements += std::strlen(name) > 0;
        for (const XML_Char** a = attributes; *a; a += 2) c->attributes += std::strlen(a[1]);
      },
      [](void* user, const XML_Char*) { ++static_cast<ExpatCounts*>(user)->elements; });
  XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char*, int length) {
    static_cast<ExpatCounts*>(user)->text += static_cast<size_t>(length);
  });
}

// Parses the bytes in blocks of `block` with the handlers above; false when expat refuses them.
inline bool ParseWithExpatHandlers(const char* data, size_t size, size_t block,
                                   ExpatCounts* counts) {
  XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
  SetExpatHandlers(parser, counts);
  bool ok = true;
  for (size_t at = 0; ok && at < size; at += block) {
    const size_t n = std::min(block, size - at);
    ok = XML_Parse(parser, data + at, static_cast<int>(n), XML_FALSE) == XML_STATUS_OK;
  }
  ok = ok && XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// The same over a file read in blocks of `block` bytes, as a program with handlers reads it.
inline bool ParseFileWithExpatHandlers(int fd, size_t block, ExpatCounts* counts) {
  XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
  SetExpatHandlers(parser, counts);
  std::vector<char> buffer(block);
  bool ok = true;
  for (ssize_t n; ok && (n = read(fd, buffer.data(), buffer.size())) > 0;)
    ok = XML_Parse(parser, buffer.data(), static_cast<int>(n), XML_FALSE) == XML_STATUS_OK;
  ok = ok && XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

}  // namespace plexo_bench
