// Escaping, colours and title-line items of the export documents, and the document buffer.
#include "mgrid/export/export_text.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/colour.h"
#include "mgrid/layout/layout_text.h"

namespace {
// A blank-row count from data, bounded so a title cannot make a file of any size.
constexpr int kMaxCount = 1000;
}  // namespace

std::u16string EscapeExportText(std::u16string_view text, bool spaces) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u' ':
        if (spaces) {
          out += u"&nbsp;";
          break;
        }
        [[fallthrough]];
      default:
        out += c;
    }
  }
  return out;
}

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

std::u16string ExportColour(COLORREF c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", static_cast<unsigned>(c & 0xFF),
                static_cast<unsigned>((c >> 8) & 0xFF), static_cast<unsigned>((c >> 16) & 0xFF));
  return std::u16string(buffer, buffer + 7);
}

std::u16string QuotedFace(std::u16string_view face) {
  std::u16string out = u"\"";
  for (char16_t c : face) {
    if (c == u'"')
      out += u"&quot;";
    else if (c == u'&')
      out += u"&amp;";
    else if (c == u'<')
      out += u"&lt;";
    else if (c == u'>')
      out += u"&gt;";
    else
      out += c;
  }
  return out + u"\"";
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

bool SafeStyleValue(std::u16string_view value) {
  return value.find_first_of(u";{}<>\"'\\") == std::u16string_view::npos;
}

std::u16string StripBlanks(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    if (c != u' ' && c != u'\t') out += c;
  return out;
}

int LeadingCount(std::u16string_view text) {
  int n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    n = std::min(kMaxCount, n * 10 + (c - u'0'));
  }
  return n;
}

MGridExportOut::MGridExportOut(Sink sink, size_t block) : sink_(std::move(sink)), block_(block) {
  // A document without a sink grows by doubling as it is written.
  if (sink_) bytes_.reserve(block_ + block_ / 4);
}

void MGridExportOut::Append(std::u16string_view text) {
  if constexpr (std::endian::native == std::endian::little) {
    bytes_.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  } else {
    for (char16_t c : text) PutChar(c);
  }
}

void MGridExportOut::Put(std::u16string_view text) {
  Append(text);
  MaybeFlush();
}

void MGridExportOut::PutBytes(std::string_view bytes) {
  bytes_.append(bytes);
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

void MGridExportOut::PutEscaped(std::u16string_view text, bool spaces) {
  // The runs between the characters that become entities go in whole.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::u16string_view entity;
    switch (text[i]) {
      case u'&':
        entity = u"&amp;";
        break;
      case u'<':
        entity = u"&lt;";
        break;
      case u'>':
        entity = u"&gt;";
        break;
      case u' ':
        if (spaces) entity = u"&nbsp;";
        break;
      default:
        break;
    }
    if (entity.empty()) continue;
    Append(text.substr(start, i - start));
    Append(entity);
    start = i + 1;
  }
  Append(text.substr(start));
  MaybeFlush();
}

void MGridExportOut::PutQuoted(std::u16string_view face) {
  PutChar(u'"');
  for (char16_t c : face) {
    if (c == u'"')
      Put("&quot;");
    else if (c == u'&')
      Put("&amp;");
    else if (c == u'<')
      Put("&lt;");
    else if (c == u'>')
      Put("&gt;");
    else
      PutChar(c);
  }
  PutChar(u'"');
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
  if (!sink_ || failed_) return !failed_;
  if (bytes_.empty()) return true;
  ++sink_calls_;
  if (!sink_(bytes_)) failed_ = true;
  bytes_.clear();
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
