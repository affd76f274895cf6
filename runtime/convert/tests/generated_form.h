// A well-formed form document of about a given size, the same bytes on every run: style
// sheets, datasets, grids with formats and columns, binders (written last), labels with
// escaped and non-ASCII text, buttons and combos with CSS properties, unmapped and prefixed
// elements, comments and CDATA, scripts with #include lines, and events. The controls stand in
// top-level components elements of about `block_bytes` each (one element when it is at least
// the target). The conversion golden test and the converter benchmark read it.
// RealShapedForm is a form document shaped as real forms are: one model whose datasets carry
// inline rows (a contents element with head columns and data records, about a quarter of the
// bytes), one components element with thousands of controls (grids of 50 columns, labels,
// buttons, combos, binders), one script in CDATA and one events element.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace convert_test {

inline std::string GeneratedForm(size_t target_bytes, size_t block_bytes) {
  std::string d =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<plexo xmlns=\"http://www.example.com/2005/plexos1.5\" xmlns:x=\"urn:extra\" "
      "componentset=\"unicode\" err_lang=\"949\" zorfsrc=\"z.vbs\" width=\"800\" "
      "bgcolor=\"#F4F4F4\">\n"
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
    d += "</components>\n<script>#include(\"lib" + b + ".js\");\nfunction f" + b +
         "(a, b) { if (a &lt; b) { return \"#include(no)\"; } return b; } // #include(\"x.js\");\n"
         "</script>\n<events><event for=\"b" +
         b + "_0\" eventname=\"onclick\">f" + b + "(1, 2);</event></events>\n";
  }
  d += "<frameset id=\"main\" type=\"cols\"><frame id=\"menu\" parent=\"main\" src=\"menu.pxm\" "
       "size=\"200\"/></frameset>\n"
       "</plexo>\n";
  return d;
}

inline std::string RealShapedForm(size_t target_bytes) {
  std::string d =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<plexo xmlns=\"http://www.example.com/2005/plexos1.5\" componentset=\"unicode\" "
      "err_lang=\"949\" width=\"1024\" bgcolor=\"#F4F4F4\">\n"
      "<style>column { width: 80; headalign: center; } #amount { align: right; dec: 2; }\n"
      "lugrid { rowheight: 20; } .k { color: red; }</style>\n<model>\n";
  // The datasets and their inline rows: about a quarter of the document.
  const size_t rows_end = target_bytes / 4;
  for (int i = 0; i < 8 || d.size() < rows_end; ++i) {
    const std::string n = std::to_string(i);
    d += "<ludataset id=\"ds" + n + "\" dataid=\"/q" + n +
         ".do\"><property CacheLoad=\"false\" UseFilter=\"true\" SubsumExpr=\"total\"/>"
         "<contents><head>ID:str(10),NAME:str(40),KIND:str(2),QTY:int,PRICE:decimal(12.2),"
         "MEMO:str(200)</head>\n";
    const size_t stop = i < 7 ? d.size() + rows_end / 8 : rows_end;
    for (int r = 0; d.size() < stop; ++r) {
      const std::string k = std::to_string(r);
      d += "<data>A" + n + "-" + k + ",\xED\x92\x88\xEB\xAA\xA9 &amp; item " + k + ",K" +
           std::to_string(r % 7) + "," + std::to_string(r * 3 % 1000) + "," +
           std::to_string(r % 997) + ".50,memo &lt;" + k + "&gt; for row " + k + "</data>\n";
    }
    d += "</contents></ludataset>\n";
  }
  d += "<lubinder id=\"bind0\"><bindinfo><column col=\"ID\" ctrl=\"l0\" param=\"{a:'x'}\"/>"
       "</bindinfo></lubinder>\n</model>\n<components bgcolor=\"#FFFFFF\">\n";
  // Thousands of controls in the one components element; script and events follow it.
  const size_t controls_end = target_bytes - std::min(target_bytes / 20, size_t{200000});
  for (int g = 0; d.size() < controls_end; ++g) {
    const std::string n = std::to_string(g);
    d += "<label id=\"l" + n + "\" left=\"10\" top=\"" + std::to_string(g * 20 % 5000) +
         "\" color=\"blue\">Label &amp; &lt;text&gt; \xED\x95\x9C\xEA\xB8\x80 " + n +
         "</label>\n<button id=\"b" + n +
         "\" value=\"O'K\" left=\"1\" top=\"2\" cursor=\"hand\"/>\n<lucombo id=\"cb" + n +
         "\" left=\"3\" top=\"4\"/>\n";
    if (g % 4 == 0) {
      d += "<lugrid id=\"g" + n +
           "\" left=\"10\" top=\"40\" width=\"900\" height=\"300\" rowheight=\"20\">"
           "<property DataID=\"ds" +
           std::to_string(g % 8) + "\"/><format>";
      for (int c = 0; c < 50; ++c) {
        const std::string k = std::to_string(c);
        d += "<column id=\"c" + k + "\" title=\"Col &quot;" + k + "&quot;\" data=\"COL_" + k +
             "\" class=\"k\"/>";
      }
      d += "</format></lugrid>\n";
    }
  }
  d += "</components>\n<script><![CDATA[\n";
  for (int f = 0; d.size() < target_bytes - std::min(target_bytes / 40, size_t{100000}); ++f) {
    const std::string n = std::to_string(f);
    d += "function f" + n + "(a, b) { if (a < b && b > 0) { return \"x" + n + "\"; } return b; }\n";
  }
  d += "]]></script>\n<events>\n";
  for (int e = 0; d.size() < target_bytes; ++e) {
    const std::string n = std::to_string(e);
    d += "<event for=\"b" + n + "\" eventname=\"onclick\">f" + n + "(1, 2);</event>\n";
  }
  d += "</events>\n</plexo>\n";
  return d;
}

}  // namespace convert_test
