// The reader of text replies: lines of narrow text that arrive in chunks of any size. An
// optional "constantkey:" line, the header line, data lines, then an empty line and the
// result line ("SUCC" or "FAIL" and four more fields). The reader splits complete lines as
// they arrive and tells its sink what each one is; the sink applies them to the dataset.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A line of a text reply is cut after this many characters (the rest of it is dropped).
inline constexpr size_t kMaxTextLineLength = 65535;

class ITextReplySink {
 public:
  enum class HeaderAnswer { kTaken, kSkipNext, kStop };
  virtual ~ITextReplySink() = default;
  // The items after "constantkey:" (only when the reply does not append).
  virtual void OnConstantKeys(std::string_view items) = 0;
  // The header line. kSkipNext drops the line after it too (a title line); kStop ends the
  // reading (the sink has failed the load).
  virtual HeaderAnswer OnHeaderLine(std::string_view line) = 0;
  virtual void OnRow(std::string_view line) = 0;
  // The result line that follows the empty line; the reply ends with it.
  virtual void OnResultLine(std::string_view line) = 0;
};

class CTextReplyReader {
 public:
  enum class State { kMore, kEnded, kStopped };

  // `append`: a constant-key line is not recognised (the first line is the header).
  explicit CTextReplyReader(bool append) : append_(append) {}

  // Reads the complete lines of the bytes (with what earlier calls left over).
  State Feed(std::string_view bytes, ITextReplySink& sink);
  // The end of the reply: a last line without its line feed is read as a line.
  State Finish(ITextReplySink& sink);
  // Bytes of a line still waiting for its line feed, and lines waiting to be read.
  size_t Pending() const;

  // Helpers of the first check, as the dataset applies them: true while the text holds no
  // line feed at a position i >= 2 whose byte at i - 2 is not a line feed.
  static bool IsSingleBlock(std::string_view text);
  // Removes blank lines: when a "SUCC"/"FAIL" line follows an empty line, only lines that
  // precede an empty line and are empty, " " or "\t" (one empty line stays); otherwise every
  // empty, " " or "\t" line. The reader applies this rule to the whole reply as it arrives.
  static void TrimResultLines(std::vector<std::string>& lines);

 private:
  // A complete line not yet read. A blank line (empty, " " or "\t") is `modal` once it is
  // known to stay when a result line follows an empty line and to go otherwise.
  struct Held {
    std::string text;
    bool modal = false;
  };

  State Process(ITextReplySink& sink);
  void EndLine(ITextReplySink& sink);
  // One line that the blank-line rule keeps: the constant keys, the header or a later line.
  void Take(std::string_view line, ITextReplySink& sink);
  // One line after the header: a row, a skipped title, the empty line or the result line.
  void ReadLine(std::string_view line, ITextReplySink& sink);

  bool append_;
  State state_ = State::kMore;
  // Line splitting (quotes keep line feeds in the line).
  std::string line_;
  char quote_ = 0;
  bool escape_in_quote_ = false;
  // Complete lines not yet read, in order. Those from `open_from_` on are blank lines whose
  // fate the next lines decide (an empty line after them drops them).
  std::vector<Held> held_;
  size_t open_from_ = 0;
  size_t lines_seen_ = 0;
  bool last_empty_ = false;   // the last complete line was empty
  bool result_mode_ = false;  // a "SUCC"/"FAIL" line has followed an empty line
  // The first check, kept over the bytes seen so far.
  bool first_seen_ = false;
  size_t seen_ = 0;
  char last_ = 0, before_last_ = 0;
  bool finished_ = false;
  bool keys_checked_ = false;
  bool header_done_ = false;
  bool skip_next_ = false;
  bool result_next_ = false;
};
