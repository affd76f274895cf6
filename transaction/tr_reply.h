// The readers of a Post's reply that do not need the control: the 0xFF block reply (its
// envelope test, block counting and block decoding), the text result line, the status text of
// a block, and the server's error table with its quote-aware field splitting. They read
// outside bytes: every length is checked against what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- Block replies ----

// The envelope test: bytes 0 and 11 are 0xFF, byte 12 'E', the ten digits at 13 give L > 9
// with at least 37 + L bytes, bytes 23, 24 + L and 35 + L are 0xFF and byte 36 + L is 'S'.
bool TrIsEnvelopeReply(std::span<const uint8_t> bytes);

// The lengths of the complete blocks at the front of the buffer, in order: each block is
// 0xFF, ten digits B, 0xFF and B - 1 further bytes (B counts from the second 0xFF on).
std::vector<size_t> TrCompleteBlocks(std::span<const uint8_t> bytes);

struct TrBlockDataset {
  std::string name;            // the NUL-terminated name at the start of the body
  std::vector<uint8_t> image;  // the 13-byte prefix and the body, as the entry stores them
};

struct TrBlock {
  long code = 0;
  std::optional<std::string> message;  // the L - 10 bytes after the code, when L > 10
  std::vector<TrBlockDataset> datasets;
  size_t length = 0;                   // bytes of the whole block
};

// Decodes the block at the front of `bytes` (as TrCompleteBlocks found it). False when its
// status or dataset parts do not fit the block or a name is not terminated within 255 bytes.
bool TrParseBlock(std::span<const uint8_t> bytes, TrBlock* block);

// A status message "service:row:message...": quote-aware (quotes removed), a carriage return
// dropped outside quotes and escaping the next character inside them. Fewer than two fields:
// the whole text is the message; exactly two: the message is "NULL".
struct TrStatusText {
  std::string service;
  long row = 0;
  std::string message;
};
TrStatusText TrSplitStatusText(std::string_view text);

// ---- Text replies ----

struct TrTextResult {
  bool accepted = false;
  std::string service;
  long row = 0;
  long column = 0;
  std::string message;
};
// Reads a text reply (a null one reads as "Receive Data is NULL"): a first line, then
// "SUCC" or "FAIL", the service id, the row, the column and the message, comma-separated.
TrTextResult TrParseTextResult(const char* text, size_t length);

// ---- The error table ----

// Splits a line into comma-separated fields: '"' and '\'' open and close quoted text (the
// quotes are removed); a backslash escapes the next character inside quotes and is dropped
// outside them.
std::vector<std::u16string> TrSplitFields(std::u16string_view line);

// The rows of an error table text: refused (nullopt) when it is empty, has no line feed or
// does not end with one, or when row 1 is empty while there are two or more rows. Rows end at
// line feeds (a carriage return before one is dropped); quoted text may span lines and keeps
// its quotes.
std::optional<std::vector<std::u16string>> TrErrorTableRows(std::u16string_view text);
