// What the sources of the form converter share: how a desc value names a path or a DECODE
// sentence, the bounds on the work buffers and on attributes handled on the stack, and when a
// single-auto-quoted value is written bare.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/ascii.h"

namespace plexo_convert {

inline constexpr std::u16string_view kDecodePrefix = u"@/Decode[";
// The work buffer keeps its block between top-level elements up to this size.
inline constexpr size_t kKeptWorkChars = 64 * 1024;
// Attributes of an element handled without a heap allocation.
inline constexpr size_t kInlineAttrs = 32;

// "@/..." and "@./..." values are paths (or DECODE sentences and the special words).
inline bool IsPathLike(std::u16string_view text) {
  return text.size() >= 2 && text[0] == u'@' && (text[1] == u'/' || text[1] == u'.');
}

inline bool IsDecode(std::u16string_view text) {
  return support::StartsWithNoCaseAscii(text, kDecodePrefix);
}

// Whether a single-auto-quoted value is written bare: when, blanks and escaped characters left
// aside, it is a {...} record holding a single quote.
bool SingleAutoBare(std::u16string_view value);

}  // namespace plexo_convert
