// The text-reply reader: an incremental line splitter with the quote and escape rules of
// the dataset's line splitter, and the header, row and result rules of a text reply.
#include "dataset/io/text_reply.h"

#include <algorithm>

#include "common/split.h"
#include "common/str_array.h"
#include "support/ascii.h"

namespace {

bool IsBlankLine(std::string_view line) { return line.empty() || line == " " || line == "\t"; }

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
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return IsBlankLine(line); }),
              lines.end());
}

size_t CTextReplyReader::Pending() const {
  return first_.size() + split_.line.size() + run_.size();
}

template <typename OnLine>
bool CTextReplyReader::Split(Splitter& split, std::string_view bytes, OnLine&& on_line) {
  std::string& line = split.line;
  for (const char c : bytes) {
    if (c == '\0') continue;  // a NUL ends no line and is no character of one
    const bool room = line.size() < kMaxTextLineLength;
    if (split.quote == 0) {
      if (c == '\\') continue;
      if (c == '\n') {
        const bool go_on = on_line(line);
        line.clear();  // its room is kept for the next line
        if (!go_on) return false;
        continue;
      }
      if (c == '"' || c == '\'') split.quote = c;
      if (c != '\r' && room) line += c;
      continue;
    }
    if (split.escape_in_quote) {
      split.escape_in_quote = false;
      if (room) line += c;
    } else if (c == '\\') {
      split.escape_in_quote = true;
      if (room) line += c;
    } else {
      if (c == split.quote) split.quote = 0;
      if (room) line += c;
    }
  }
  return true;
}

CTextReplyReader::State CTextReplyReader::Feed(std::string_view bytes, ITextReplySink& sink) {
  if (state_ != State::kMore) return state_;
  if (!first_checked_) {
    for (size_t i = 0; i < bytes.size() && !first_seen_; ++i) {
      // The first check, byte by byte (IsSingleBlock over everything seen so far).
      if (bytes[i] == '\n' && seen_ >= 2 && before_last_ != '\n') first_seen_ = true;
      before_last_ = last_;
      last_ = bytes[i];
      ++seen_;
    }
    if (!first_seen_) {
      first_.append(bytes);  // the first read goes on
      return state_;
    }
    ReadFirst(first_, bytes, false, sink);
    std::string().swap(first_);
    return state_;
  }
  Split(split_, bytes, [&](const std::string& line) {
    Take(line, sink);
    return state_ == State::kMore;
  });
  return state_;
}

CTextReplyReader::State CTextReplyReader::Finish(ITextReplySink& sink) {
  if (state_ != State::kMore) return state_;
  if (!first_checked_) {
    // The reply is complete: the first check waits for nothing more.
    ReadFirst(first_, {}, true, sink);
    std::string().swap(first_);
    return state_;
  }
  if (!split_.line.empty()) Take(split_.line, sink);
  split_.line.clear();
  return state_;
}

// The first read's lines go by the rule of TrimResultLines: with a "SUCC"/"FAIL" line after an
// empty line among them (the line still arriving counts), a blank line other than the first
// goes when the next line that stays is empty, so that a run of blank lines keeps its part from
// its last empty line on; without one, every blank line goes, except an empty last line while
// the reply goes on: the result line that follows it has not arrived yet. A first pass over the
// bytes finds which rule applies; the second reads the lines, holding only a run of blank lines
// (one byte each). The line still arriving is not one of its lines: it is read as it ends, as
// later lines are.
void CTextReplyReader::ReadFirst(std::string_view held, std::string_view bytes, bool at_end,
                                 ITextReplySink& sink) {
  Splitter probe;
  bool after_empty = false;
  bool has_result = false;
  auto test = [&](const std::string& line) {
    has_result = after_empty && !line.empty() && IsResultWord(FirstField(line));
    after_empty = line.empty();
    return !has_result;
  };
  if (Split(probe, held, test) && Split(probe, bytes, test) && !probe.line.empty()) {
    test(probe.line);
  }
  first_keeps_blanks_ = has_result;
  auto first_line = [&](const std::string& line) { return FirstLine(line, sink); };
  if (Split(split_, held, first_line) && Split(split_, bytes, first_line) && at_end &&
      !split_.line.empty()) {
    FirstLine(split_.line, sink);
  }
  if (at_end) split_.line.clear();
  if (state_ == State::kMore) TakeRun(sink);
  if (state_ == State::kMore && !first_keeps_blanks_ && last_empty_ && !at_end) Take({}, sink);
  run_.clear();
  first_checked_ = true;
  keys_checked_ = true;  // only the first line of the first read may hold constant keys
}

bool CTextReplyReader::FirstLine(const std::string& line, ITextReplySink& sink) {
  const bool first = first_lines_++ == 0;
  last_empty_ = line.empty();
  if (!IsBlankLine(line)) {
    TakeRun(sink);
    if (state_ == State::kMore) Take(line, sink);
  } else if (first_keeps_blanks_) {
    if (first) {
      Take(line, sink);  // the first line always stays
    } else {
      if (line.empty()) run_.clear();  // the blank lines before an empty line go
      run_ += line.empty() ? '\n' : line[0];
    }
  }
  return state_ == State::kMore;
}

void CTextReplyReader::TakeRun(ITextReplySink& sink) {
  for (size_t i = 0; i < run_.size() && state_ == State::kMore; ++i) {
    Take(run_[i] == '\n' ? std::string_view() : std::string_view(&run_[i], 1), sink);
  }
  run_.clear();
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
