// Feeds arbitrary text replies, cut into chunks whose sizes the input's first byte chooses,
// to the text-reply reader, applying what it reads to a table as the load road does: the
// constant keys, the header's column declarations and the data rows. The reader must report
// the same lines as when the reply arrives in one chunk.
#include "dataset/io/text_reply.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "dataset/io/data_header.h"
#include "dataset/table/data_table.h"

namespace {

class TableSink : public ITextReplySink {
 public:
  explicit TableSink(bool append) : append_(append) {}
  void OnConstantKeys(std::string_view items) override {
    Log('C', items);
    AddConstantKeys(table_, items, 949);
  }
  HeaderAnswer OnHeaderLine(std::string_view line) override {
    Log('H', line);
    if (append_)
      return line.rfind("usetitle", 0) == 0 ? HeaderAnswer::kSkipNext : HeaderAnswer::kTaken;
    for (const CColumnDecl& decl : ParseHeaderLine(line, true))
      AddDeclaredColumn(table_, decl, 949);
    return HeaderAnswer::kTaken;
  }
  void OnRow(std::string_view line) override {
    Log('R', line);
    const std::string text(line);
    table_.AppendRowA(949, text.c_str(), CDataTable::kRowNormal, 0);
  }
  void OnResultLine(std::string_view line) override {
    Log('E', line);
    if (line.size() > kMaxTextLineLength) __builtin_trap();
  }
  // What the reader reported, each line after its kind and length.
  std::string log;

 private:
  void Log(char kind, std::string_view line) {
    log += kind;
    log += std::to_string(line.size());
    log += ':';
    log += line;
  }

  bool append_;
  CDataTable table_;
};

// Reads the text in chunks of `piece` bytes and returns what the reader reported.
std::string Read(std::string_view text, size_t piece, bool append) {
  TableSink sink(append);
  CTextReplyReader reader(append);
  for (size_t at = 0; at < text.size(); at += piece) {
    if (reader.Feed(text.substr(at, piece), sink) != CTextReplyReader::State::kMore) break;
    if (reader.Pending() > text.size() + 1) __builtin_trap();
  }
  reader.Finish(sink);
  return std::move(sink.log);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const bool append = (data[0] & 0x80) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (Read(text, piece, append) != Read(text, text.size() + 1, append)) __builtin_trap();
  return 0;
}
