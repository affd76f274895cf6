// Feeds arbitrary bodies to the request body reader in both layouts; a body that reads is
// written again with the writer and must come out byte for byte the same. The local
// database's reading of the same bytes must stay inside them.
#include "formats/request_body_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/request_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  formats::LocalRequestBody local;
  if (formats::ReadLocalRequestBody(bytes, &local) && local.has_images &&
      (local.images.data() < data || local.images.data() + local.images.size() > data + size)) {
    __builtin_trap();
  }
  for (formats::BodyLayout layout : {formats::BodyLayout::kCounted, formats::BodyLayout::kFixed}) {
    std::string error;
    const auto body = formats::ReadRequestBody(bytes, layout, &error);
    if (!body) continue;
    formats::CMultipartRequest again(layout);
    static constexpr uint8_t kNoBytes = 0;
    for (const auto& part : body->parts) {
      const uint8_t* value = part.is_null         ? nullptr
                             : part.value.empty() ? &kNoBytes
                                                  : part.value.data();
      if (!again.AddPart(part.name, value, part.value.size(), part.standard_cd)) __builtin_trap();
    }
    again.Close();
    // The counted layout writes "0" for an empty value, which reads back the same.
    if (again.Length() != size ||
        !std::equal(again.Bytes().begin(), again.Bytes().end(), bytes.begin())) {
      __builtin_trap();
    }
  }
  return 0;
}
