// The platform's language service: code-page information, the code pages of characters
// (those whose conversion holds the character), and font linking over fontconfig, where a
// font covers a code page when it has glyphs for that code page's characters. On the
// recording backend a font's code pages follow from its charset alone and mapped fonts
// have fixed faces, so tests never depend on installed fonts.
#pragma once

#include "platform/text/mlang.h"

namespace plat::gdi {

// Registers the service as CLSID_CMultiLanguage with the class registry (idempotent).
void RegisterLanguageService();
// Creates a service object directly.
HRESULT CreateLanguageService(REFIID iid, void** object);

}  // namespace plat::gdi
