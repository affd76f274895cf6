// The HTML parser over libxml2: the tree libxml2 builds is walked without recursion (its
// depth follows the page) and copied into the flat element list.
#include "platform/xml/html_parser.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/sys/utf8.h"

namespace plat::xml {
namespace {

// No network, no error texts on standard error, no blank-node noise; recovering, as a
// browser reads whatever it is given.
constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                         HTML_PARSE_NOWARNING | HTML_PARSE_NOIMPLIED;

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::u16string Text(const xmlChar* text) {
  return text ? plat::utf8::ToUtf16(reinterpret_cast<const char*>(text)) : std::u16string();
}

std::u16string UpperTag(const xmlChar* name) {
  std::u16string tag = Text(name);
  for (auto& c : tag)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return tag;
}

void CopyAttributes(xmlNode* node, HtmlElement* element) {
  for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr));
    element->attributes.emplace_back(Text(attr->name), Text(value));
    xmlFree(value);
  }
}

}  // namespace

int ParseHtml(std::string_view bytes, std::string_view encoding, std::vector<HtmlElement>* out) {
  out->clear();
  if (bytes.size() > kHtmlMaxBytes) return kHtmlTooLarge;
  if (bytes.empty()) return kHtmlParsed;
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  std::string charset(encoding);
  std::unique_ptr<xmlDoc, DocFree> doc(
      htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                     charset.empty() ? nullptr : charset.c_str(), kOptions));
  if (!doc) return kHtmlNotParsed;

  // Depth-first, in document order: each stack entry is a node and its parent's index.
  std::vector<std::pair<xmlNode*, int>> stack;
  std::vector<xmlNode*> top;
  for (xmlNode* n = doc->children; n; n = n->next) top.push_back(n);
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.emplace_back(*it, -1);
  while (!stack.empty()) {
    auto [node, parent] = stack.back();
    stack.pop_back();
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (parent >= 0) (*out)[static_cast<size_t>(parent)].text += Text(node->content);
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) continue;
    if (out->size() >= kHtmlMaxElements) return kHtmlTruncated;
    HtmlElement element;
    element.tag = UpperTag(node->name);
    element.parent = parent;
    if (parent >= 0) element.text_offset = (*out)[static_cast<size_t>(parent)].text.size();
    CopyAttributes(node, &element);
    out->push_back(std::move(element));
    const int index = static_cast<int>(out->size() - 1);
    size_t mark = stack.size();
    for (xmlNode* child = node->children; child; child = child->next)
      stack.emplace_back(child, index);
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }
  return kHtmlParsed;
}

}  // namespace plat::xml
