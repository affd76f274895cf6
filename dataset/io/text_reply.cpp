// The text-reply reader: an incremental line splitter with the quote and escape rules of
// the dataset's line splitter, and the header, row and result rules of a text reply.
#include "dataset/io/text_reply.h"

#include <algorithm>

#include "common/split.h"
#include "common/str_array.h"
#include "support/ascii.h"

namespace {

bool IsBlankLine(const std::string& line) { return line.empty() || line == " " || line == "\t"; }

// The first field of a line (split at ",", backslash special, quotes honoured and removed).
std::string FirstField(const std::string& line) {
  CStrArray fields;
  SplitStringA(line.c_str(), fields, ",", '\\', true, true, true);
  LPCSTR first = fields.GetCount() > 0 ? fields.GetAtA(0) : nullptr;
  return first ? first : "";
}

bool IsResultWord(const std::string& field) {
  return support::EqualNoCaseAscii(field, "SUCC") || support::EqualNoCaseAscii(field, "FAIL");
}

}  // namespace

bool CTextReplyReader::IsSingleBlock(std::string_view text) {
  for (size_t i = 2; i < text.size(); ++i) {
    if (text[i] == '\n' && text[i - 2] != '\n') return false;
  }
  return true;
}

void CTextReplyReader::TrimResultLines(std::vector<std::string>& lines) {
  bool has_result = false;
  for (size_t i = 1; i < lines.size() && !has_result; ++i) {
    has_result = lines[i - 1].empty() && !lines[i].empty() && IsResultWord(FirstField(lines[i]));
  }
  if (has_result) {
    for (size_t i = lines.size() - 1; i >= 1; --i) {
      if (i < lines.size() - 1 && lines[i + 1].empty() && IsBlankLine(lines[i])) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    return;
  }
  lines.erase(std::remove_if(lines.begin(), lines.end(), IsBlankLine), lines.end());
}

size_t CTextReplyReader::Pending() const {
  size_t n = line_.size();
  for (const std::string& l : lines_) n += l.size() + 1;
  return n;
}

void CTextReplyReader::EndLine() {
  lines_.push_back(std::move(line_));
  line_.clear();
}

CTextReplyReader::State CTextReplyReader::Feed(std::string_view bytes, ITextReplySink& sink) {
  if (state_ != State::kMore) return state_;
  for (size_t i = 0; i < bytes.size() && !first_seen_; ++i) {
    // The first check, byte by byte (IsSingleBlock over everything seen so far).
    if (bytes[i] == '\n' && seen_ >= 2 && before_last_ != '\n') first_seen_ = true;
    before_last_ = last_;
    last_ = bytes[i];
    ++seen_;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\0') continue;  // a NUL ends no line and is no character of one
    const bool room = line_.size() < kMaxTextLineLength;
    if (quote_ == 0) {
      if (c == '\\') continue;
      if (c == '\n') {
        if (!header_done_ || !lines_.empty()) {
          EndLine();
          continue;
        }
        // Past the header with nothing waiting: the line is read at once, and its room is
        // kept for the next one.
        ReadLine(line_, sink);
        line_.clear();
        if (state_ != State::kMore) return state_;
        continue;
      }
      if (c == '"' || c == '\'') quote_ = c;
      if (c != '\r' && room) line_ += c;
      continue;
    }
    if (escape_in_quote_) {
      escape_in_quote_ = false;
      if (room) line_ += c;
    } else if (c == '\\') {
      escape_in_quote_ = true;
      if (room) line_ += c;
    } else {
      if (c == quote_) quote_ = 0;
      if (room) line_ += c;
    }
  }
  return Process(sink);
}

CTextReplyReader::State CTextReplyReader::Finish(ITextReplySink& sink) {
  if (state_ != State::kMore) return state_;
  if (!line_.empty()) EndLine();
  // The reply is complete: nothing more can arrive for the first check to wait for.
  if (!lines_.empty()) first_seen_ = true;
  finished_ = true;
  return Process(sink);
}

// The first lines tidied as the dataset does, with two cares that make the result the same
// however the reply is split: the line still arriving counts in the test for a result line,
// and an empty last line is kept while the reply goes on (the result line may follow it).
void CTextReplyReader::TrimFirstLines() {
  const bool hold = !finished_ && !lines_.empty() && lines_.back().empty();
  if (hold) lines_.pop_back();
  const bool tail = !line_.empty();
  if (tail) lines_.push_back(line_);
  TrimResultLines(lines_);
  if (tail && !lines_.empty() && lines_.back() == line_) lines_.pop_back();
  if (hold) lines_.emplace_back();
}

CTextReplyReader::State CTextReplyReader::Process(ITextReplySink& sink) {
  if (!header_done_) {
    if (!first_checked_) {
      if (lines_.empty() || !first_seen_) return state_;
      TrimFirstLines();
      first_checked_ = true;
      if (!lines_.empty() && !lines_[0].empty() && !append_ &&
          support::StartsWithNoCaseAscii(lines_[0], "constantkey:")) {
        sink.OnConstantKeys(std::string_view(lines_[0]).substr(12));
        lines_.erase(lines_.begin());
      }
    }
    if (lines_.empty()) return state_;
    header_done_ = true;
    if (lines_[0].empty()) {
      result_next_ = true;  // no header: the result follows at once
    } else {
      const ITextReplySink::HeaderAnswer answer = sink.OnHeaderLine(lines_[0]);
      if (answer == ITextReplySink::HeaderAnswer::kStop) {
        lines_.clear();
        return state_ = State::kStopped;
      }
      skip_next_ = answer == ITextReplySink::HeaderAnswer::kSkipNext;
    }
    lines_.erase(lines_.begin());
  }
  for (const std::string& line : lines_) {
    ReadLine(line, sink);
    if (state_ != State::kMore) break;
  }
  lines_.clear();
  return state_;
}

void CTextReplyReader::ReadLine(std::string_view line, ITextReplySink& sink) {
  if (result_next_) {
    sink.OnResultLine(line);
    state_ = State::kEnded;
  } else if (skip_next_) {
    skip_next_ = false;
  } else if (line.empty()) {
    result_next_ = true;
  } else {
    sink.OnRow(line);
  }
}
