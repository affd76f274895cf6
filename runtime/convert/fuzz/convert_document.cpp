// Fuzz target: arbitrary bytes as a form document through the built-in table, in two
// chunks as a download delivers them, then the same bytes as a compressed document. Nothing
// may crash, hang or read outside its buffers whatever the markup or the stream holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/sys/settings.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_document.h"
#include "runtime/convert/zstream.h"

namespace {

int Discard(void*, const WCHAR*, const PlexoSourcePosition*) { return 0; }
int NoDownload(void*, const WCHAR*, CGrowBuffer*) { return -1; }

CPathTree* Table() {
  static CPlexMapTable* table = [] {
    auto* t = new CPlexMapTable();
    std::u16string error;
    CompileBuiltinPlexMap(*t, &error);
    return t;
  }();
  return table->Tree().get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    CPlexoDocument document;
    if (document.Create(Table(), nullptr, nullptr, u"file:///nonexistent/f.pxm", &Discard,
                        &NoDownload) == kPlexoDocOk) {
      document.SetMode(size % 3 == 0 ? kPlexoModeSourceMap : kPlexoModeNormal);
      const size_t half = size / 2;
      if (document.Parse(data, static_cast<int>(half), 1) == kPlexoDocOk) {
        document.Parse(data + half, static_cast<int>(size - half), 0);
      }
    }
  }
  CZStream inflater;
  inflater.SetOutputLimit(1u << 20);
  if (inflater.InitInflate(kZChunkSize) == 1) {
    int length = static_cast<int>(size);
    inflater.Inflate(data, &length);
  }
  // Again in pieces, under a ratio from the input (small, the default, or one whose products
  // overflow). Whatever the stream, what came out never passes the floor or the ratio times
  // the input and the window; and past the floor, what came out over any stretch between
  // pieces passes the ratio times the stretch's input by no more than the ratio times two
  // windows and the steps the window is measured in (the window's start and the stretch's
  // may differ by one window), beyond one chunk the stream may hold uncollected.
  if (size > 0) {
    static constexpr uint64_t kRatios[] = {2, 3, 9, 250, uint64_t{1} << 50, UINT64_MAX};
    const uint64_t ratio = kRatios[data[0] % std::size(kRatios)];
    const size_t piece = 1 + data[size - 1] % 512;
    const uint64_t floor = plat::settings::kFormInflateRatioFloor;
    CZStream bounded;
    bounded.SetOutputLimit(uint64_t{4} << 20);
    bounded.SetRatioLimit(ratio);
    if (bounded.InitInflate(kZChunkSize) == 1) {
      uint64_t in = 0;
      uint64_t out = 0;
      // The most of out - ratio x in at a piece's end past the floor (small ratios only,
      // whose products fit).
      bool seen = false;
      int64_t most = 0;
      for (size_t at = 0; at < size; at += piece) {
        int length = static_cast<int>(std::min(piece, size - at));
        in += static_cast<uint64_t>(length);
        if (bounded.Inflate(data + at, &length)) out += static_cast<uint64_t>(length);
        const uint64_t room =
            ratio > UINT64_MAX / (in + kZRatioWindow) ? UINT64_MAX : ratio * (in + kZRatioWindow);
        if (out > std::max(room, floor) + kZChunkSize) __builtin_trap();
        if (ratio <= 250) {
          const int64_t over = static_cast<int64_t>(out) - static_cast<int64_t>(ratio * in);
          if (seen && over - most > static_cast<int64_t>(ratio * 3 * kZRatioWindow + kZChunkSize))
            __builtin_trap();
          if (out > floor + kZChunkSize && bounded.GetError() == 0) {
            most = seen ? std::max(most, over) : over;
            seen = true;
          }
        }
        if (bounded.GetError() != 0) break;
      }
    }
  }
  return 0;
}
