// The text area's downloaded bytes as text: the encoding a reply's headers named (or UTF-8
// when the control says so) decides how they are read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "support/large_buffer.h"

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

// A UTF-8 download read piece by piece as it arrives, into a text whose storage the caller
// keeps from one download to the next: a sequence cut between two pieces waits for the next,
// and a leading byte-order mark is dropped. A whole body read so gives the text
// DecodeUtf8Strict gives; and what was read can be had back as the very bytes received, for
// when the body proves not to be UTF-8 or is to be read in another encoding after all.
// `Text` is std::u16string or support::LargeU16String (for a text that may be large).
template <typename Text>
class BasicUtf8StreamDecoder {
 public:
  // Starts a new body, written to `out` (emptied; its storage is kept).
  void Start(Text* out);
  // Reads the next piece. False at an ill-formed sequence: then only the first `*taken` bytes
  // of the piece are in TakenBytes, and nothing more is read.
  bool Append(std::string_view bytes, size_t* taken);
  // True when the bytes so far end at a character's end.
  bool Complete() const { return carry_size_ == 0; }
  // The bytes read so far, as received: the byte-order mark, the text encoded again (a text
  // read from well-formed UTF-8 gives its bytes back exactly) and the start of a cut sequence.
  std::string TakenBytes() const;

 private:
  bool Read(std::string_view bytes, size_t* read, bool* cut);

  Text* out_ = nullptr;
  char carry_[4] = {};
  size_t carry_size_ = 0;
  bool mark_checked_ = false;
  bool mark_dropped_ = false;
};

extern template class BasicUtf8StreamDecoder<std::u16string>;
extern template class BasicUtf8StreamDecoder<support::LargeU16String>;
using Utf8StreamDecoder = BasicUtf8StreamDecoder<std::u16string>;
using LargeUtf8StreamDecoder = BasicUtf8StreamDecoder<support::LargeU16String>;
