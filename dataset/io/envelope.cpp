// Reading the 0xFF envelopes: the kind test, the result part, the part, the block count.
#include "dataset/io/envelope.h"

#include <algorithm>

namespace envelope {
namespace {

constexpr uint8_t kDelimiter = 0xFF;

// Ten ASCII bytes as atol reads them: blanks, a sign, digits up to the first other byte.
int64_t Number(std::span<const uint8_t> bytes, size_t at) {
  size_t i = at, end = at + 10;
  while (i < end && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
  bool negative = false;
  if (i < end && (bytes[i] == '-' || bytes[i] == '+')) negative = bytes[i++] == '-';
  int64_t n = 0;
  for (; i < end && bytes[i] >= '0' && bytes[i] <= '9'; ++i) n = n * 10 + (bytes[i] - '0');
  return negative ? -n : n;
}

std::string MessageText(std::span<const uint8_t> region) {
  std::string_view text(reinterpret_cast<const char*>(region.data()),
                        std::min(region.size(), kMessageRegionMax));
  text = text.substr(0, text.find('\0'));
  for (int prefix = 0; prefix < 2; ++prefix) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  return std::string(text);
}

}  // namespace

bool IsEnvelopeBlock(std::span<const uint8_t> bytes) {
  const size_t n = bytes.size();
  if (n < 38 || bytes[0] != kDelimiter || bytes[11] != kDelimiter || bytes[12] != 'E') return false;
  const int64_t d = Number(bytes, 13);
  if (d <= 9 || d > static_cast<int64_t>(n) - 37) return false;
  const size_t u = static_cast<size_t>(d);
  return bytes[23] == kDelimiter && bytes[u + 24] == kDelimiter && bytes[u + 35] == kDelimiter &&
         bytes[u + 36] == 'S';
}

bool BlockTestWaits(std::span<const uint8_t> bytes) {
  const size_t n = bytes.size();
  if (n < 24 || bytes[0] != kDelimiter || bytes[11] != kDelimiter || bytes[12] != 'E' ||
      bytes[23] != kDelimiter) {
    return false;
  }
  const int64_t d = Number(bytes, 13);
  return d > 9 && d > static_cast<int64_t>(n) - 37;
}

size_t ClaimedBlockSize(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12 || bytes[0] != kDelimiter || bytes[11] != kDelimiter) return 0;
  const int64_t length = Number(bytes, 1);
  return length < 0 ? 0 : static_cast<size_t>(length) + 11;
}

Error ReadResult(std::span<const uint8_t> bytes, bool whole, Result* result) {
  const size_t n = bytes.size();
  if (n < kResultPartMin || bytes[0] != kDelimiter || bytes[11] != kDelimiter || bytes[12] != 'E' ||
      bytes[23] != kDelimiter) {
    return Error::kLayout;
  }
  result->length = Number(bytes, 1);
  result->d = Number(bytes, 13);
  // d must leave room for its own fields inside the block, the part's head included.
  if (result->length < 0 || result->d < 10 || result->d > result->length - 24)
    return Error::kLayout;
  const size_t block = result->BlockSize();
  if (whole ? n != block : n < block) return Error::kLayout;
  result->code = Number(bytes, 24);
  result->message = MessageText(bytes.subspan(34, static_cast<size_t>(result->d) - 10));
  return Error::kNone;
}

Error ReadPart(std::span<const uint8_t> bytes, const Result& result, std::string_view letters,
               Part* part) {
  const size_t d = static_cast<size_t>(result.d);
  const size_t block = result.BlockSize();
  // d <= L - 24 leaves the delimiter and the count inside the block.
  if (bytes[d + 24] != kDelimiter) return Error::kLayout;
  if (d + 35 > block || Number(bytes, d + 25) <= 0) return Error::kNoParts;
  if (d + 48 > block) return Error::kPartBeyond;
  const uint8_t letter = bytes[d + 36];
  if (bytes[d + 35] != kDelimiter || bytes[d + 47] != kDelimiter ||
      letters.find(static_cast<char>(letter)) == std::string_view::npos) {
    return Error::kPartPrefix;
  }
  const int64_t h = Number(bytes, d + 37);
  if (h < 0 || static_cast<uint64_t>(h) > block - (d + 48)) return Error::kPartBeyond;
  part->letter = static_cast<char>(letter);
  part->prefixed = bytes.subspan(d + 35, 13 + static_cast<size_t>(h));
  part->end = d + 48 + static_cast<size_t>(h);
  return Error::kNone;
}

bool PartBodyAhead(std::span<const uint8_t> bytes, std::string_view letters, size_t* at,
                   size_t* length) {
  const size_t n = bytes.size();
  if (n < kResultPartMin || bytes[0] != kDelimiter || bytes[11] != kDelimiter || bytes[12] != 'E' ||
      bytes[23] != kDelimiter) {
    return false;
  }
  const int64_t block_length = Number(bytes, 1), d = Number(bytes, 13);
  if (block_length < 0 || d < 10 || d > block_length - 24) return false;
  const size_t u = static_cast<size_t>(d);
  const uint64_t block = static_cast<uint64_t>(block_length) + 11;
  if (n < u + 48 || bytes[u + 24] != kDelimiter || bytes[u + 35] != kDelimiter ||
      bytes[u + 47] != kDelimiter ||
      letters.find(static_cast<char>(bytes[u + 36])) == std::string_view::npos) {
    return false;
  }
  const int64_t h = Number(bytes, u + 37);
  if (h < 0 || static_cast<uint64_t>(h) > block - (u + 48)) return false;
  *at = u + 48;
  *length = static_cast<size_t>(h);
  return true;
}

int CountBlocks(std::span<const uint8_t> bytes, bool at_end, Error* error) {
  *error = Error::kNone;
  int count = 0;
  size_t at = 0;
  while (bytes.size() - at > 12) {
    std::span<const uint8_t> b = bytes.subspan(at);
    if (b[0] != kDelimiter || b[11] != kDelimiter) {
      *error = Error::kLayout;
      break;
    }
    const int64_t length = Number(b, 1);
    if (length < 0) {
      *error = Error::kLayout;
      break;
    }
    const uint64_t block = static_cast<uint64_t>(length) + 11;
    if (block < kResultPartMin) {
      *error = Error::kLayout;  // too short for its own result part
      break;
    }
    if (block > b.size() && at_end) {
      *error = Error::kLayout;  // the reply has ended inside a block that claims more
      break;
    }
    if (block > b.size() || (block == b.size() && !at_end)) break;  // not complete yet
    const int64_t d = Number(b, 13);
    if (d < 10 || static_cast<uint64_t>(d) + 37 > block || b[23] != kDelimiter ||
        b[static_cast<size_t>(d) + 24] != kDelimiter ||
        b[static_cast<size_t>(d) + 35] != kDelimiter) {
      *error = Error::kLayout;
      break;
    }
    const char letter = static_cast<char>(b[static_cast<size_t>(d) + 36]);
    if (std::string_view("FGSX").find(letter) == std::string_view::npos) break;
    ++count;
    at += static_cast<size_t>(block);
  }
  return count;
}

}  // namespace envelope
