// Escaping, colours and title-line items of the export documents, and the document buffer.
#include "mgrid/export/export_text.h"

#include <bit>
#include <cstring>
#include <iterator>

#include "common/colour.h"
#include "mgrid/layout/layout_text.h"

namespace {
// A blank-row count from data, bounded so a title cannot make a file of any size.
constexpr int kMaxCount = 1000;
}  // namespace

std::u16string HtmlHeaderText(std::u16string_view text) {
  std::u16string out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u';', start);
    out += EscapeExportText(text.substr(start, end - start), true);
    if (end == std::u16string_view::npos) break;
    out += u"<br>";
    start = end + 1;
  }
  return out;
}

std::u16string QuotedFace(std::u16string_view face) {
  return u"\"" + gridkit::Escaped(face, gridkit::kEscapeQuotes) + u"\"";
}

MGridTitleLine SplitTitleLine(std::u16string_view line) {
  MGridTitleLine out;
  std::vector<std::u16string> items;
  SplitByDelimiter(&items, line, u";", u"/", u'/');
  for (const std::u16string& item : items) {
    std::vector<std::u16string> parts;
    SplitByDelimiter(&parts, item, u":", u"/", u'/');
    if (parts.size() > 2) {
      out.complete = false;
      break;
    }
    out.items.push_back(std::move(parts));
  }
  return out;
}

std::u16string StripBlanks(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    if (c != u' ' && c != u'\t') out += c;
  return out;
}

int LeadingCount(std::u16string_view text) {
  return static_cast<int>(gridkit::LeadingNumber(text, kMaxCount));
}

MGridExportOut::MGridExportOut(Sink sink, size_t block)
    : sink_(std::move(sink)), has_sink_(sink_ != nullptr), block_(block) {
  // A document without a sink grows by doubling as it is written.
  if (has_sink_) bytes_.reserve(block_ + block_ / 4);
}

MGridExportOut::MGridExportOut(BlockSink sink, size_t block)
    : block_sink_(std::move(sink)), has_sink_(block_sink_ != nullptr), block_(block) {
  if (has_sink_) bytes_.reserve(block_ + block_ / 4);
}

void MGridExportOut::Append(std::u16string_view text) { gridkit::AppendUtf16Le(&bytes_, text); }

void MGridExportOut::Put(std::u16string_view text) {
  Append(text);
  MaybeFlush();
}

void MGridExportOut::Put(const char* ascii) {
  // Widened a piece at a time on the stack and appended whole: this runs some twenty times
  // for every cell written.
  char16_t wide[64];
  for (;;) {
    size_t n = 0;
    while (n < std::size(wide) && ascii[n] != '\0') {
      wide[n] = static_cast<unsigned char>(ascii[n]);
      ++n;
    }
    Append(std::u16string_view(wide, n));
    if (ascii[n] == '\0') break;
    ascii += n;
  }
  MaybeFlush();
}

void MGridExportOut::PutColour(COLORREF c) {
  char16_t text[7];
  ColorToHtmlChars(c, text);
  Put(std::u16string_view(text, 7));
}

namespace {
// The codes below 64 that EntityOf writes as entities, as bits.
constexpr uint64_t MarkedCodes(unsigned escape) {
  uint64_t marked = 0;
  for (char16_t c = 0; c < 64; ++c)
    if (!gridkit::EntityOf(c, escape).empty()) marked |= uint64_t{1} << c;
  return marked;
}
constexpr uint64_t kMarkedBasic = MarkedCodes(gridkit::kEscapeBasic);
constexpr uint64_t kMarkedWithSpaces = MarkedCodes(gridkit::kEscapeSpaces);
// Every character EntityOf writes as an entity is below 64 (checked a range at a time, to
// stay within the compilers' evaluation limits).
constexpr bool NoEntityIn(unsigned from, unsigned to) {
  for (unsigned c = from; c < to; ++c)
    if (!gridkit::EntityOf(static_cast<char16_t>(c), ~0u).empty()) return false;
  return true;
}
static_assert(NoEntityIn(64, 0x2000) && NoEntityIn(0x2000, 0x4000) && NoEntityIn(0x4000, 0x6000));
static_assert(NoEntityIn(0x6000, 0x8000) && NoEntityIn(0x8000, 0xA000));
static_assert(NoEntityIn(0xA000, 0xC000) && NoEntityIn(0xC000, 0xE000));
static_assert(NoEntityIn(0xE000, 0x10000));
}  // namespace

void MGridExportOut::PutEscaped(std::u16string_view text, bool spaces) {
  // The characters that become entities, as bits of their codes (all below 64): a text
  // without one is appended as it is; one with some is gathered on the stack and appended
  // a buffer at a time, not in a piece per run and entity.
  const unsigned escape = spaces ? gridkit::kEscapeSpaces : gridkit::kEscapeBasic;
  const uint64_t marked = spaces ? kMarkedWithSpaces : kMarkedBasic;
  auto is_marked = [marked](char16_t c) { return c < 64 && ((marked >> c) & 1) != 0; };
  size_t i = 0;
  while (i < text.size() && !is_marked(text[i])) ++i;
  if (i == text.size()) {
    Append(text);
    MaybeFlush();
    return;
  }
  char16_t gathered[256];
  constexpr size_t kLongestEntity = 6;
  size_t n = 0;
  for (char16_t c : text) {
    if (n + kLongestEntity > std::size(gathered)) {
      Append(std::u16string_view(gathered, n));
      n = 0;
    }
    if (!is_marked(c)) {
      gathered[n++] = c;
    } else {
      for (char16_t e : gridkit::EntityOf(c, escape)) gathered[n++] = e;
    }
  }
  Append(std::u16string_view(gathered, n));
  MaybeFlush();
}

void MGridExportOut::PutQuoted(std::u16string_view face) {
  Append(u"\"");
  gridkit::ForEachEscaped(face, gridkit::kEscapeQuotes,
                          [this](std::u16string_view piece) { Append(piece); });
  Append(u"\"");
  MaybeFlush();
}

void MGridExportOut::PutInt(long value) {
  // Digits by hand: this runs several times for every cell written.
  char16_t text[24];
  size_t at = sizeof text / sizeof text[0];
  unsigned long v = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  do {
    text[--at] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v);
  if (value < 0) text[--at] = u'-';
  Put(std::u16string_view(text + at, sizeof text / sizeof text[0] - at));
}

bool MGridExportOut::Flush() {
  if (!has_sink_ || failed_) return !failed_;
  if (bytes_.empty()) return true;
  ++sink_calls_;
  if (!(block_sink_ ? block_sink_(&bytes_) : sink_(bytes_))) failed_ = true;
  bytes_.clear();
  // A buffer handed back by a block sink may not have the room of a block yet.
  if (bytes_.capacity() < block_) bytes_.reserve(block_ + block_ / 4);
  return !failed_;
}

std::u16string MGridExportOut::Text() const {
  std::u16string out;
  TextTo(&out);
  return out;
}

void MGridExportOut::TextTo(std::u16string* out) const {
  out->resize(bytes_.size() / 2);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out->data(), bytes_.data(), out->size() * 2);
  } else {
    for (size_t i = 0; i < out->size(); ++i)
      (*out)[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes_[2 * i]) |
                                        (static_cast<unsigned char>(bytes_[2 * i + 1]) << 8));
  }
}
