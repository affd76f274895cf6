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
  for (const Held& h : held_) n += h.text.size() + 1;
  return n;
}

// Blank lines go by the rule of TrimResultLines over the whole reply, each decided as soon as
// the answer cannot change, so that a reply reads the same however it is split:
// - a line that is not blank always stays;
// - a blank line other than the first that is followed, through blank lines only, by an empty
//   line goes under either mode (dropped here at once);
// - any other blank line stays exactly when some "SUCC"/"FAIL" line follows an empty line
//   anywhere in the reply: certain once such a line has arrived, ruled out only at its end.
// Lines after an undecided blank line wait with it. What waits is at most the reply itself,
// which the load bounds by its reply limit on the download.
void CTextReplyReader::EndLine(ITextReplySink& sink) {
  const bool first = lines_seen_++ == 0;
  const bool empty = line_.empty();
  if (!IsBlankLine(line_)) {
    if (last_empty_ && IsResultWord(FirstField(line_))) result_mode_ = true;
    last_empty_ = false;
    if (header_done_ && held_.empty()) {
      // Nothing waits before it: the line is read at once, and its room is kept for the next.
      ReadLine(line_, sink);
      line_.clear();
      return;
    }
    held_.push_back({std::move(line_), false});
    open_from_ = held_.size();  // the blank lines before it stay or go with the mode
  } else if (first) {
    held_.push_back({std::move(line_), true});
    open_from_ = held_.size();
  } else {
    if (empty) held_.resize(open_from_);  // the open blank lines precede an empty line
    held_.push_back({std::move(line_), true});
  }
  last_empty_ = empty;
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
        EndLine(sink);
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
  if (!line_.empty()) EndLine(sink);
  if (state_ != State::kMore) return state_;
  // The reply is complete: the first check waits for nothing more, no empty line follows the
  // last blank lines, and no result line can still arrive.
  first_seen_ = true;
  finished_ = true;
  open_from_ = held_.size();
  return Process(sink);
}

CTextReplyReader::State CTextReplyReader::Process(ITextReplySink& sink) {
  if (!first_seen_) return state_;
  const bool mode_known = result_mode_ || finished_;
  size_t n = 0;
  for (; n < open_from_ && state_ == State::kMore; ++n) {
    const Held& h = held_[n];
    if (h.modal && !mode_known) break;
    if (!h.modal || result_mode_) Take(h.text, sink);
  }
  if (state_ != State::kMore) {
    held_.clear();
    open_from_ = 0;
    return state_;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
  open_from_ -= n;
  return state_;
}

void CTextReplyReader::Take(std::string_view line, ITextReplySink& sink) {
  if (header_done_) {
    ReadLine(line, sink);
    return;
  }
  if (!keys_checked_) {
    keys_checked_ = true;
    if (!append_ && !line.empty() && support::StartsWithNoCaseAscii(line, "constantkey:")) {
      sink.OnConstantKeys(line.substr(12));
      return;
    }
  }
  header_done_ = true;
  if (line.empty()) {
    result_next_ = true;  // no header: the result follows at once
    return;
  }
  const ITextReplySink::HeaderAnswer answer = sink.OnHeaderLine(line);
  if (answer == ITextReplySink::HeaderAnswer::kStop) {
    state_ = State::kStopped;
    return;
  }
  skip_next_ = answer == ITextReplySink::HeaderAnswer::kSkipNext;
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
