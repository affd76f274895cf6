// The fast road of the HTML parser against the libxml2 road: every page it reads gives the
// very events libxml2 gives, in the same order; every page it cannot read so is given up on
// before the handler sees anything.
#include "platform/xml/html_fast.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::xml::HtmlEventLog;

struct Case {
  const char* name;
  std::string page;
  bool fast;  // whether the fast road reads it
};

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

void ExpectSameEvents(const Case& c, const char* encoding = "utf-8") {
  SCOPED_TRACE(c.name);
  HtmlEventLog slow;
  EXPECT_EQ(plat::xml::ParseHtmlLibxml(c.page, encoding, &slow), plat::xml::kHtmlParsed);
  HtmlEventLog fast;
  const bool read = plat::xml::ParseHtmlFast(c.page, encoding, &fast);
  EXPECT_EQ(read, c.fast);
  if (read) {
    EXPECT_EQ(fast.log, slow.log);
  } else {
    EXPECT_EQ(fast.log, "");
  }
  // The whole parse gives libxml2's events either way.
  HtmlEventLog both;
  plat::xml::ParseHtml(c.page, encoding, &both);
  EXPECT_EQ(both.log, slow.log);
}

TEST(HtmlFastTest, ReadsPlainPagesAsLibxml2Does) {
  const Case cases[] = {
      {"a whole page with blank text between its parts",
       "<html>\n<head>\n  <title>T</title>\n</head>\n<body bgcolor=white>\n<p>one</p>\n</body>\n"
       "</html>\n",
       true},
      {"quoted, unquoted and bare attributes",
       "<body><input TYPE=checkbox Checked name = 'a b' value=\"x>y<z\" data-x=1/>"
       "<option selected>o</option><a href=x/>l</a><p b=>c</p><p b= >c</p>"
       "<p x=\"1\"y='2'>d</p><p _a=1 :b=2 .c=3 d:e=4 f.g-h=5>e</p></body>",
       true},
      {"empty values and line breaks in values",
       "<body><param name=\"\" value='line\nnext'><param\tname\n=\n\"t\"></body>", true},
      {"references in attribute values",
       "<p title=\"&quot;a&quot; &amp; &lt;b&gt; &#65;&#x42;&#X43; &#x1F600; &nbsp;&copy;\">x</p>",
       true},
      {"ampersands that start no reference",
       "<p a=\"x && y &\" b='?a=1&b=2&c' c=\"&unknown; &amp &Amp; &a.b; &a-b;\" d=&quot;x>t</p>",
       true},
      {"references in text",
       "<p>&lt;tag&gt; &amp; &quot;&#8364;&#x20AC; &nbsp;&euro; && &x &unknown; a&b=c</p>", true},
      {"characters outside ASCII",
       "<p title=\"\xEA\xB0\x80\xEF\xBF\xBD\">\xEA\xB0\x80 \xF0\x9F\x98\x80 \xEF\xBC\xA1</p>",
       true},
      {"a META naming another charset",
       "<html><head><meta charset=\"euc-kr\"><meta http-equiv=\"Content-Type\" "
       "content=\"text/html; charset=euc-kr\"></head><body>\xEA\xB0\x80</body></html>",
       true},
      {"carriage returns",
       "<html>\r\n<body>\r\n<p a=\"1\r\n2\" b=3\rc=4>x\r\ny\r</p>\r\n</body>\r\n</html>\r\n", true},
      {"empty elements and XML-style ends",
       "<body><div>a<br>b<img src=x>c<div/>d<span />e<hr/>f</div></body>", true},
      {"the same tag nested where that closes nothing",
       "<div><div><span><span>x</span></span></div></div><table><tr><td><table><tr><td>y"
       "</td></tr></table></td></tr></table>",
       true},
      {"elements left open at the end", "<html><body><div>a<span>b", true},
      {"script and style content",
       "<html><head><script>if (a < b && c > d) x = \"</b>\";</script><style>p > a {}</style>"
       "</head><body><script></script><SCRIPT type=x>1</SCRIPT ><script>a<b</script></body></html>",
       true},
      {"comments",
       "<!-- first --><html><!-- in --><body>a<!--b-->c<!---->d</body></html><!--end-->", true},
      {"later elements at the top go under the first", "<p>a</p><p>b</p>\n<div>c</div>", true},
      {"a comment first keeps later elements at the top", "<!--x-->\n<p>a</p><p>b</p>", true},
      {"blank text at the top and in HTML and HEAD",
       "  \n<html> \t<head>\n</head> <body> </body>\n</html>\n  ", true},
      {"a long run of text in pieces",
       "<body><p>" + Repeat("0123456789", 150) + "&amp;" + Repeat("abc", 400) + "</p><p>" +
           Repeat(" ", 2000) + "</p></body>",
       true},
      {"a long attribute value", "<param value=\"" + Repeat("&quot;x&quot;;", 2000) + "\">", true},
      {"names in upper and mixed case", "<HTML><Body><DIV ID=a CLASS=B>x</div></BODY></HTML>",
       true},
      {"an end tag with blanks", "<div><p>x</p   ></div\n>", true},
      {"the same tag nested where that closes the first", "<body><p>a<p>b</body>", false},
      {"a tag that closes another", "<ul><li>a<li>b</ul>", false},
      {"a table row closing a cell", "<table><tr><td>a<tr><td>b</table>", false},
      {"a DOCTYPE", "<!DOCTYPE html><html></html>", false},
      {"a processing instruction", "<?xml version=\"1.0\"?><html></html>", false},
      {"CDATA", "<div><![CDATA[x]]></div>", false},
      {"a '<' that starts no tag", "<p>a < b</p>", false},
      {"an end tag of no open element", "<div>a</span></div>", false},
      {"an end tag of an outer element", "<div><span>a</div>", false},
      {"an end tag of an empty element", "<p>a<br></br></p>", false},
      {"text in HEAD", "<html><head>title</head></html>", false},
      {"text at the top", "<p>a</p>tail", false},
      {"text directly in HTML", "<html>a<body></body></html>", false},
      {"a reference directly in HTML", "<html>&amp;</html>", false},
      {"a long blank run in HTML", "<html>" + Repeat(" ", 1200) + "<body></body></html>", false},
      {"a second HTML", "<html><body><html></html></body></html>", false},
      {"HEAD below the top element's children", "<html><body><head></head></body></html>", false},
      {"BODY in BODY", "<body><div><body></body></div></body>", false},
      {"a repeated attribute", "<p a=1 A=2>x</p>", false},
      {"a character reference without ';'", "<p>&#65x</p>", false},
      {"a character reference to nothing", "<p title=\"&#0;\">x</p>", false},
      {"a reference to a surrogate", "<p>&#xD800;</p>", false},
      {"a reference past Unicode", "<p>&#x110000;</p>", false},
      {"a reference without digits", "<p>&#;</p>", false},
      {"a NUL byte", std::string("<p>a\0b</p>", 10), false},
      {"a control character", "<p>a\x01</p>", false},
      {"U+FFFE", "<p>\xEF\xBF\xBE</p>", false},
      {"a byte order mark", "\xEF\xBB\xBF<p>a</p>", true},
      {"a byte order mark and text", "\xEF\xBB\xBF\xEF\xBB\xBF<p>a</p>", false},
      {"a byte order mark alone", "\xEF\xBB\xBF", false},
      {"a byte order mark and blanks", "\xEF\xBB\xBF \n", true},
      {"a prefixed tag name", "<o:p>x</o:p>", false},
      {"a tag name with a dot", "<a.b>x</a.b>", false},
      {"an unfinished start tag", "<p a=\"1\"", false},
      {"an unfinished comment", "<p>a<!-- b", false},
      {"a comment with -- inside", "<p><!-- a -- b --></p>", false},
      {"a comment closed at once", "<p><!-->a</p>", false},
      {"a stray '/' in a start tag", "<p / a=1>x</p>", false},
      {"a script without its end tag", "<script>x", false},
      {"a script opening with a tag", "<script><b>x</b></script>", false},
      {"a script closed by a longer name", "<script>x</scripts>y</script>", false},
      {"nesting deeper than the fast road reads", Repeat("<div>", 300), false},
      {"text cut by comments far more often than by tags",
       "<p>" + Repeat("x<!---->", 2000) + "</p>", false},
      {"text cut by comments now and then", Repeat("<p>a<!---->b<!-- -->c</p>", 500), true},
  };
  for (const Case& c : cases) ExpectSameEvents(c);
}

// The bytes a run stops at (a quote, "&", "<", a blank, a control character, U+FFFE), at each
// place in and around the blocks that are skipped whole.
TEST(HtmlFastTest, RunsStopWhereverTheirEndFalls) {
  struct Stop {
    const char* name;
    const char* bytes;
    bool fast;
  };
  const Stop stops[] = {
      {"reference", "&quot;", true},
      {"line feed", "\n", true},
      {"tab", "\t", true},
      {"carriage return", "\r", true},
      {"kept ampersand", "& ", true},
      {"character", "\xEF\xBC\xA1", true},
      {"control", "\x1F", false},
      {"U+FFFF", "\xEF\xBF\xBF", false},
  };
  for (const Stop& stop : stops) {
    for (size_t n = 0; n <= 40; ++n) {
      const std::string before(n, 'x');
      const std::string after(40 - n, 'y');
      const std::string run = before + stop.bytes + after;
      ExpectSameEvents({stop.name,
                        "<p a=\"" + run + "\" b='" + run + "' c=" + before + "&amp;" + after + ">" +
                            run + "<b>" + run + "</b></p>",
                        stop.fast});
    }
  }
}

// Pages whose charset libxml2 decides itself go its road.
TEST(HtmlFastTest, LeavesCharsetDecisionsToLibxml2) {
  const Case page{"plain", "<p>\xEA\xB0\x80</p>", true};
  ExpectSameEvents(page, "utf-8");
  ExpectSameEvents(page, "UTF-8");
  ExpectSameEvents({"no charset named", page.page, false}, "");
  ExpectSameEvents({"another charset", "<p>a</p>", false}, "euc-kr");
  ExpectSameEvents({"not UTF-8", "<p>\xB0\xA1</p>", false}, "utf-8");
}

// Near the bound on elements the page goes the libxml2 road, which cuts it there.
TEST(HtmlFastTest, BoundsHoldOnEitherRoad) {
  std::string many;
  for (size_t i = 0; i <= plat::xml::kHtmlMaxElements; ++i) many += "<b></b>";
  HtmlEventLog fast;
  EXPECT_FALSE(plat::xml::ParseHtmlFast(many, "utf-8", &fast));
  std::vector<plat::xml::HtmlElement> all;
  EXPECT_EQ(plat::xml::ParseHtml(many, "utf-8", &all), plat::xml::kHtmlTruncated);
  EXPECT_EQ(all.size(), plat::xml::kHtmlMaxElements);
}

}  // namespace
