// Feeds arbitrary bytes to the form document reader in chunks whose sizes come from the
// first byte, with a converter that touches everything it is given. External entities are
// answered by a local fetcher (a small body, or 404), so the fuzzer never touches a network;
// their documents convert with a form converter of their own over the built-in table.
#include "runtime/convert/plexo_document.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/convert/builtin_plexmap.h"

namespace {

class TouchingConverter : public IPlexoDocumentConverter {
 public:
  int Bind(CPathTree*, CPlexoDocument*) override { return 0; }
  void OnStartElement(std::u16string_view name, std::u16string_view prefix,
                      std::span<const PlexoAttribute> attributes,
                      std::u16string_view namespace_text) override {
    sum += name.size() + prefix.size() + namespace_text.size();
    for (const auto& a : attributes) sum += a.name.size() + a.value.size();
  }
  int OnEndElement(std::u16string_view name, std::u16string_view prefix) override {
    sum += name.size() + prefix.size();
    return 0;
  }
  void OnCharacterData(std::u16string_view text) override { sum += text.size(); }
  size_t sum = 0;
};

CPathTree* Table() {
  static CPlexMapTable* table = [] {
    auto* t = new CPlexMapTable();
    std::u16string error;
    CompileBuiltinPlexMap(*t, &error);
    return t;
  }();
  return table->Tree().get();
}

int FetchEntity(std::u16string_view url, std::string* body, bool*, std::u16string*) {
  if (url.ends_with(u"404")) return 404;
  *body = "<e>&x;</e>";
  return 200;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t chunk = 1 + data[0] % 64;
  ++data;
  --size;
  SetPlexoEntityFetcher(FetchEntity);
  TouchingConverter converter;
  CPlexoDocument doc(&converter);
  if (doc.Create(Table(), nullptr, nullptr, u"http://fuzz/page.pxm", nullptr, nullptr) != 0) {
    return 0;
  }
  size_t pos = 0;
  while (pos < size) {
    size_t n = std::min(chunk, size - pos);
    if (doc.Parse(data + pos, static_cast<int>(n), 1) != 0) return 0;
    pos += n;
  }
  doc.Parse(nullptr, 0, 0);
  return 0;
}
