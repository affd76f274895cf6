// Feeds arbitrary frames to the inflate that runs while a frame arrives, in pieces whose sizes
// the first two bytes choose: whenever it ends complete, the frame reader must read the same
// frame to the same payload; no input may crash, hang or read outside what it was given.
#include "dataset/io/frame_inflate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/data_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 16)) return 0;
  const size_t step = 1 + data[0] % 64, first = data[1];
  const std::span<const uint8_t> frame(data + 2, size - 2);
  const formats::FrameReaderProfile profile = formats::FrameReaderProfile::DataSet();
  formats::DecodedFrame head;
  const size_t cut = std::min(frame.size(), std::max<size_t>(first, formats::kFrameHeaderSize));
  if (formats::ParseFrame(frame.first(cut), profile, {}, &head) != formats::kFrameShortPayload)
    return 0;
  CFrameInflater inflater;
  if (!inflater.Begin(head.header, head.start, false)) return 0;
  for (size_t n = cut; n < frame.size(); n += step) inflater.Feed(frame.first(n));
  inflater.Feed(frame);
  // The road takes the inflated payload only once the whole frame is in (a stream may end
  // before the payload's last byte has arrived); only then must the two readings agree.
  if (!inflater.Complete() || inflater.End() > frame.size()) return 0;
  formats::DecodedFrame whole;
  const int64_t end = formats::ParseFrame(frame, profile, {}, &whole);
  if (end < 0 || static_cast<size_t>(end) != inflater.End() ||
      whole.Data().size() != inflater.Data().size() ||
      !std::equal(whole.Data().begin(), whole.Data().end(), inflater.Data().begin())) {
    __builtin_trap();
  }
  return 0;
}
