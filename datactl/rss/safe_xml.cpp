// The safe parse of outside XML text.
#include "datactl/rss/safe_xml.h"

#include <libxml/parser.h>

#include <climits>
#include <string>

#include "platform/text/code_page.h"
#include "support/ascii.h"

namespace {

void AppendText(const xmlNode* node, std::string* out) {
  for (const xmlNode* c = node->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content) out->append(reinterpret_cast<const char*>(c->content));
    } else if (c->type == XML_ELEMENT_NODE) {
      AppendText(c, out);
    }
  }
}

}  // namespace

SafeXmlDocument::SafeXmlDocument(std::u16string_view text) {
  const std::string utf8 = plat::text::FromUtf16(text, CP_UTF8);
  if (utf8.size() > INT_MAX) return;
  // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE: entities stay references, no
  // outside DTD or entity is fetched, and the parser's size limits hold.
  doc_ = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

SafeXmlDocument::~SafeXmlDocument() {
  if (doc_) xmlFreeDoc(doc_);
}

const xmlNode* SafeXmlDocument::Root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

// An element's name as the document writes it ("rdf:RDF", "dc:date").
std::string XmlQualifiedName(const xmlNode* node) {
  std::string name = reinterpret_cast<const char*>(node->name);
  if (node->ns && node->ns->prefix)
    name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
  return name;
}

bool XmlNameIs(const xmlNode* node, std::string_view name) {
  return support::EqualFolded(std::string_view(XmlQualifiedName(node)), name);
}

std::u16string XmlText(const xmlNode* node) {
  std::string text;
  AppendText(node, &text);
  return plat::text::ToUtf16(text, CP_UTF8);
}

// The attribute's value, or nothing when the element has none.
std::optional<std::u16string> XmlAttribute(const xmlNode* node, const char* name) {
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    if (std::string_view(reinterpret_cast<const char*>(a->name)) != name) continue;
    std::string value;
    for (const xmlNode* c = a->children; c; c = c->next)
      if (c->content) value.append(reinterpret_cast<const char*>(c->content));
    return plat::text::ToUtf16(value, CP_UTF8);
  }
  return std::nullopt;
}

const xmlNode* XmlFindFirst(const xmlNode* node, std::string_view name) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (XmlQualifiedName(node) == name) return node;
    if (const xmlNode* hit = XmlFindFirst(node->children, name)) return hit;
  }
  return nullptr;
}
