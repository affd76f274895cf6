// Feeds arbitrary text replies to the text-reply reader, applying what it reads to a table as
// the load road does (the constant keys, the header's column declarations and the data rows),
// and compares what it reports with a plain model of the reading rule given the same reads:
// the model keeps the bytes not yet read, splits all of them into lines again at every read,
// waits until the first check passes, tidies the lines of that first read as a whole (the line
// still arriving counts in the test for a result line, and an empty last line stays while the
// reply goes on), reads every later line as it ends, and at the end reads a last line without
// its line feed. The reads are one chunk, chunks of a
// size the input's first byte chooses, and chunks of sizes that vary. The reader must also
// never hold more bytes than the model keeps.
#include "dataset/io/text_reply.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/split.h"
#include "common/str_array.h"
#include "dataset/io/data_header.h"
#include "dataset/table/data_table.h"
#include "support/ascii.h"

namespace {

void Log(std::string& log, char kind, std::string_view line) {
  log += kind;
  log += std::to_string(line.size());
  log += ':';
  log += line;
}

bool TitleLine(std::string_view line) { return line.rfind("usetitle", 0) == 0; }

class TableSink : public ITextReplySink {
 public:
  explicit TableSink(bool append) : append_(append) {}
  void OnConstantKeys(std::string_view items) override {
    Log(log, 'C', items);
    AddConstantKeys(table_, items, 949);
  }
  HeaderAnswer OnHeaderLine(std::string_view line) override {
    Log(log, 'H', line);
    if (append_) return TitleLine(line) ? HeaderAnswer::kSkipNext : HeaderAnswer::kTaken;
    for (const CColumnDecl& decl : ParseHeaderLine(line, true))
      AddDeclaredColumn(table_, decl, 949);
    return HeaderAnswer::kTaken;
  }
  void OnRow(std::string_view line) override {
    Log(log, 'R', line);
    const std::string text(line);
    table_.AppendRowA(949, text.c_str(), CDataTable::kRowNormal, 0);
  }
  void OnResultLine(std::string_view line) override {
    Log(log, 'E', line);
    if (line.size() > kMaxTextLineLength) __builtin_trap();
  }
  // What the reader reported, each line after its kind and length.
  std::string log;

 private:
  bool append_;
  CDataTable table_;
};

// ---- The model ----

bool Blank(const std::string& line) { return line.empty() || line == " " || line == "\t"; }

bool ResultLine(const std::string& line) {
  CStrArray fields;
  SplitStringA(line.c_str(), fields, ",", '\\', true, true, true);
  LPCSTR first = fields.GetCount() > 0 ? fields.GetAtA(0) : nullptr;
  const std::string word = first ? first : "";
  return support::EqualNoCaseAscii(word, "SUCC") || support::EqualNoCaseAscii(word, "FAIL");
}

struct Lines {
  std::vector<std::string> ended;  // the lines whose line feed is in the text
  std::string rest;                // the text of the line after them
  size_t rest_at = 0;              // where the bytes of that line begin
};

// A line feed inside double or single quotes does not end a line; quotes stay in the line;
// outside quotes a backslash is dropped, inside quotes it and the character after it are kept
// and that character does not end the quote; carriage returns outside quotes and NULs are
// dropped; a line keeps its first kMaxTextLineLength characters.
Lines SplitLines(std::string_view text) {
  Lines out;
  std::string line;
  char quote = 0;
  bool escaped = false;
  auto keep = [&](char c) {
    if (line.size() < kMaxTextLineLength) line += c;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') continue;
    if (quote != 0) {
      keep(c);
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\n') {
      out.ended.push_back(std::move(line));
      line.clear();
      out.rest_at = i + 1;
    } else if (c != '\\' && c != '\r') {
      if (c == '"' || c == '\'') quote = c;
      keep(c);
    }
  }
  out.rest = std::move(line);
  return out;
}

// The first check over the text from `from` on (the bytes before it were checked already).
bool SingleBlock(std::string_view text, size_t from) {
  for (size_t i = std::max<size_t>(from, 2); i < text.size(); ++i) {
    if (text[i] == '\n' && text[i - 2] != '\n') return false;
  }
  return true;
}

// The tidy of the first lines: `rest` takes part and is taken out again. While the reply goes
// on, an empty last line stays (the result line after it is still to come).
void Tidy(std::vector<std::string>& lines, const std::string& rest, bool goes_on) {
  const bool keep_last = goes_on && !lines.empty() && lines.back().empty();
  const bool with_rest = !rest.empty();
  if (with_rest) lines.push_back(rest);
  bool result = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i - 1].empty() && !lines[i].empty() && ResultLine(lines[i])) result = true;
  }
  if (result) {
    for (size_t i = lines.size() - 1; i >= 1; --i) {
      if (i + 1 < lines.size() && lines[i + 1].empty() && Blank(lines[i])) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  } else {
    std::vector<std::string> kept;
    for (std::string& line : lines) {
      if (!Blank(line)) kept.push_back(std::move(line));
    }
    lines = std::move(kept);
  }
  if (with_rest && (result || !Blank(rest))) lines.pop_back();
  if (keep_last && !result) lines.emplace_back();
}

class Model {
 public:
  explicit Model(bool append) : append_(append) {}

  void Read(std::string_view chunk) {
    if (ended_) return;
    const size_t from = held_.size();
    held_ += chunk;
    if (!checked_ && SingleBlock(held_, from)) return;
    // Without a line feed nothing is read (this spares splitting a long line at every read).
    if (checked_ && chunk.find('\n') == std::string_view::npos) return;
    Lines lines = SplitLines(held_);
    Take(lines.ended, lines.rest, true);
    held_.erase(0, lines.rest_at);
  }
  void End() {
    if (ended_) return;
    Lines lines = SplitLines(held_);
    if (!lines.rest.empty()) lines.ended.push_back(std::move(lines.rest));
    Take(lines.ended, {}, false);
    held_.clear();
  }
  size_t Held() const { return held_.size(); }
  bool Ended() const { return ended_; }
  std::string log;

 private:
  void Take(std::vector<std::string>& lines, const std::string& rest, bool goes_on) {
    size_t from = 0;
    if (!checked_) {
      checked_ = true;
      Tidy(lines, rest, goes_on);
      if (!append_ && !lines.empty() && support::StartsWithNoCaseAscii(lines[0], "constantkey:")) {
        Log(log, 'C', std::string_view(lines[0]).substr(12));
        from = 1;
      }
    }
    for (size_t i = from; i < lines.size() && !ended_; ++i) Line(lines[i]);
  }
  void Line(const std::string& line) {
    if (!header_done_) {
      header_done_ = true;
      if (line.empty()) {
        result_next_ = true;
        return;
      }
      Log(log, 'H', line);
      skip_next_ = append_ && TitleLine(line);
    } else if (result_next_) {
      Log(log, 'E', line);
      ended_ = true;
    } else if (skip_next_) {
      skip_next_ = false;
    } else if (line.empty()) {
      result_next_ = true;
    } else {
      Log(log, 'R', line);
    }
  }

  bool append_;
  std::string held_;
  bool checked_ = false;
  bool header_done_ = false;
  bool result_next_ = false;
  bool skip_next_ = false;
  bool ended_ = false;
};

// Reads the text in chunks of the given sizes (the last one repeated) with the reader and the
// model, and traps when they differ.
void Compare(std::string_view text, bool append, const std::vector<size_t>& sizes) {
  TableSink sink(append);
  CTextReplyReader reader(append);
  Model model(append);
  CTextReplyReader::State state = CTextReplyReader::State::kMore;
  size_t k = 0;
  for (size_t at = 0; at < text.size() && state == CTextReplyReader::State::kMore;) {
    const std::string_view chunk = text.substr(at, sizes[k]);
    if (k + 1 < sizes.size()) ++k;
    at += chunk.size();
    state = reader.Feed(chunk, sink);
    model.Read(chunk);
    if (state == CTextReplyReader::State::kMore && reader.Pending() > model.Held())
      __builtin_trap();
  }
  if (state == CTextReplyReader::State::kMore) state = reader.Finish(sink);
  model.End();
  if (sink.log != model.log) __builtin_trap();
  if ((state == CTextReplyReader::State::kEnded) != model.Ended()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const bool append = (data[0] & 0x80) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Compare(text, append, {text.size() + 1});
  Compare(text, append, {piece});
  // Sizes that vary, drawn from the input's first byte.
  std::vector<size_t> sizes;
  uint32_t draw = data[0] * 2654435761u + 1;
  for (size_t total = 0; total < text.size(); total += sizes.back()) {
    draw = draw * 1103515245u + 12345u;
    sizes.push_back(1 + (draw >> 16) % (2 * piece));
  }
  if (sizes.empty()) sizes.push_back(1);
  Compare(text, append, sizes);
  return 0;
}
