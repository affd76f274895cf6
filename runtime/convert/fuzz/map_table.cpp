// Fuzzes the mapping-table reader and compiler: any text must compile or stop with a message,
// in one piece or fed in chunks, without crashing, looping or leaking.
#include "runtime/convert/map_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/convert/map_compiler.h"
#include "runtime/convert/map_reader.h"

namespace {

int Ignore(CPlexMapReader*, unsigned char, int, int, std::string_view, std::string_view, void*) {
  return kMapGoOn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  CPlexMapTable table;
  if (table.CreateRoots() != 0) return 0;
  CPlexMapCompiler compiler;
  if (compiler.Attach(table.Tree().get()) != kMapAttachOk) return 0;
  if (compiler.CompileText(text, size) != 0 && compiler.FormatError().empty()) __builtin_trap();

  // The bare reader, fed in uneven chunks and finished.
  constexpr PlexMapClassEntry kClasses[] = {
      {',', kMapClassSeparator, 0}, {'=', kMapClassAssign, 0},  {':', kMapClassAssign, 0},
      {'(', kMapClassOpen, 0},      {')', kMapClassClose, 0},   {'"', kMapClassQuote, 0},
      {';', kMapClassEnd, 0},       {'#', kMapClassComment, 0}, {'\r', kMapClassDrop, 0},
      {'!', kMapClassFlush, 0},     {'~', kMapClassKeep, 0},    {0, 0, 0}};
  auto reader = CPlexMapReader::Create(kClasses, &Ignore, nullptr);
  size_t pos = 0;
  size_t step = 1;
  while (pos < size) {
    const size_t n = std::min(step, size - pos);
    if (reader->Feed(text + pos, n, false) != kMapGoOn) break;
    pos += n;
    step = step * 3 + 1;
  }
  reader->Finish();
  return 0;
}
