// An XML document parsed from text for reading only, with the outside-input settings: no
// network access, no DTD loading, no entity substitution, bounded depth (libxml2's default),
// no error output. The text is handed to the parser as UTF-8, whatever its declaration says.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>

class SafeXmlDocument {
 public:
  explicit SafeXmlDocument(std::u16string_view text);
  ~SafeXmlDocument();
  SafeXmlDocument(const SafeXmlDocument&) = delete;
  SafeXmlDocument& operator=(const SafeXmlDocument&) = delete;

  // The root element, or null when the text did not parse.
  const xmlNode* Root() const;

 private:
  xmlDoc* doc_ = nullptr;
};

// Reading helpers over the parsed tree.
// An element's name as the document writes it ("rdf:RDF", "dc:date").
std::string XmlQualifiedName(const xmlNode* node);
// The name compared with A to Z folded.
bool XmlNameIs(const xmlNode* node, std::string_view name);
// The node's own and its descendants' character data (entity references are not expanded).
std::u16string XmlText(const xmlNode* node);
// The attribute's value, or nothing when the element has none.
std::optional<std::u16string> XmlAttribute(const xmlNode* node, const char* name);
// The first element of that exact name at or after node, in document order.
const xmlNode* XmlFindFirst(const xmlNode* node, std::string_view name);

template <class F>
void XmlForEachChild(const xmlNode* parent, F&& f) {
  for (const xmlNode* c = parent->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) f(c);
}
