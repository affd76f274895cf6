// Where a run of HTML leaves the browser's tokenizer: in text, inside a tag, or inside a
// quoted attribute value. The converter asks it whether what an element writes before its
// children leaves a double-quoted attribute value open (a grid's Format PARAM does), so that
// everything written inside that value can keep its double quotes from ending it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The place of the first `unit` in `text` at or after `from`, or npos: what find does, several
// units at a time (large values and texts are searched this way for their quotes).
size_t FindUnit(std::u16string_view text, char16_t unit, size_t from = 0);
// The place of the last `unit` in `text`, or npos: what rfind does, several units at a time.
size_t FindLastUnit(std::u16string_view text, char16_t unit);

// Appends the text with each double quote written as "&quot;", for a value written between
// double quotes; nothing else is escaped (pages rely on the entities a value already holds).
void AppendQuoteEscaped(std::u16string& out, std::u16string_view text);

class CMarkupScan {
 public:
  // Reads the next piece of markup; pieces join as if written one after the other.
  void Feed(std::u16string_view text);
  // True when the markup read so far ends inside a double-quoted attribute value.
  bool InDoubleQuotedValue() const { return state_ == State::kDoubleValue; }

 private:
  // The states of the HTML tokenizer that decide what a quote means; character references
  // and the finer states of script text do not, and are not told apart.
  enum class State : uint8_t {
    kData,
    kTagOpen,     // after "<"
    kEndTagOpen,  // after "</"
    kTagName,
    kBeforeAttrName,
    kAttrName,
    kAfterAttrName,
    kBeforeAttrValue,
    kDoubleValue,
    kSingleValue,
    kUnquotedValue,
    kAfterQuotedValue,
    kSelfClosing,       // after "/" inside a tag
    kDeclarationOpen,   // after "<!"
    kDeclarationDash,   // after "<!-"
    kCommentStart,      // after "<!--"
    kCommentStartDash,  // after "<!---"
    kComment,
    kBogusComment,
    kRawText,  // inside script, style, textarea, title or xmp
  };
  // Size of the tag name kept: long enough for every element whose text holds no tags.
  static constexpr size_t kNameKept = 8;

  // A tag has ended with ">": text follows, or the text of an element that holds no tags.
  void EndTag();
  // Whether the character at `text[i]` ends the raw text's end tag; advances `i`.
  void ScanRawText(std::u16string_view text, size_t& i);

  State state_ = State::kData;
  char16_t name_[kNameKept] = {};
  size_t name_length_ = 0;  // kNameKept + 1: longer than any name kept
  bool end_tag_ = false;
  int raw_ = -1;            // the element whose text is raw (index into its names)
  size_t raw_matched_ = 0;  // characters of "</name" matched so far
  int dashes_ = 0;          // "-" in a row just before, inside a comment (at most 2)
};
