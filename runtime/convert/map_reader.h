// The PlexMap reader: a table-driven byte tokenizer that cuts mapping-table text into item,
// assignment and group events for the compiler. It knows no keywords; a class table tells it
// which bytes are special, and one callback receives every event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Byte classes of the class table.
constexpr uint32_t kMapClassSeparator0 = 0;
constexpr uint32_t kMapClassSeparator = 1;  // "," and, by default, blank and tab
constexpr uint32_t kMapClassAssign = 2;     // "=" ":"
constexpr uint32_t kMapClassOpen = 3;       // "("
constexpr uint32_t kMapClassClose = 4;      // ")"
constexpr uint32_t kMapClassQuote = 5;      // double quote
constexpr uint32_t kMapClassEnd = 6;        // ";"
constexpr uint32_t kMapClassComment = 7;    // "#"
constexpr uint32_t kMapClassLineEnd = 8;    // ends a comment, otherwise stays in the word
constexpr uint32_t kMapClassDrop = 9;       // dropped wherever it stands
constexpr uint32_t kMapClassKeep = 10;      // stays in the word
constexpr uint32_t kMapClassFlush = 11;     // raises the pending word as an item

// Event kinds handed to the callback.
constexpr int kMapEventItem = 1;
constexpr int kMapEventAssign = 2;  // sub-kind 0: name = value; 1: name = (
constexpr int kMapEventOpen = 3;
constexpr int kMapEventClose = 4;  // sub-kind 2: closes name = (...); 0: anonymous group
constexpr int kMapEventStatementEnd = 6;
constexpr int kMapEventError = 11;

// Callback and Feed results.
constexpr int kMapGoOn = 1;
constexpr int kMapStop6 = 6;
constexpr int kMapStop7 = 7;
constexpr int kMapCarryError = 0;

// Bounds of the reader.
constexpr size_t kMapTokenStackDepth = 40;
constexpr size_t kMapCarryMaximum = 4096;

struct PlexMapClassEntry {
  unsigned char byte;  // 0 ends the table
  uint32_t cls;
  uint32_t arg;
};

class CPlexMapReader;

// (reader, special byte, event kind, sub-kind, text, second text, user pointer). The texts
// are valid during the call only. Answer kMapGoOn to go on, 6 or 7 to stop the reader (the
// callback then leaves its message with SetErrorText).
using PlexMapEventCallback = int (*)(CPlexMapReader* reader, unsigned char byte, int kind,
                                     int sub_kind, std::string_view text, std::string_view text2,
                                     void* user);

class CPlexMapReader {
 public:
  // classes: entries ending with a zero byte. LF (class 8), blank and tab (class 1) are
  // registered unless the table lists them. Null only when memory runs out.
  static std::unique_ptr<CPlexMapReader> Create(const PlexMapClassEntry* classes,
                                                PlexMapEventCallback callback, void* user);

  // Processes the bytes. 1 on success; 6 or 7 when the callback stopped the reader; 0 when
  // an unfinished token at the end of the chunk exceeds the carry maximum. With `final`
  // the reader finishes after the bytes.
  int Feed(const char* data, size_t length, bool final);
  // Raises the pending word as an item and reports groups, quotations and comments left
  // open on the standard output. Always 1.
  int Finish();

  int Line() const { return line_; }
  int Column() const { return column_; }
  const std::string& ErrorText() const { return error_text_; }
  void SetErrorText(std::string_view text) { error_text_ = text; }
  // The outermost group, or else the quotation or comment, still open where the text ended:
  // what it is ("the group \"name\"", "a quotation", "a comment") and the line it opened on.
  // False when everything opened was closed.
  bool Unclosed(std::string* what, int* line) const;
  // The "=" or ":" that made the innermost pending name (0 before any).
  unsigned char LastAssignChar() const { return last_assign_; }

 private:
  CPlexMapReader() = default;

  enum StackKind { kPendingName = 2, kOpenGroup = 3, kOpenQuote = 5, kOpenComment = 7 };
  struct StackEntry {
    std::string text;
    int kind;
    int line = 0;  // where it opened
  };
  // Dispatch results beyond the callback's answers.
  static constexpr int kKeep = 2;   // the byte stays in the word
  static constexpr int kDrop = 3;   // the byte is dropped, the word goes on
  static constexpr int kDefer = 4;  // the top entry lets the byte's own class decide
  static constexpr int kNewToken = 1;

  uint32_t ClassOf(unsigned char b) const { return classes_[b].cls; }
  bool IsSpecial(unsigned char b) const { return classes_[b].registered; }
  bool IsOrdinary(int next) const {
    return next >= 0 && !IsSpecial(static_cast<unsigned char>(next));
  }

  int Dispatch(unsigned char b, int next);
  int TopHandler(const StackEntry& top, unsigned char b, int next);
  int OwnHandler(unsigned char b, int next);
  int HandleSeparator(unsigned char b, int next);
  int HandleAssignTop(unsigned char b);
  int HandleClose(unsigned char b);
  int HandleStatementEnd(unsigned char b);
  bool Push(int kind, std::string_view text);
  int Raise(unsigned char b, int kind, int sub_kind, std::string_view t1, std::string_view t2);
  int ProcessByte(unsigned char b, int next);
  void AppendToken(char c);
  void ResetToken();

  struct ClassSlot {
    bool registered = false;
    uint32_t cls = 0;
    uint32_t arg = 0;
  };
  ClassSlot classes_[256];
  std::vector<StackEntry> stack_;
  std::string token_;        // the visible part of the current token
  bool token_cut_ = false;   // a dropped byte ended the visible part; later bytes are hidden
  int deferred_blank_ = -1;  // a blank or tab at the end of a chunk, decided by the next byte
  int line_ = 1;
  int column_ = 1;
  unsigned char last_assign_ = 0;
  int stopped_ = 0;
  bool carry_failed_ = false;
  std::string error_text_;
  PlexMapEventCallback callback_ = nullptr;
  void* user_ = nullptr;
};
