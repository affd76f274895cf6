// Feeds arbitrary bytes to the readers of a Post's reply. The first byte chooses the reader
// and how the reply is split: the reply processing fed in chunks of a chosen size (frames,
// 0xFF blocks, text replies, error tables, result documents, the encoding header's code
// page) or as a local database's whole reply, or one of the block, status text, text
// result and error table readers alone.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "transaction/tr_reply.h"
#include "transaction/tr_reply_processing.h"

namespace {

// Accepts what the reply processing offers, as a control with two output entries would.
struct Host : ITrReplyHost {
  void ReportError(long, std::u16string_view) override {}
  void ReportInformation(long, std::optional<std::u16string>) override {}
  void SetErrorCodeAndMessage(long, std::u16string_view) override {}
  bool StoreDataSet(std::string_view name, std::span<const uint8_t> bytes, char, char,
                    int) override {
    if (!bytes.empty()) {
      volatile uint8_t last = bytes.back();
      (void)last;
    }
    return name.size() % 2 == 0;
  }
  HRESULT DeliverDataSets(bool) override { return S_OK; }
  void MoveServiceToErrorRow(std::u16string_view, long) override {}
  void DropTransfer() override { dropped = true; }
  void RecordChunk(std::span<const uint8_t>, bool) override {}
  UINT ControlCodePage() const override { return 949; }
  bool DecryptPayload(std::vector<uint8_t>& bytes) override { return !bytes.empty(); }
  bool LoadResultDocument(std::u16string_view xml, std::vector<std::u16string>* names) override {
    if (xml.empty()) return false;
    names->push_back(std::u16string(xml.substr(0, 8)));
    return true;
  }
  bool dropped = false;
};

void FeedProcessing(uint8_t selector, std::span<const uint8_t> bytes) {
  Host host;
  CTrReplyProcessing reply(&host);
  CTrReplyProcessing::Options options;
  options.protocol = static_cast<SHORT>(selector & 1);
  options.send_data_header = selector & 2;
  options.max_buffer = 1 << 16;
  const LONG pages[] = {-1, 949, 65001, 1252};
  options.transfer_code_page = pages[(selector >> 2) & 3];
  reply.Begin(options);
  if (selector & 0x10) {
    reply.OnLocalReply(bytes.data(), bytes.size());
  } else {
    const size_t step = 1 + (selector >> 5) * 37;
    for (size_t at = 0; at < bytes.size() && !host.dropped; at += step)
      reply.OnReplyData(bytes.data() + at, std::min(step, bytes.size() - at));
    reply.OnReplyData(nullptr, 0);
  }
  reply.End();
  for (const auto& e : reply.ServerErrors()) {
    if (reply.ServerErrorCount(e.type) < 1) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  const uint8_t selector = data[0];
  std::span<const uint8_t> bytes(data + 1, size - 1);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (selector % 4) {
    case 0:
    case 1:
      FeedProcessing(selector >> 1, bytes);
      break;
    case 2: {
      (void)TrIsEnvelopeReply(bytes);
      size_t at = 0;
      for (size_t length : TrCompleteBlocks(bytes)) {
        if (length == 0 || at + length > bytes.size()) __builtin_trap();
        TrBlock block;
        if (TrParseBlock(bytes.subspan(at, length), &block) && block.length > length)
          __builtin_trap();
        at += length;
      }
      TrStatusText status = TrSplitStatusText(text);
      if (status.message.size() > text.size() + 4) __builtin_trap();
      break;
    }
    default: {
      TrTextResult result = TrParseTextResult(text.data(), text.size());
      if (result.message.size() > text.size() + 32) __builtin_trap();
      std::u16string wide(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
      (void)TrSplitFields(wide);
      if (auto rows = TrErrorTableRows(wide)) {
        for (const auto& row : *rows)
          if (row.size() > wide.size()) __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
