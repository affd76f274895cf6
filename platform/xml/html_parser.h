// The HTML parser that reads pages: libxml2's HTML parser, in recovering mode, without
// network access and without external entities, turns the bytes of a page (outside input)
// into its elements in document order, each with its attributes, its parent and the text
// directly inside it. Element and attribute names come out as HTML names them: elements in
// upper case (the DOM's tagName), attributes in lower case.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::xml {

// Bounds on what a page may make the parser hold, whatever its size.
constexpr size_t kHtmlMaxBytes = 32u << 20;  // a page larger than this is refused
constexpr size_t kHtmlMaxElements = 200000;  // elements kept; the rest of the page is dropped

// Results of ParseHtml.
constexpr int kHtmlParsed = 0;
constexpr int kHtmlTooLarge = 1;   // more than kHtmlMaxBytes
constexpr int kHtmlNotParsed = 2;  // the parser gave no document at all
constexpr int kHtmlTruncated = 3;  // parsed, but only the first kHtmlMaxElements were kept

struct HtmlElement {
  std::u16string tag;  // upper case: "INPUT", "OBJECT"
  std::vector<std::pair<std::u16string, std::u16string>> attributes;  // in source order
  int parent = -1;      // index of the parent element in the list; -1 at the top
  std::u16string text;  // the text nodes directly inside, joined
  // How much of the parent's text came before this element: where it sits in that text.
  size_t text_offset = 0;
};

// Parses a page. `encoding` is the charset the transport named ("utf-8", "euc-kr"); empty
// lets the page's own META charset or the parser's guess decide. An empty page gives
// kHtmlParsed and no elements.
int ParseHtml(std::string_view bytes, std::string_view encoding, std::vector<HtmlElement>* out);

// An attribute as a parse hands it on: its name and value as well-formed UTF-8, the form the
// parser reads them in (what was not UTF-8 in the page is U+FFFD here, as in the list form).
struct HtmlAttribute {
  std::string_view name;
  std::string_view value;
};

// What a parse hands on as it reads, for a caller that keeps the elements in a model of its
// own (no list of HtmlElement is made). Elements are numbered from 0 in document order.
class HtmlHandler {
 public:
  virtual ~HtmlHandler() = default;
  // An element starts: its tag (upper case), its attributes in source order and its
  // parent's number (-1 at the top). The views last only for the call.
  virtual void OnElement(std::u16string_view tag, std::span<const HtmlAttribute> attributes,
                         int parent) = 0;
  // Text directly inside element `index`, to be joined to what it already holds.
  virtual void OnText(size_t index, std::u16string_view text) = 0;
};

// As above, with the elements and their text going to the handler. The results are those of
// the list form; with kHtmlNotParsed, elements the handler was given do not count.
int ParseHtml(std::string_view bytes, std::string_view encoding, HtmlHandler* handler);

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsWellFormedUtf8(std::string_view bytes);

}  // namespace plat::xml
