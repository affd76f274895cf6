// Conversion throughput of a large generated form document through the built-in table,
// against expat parsing the same bytes with no handlers, and the compressed-document path
// (inflate, then convert). The final line prints the conversion's time over expat's.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/ratio_reporter.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_document.h"
#include "runtime/convert/zstream.h"

namespace {

// About 4 MB: grids with many columns, datasets, labels and buttons, scripts and events.
const std::string& Document() {
  static const std::string doc = [] {
    std::string d =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plexo componentset=\"unicode\">\n";
    d += "<style>column { width: 80; } #amount { align: right; }</style>\n<model>\n";
    for (int i = 0; i < 200; ++i) {
      d += "<ludataset id=\"ds" + std::to_string(i) + "\" dataid=\"/q" + std::to_string(i) +
           ".do\"><property CacheLoad=\"false\" UseFilter=\"true\"/></ludataset>\n";
    }
    d += "</model>\n<components>\n";
    for (int g = 0; g < 400; ++g) {
      const std::string n = std::to_string(g);
      d += "<label id=\"l" + n + "\" left=\"10\" top=\"" + n + "\">Label &amp; text " + n +
           "</label>\n<lugrid id=\"g" + n +
           "\" left=\"10\" top=\"40\" width=\"700\" height=\"300\" rowheight=\"20\"><format>";
      for (int c = 0; c < 30; ++c) {
        d += "<column id=\"c" + std::to_string(c) + "\" title=\"Column " + std::to_string(c) +
             "\" data=\"COL_" + std::to_string(c) + "\" class=\"k\"/>";
      }
      d += "</format></lugrid>\n<button id=\"b" + n + "\" value=\"OK\" left=\"1\" top=\"2\"/>\n";
    }
    d += "</components>\n";
    for (int s = 0; s < 200; ++s) {
      d += "<script>function f" + std::to_string(s) +
           "(a, b) { if (a < b) { return a; } return b; }\n// #include(\"x.js\");\n</script>\n";
    }
    d += "<events>";
    for (int e = 0; e < 200; ++e) {
      d += "<event for=\"b" + std::to_string(e) + "\" eventname=\"onclick\">f1(1, 2);</event>";
    }
    d += "</events>\n</plexo>\n";
    return d;
  }();
  return doc;
}

struct Sink {
  size_t chars = 0;
  static int Write(void* host, const WCHAR* text, const PlexoSourcePosition*) {
    if (text) static_cast<Sink*>(host)->chars += std::char_traits<char16_t>::length(text);
    return 0;
  }
};

void BM_ExpatParseAlone(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    int ok = XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), XML_TRUE);
    benchmark::DoNotOptimize(ok);
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}

void BM_ConvertBuiltInTable(benchmark::State& state) {
  const std::string& doc = Document();
  CPlexMapTable table;
  std::u16string error;
  if (CompileBuiltinPlexMap(table, &error) != kPlexMapCompiled) {
    state.SkipWithError("built-in table does not compile");
    return;
  }
  InstallPlexoConverter();
  size_t page = 0;
  for (auto _ : state) {
    Sink sink;
    CPlexoDocument document;
    document.Create(table.Tree().get(), &sink, nullptr, u"http://127.0.0.1/b.pxm", &Sink::Write,
                    nullptr);
    // In the blocks a download delivers.
    for (size_t at = 0; at < doc.size(); at += 16384) {
      size_t n = std::min<size_t>(16384, doc.size() - at);
      document.Parse(doc.data() + at, static_cast<int>(n), 1);
    }
    if (document.Parse(nullptr, 0, 0) != kPlexoDocOk) state.SkipWithError("conversion failed");
    page = sink.chars;
  }
  state.counters["page_chars"] = static_cast<double>(page);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}

void BM_InflateCompressedDocument(benchmark::State& state) {
  const std::string& doc = Document();
  std::string compressed;
  CZStream deflater;
  deflater.InitDeflate(kZChunkSize);
  for (size_t at = 0; at < doc.size(); at += kZChunkSize) {
    int n = static_cast<int>(std::min<size_t>(kZChunkSize, doc.size() - at));
    if (const BYTE* out = deflater.Deflate(doc.data() + at, &n)) {
      compressed.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    }
  }
  int n = 0;
  uint32_t total = 0;
  if (const BYTE* out = deflater.Finish(&n, &total)) {
    compressed.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
  }
  for (auto _ : state) {
    CZStream inflater;
    inflater.InitInflate(kZChunkSize);
    size_t produced = 0;
    for (size_t at = 0; at < compressed.size(); at += kZChunkSize) {
      int len = static_cast<int>(std::min<size_t>(kZChunkSize, compressed.size() - at));
      if (inflater.Inflate(compressed.data() + at, &len)) produced += static_cast<size_t>(len);
    }
    benchmark::DoNotOptimize(produced);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}

BENCHMARK(BM_ExpatParseAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertBuiltInTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateCompressedDocument)->Unit(benchmark::kMillisecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const double expat = r.Time("BM_ExpatParseAlone");
  const double convert = r.Time("BM_ConvertBuiltInTable");
  if (expat <= 0 || convert <= 0) return;
  const double mb = static_cast<double>(Document().size()) / (1024.0 * 1024.0);
  std::printf("document %.2f MB: conversion %.1f MB/s, expat alone %.1f MB/s, ratio %.2f\n", mb,
              mb / (convert / 1000.0), mb / (expat / 1000.0), convert / expat);
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
