// Fuzz target: a mapping table that a page supplies and a form document converted through
// it, with nested documents: the input is the table text, a line "----", the document, a line
// "----" and the body that every nested download answers with. Whatever the table makes of
// the markup, nothing may crash, hang or read outside its buffers, and nesting ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys/prompt.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/map_table.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_document.h"

namespace {

std::string_view g_nested;
int g_downloads = 0;
constexpr int kMaxDownloads = 64;

int Discard(void*, const WCHAR*, const PlexoSourcePosition*) { return 0; }

int Nested(void*, const WCHAR*, CGrowBuffer* buffer) {
  if (++g_downloads > kMaxDownloads || g_nested.empty()) return -1;
  GrowBufferAppendBytes(buffer, g_nested.data(), static_cast<int>(g_nested.size()));
  return 1;
}

std::string_view Next(std::string_view& rest) {
  size_t cut = rest.find("\n----\n");
  std::string_view part = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 6);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    plat::PromptService::SetEcho(false);
    return true;
  }();
  (void)once;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view table_text = Next(rest);
  std::string_view document = Next(rest);
  g_nested = rest;
  g_downloads = 0;
  CPlexMapTable table;
  std::u16string error;
  if (table.CreateRoots() != 0 ||
      CompilePlexMapText(table, table_text.data(), table_text.size(), &error) != kPlexMapCompiled)
    return 0;
  CPlexoDocument doc;
  if (doc.Create(table.Tree().get(), nullptr, nullptr, u"http://127.0.0.1/form.pxm", &Discard,
                 &Nested) != kPlexoDocOk)
    return 0;
  if (doc.Parse(document.data(), static_cast<int>(document.size()), 1) == kPlexoDocOk)
    doc.Parse(nullptr, 0, 0);
  return 0;
}
