// The platform's XML document: text parsed into an element tree without ever reading another
// file or URL (no DTD is loaded, no outside entity is fetched, entities are not substituted,
// no network access), walked by element; documents built and written out in an encoding; and
// XSL transformation with every file, network and output access of the style sheet refused.
// Text is UTF-16 at this interface.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace plat::xml {

// What a failed parse tells: the parser's error code, the document's URL, the line and the
// position in it (1-based), the byte position in the document, the reason and the source line.
struct ParseError {
  long code = 0;
  std::u16string url;
  int line = 0;
  int line_position = 0;
  long file_position = 0;
  std::u16string reason;
  std::u16string source_text;
};

// The parser's code for input that is not XML, and for a parse given up on request.
constexpr long kErrorNotWellFormed = 4;
constexpr long kErrorCancelled = 0x800704C7;

class Document;

// A node of a document: a handle that stays valid as long as its document.
class Node {
 public:
  Node() = default;
  explicit operator bool() const { return node_ != nullptr; }
  bool IsElement() const;
  // What kind of node it is; readers that tolerate only elements and blank text between
  // them tell comments, processing instructions and text apart.
  enum class Kind { kNone, kElement, kText, kCData, kComment, kProcessingInstruction, kOther };
  Kind GetKind() const;
  // A text node made only of blanks, tabs, carriage returns and line feeds.
  bool IsBlankText() const;
  // The element's name as the document writes it, with its prefix ("rdf:RDF", "dc:date").
  std::u16string Name() const;
  // Name() compared with the name, A to Z folded when fold_case is set.
  bool HasName(std::u16string_view name, bool fold_case = false) const;
  Node FirstChild() const;
  Node NextSibling() const;
  // The first descendant element (in document order) with the name, the node itself
  // excluded; empty when there is none.
  Node FindElement(std::u16string_view name) const;
  // The attribute's value; *present tells whether the element has it.
  std::u16string Attribute(std::u16string_view name, bool* present = nullptr) const;
  // The text of the node's text and CDATA children, in order. Entity references are not
  // expanded: their text is not part of it.
  std::u16string Text() const;
  // The text of every text and CDATA node below the node, through child elements, in
  // document order (entity references are not expanded either).
  std::u16string TextContent() const;
  // Calls f(child) for each child element, in order.
  template <class F>
  void ForEachChildElement(F&& f) const {
    for (Node c = FirstChild(); c; c = c.NextSibling()) {
      if (c.IsElement()) f(c);
    }
  }

  // Building: appends a child element (returned), sets an attribute, appends text.
  Node AppendElement(std::u16string_view name);
  void SetAttribute(std::u16string_view name, std::u16string_view value);
  void AppendText(std::u16string_view text);

 private:
  friend class Document;
  explicit Node(void* node) : node_(node) {}
  void* node_ = nullptr;
};

class Document {
 public:
  Document();
  ~Document();
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Parses the bytes (white space kept) in place of what the document held. `url` names the
  // document in errors. A set `cancel` stops the parse between chunks. False with *error
  // filled when the bytes are not well-formed XML or the parse was cancelled.
  bool Parse(std::string_view bytes, std::u16string_view url, ParseError* error,
             const std::atomic<bool>* cancel = nullptr);
  // What a parsed document is for. One that is only read (walked, parts of it removed), never
  // added to or changed, holds its short texts inside their nodes: most attribute values then
  // cost no allocation of their own.
  enum class Use { kAny, kReadOnly };
  // Parses text that has already been decoded: it is read as UTF-16, whatever encoding its
  // declaration names.
  bool ParseText(std::u16string_view text, std::u16string_view url, ParseError* error,
                 Use use = Use::kAny);
  bool Empty() const;
  // The root element, or an empty node.
  Node Root() const;
  // The first element with the name anywhere in the document.
  Node FindElement(std::u16string_view name) const;
  // The first element, in document order from the root, whose name with its prefix is
  // `name` exactly ("rdf:RDF" finds only the prefixed form, "rss" only the bare one).
  Node FindPrefixedElement(std::u16string_view name) const;
  // Takes the node out of the document and frees it with everything below it; its handle and
  // every handle into it are invalid afterwards. Freeing a part as soon as it has been read
  // keeps a large document's walk in memory that is still warm.
  void Remove(Node node);

  // Starts a new document with the root element (returned).
  Node CreateRoot(std::u16string_view name);
  // The document's text in the encoding, led by an XML declaration naming it; false when
  // the encoding is unknown or the document is empty.
  bool Serialize(std::string_view encoding, std::string* out) const;

  // Transforms the document with a style sheet document; *out is the result's text. False
  // with *error filled when the style sheet does not compile or the transformation fails.
  bool Transform(const Document& style, std::string* out, ParseError* error) const;

 private:
  bool ParseBytes(std::string_view bytes, std::u16string_view url, ParseError* error,
                  const std::atomic<bool>* cancel, int extra_options);
  void* doc_ = nullptr;
};

}  // namespace plat::xml
