// The small tag markup of the controls' definition languages (grid Format, menu and image
// data, binder and tab definitions): records "<C>id=COL1,title='Item name'</C>" cut into
// tokens and turned into a flat list of open-tag, attribute and close-tag items.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ptr_vector.h"
#include "platform/com/types.h"

// One item of a parsed markup text.
class CTagItem {
 public:
  enum Kind : INT { kEmpty = 0, kOpenTag = 1, kAttribute = 2, kCloseTag = 3 };

  CTagItem() = default;
  CTagItem(const CTagItem& other);
  CTagItem& operator=(const CTagItem& other);
  virtual ~CTagItem();

  // Kind 0, both strings freed.
  void Clear();

  INT kind = kEmpty;
  BSTR name = nullptr;   // tag name or attribute name
  BSTR value = nullptr;  // attribute value; none for tags and attributes without value
};

class CTagItemArray : public CPtrVector<CTagItem> {
 public:
  // Appends a copy of item; returns its index (-1 when memory runs out).
  int Add(const CTagItem& item) { return CPtrVector<CTagItem>::Add(item); }
};

// Longest word, in unquoted characters, that the tokenizer accepts.
constexpr int kMaxMarkupWord = 6144;

// Cuts the next token from *position (a NUL-terminated text) and moves *position past it.
// *token is freed and replaced: one of , / : ; < = > by itself, a brace block "{...}" with
// its braces, or a word (quotes removed, backslash escapes resolved). Returns 1 when a
// token was produced; 0 at the end of the text, for a word longer than kMaxMarkupWord or
// for a "{" without its "}" (the token is then none).
int NextMarkupToken(LPCWSTR* position, BSTR* token);

// Empties result and fills it with the items of text in text order.
void ParseTagMarkup(CTagItemArray& result, LPCWSTR text);

// The same items in one flat list: for a reader that goes through them once (a grid Format of
// thousands of items), without an allocation per item and per string. A name or value that
// stands in the parsed text as it is (nearly all) is a view of that text, which must outlive
// the list's use; one the tokenizer put together (escapes, quoted runs) lives in a text of the
// list's own. A name or value that CTagItem holds as null is absent here (has_name, has_value
// false).
class CTagMarkupList {
 public:
  struct Item {
    INT kind = CTagItem::kEmpty;
    bool has_name = false;
    bool has_value = false;
    bool name_own = false;  // in the list's own text, not in the parsed text
    bool value_own = false;
    uint32_t name_at = 0, name_size = 0;
    uint32_t value_at = 0, value_size = 0;
  };

  size_t size() const { return items_.size(); }
  const Item& operator[](size_t i) const { return items_[i]; }
  std::u16string_view Name(const Item& item) const {
    return Text(item.name_own, item.name_at, item.name_size);
  }
  std::u16string_view Value(const Item& item) const {
    return Text(item.value_own, item.value_at, item.value_size);
  }
  void Clear() {
    items_.clear();
    text_.clear();
    source_ = nullptr;
  }

 private:
  friend void ParseTagMarkup(CTagMarkupList& result, LPCWSTR text);

  std::u16string_view Text(bool own, uint32_t at, uint32_t size) const {
    return own ? std::u16string_view(text_).substr(at, size)
               : std::u16string_view(source_ + at, size);
  }
  // Where text is found: its place in the parsed text (in_source), else in the list's own
  // text, where it is copied; own says which.
  uint32_t Keep(std::u16string_view text, bool in_source, bool& own) {
    own = !in_source;
    return in_source ? static_cast<uint32_t>(text.data() - source_) : Copy(text);
  }
  uint32_t Copy(std::u16string_view text);

  std::vector<Item> items_;
  std::u16string text_;
  const char16_t* source_ = nullptr;  // the parsed text
};

// Empties result and fills it with the items of text in text order, as ParseTagMarkup does.
// The list's names and values may be views of text: it must outlive their use.
void ParseTagMarkup(CTagMarkupList& result, LPCWSTR text);
