// Fuzz target: arbitrary bytes as a form document through the built-in table, in two
// chunks as a download delivers them, then the same bytes as a compressed document. Nothing
// may crash, hang or read outside its buffers whatever the markup or the stream holds.
#include <cstddef>
#include <cstdint>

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
  return 0;
}
