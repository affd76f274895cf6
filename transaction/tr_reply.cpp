// Block, text and error-table replies of the application server. Block layout (digits are
// decimal ASCII, a leading '-' allowed):
//
//   offset  length   content
//   0       1        0xFF
//   1       10       B: bytes from offset 11 to the end of the block
//   11      1        0xFF
//   12      1        'E' (status block)
//   13      10       L: length of the status value (code and message)
//   23      1        0xFF
//   24      10       status code; negative means failure
//   34      L - 10   status message (only when L > 10)
//   24 + L  1        0xFF
//   25 + L  10       N: number of datasets
//   35 + L  ...      N dataset blocks: 0xFF, kind letter, ten digits D, 0xFF, D body bytes
//                    (the body starts with the dataset's NUL-terminated name)
#include "transaction/tr_reply.h"

#include <algorithm>

#include "support/ascii.h"

namespace {

constexpr uint8_t kMark = 0xFF;
constexpr size_t kDigits = 10;
constexpr size_t kDatasetPrefix = 13;  // 0xFF, kind, ten digits, 0xFF
constexpr size_t kMaxName = 255;

// atoi of a ten-character field: blanks skipped, an optional sign, digits up to the first
// other character. Values beyond a long's range are clamped.
long Digits(std::span<const uint8_t> bytes, size_t at) {
  size_t i = at;
  const size_t end = at + kDigits;
  while (i < end && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
  bool negative = false;
  if (i < end && (bytes[i] == '-' || bytes[i] == '+')) negative = bytes[i++] == '-';
  long long value = 0;
  for (; i < end && support::IsDigit(bytes[i]); ++i) value = value * 10 + (bytes[i] - '0');
  return static_cast<long>(negative ? -value : value);
}

}  // namespace

bool TrIsEnvelopeReply(std::span<const uint8_t> bytes) {
  if (bytes.size() < 37 || bytes[0] != kMark || bytes[11] != kMark || bytes[12] != 'E')
    return false;
  const long l = Digits(bytes, 13);
  if (l <= 9 || static_cast<unsigned long>(l) > bytes.size() - 37) return false;
  const size_t n = static_cast<size_t>(l);
  return bytes[23] == kMark && bytes[24 + n] == kMark && bytes[35 + n] == kMark &&
         bytes[36 + n] == 'S';
}

std::vector<size_t> TrCompleteBlocks(std::span<const uint8_t> bytes) {
  std::vector<size_t> blocks;
  size_t at = 0;
  while (bytes.size() - at > 12 && bytes[at] == kMark) {
    const long b = Digits(bytes, at + 1);
    if (bytes[at + 11] != kMark || b < 1) break;
    if (static_cast<unsigned long>(b) > bytes.size() - at - 11) break;
    const size_t length = 11 + static_cast<size_t>(b);
    blocks.push_back(length);
    at += length;
  }
  return blocks;
}

bool TrParseBlock(std::span<const uint8_t> bytes, TrBlock* block) {
  const std::vector<size_t> complete = TrCompleteBlocks(bytes);
  if (complete.empty()) return false;
  const std::span<const uint8_t> b = bytes.first(complete.front());
  *block = TrBlock();
  block->length = b.size();
  if (b.size() < 35) return false;
  const long l = Digits(b, 13);
  if (l < 10 || static_cast<unsigned long>(l) > b.size() - 35) return false;
  const size_t n = static_cast<size_t>(l);
  block->code = Digits(b, 24);
  if (n > 10) block->message = std::string(reinterpret_cast<const char*>(b.data()) + 34, n - 10);
  const long count = Digits(b, 25 + n);
  size_t at = 35 + n;
  for (long i = 0; i < count; ++i) {
    if (b.size() - at < kDatasetPrefix || b[at] != kMark || b[at + 12] != kMark) return false;
    const long d = Digits(b, at + 2);
    if (d < 0 || static_cast<unsigned long>(d) > b.size() - at - kDatasetPrefix) return false;
    const size_t body = at + kDatasetPrefix;
    const size_t end = body + static_cast<size_t>(d);
    // The name is the NUL-terminated text at the start of the body.
    const auto nul = std::find(b.begin() + static_cast<ptrdiff_t>(body),
                               b.begin() + static_cast<ptrdiff_t>(end), 0);
    const size_t name_length = static_cast<size_t>(nul - (b.begin() + static_cast<ptrdiff_t>(body)));
    if (nul == b.begin() + static_cast<ptrdiff_t>(end) || name_length > kMaxName) return false;
    TrBlockDataset dataset;
    dataset.name.assign(reinterpret_cast<const char*>(b.data()) + body, name_length);
    dataset.image.assign(b.begin() + static_cast<ptrdiff_t>(at),
                         b.begin() + static_cast<ptrdiff_t>(end));
    block->datasets.push_back(std::move(dataset));
    at = end;
  }
  return true;
}

namespace {

// Quote-aware split of narrow text at `separator`: quotes removed, a carriage return dropped
// outside quotes and escaping the next character inside them.
std::vector<std::string> SplitQuotedCr(std::string_view text, char separator) {
  std::vector<std::string> fields(1);
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\r') {
        if (i + 1 < text.size()) fields.back().push_back(text[++i]);
      } else {
        fields.back().push_back(c);
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '\r') {
      continue;
    } else if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

long ToLong(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && support::IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && support::IsDigit(text[i]); ++i) {
    value = std::min<long long>(value * 10 + (text[i] - '0'), 0x7FFFFFFF);
  }
  return static_cast<long>(negative ? -value : value);
}

}  // namespace

TrStatusText TrSplitStatusText(std::string_view text) {
  std::vector<std::string> fields = SplitQuotedCr(text, ':');
  TrStatusText out;
  if (fields.size() < 2) {
    out.message = fields.empty() ? std::string() : fields[0];
    return out;
  }
  out.service = fields[0];
  out.row = ToLong(fields[1]);
  if (fields.size() == 2) {
    out.message = "NULL";
    return out;
  }
  for (size_t i = 2; i < fields.size(); ++i) out.message += fields[i];
  return out;
}

TrTextResult TrParseTextResult(const char* text, size_t length) {
  static constexpr std::string_view kNull = "Receive Data is NULL";
  const std::string_view reply = text ? std::string_view(text, length) : kNull;
  std::vector<std::string> fields = SplitQuotedCr(reply, ',');

  // Field 0 in lines (quote-aware, quotes kept, a backslash escaping the next character).
  std::vector<std::string> lines(1);
  {
    char quote = 0;
    const std::string& f = fields[0];
    for (size_t i = 0; i < f.size(); ++i) {
      const char c = f[i];
      if (c == '\\' && i + 1 < f.size()) {
        lines.back().push_back(c);
        lines.back().push_back(f[++i]);
      } else if (quote) {
        if (c == quote) quote = 0;
        lines.back().push_back(c);
      } else if (c == '"' || c == '\'') {
        quote = c;
        lines.back().push_back(c);
      } else if (c == '\n') {
        lines.emplace_back();
      } else {
        lines.back().push_back(c);
      }
    }
  }
  auto is_status = [](std::string_view line) {
    line = line.substr(0, line.find(','));
    return support::EqualNoCaseAscii(line, "SUCC") || support::EqualNoCaseAscii(line, "FAIL");
  };
  bool status_after_empty = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    status_after_empty = status_after_empty || (lines[i - 1].empty() && is_status(lines[i]));
  }
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (status_after_empty) {
      // Runs of empty lines become one.
      if (line.empty() && !kept.empty() && kept.back().empty()) continue;
    } else if (line.empty() || line == " " || line == "\t") {
      continue;
    }
    kept.push_back(line);
  }
  fields[0] = kept.size() >= 2 ? "\n" + kept[1] : std::string();

  TrTextResult out;
  if (fields.size() == 5) {
    out.accepted = fields[0] == "\nSUCC";
    out.service = fields[1];
    out.row = ToLong(fields[2]);
    out.column = ToLong(fields[3]);
    out.message = fields[4];
  } else {
    out.message = std::string(reply);
  }
  return out;
}

std::vector<std::u16string> TrSplitFields(std::u16string_view line) {
  std::vector<std::u16string> fields;
  if (line.empty()) return fields;
  fields.emplace_back();
  char16_t quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (c == u'\\') {
      // Escapes the next character inside quotes; dropped outside them.
      if (quote && i + 1 < line.size()) fields.back().push_back(line[++i]);
      continue;
    }
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        fields.back().push_back(c);
      }
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u',') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

std::optional<std::vector<std::u16string>> TrErrorTableRows(std::u16string_view text) {
  if (text.empty() || text.back() != u'\n') return std::nullopt;
  std::vector<std::u16string> rows;
  std::u16string row;
  char16_t quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      row.push_back(c);
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
      row.push_back(c);
    } else if (c == u'\n') {
      if (!row.empty() && row.back() == u'\r') row.pop_back();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      row.push_back(c);
    }
  }
  if (!row.empty()) rows.push_back(std::move(row));  // an unclosed quote ran to the end
  if (rows.empty()) return std::nullopt;
  if (rows.size() >= 2 && rows[1].empty()) return std::nullopt;
  return rows;
}
