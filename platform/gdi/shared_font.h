// Fonts shared by description. The controls of a page mostly take one font (thousands of
// fields in the container's font): each asks for the font of its description and gets the
// one object every holder of that description holds, with the text measures taken in it
// once. Safe from any thread.
#pragma once

#include <functional>
#include <string_view>

#include "platform/gdi/font.h"
#include "platform/gdi/surface.h"

namespace plat::gdi {

// The font of the description: made by the first call, and the same handle for every later
// call with an equal description (every field, the face up to its terminator) while a holder
// remains. Each call adds a holder; null for a null description.
HFONT AcquireSharedFont(const LOGFONTW* description);
// Lets go of one holder of a font from AcquireSharedFont; the last holder's release deletes
// it. A handle that is no shared font is deleted as DeleteObject would (FALSE when unknown).
BOOL ReleaseSharedFont(HFONT font);
// The extent of text in a shared font on device contexts of the backend at their default
// mapping: measure answers the first ask (false: no extent, nothing kept) and later asks of
// the same text and backend answer what it gave (a few dozen texts a font; later texts are
// measured each time). A stock font's extents are kept the same way (stock objects never go).
// For any other font, measure answers each time. measure runs outside the table's lock and may
// use the font.
bool SharedFontExtent(HFONT font, Backend backend, std::u16string_view text,
                      const std::function<bool(SIZE*)>& measure, SIZE* extent);
// The text metrics of a shared or stock font on device contexts of the backend at their
// default mapping, kept as SharedFontExtent keeps extents.
bool SharedFontMetrics(HFONT font, Backend backend,
                       const std::function<bool(TEXTMETRICW*)>& measure, TEXTMETRICW* metrics);

// Starts the text layer's font set-up on the calling thread: the font configuration is then
// read on a thread of its own while the caller goes on, instead of when the first text is
// measured, which waits for it. A program whose first text comes after other work (a page
// host converting its page) calls it before that work.
void StartFontSetup();

// Shared fonts alive (for tests).
long SharedFonts();

}  // namespace plat::gdi
