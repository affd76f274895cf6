// What the dataset takes from the payloads of reply frames besides buffer images and text:
// the result lines of an error-table frame (type 99), the server error entries they hold,
// the evaluation of their "Result" line, and the check of a result document (type 0).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/com/types.h"

// Reader results of the dataset's frame reading (negative: the error is the positive number).
inline constexpr int kFrameResultLines = -50015;  // result lines read; the caller evaluates
inline constexpr int kFrameFewFields = -50074;
inline constexpr int kFrameDecoderFailed = -53991;
inline constexpr int kFrameServerErrorRefused = -53992;

// The text of a type-0 or type-99 payload by the reply encoding: 1200 UTF-16 (little-endian)
// after two bytes, 65001 UTF-8, 1201 and 65000 none (false), anything else the page code page.
bool DecodeReplyText(std::span<const uint8_t> payload, LONG reply_encoding, UINT page_code_page,
                     std::u16string* text);

// Splits result text into its lines; false when it holds no line feed, does not end with
// one, or its second line is empty.
bool SplitResultLines(const std::u16string& text, std::vector<std::u16string>* lines);

// The comma-separated fields of a result line (quotes honoured, backslash escapes).
std::vector<std::u16string> ResultLineFields(const std::u16string& line);

// What the "Result" line (line 1) and the line after it say.
struct CResultEvaluation {
  bool success = false;
  int error = 0;  // 53991, 50074 or 50015 (with detail); 0 for none
  std::u16string detail;
  bool has_code = false;  // a success that carries ErrorCode and ErrorMsg
  LONG code = 0;
  std::u16string message;
};
// `fold_case`: "Result" is recognised in any letter case (the local database's answers).
CResultEvaluation EvaluateResultLines(const std::vector<std::u16string>& lines, bool fold_case);

// True when the text is a well-formed XML document.
bool IsWellFormedXml(const std::u16string& text);
