// Texts of the export documents: markup escaping, the header text's line breaks, colours,
// the items of an ExportTitle or ExportFooter line, and the growing document buffer that the
// writers append to (written out as UTF-16LE bytes in large blocks).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gridkit/writers/markup_text.h"
#include "platform/gdi/types.h"

// "&", "<" and ">" as entities; with `spaces` every space as "&nbsp;".
inline std::u16string EscapeExportText(std::u16string_view text, bool spaces) {
  return gridkit::Escaped(text, spaces ? gridkit::kEscapeSpaces : gridkit::kEscapeBasic);
}
// A header text for the HTML file: split at ';' into lines joined by "<br>", each line escaped
// with its spaces as "&nbsp;" (so an entity's own semicolon never breaks a line).
std::u16string HtmlHeaderText(std::u16string_view text);
// A face name as a quoted attribute value.
std::u16string QuotedFace(std::u16string_view face);

// One ExportTitle or ExportFooter line: its items split at ';' and each item at ':' ('/'
// escapes either and is trimmed). `complete` is false when an item had more than two parts,
// which ends the list at that line.
struct MGridTitleLine {
  std::vector<std::vector<std::u16string>> items;
  bool complete = true;
};
MGridTitleLine SplitTitleLine(std::u16string_view line);
// Whether an item's value can stand in a style or attribute: none of ; { } < > " ' \ in it.
inline bool SafeStyleValue(std::u16string_view value) {
  return gridkit::SafeCssValue(value, gridkit::CssValueCheck::kPlain);
}
// Spaces and tabs removed.
std::u16string StripBlanks(std::u16string_view text);
// The leading decimal digits as a count (capped).
int LeadingCount(std::u16string_view text);

// A document being written: pieces are appended as UTF-16LE bytes, and whenever the buffer
// holds a block it goes to the sink in one call. With no sink the document only grows.
class MGridExportOut {
 public:
  using Sink = std::function<bool(std::string_view)>;
  explicit MGridExportOut(Sink sink = nullptr, size_t block = kBlock);
  // A sink that takes each block whole: it may swap the buffer for another one (whose bytes
  // are dropped and whose room is reused), so that no block is copied on its way out.
  using BlockSink = std::function<bool(std::string* block)>;
  explicit MGridExportOut(BlockSink sink, size_t block = kBlock);
  void Put(std::u16string_view text);
  void Put(const char* ascii);  // ASCII only
  void PutInt(long value);
  // "#rrggbb", the text escaped (spaces as "&nbsp;" when asked), a face as a quoted value:
  // written straight into the buffer.
  void PutColour(COLORREF colour);
  void PutEscaped(std::u16string_view text, bool spaces);
  void PutQuoted(std::u16string_view face);
  // Bytes already in the document's encoding (what Bytes() of another document gave).
  void PutBytes(std::string_view bytes) {
    bytes_.append(bytes);
    MaybeFlush();
  }
  // Hands what is buffered to the sink; false when the sink failed (now or before).
  bool Flush();
  bool Failed() const { return failed_; }
  const std::string& Bytes() const { return bytes_; }
  std::u16string Text() const;  // the buffered bytes read back as UTF-16
  // The same into `out`, whose room is reused.
  void TextTo(std::u16string* out) const;
  // Drops what is buffered and any failure, keeping the buffer's room for the next document.
  void Clear() {
    bytes_.clear();
    failed_ = false;
  }
  size_t SinkCalls() const { return sink_calls_; }

  static constexpr size_t kBlock = 256 * 1024;

 private:
  void MaybeFlush() {
    if (has_sink_ && bytes_.size() >= block_) Flush();
  }
  // Appends text without a flush check.
  void Append(std::u16string_view text);
  Sink sink_;
  BlockSink block_sink_;
  bool has_sink_ = false;
  size_t block_;
  std::string bytes_;
  size_t sink_calls_ = 0;
  bool failed_ = false;
};
