// Feeds arbitrary bytes to the project manager as the text of its file (LoadManager, whose
// file may import resource files: every fetch answers with the same bytes) and to the
// resource-file reader: a file is run or refused, never read past its end, and no fetch
// leaves the process.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/bstr.h"
#include "runtime/base/document_fetch.h"
#include "runtime/base/project_manager.h"
#include "runtime/base/resource_handler.h"

namespace {
std::u16string g_body;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_body.clear();
  if (size > 0 && data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2)
      g_body.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  } else {
    g_body.assign(data, data + size);
  }
  static bool installed = [] {
    SetDocumentTextFetcher([](std::u16string_view, int* status, std::u16string* text) {
      *status = 200;
      *text = g_body;
      return S_OK;
    });
    return true;
  }();
  (void)installed;
  for (const auto& [name, value] : ParseResourceFile(g_body)) EscapeResourceValue(value);
  auto manager = plat::MakeComObject<CProjectManager>();
  manager->SetBaseURL(plat::CComBSTR(u"file:///nowhere/app/"));
  manager->LoadManager(plat::CComBSTR(u"main.pmf"));
  LONG count = 0;
  manager->GetResourceCount(&count);
  return 0;
}
