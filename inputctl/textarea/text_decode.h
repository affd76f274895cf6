// The text area's downloaded bytes as text: the encoding a reply's headers named (or UTF-8
// when the control says so) decides how they are read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"

// The encoding of a download when its headers named none.
constexpr LONG kTextEncodingUnknown = -1;

// The text of a download's bytes in the encoding (65001 UTF-8, 1200 UTF-16 little-endian,
// 1201 UTF-16 big-endian, 65000 UTF-7, kTextEncodingUnknown: the system ANSI code page).
// A leading byte-order mark of the encoding is dropped. UTF-16 is read by its byte length.
// nullopt when the bytes do not decode in a Unicode encoding (the download then fails rather
// than showing damaged text); bytes in the ANSI code page always give a text.
std::optional<std::u16string> DecodeDownloadText(std::string_view bytes, LONG encoding);

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF, no cut
// sequence) as UTF-16 in one pass; nullopt for anything else. The platform's strict
// conversion gives the same answer; this one reads a large download several times faster.
std::optional<std::u16string> DecodeUtf8Strict(std::string_view bytes);
