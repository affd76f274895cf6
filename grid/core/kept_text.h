// A long text a control keeps only to give it back (a grid's Format): held as UTF-8, which
// halves markup that is mostly ASCII, when that form gives back exactly the text that came;
// a text with a lone surrogate is held as it came. A text that the page holds already (the
// PARAM it was loaded from) is shared with the page rather than copied.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/com/property_bag.h"

class CKeptText {
 public:
  void Assign(std::u16string_view text);
  // Holds source's text in place of the kept copy when the two are the same text; else
  // keeps what it has.
  void ShareIfSame(const plat::SharedUtf8& source);
  // The text as it was assigned.
  std::u16string Text() const;
  bool empty() const { return Narrow().empty() && wide_.empty(); }

 private:
  std::string_view Narrow() const { return owner_ ? shared_ : std::string_view(narrow_); }

  std::string narrow_;   // UTF-8, when the text has no lone surrogate
  std::u16string wide_;  // else the text itself
  // The shared UTF-8 text in place of narrow_, and what keeps it.
  std::shared_ptr<const void> owner_;
  std::string_view shared_;
};
