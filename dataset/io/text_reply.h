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

// The reply is read in two stages. Its first read (the bytes that arrived until the first
// check passes, see IsSingleBlock) is tidied as a whole by the rule of TrimResultLines (but an
// empty last line stays while the reply goes on), and its first line may be the constant-key
// line. Every later line is read as it ends: an empty line means that the next line is the
// result line. What the reader holds is the first read until its check passes, then only the
// line still arriving.
class CTextReplyReader {
 public:
  enum class State { kMore, kEnded, kStopped };

  // `append`: a constant-key line is not recognised (the first line is the header).
  explicit CTextReplyReader(bool append) : append_(append) {}

  // Reads the complete lines of the bytes (with what earlier calls left over).
  State Feed(std::string_view bytes, ITextReplySink& sink);
  // The end of the reply: a first read whose check has not passed is read as it is, and a
  // last line without its line feed is read as a line.
  State Finish(ITextReplySink& sink);
  // The bytes the reader holds: those of a first read whose check has not passed, the line
  // still arriving, and the blank lines of the first read that wait for the line after them.
  size_t Pending() const;

  // Helpers of the first check, as the dataset applies them: true while the text holds no
  // line feed at a position i >= 2 whose byte at i - 2 is not a line feed.
  static bool IsSingleBlock(std::string_view text);
  // Removes blank lines: when a "SUCC"/"FAIL" line follows an empty line, only lines that
  // precede an empty line and are empty, " " or "\t" (one empty line stays); otherwise every
  // empty, " " or "\t" line. The reader applies this rule to the lines of the first read.
  static void TrimResultLines(std::vector<std::string>& lines);

 private:
  // Line splitting (quotes keep line feeds in the line), with the line still arriving.
  struct Splitter {
    std::string line;
    char quote = 0;
    bool escape_in_quote = false;
  };
  // Splits the bytes, calling `on_line` with each line that ends; stops when it says false.
  template <typename OnLine>
  static bool Split(Splitter& split, std::string_view bytes, OnLine&& on_line);

  // Reads the first read: the bytes held (`held`) and those of this call (`bytes`); at the
  // end of the reply the line still arriving is its last line.
  void ReadFirst(std::string_view held, std::string_view bytes, bool at_end, ITextReplySink& sink);
  // One line of the first read, with the blank lines it decides.
  bool FirstLine(const std::string& line, ITextReplySink& sink);
  void TakeRun(ITextReplySink& sink);
  // One line after the tidy: the constant keys, the header, or a line after it.
  void Take(std::string_view line, ITextReplySink& sink);
  // One line after the header: a row, a skipped title, the empty line or the result line.
  void ReadLine(std::string_view line, ITextReplySink& sink);

  bool append_;
  State state_ = State::kMore;
  Splitter split_;
  // The first check, kept over the bytes seen so far, and the bytes of the first read held
  // until it passes.
  bool first_seen_ = false;
  size_t seen_ = 0;
  char last_ = 0, before_last_ = 0;
  std::string first_;
  bool first_checked_ = false;
  // While the first read is read: whether it keeps the blank lines before no empty line, its
  // line count, whether its last line was empty, and its blank lines since the last empty one
  // ('\n' for an empty line), which stay when a line that is not blank follows them.
  bool first_keeps_blanks_ = false;
  size_t first_lines_ = 0;
  bool last_empty_ = false;
  std::string run_;
  bool keys_checked_ = false;
  bool header_done_ = false;
  bool skip_next_ = false;
  bool result_next_ = false;
};
