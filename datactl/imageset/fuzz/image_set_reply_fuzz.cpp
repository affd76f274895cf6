// Fuzz target: the image set's reply parser, every kind over the same bytes, and the kind
// decision on the bytes as they would arrive.
#include <cstddef>
#include <cstdint>
#include <span>

#include "datactl/imageset/image_set_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  bool bad = false;
  DecideReplyKind(bytes, &bad);
  ReplyLimits limits;
  limits.max_rows = 1 << 16;
  for (ReplyKind kind : {ReplyKind::kSingle, ReplyKind::kMultiPart, ReplyKind::kFrames}) {
    for (int code_page : {-1, 1200, 65001}) {
      CDataBuffer table;
      ParseImageSetReply(kind, bytes, code_page, &table, limits);
    }
  }
  return 0;
}
