// The page parser over three pages: one of the converter's shape (objects whose PARAM values
// are long and full of &quot;), which the fast road reads; an ordinary hand-written page
// (a DOCTYPE, list items and paragraphs left to close themselves), which it gives up on at
// once; and the converter's page with one such paragraph at its very end, which it gives up
// on after reading all the rest (its worst case). The yardstick is the libxml2 road alone
// over the same page in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "platform/xml/html_fast.h"

namespace {

// Counts what a parse hands on, so that the handler costs next to nothing.
class CountingHandler : public plat::xml::HtmlHandler {
 public:
  void OnElement(std::u16string_view, std::span<const plat::xml::HtmlAttribute> attributes,
                 int) override {
    ++elements;
    for (const auto& a : attributes) bytes += a.value.size();
  }
  void OnText(size_t, std::u16string_view text) override { bytes += text.size(); }
  size_t elements = 0;
  size_t bytes = 0;
};

std::string ConverterPage(size_t grids) {
  std::string page =
      "\xEF\xBB\xBF<html>\n<head>\n<script language=\"JavaScript\">\nvar a = 1;\n"
      "if (a < 2 && a > 0) { a = 3; }\n</script>\n<style >p { color: red; }</style>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
  std::string format;
  for (int c = 0; c < 60; ++c) {
    format += "<C> id=&quot;COL" + std::to_string(c) + "&quot; name=&quot;Column &amp; " +
              std::to_string(c) + "&quot; width=80 </C>";
  }
  for (size_t g = 0; g < grids; ++g) {
    page += "<object classid=\"CLSID:0000\" id=\"grid" + std::to_string(g) +
            "\" ><param name=\"Format\" value=\"" + format +
            "\"><param name=\"Editable\" value=\"true\"></object>\n";
  }
  page += "</head>\n<body>\n";
  for (size_t i = 0; i < grids * 4; ++i) {
    page += "<span id=\"s" + std::to_string(i) + "\" style=\"left:10px;top:20px\">Label &amp; " +
            "\xEA\xB0\x80</span><input type=text id=\"e" + std::to_string(i) + "\" value=\"\">\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

std::string OrdinaryPage(size_t sections) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n<title>Notes</title>\n"
      "<link rel=stylesheet href=site.css>\n</head>\n<body>\n<ul class=nav>\n<li><a href=/>Home"
      "</a>\n<li><a href=/about>About</a>\n</ul>\n";
  for (size_t s = 0; s < sections; ++s) {
    page += "<h2 id=s" + std::to_string(s) + ">Section " + std::to_string(s) +
            "</h2>\n<p>Some text &amp; more text, with a <a href=\"/x?a=1&b=2\">link</a>.\n"
            "<p>Another&nbsp;paragraph <b>bold</b> <i>italic</i>.\n<table>\n<tr><td>1<td>2\n"
            "<tr><td>3<td>4\n</table>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

struct Page {
  const char* name;
  std::string bytes;
  bool fast;  // whether the fast road reads it
};

const std::vector<Page>& Pages() {
  static const std::vector<Page> pages = [] {
    std::vector<Page> out;
    out.push_back({"converter", ConverterPage(150), true});
    out.push_back({"ordinary", OrdinaryPage(2000), false});
    std::string late = ConverterPage(150);
    late.insert(late.rfind("</body>"), "<p>a<p>b");
    out.push_back({"late_give_up", std::move(late), false});
    return out;
  }();
  return pages;
}

// Both roads give the same events on every page, and each page takes the road it is meant to.
bool Check() {
  for (const Page& page : Pages()) {
    plat::xml::HtmlEventLog fast;
    plat::xml::HtmlEventLog slow;
    plat::xml::ParseHtml(page.bytes, "utf-8", &fast);
    plat::xml::ParseHtmlLibxml(page.bytes, "utf-8", &slow);
    plat::xml::HtmlEventLog alone;
    if (fast.log != slow.log ||
        plat::xml::ParseHtmlFast(page.bytes, "utf-8", &alone) != page.fast) {
      std::fprintf(stderr, "html_parse: the %s page is read wrongly\n", page.name);
      return false;
    }
  }
  return true;
}

// road 0: ParseHtml (the fast road, and libxml2's when it gives up); 1: libxml2's alone.
void BM_Parse(benchmark::State& state) {
  static const bool ok = Check();
  if (!ok) {
    state.SkipWithError("pages read wrongly");
    return;
  }
  const Page& page = Pages()[static_cast<size_t>(state.range(0))];
  state.SetLabel(page.name);
  for (auto _ : state) {
    CountingHandler handler;
    if (state.range(1) == 0) {
      plat::xml::ParseHtml(page.bytes, "utf-8", &handler);
    } else {
      plat::xml::ParseHtmlLibxml(page.bytes, "utf-8", &handler);
    }
    benchmark::DoNotOptimize(handler.bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bytes.size()));
}
BENCHMARK(BM_Parse)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  std::printf("\nParse time against the libxml2 road alone (medians, lower is better):\n");
  for (int p = 0; p < 3; ++p) {
    const std::string at = "BM_Parse/" + std::to_string(p);
    const double both = r.CpuTime(at + "/0/repeats:3");
    const double alone = r.CpuTime(at + "/1/repeats:3");
    if (alone > 0)
      std::printf("  %-13s %.3f (%.2f ms vs %.2f ms, %.1f MB)\n", Pages()[p].name, both / alone,
                  both, alone, static_cast<double>(Pages()[p].bytes.size()) / 1e6);
  }
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
