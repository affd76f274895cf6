// Feeds arbitrary replies to the data frame counter and reader under every control's profile,
// walking from frame to frame as the controls do, with the built-in cipher as decryptor.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/data_frame.h"
#include "formats/packet_cipher.h"
#include "platform/sys/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool bounded = [] {
    plat::settings::Set(formats::kMaxUnpackedSetting, "1048576");
    return true;
  }();
  (void)bounded;
  const std::span<const uint8_t> bytes(data, size);
  formats::HasFrameMarker(bytes);
  const formats::FrameDecryptor seed = formats::SeedFrameDecryptor("0123456789ABCDEF");
  for (const auto& profile :
       {formats::FrameReaderProfile::Transaction(), formats::FrameReaderProfile::DataSet(),
        formats::FrameReaderProfile::ImageSet()}) {
    const int count = formats::CountFrames(bytes, profile.separator);
    if (count < -1 ||
        (count > 0 && static_cast<size_t>(count) > size / formats::kFrameHeaderSize)) {
      __builtin_trap();
    }
    size_t at = 0;
    while (at < size) {
      formats::DecodedFrame frame;
      const int64_t end = formats::ParseFrame(bytes.subspan(at), profile, seed, &frame);
      if (end <= 0) break;
      if (static_cast<uint64_t>(end) > size - at || frame.bytes.size() < frame.length) {
        __builtin_trap();
      }
      at += static_cast<size_t>(end);
    }
  }
  return 0;
}
