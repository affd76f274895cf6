// The two roads a page takes through the HTML parser. The fast road reads the plain forms of
// HTML (the converter's pages, much hand-made HTML) in one pass over the bytes and hands on
// exactly the events libxml2's parse hands on; on anything else it gives up before the
// handler has seen a thing, and the page goes the libxml2 road from its start.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys/utf8.h"
#include "platform/xml/html_parser.h"

namespace plat::xml {

// Reads a page on the fast road: true when it was read (the result is kHtmlParsed); false when
// it gave up, with the handler not called at all. Only a page named UTF-8 whose bytes are
// well-formed UTF-8 is taken.
bool ParseHtmlFast(std::string_view bytes, std::string_view encoding, HtmlHandler* handler);

// The libxml2 road alone, as ParseHtml takes it when the fast road gives up.
int ParseHtmlLibxml(std::string_view bytes, std::string_view encoding, HtmlHandler* handler);

// A handler that writes each event it is given as a line of text, so that what the two roads
// hand on can be compared whole.
class HtmlEventLog : public HtmlHandler {
 public:
  void OnElement(std::u16string_view tag, std::span<const HtmlAttribute> attributes,
                 int parent) override {
    log += "element " + plat::utf8::FromUtf16(tag) + " in " + std::to_string(parent);
    for (const HtmlAttribute& a : attributes) {
      log += " [" + std::string(a.name) + "]=[" + std::string(a.value) + "]";
      if (a.value.data() == nullptr) log += "(none)";
    }
    log += "\n";
  }
  void OnText(size_t index, std::u16string_view text) override {
    log += "text of " + std::to_string(index) + " [" + plat::utf8::FromUtf16(text) + "]\n";
  }
  std::string log;
};

}  // namespace plat::xml
