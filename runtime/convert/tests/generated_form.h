// A well-formed form document of about a given size, the same bytes on every run: style
// sheets, datasets, grids with formats and columns, binders (written last), labels with
// escaped and non-ASCII text, buttons and combos with CSS properties, unmapped and prefixed
// elements, comments and CDATA, scripts with #include lines, and events. The controls stand in
// top-level components elements of about `block_bytes` each (one element when it is at least
// the target). The conversion golden test and the converter benchmark read it.
#pragma once

#include <cstddef>
#include <string>

namespace convert_test {

inline std::string GeneratedForm(size_t target_bytes, size_t block_bytes) {
  std::string d =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<plexo xmlns=\"http://www.example.com/2005/plexos1.5\" xmlns:x=\"urn:extra\" "
      "componentset=\"unicode\" err_lang=\"949\" zorfsrc=\"z.vbs\" width=\"800\" bgcolor=\"#F4F4F4\">\n"
      "<style>column { width: 80; headalign: center; } #amount { align: right; dec: 2; }\n"
      "lugrid { rowheight: 20; } .k { color: red; }</style>\n<model>\n";
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    d += "<ludataset id=\"ds" + n + "\" dataid=\"/q" + n +
         ".do\"><property CacheLoad=\"false\" UseFilter=\"true\"/></ludataset>\n";
  }
  d += "</model>\n";
  // Top-level blocks until the size is reached: each a components element, a script and
  // events, so that several top-level elements are written one after the other.
  for (int block = 0; d.size() < target_bytes; ++block) {
    const std::string b = std::to_string(block);
    const size_t block_start = d.size();
    d += "<components bgcolor=\"#FFFFFF\">\n<!-- block " + b + " -->\n";
    for (int g = 0; d.size() < target_bytes && d.size() - block_start < block_bytes; ++g) {
      const std::string n = b + "_" + std::to_string(g);
      d += "<label id=\"l" + n + "\" left=\"10\" top=\"" + std::to_string(g * 20) +
           "\" color=\"blue\">Label &amp; &lt;text&gt; \xED\x95\x9C\xEA\xB8\x80 " + n +
           "<![CDATA[ a<b ]]></label>\n<lugrid id=\"g" + n +
           "\" left=\"10\" top=\"40\" width=\"700\" height=\"300\" rowheight=\"20\" "
           "font-size=\"9pt\"><property DataID=\"ds1\"/><format>";
      for (int c = 0; c < 12; ++c) {
        const std::string k = std::to_string(c);
        d += "<column id=\"c" + k + "\" title=\"Col &quot;" + k + "&quot;\" data=\"COL_" + k +
             "\" class=\"k\"/>";
      }
      d += "</format><selectioncolor value=\"#FF0000\"/></lugrid>\n<button id=\"b" + n +
           "\" value=\"O'K\" left=\"1\" top=\"2\" cursor=\"hand\"/>\n<lucombo id=\"cb" + n +
           "\" left=\"3\" top=\"4\"/>\n<div class=\"free\" title=\"a &quot;q&quot; b\">free "
           "<x:note x:kind=\"n\">note</x:note> text</div>\n";
      if (g % 40 == 0) {
        d += "<lubinder id=\"bind" + n + "\"><bindinfo><column col=\"A\" ctrl=\"l" + n +
             "\" param=\"{a:'x'}\"/></bindinfo></lubinder>\n";
      }
    }
    d += "</components>\n<script>#include(\"lib" + b +
         ".js\");\nfunction f" + b +
         "(a, b) { if (a &lt; b) { return \"#include(no)\"; } return b; } // #include(\"x.js\");\n"
         "</script>\n<events><event for=\"b" + b +
         "_0\" eventname=\"onclick\">f" + b + "(1, 2);</event></events>\n";
  }
  d += "<frameset id=\"main\" type=\"cols\"><frame id=\"menu\" parent=\"main\" src=\"menu.pxm\" size=\"200\"/></frameset>\n"
       "</plexo>\n";
  return d;
}

}  // namespace convert_test
