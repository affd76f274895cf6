// A long text a control keeps only to give it back (a grid's Format): held as UTF-8, which
// halves markup that is mostly ASCII, when that form gives back exactly the text that came;
// a text with a lone surrogate is held as it came.
#pragma once

#include <string>
#include <string_view>

class CKeptText {
 public:
  void Assign(std::u16string_view text);
  // The text as it was assigned.
  std::u16string Text() const;
  bool empty() const { return narrow_.empty() && wide_.empty(); }

 private:
  std::string narrow_;   // UTF-8, when the text has no lone surrogate
  std::u16string wide_;  // else the text itself
};
