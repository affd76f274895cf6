// Shared by the converter tests: compiling a table text (or the built-in table) and running
// a document through the converter with a writer that keeps the page.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/code_page.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/map_table.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_document.h"

namespace convert_test {

inline std::string Utf8(std::u16string_view text) { return plat::text::FromUtf16(text, CP_UTF8); }

struct Table {
  CPlexMapTable table;
  int result = -1;
  std::u16string error;

  // Empty text: the built-in table.
  explicit Table(const std::string& text = {}) {
    if (text.empty()) {
      result = CompileBuiltinPlexMap(table, &error);
    } else {
      EXPECT_EQ(table.CreateRoots(), 0);
      result = CompilePlexMapText(table, text.data(), text.size(), &error);
    }
    EXPECT_EQ(result, kPlexMapCompiled) << Utf8(error);
  }
  CPathTree* tree() { return table.Tree().get(); }
};

struct Conversion {
  std::vector<std::u16string> pieces;
  std::u16string page;
  int result = -1;
  std::u16string error;
  PlexoDownloader downloader = nullptr;
  void* downloader_host = nullptr;
  int mode = kPlexoModeNormal;

  static int Writer(void* host, const WCHAR* text, const PlexoSourcePosition*) {
    auto* self = static_cast<Conversion*>(host);
    if (text) {
      self->pieces.emplace_back(text);
      self->page += text;
    }
    return 0;
  }

  // Converts the document in chunks of `chunk` bytes (0: one chunk).
  Conversion& Convert(CPathTree* tree, const std::string& document, size_t chunk = 0,
                      std::u16string_view base = u"http://127.0.0.1/form.pxm") {
    CPlexoDocument doc;
    result = doc.Create(tree, this, nullptr, base, &Writer, downloader);
    if (result != kPlexoDocOk) return *this;
    doc.SetMode(mode);
    if (chunk == 0) chunk = document.size() + 1;
    for (size_t at = 0; at < document.size() && result == kPlexoDocOk; at += chunk) {
      std::string part = document.substr(at, chunk);
      result = doc.Parse(part.data(), static_cast<int>(part.size()), 1);
    }
    if (result == kPlexoDocOk) result = doc.Parse(nullptr, 0, 0);
    error = doc.ErrorText();
    return *this;
  }
  std::string Page() const { return Utf8(page); }
};

// A minimal table: prefix "[P]", suffix "[S]" and the given description entries.
inline std::string SmallTable(const std::string& description, const std::string& define = {}) {
  return "define = ( PLEXO_PREFIX = \"[P]\", PLEXO_SUFFIX = \"[S]\", " + define +
         " ), description = ( " + description + " ),";
}

}  // namespace convert_test
