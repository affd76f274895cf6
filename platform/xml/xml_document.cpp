// The platform's XML document over libxml2 and libxslt. The parse is a push parse in chunks
// (so it can be given up between them) without entity substitution, DTD loading or network
// access, and the process's entity loader refuses every outside resource, so neither a
// document nor a style sheet (xsl:import, xsl:include, document()) can make the system read
// another file or URL. Transformations also run with every file, network and directory
// access of the style sheet forbidden.
#include "platform/xml/xml_document.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/sys/utf8.h"

namespace plat::xml {

namespace {

// Bytes handed to the parser at a time; the cancel mark is read between them.
constexpr size_t kParseChunk = 64 * 1024;
// The longest source line quoted in a parse error.
constexpr size_t kSourceTextLimit = 256;

xmlParserInputPtr RefuseOutsideResource(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

void Quiet(void*, const char*, ...) {}

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseOutsideResource);
    xsltInit();
    xsltSetGenericErrorFunc(nullptr, Quiet);
  });
}

std::u16string Wide(const xmlChar* text) {
  return text ? utf8::ToUtf16(reinterpret_cast<const char*>(text)) : std::u16string();
}

std::string Narrow(std::u16string_view text) { return utf8::FromUtf16(text); }

// A UTF-8 name from the document equal to a UTF-16 name: ASCII units are compared byte for
// byte, a name with any other unit through its UTF-8 form.
bool SameName(const xmlChar* utf8_name, std::u16string_view name) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8_name);
  size_t i = 0;
  for (; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c >= 0x80) return Narrow(name) == reinterpret_cast<const char*>(utf8_name);
    if (c == 0 || p[i] != c) return false;  // stops at the document name's end too
  }
  return p[i] == 0;
}

const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

xmlNodePtr N(void* node) { return static_cast<xmlNodePtr>(node); }

// The text of line `line` (1-based) of the bytes, cut to the limit.
std::u16string SourceLine(std::string_view bytes, int line) {
  size_t start = 0;
  for (int l = 1; l < line && start < bytes.size(); ++l) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) return {};
    start = lf + 1;
  }
  size_t end = bytes.find('\n', start);
  if (end == std::string_view::npos) end = bytes.size();
  std::string text(bytes.substr(start, std::min(end - start, kSourceTextLimit)));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return utf8::ToUtf16(text);
}

// A node's name with its prefix, for an element in a prefixed namespace.
std::u16string QualifiedName(xmlNodePtr n) {
  std::u16string name = Wide(n->name);
  if (n->type == XML_ELEMENT_NODE && n->ns && n->ns->prefix)
    name = Wide(n->ns->prefix) + u":" + name;
  return name;
}

xmlNodePtr FindBelow(xmlNodePtr top, const std::string& name) {
  xmlNodePtr node = top ? top->children : nullptr;
  while (node) {
    if (node->type == XML_ELEMENT_NODE && node->name &&
        std::strcmp(reinterpret_cast<const char*>(node->name), name.c_str()) == 0) {
      return node;
    }
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    while (node && !node->next && node != top) node = node->parent;
    if (!node || node == top) return nullptr;
    node = node->next;
  }
  return nullptr;
}

}  // namespace

// ---- Node ----

bool Node::IsElement() const { return node_ && N(node_)->type == XML_ELEMENT_NODE; }

Node::Kind Node::GetKind() const {
  if (!node_) return Kind::kNone;
  switch (N(node_)->type) {
    case XML_ELEMENT_NODE:
      return Kind::kElement;
    case XML_TEXT_NODE:
      return Kind::kText;
    case XML_CDATA_SECTION_NODE:
      return Kind::kCData;
    case XML_COMMENT_NODE:
      return Kind::kComment;
    case XML_PI_NODE:
      return Kind::kProcessingInstruction;
    default:
      return Kind::kOther;
  }
}

bool Node::IsBlankText() const {
  if (!node_ || N(node_)->type != XML_TEXT_NODE) return false;
  for (const xmlChar* p = N(node_)->content; p && *p; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  }
  return true;
}

std::u16string Node::Name() const { return node_ ? QualifiedName(N(node_)) : std::u16string(); }

bool Node::HasName(std::u16string_view name, bool fold_case) const {
  if (!node_) return false;
  const std::u16string own = Name();
  if (!fold_case) return own == name;
  if (own.size() != name.size()) return false;
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i < own.size(); ++i) {
    if (fold(own[i]) != fold(name[i])) return false;
  }
  return true;
}

Node Node::FirstChild() const { return Node(node_ ? N(node_)->children : nullptr); }
Node Node::NextSibling() const { return Node(node_ ? N(node_)->next : nullptr); }

Node Node::FindElement(std::u16string_view name) const {
  return Node(FindBelow(N(node_), Narrow(name)));
}

std::u16string Node::Attribute(std::u16string_view name, bool* present) const {
  if (present) *present = false;
  if (!IsElement()) return {};
  // The element's own attributes, compared with the name where they stand, without a
  // conversion of the name per call (readers ask for many names an element does not have).
  // Defaults a DTD declares are not attributes of the element and are not looked at.
  xmlAttrPtr attr = N(node_)->properties;
  for (; attr; attr = attr->next) {
    if (SameName(attr->name, name)) break;
  }
  if (!attr) return {};
  if (present) *present = true;
  std::u16string value;
  for (xmlNodePtr c = attr->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE) value += Wide(c->content);
  }
  return value;
}

std::u16string Node::Text() const {
  std::u16string text;
  if (!node_) return text;
  for (xmlNodePtr c = N(node_)->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) text += Wide(c->content);
  }
  return text;
}

namespace {

void AppendTextBelow(xmlNodePtr node, std::u16string* text) {
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      *text += Wide(c->content);
    } else if (c->type == XML_ELEMENT_NODE) {
      AppendTextBelow(c, text);
    }
  }
}

xmlNodePtr FindPrefixed(xmlNodePtr node, const std::u16string_view name) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (QualifiedName(node) == name) return node;
    if (xmlNodePtr hit = FindPrefixed(node->children, name)) return hit;
  }
  return nullptr;
}

}  // namespace

std::u16string Node::TextContent() const {
  std::u16string text;
  if (node_) AppendTextBelow(N(node_), &text);
  return text;
}

Node Node::AppendElement(std::u16string_view name) {
  if (!node_) return Node();
  const std::string n = Narrow(name);
  return Node(xmlNewChild(N(node_), nullptr, X(n), nullptr));
}

void Node::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (!IsElement()) return;
  const std::string n = Narrow(name), v = Narrow(value);
  xmlSetProp(N(node_), X(n), X(v));
}

void Node::AppendText(std::u16string_view text) {
  if (!node_) return;
  const std::string t = Narrow(text);
  xmlAddChild(N(node_), xmlNewTextLen(X(t), static_cast<int>(t.size())));
}

// ---- Document ----

Document::Document() { InitOnce(); }
Document::~Document() {
  if (doc_) xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
}
Document::Document(Document&& other) noexcept : doc_(other.doc_) { other.doc_ = nullptr; }
Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    if (doc_) xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
    doc_ = other.doc_;
    other.doc_ = nullptr;
  }
  return *this;
}

bool Document::Empty() const { return doc_ == nullptr; }

bool Document::Parse(std::string_view bytes, std::u16string_view url, ParseError* error,
                     const std::atomic<bool>* cancel) {
  return ParseBytes(bytes, url, error, cancel, 0);
}

bool Document::ParseText(std::u16string_view text, std::u16string_view url, ParseError* error,
                         Use use) {
  // Handed over as UTF-8 with the declaration's encoding ignored.
  return ParseBytes(Narrow(text), url, error, nullptr,
                    XML_PARSE_IGNORE_ENC | (use == Use::kReadOnly ? XML_PARSE_COMPACT : 0));
}

bool Document::ParseBytes(std::string_view bytes, std::u16string_view url, ParseError* error,
                          const std::atomic<bool>* cancel, int extra_options) {
  if (doc_) xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
  doc_ = nullptr;
  const std::string name = Narrow(url);
  const int head = static_cast<int>(std::min<size_t>(bytes.size(), 4));
  xmlParserCtxtPtr ctxt =
      xmlCreatePushParserCtxt(nullptr, nullptr, bytes.data(), head, name.c_str());
  ParseError failure;
  failure.url = std::u16string(url);
  if (!ctxt) {
    failure.code = kErrorNotWellFormed;
    failure.reason = u"out of memory";
    if (error) *error = failure;
    return false;
  }
  xmlCtxtUseOptions(ctxt,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | extra_options);
  bool cancelled = false;
  size_t at = static_cast<size_t>(head);
  do {
    if (cancel && cancel->load()) {
      cancelled = true;
      break;
    }
    const size_t n = std::min(kParseChunk, bytes.size() - at);
    const bool last = at + n == bytes.size();
    if (xmlParseChunk(ctxt, bytes.data() + at, static_cast<int>(n), last ? 1 : 0) != 0) break;
    at += n;
    if (last) break;
  } while (true);
  const bool ok = !cancelled && ctxt->wellFormed && ctxt->myDoc && at == bytes.size();
  if (ok) {
    doc_ = ctxt->myDoc;
    ctxt->myDoc = nullptr;
  } else {
    if (cancelled) {
      failure.code = kErrorCancelled;
      failure.reason = u"The parse was cancelled.";
    } else {
      const xmlError* e = xmlCtxtGetLastError(ctxt);
      failure.code = e && e->code ? e->code : kErrorNotWellFormed;
      failure.line = e ? e->line : 0;
      failure.line_position = e ? e->int2 : 0;
      std::string reason = e && e->message ? e->message : "The document is not well-formed.";
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
      failure.reason = utf8::ToUtf16(reason);
      failure.source_text = SourceLine(bytes, failure.line);
    }
    failure.file_position = xmlByteConsumed(ctxt);
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    if (error) *error = failure;
  }
  xmlFreeParserCtxt(ctxt);
  return ok;
}

Node Document::Root() const {
  return Node(doc_ ? xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_)) : nullptr);
}

Node Document::FindElement(std::u16string_view name) const {
  if (!doc_) return Node();
  xmlNodePtr root = xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_));
  if (!root) return Node();
  const std::string n = Narrow(name);
  if (root->name && std::strcmp(reinterpret_cast<const char*>(root->name), n.c_str()) == 0) {
    return Node(root);
  }
  return Node(FindBelow(root, n));
}

Node Document::FindPrefixedElement(std::u16string_view name) const {
  if (!doc_) return Node();
  return Node(FindPrefixed(xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_)), name));
}

void Document::Remove(Node node) {
  xmlNodePtr n = N(node.node_);
  if (!doc_ || !n || n->doc != static_cast<xmlDocPtr>(doc_)) return;
  if (n == xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_))) return;
  xmlUnlinkNode(n);
  xmlFreeNode(n);
}

Node Document::CreateRoot(std::u16string_view name) {
  if (doc_) xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  doc_ = doc;
  const std::string n = Narrow(name);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X(n), nullptr);
  xmlDocSetRootElement(doc, root);
  return Node(root);
}

bool Document::Serialize(std::string_view encoding, std::string* out) const {
  if (!doc_ || !out) return false;
  const std::string enc(encoding);
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(enc.c_str());
  if (!handler) return false;
  xmlCharEncCloseFunc(handler);
  xmlChar* mem = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(static_cast<xmlDocPtr>(doc_), &mem, &size, enc.c_str(), 0);
  if (!mem) return false;
  out->assign(reinterpret_cast<const char*>(mem), static_cast<size_t>(size));
  xmlFree(mem);
  return true;
}

bool Document::Transform(const Document& style, std::string* out, ParseError* error) const {
  ParseError failure;
  auto fail = [&](const char16_t* reason) {
    failure.code = kErrorNotWellFormed;
    failure.reason = reason;
    if (error) *error = failure;
    return false;
  };
  if (!doc_ || !style.doc_ || !out) return fail(u"There is no document to transform.");
  xmlDocPtr copy = xmlCopyDoc(static_cast<xmlDocPtr>(style.doc_), 1);
  if (!copy) return fail(u"out of memory");
  xsltStylesheetPtr sheet = xsltParseStylesheetDoc(copy);
  if (!sheet) {
    xmlFreeDoc(copy);
    return fail(u"The style sheet does not compile.");
  }
  xsltTransformContextPtr context = xsltNewTransformContext(sheet, static_cast<xmlDocPtr>(doc_));
  xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  bool ok = context && prefs;
  if (ok) {
    for (xsltSecurityOption option :
         {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
          XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
      xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
    }
    xsltSetCtxtSecurityPrefs(prefs, context);
  }
  xmlDocPtr result = ok ? xsltApplyStylesheetUser(sheet, static_cast<xmlDocPtr>(doc_), nullptr,
                                                  nullptr, nullptr, context)
                        : nullptr;
  ok = result && context->state == XSLT_STATE_OK;
  xmlChar* mem = nullptr;
  int size = 0;
  if (ok) ok = xsltSaveResultToString(&mem, &size, result, sheet) == 0;
  if (ok) out->assign(mem ? reinterpret_cast<const char*>(mem) : "", mem ? size : 0);
  if (mem) xmlFree(mem);
  if (result) xmlFreeDoc(result);
  if (context) xsltFreeTransformContext(context);
  if (prefs) xsltFreeSecurityPrefs(prefs);
  xsltFreeStylesheet(sheet);
  if (!ok) return fail(u"The transformation failed.");
  return true;
}

}  // namespace plat::xml
