// The reply processing of a Post. Frames go through the shared frame reader with the
// transaction's profile; blocks, text results and error tables through tr_reply.
#include "transaction/tr_reply_processing.h"

#include <algorithm>
#include <new>

#include "platform/text/code_page.h"
#include "support/ascii.h"
#include "transaction/tr_reply.h"

namespace {

constexpr uint8_t kBlockStart = 0xFF;
constexpr size_t kBlockProbe = 48;  // bytes needed before a block reply is recognised
constexpr size_t kFrameProbe = 16;  // bytes needed before a frame reply is recognised
constexpr int kBlockStoreValue = 9999;

// wtoi of a code text.
long CodeValue(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && support::IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && support::IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > 0xFFFFFFFFLL) break;
  }
  return static_cast<long>(static_cast<int32_t>(negative ? -value : value));
}

}  // namespace

void CTrReplyProcessing::Begin(const Options& options) {
  options_ = options;
  std::vector<uint8_t>().swap(buffer_);
  kind_ = kTrReplyUndetermined;
  result_document_ = false;
  final_frame_ = false;
  reply_accepted_ = false;
  data_list_.clear();
  error_rows_.clear();
  server_errors_.clear();
  in_progress_ = true;
}

void CTrReplyProcessing::OnReplyData(const uint8_t* bytes, size_t count) {
  if (bytes && count) host_->RecordChunk({bytes, count}, false);
  if (!in_progress_) return;
  if (!bytes || count == 0) {
    EndOfReply();
    return;
  }
  Process(bytes, count, false);
}

void CTrReplyProcessing::OnLocalReply(const uint8_t* bytes, size_t count) {
  if (bytes && count) host_->RecordChunk({bytes, count}, true);
  if (!in_progress_ || !bytes || count == 0) return;
  Process(bytes, count, true);
}

bool CTrReplyProcessing::Append(const uint8_t* bytes, size_t count) {
  if (count > options_.max_buffer || buffer_.size() > options_.max_buffer - count) return false;
  try {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CTrReplyProcessing::Process(const uint8_t* bytes, size_t count, bool local) {
  if (!Append(bytes, count)) {
    host_->DropTransfer();
    std::vector<uint8_t>().swap(buffer_);
    host_->ReportError(kTrReplyOutOfMemory, {});
    return;
  }
  if (kind_ == kTrReplyUndetermined) DecideKind();
  if (kind_ == kTrReplyFrames) {
    ProcessFrames(local);
  } else if (kind_ == kTrReplyBlocks || kind_ == kTrReplyEnvelopedBlocks) {
    ProcessBlocks();
  }
}

void CTrReplyProcessing::DecideKind() {
  if (buffer_.empty()) return;
  if (buffer_[0] == kBlockStart) {
    if (buffer_.size() < kBlockProbe) return;
    kind_ = TrIsEnvelopeReply(buffer_) ? kTrReplyEnvelopedBlocks : kTrReplyBlocks;
    return;
  }
  if (buffer_.size() < kFrameProbe) return;
  // A frame start whose marker has not fully arrived yet is waited for, so that where the
  // chunks happen to end never turns a frame reply into a text reply.
  const auto start = std::find(buffer_.begin(), buffer_.end(), formats::kFrameStart);
  if (start != buffer_.end() && buffer_.end() - start <= static_cast<ptrdiff_t>(kFrameProbe))
    return;
  if (formats::HasFrameMarker(buffer_)) {
    kind_ = kTrReplyFrames;
  } else if (options_.protocol == 0) {
    kind_ = kTrReplyText;
  }
  // Another protocol leaves the kind undetermined: the reply is never interpreted.
}

void CTrReplyProcessing::Drop() {
  std::vector<uint8_t>().swap(buffer_);
  host_->DropTransfer();
}

void CTrReplyProcessing::ProcessFrames(bool local) {
  const int frames = formats::CountFrames(buffer_, formats::FrameSeparator::kOneByte);
  if (frames < 0) {
    Drop();  // a damaged marker ends the reply without a text
    return;
  }
  for (int i = 0; i < frames; ++i) {
    const int64_t result = ParseFrame(local);
    reply_accepted_ = result > 0;
    if (result > 0) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(result));
      continue;
    }
    if (result == -kTrReplyServerFailure) {
      ResultRow(local);
    } else if (result == 0) {
      host_->ReportError(kTrReplyEmptyFrame, {});
    } else {
      host_->ReportError(static_cast<long>(-result), {});
    }
    Drop();
    return;
  }
}

std::u16string CTrReplyProcessing::PayloadText(std::span<const uint8_t> payload,
                                               bool error_table) const {
  const std::string_view bytes(reinterpret_cast<const char*>(payload.data()), payload.size());
  switch (options_.transfer_code_page) {
    case CP_UTF8:
      // An error table's first three bytes are taken as the byte order mark, whatever they hold.
      return plat::text::ToUtf16(error_table ? bytes.substr(std::min<size_t>(3, bytes.size()))
                                             : bytes,
                                 CP_UTF8);
    case CP_UTF16LE:
    case CP_UTF16BE:
    case CP_UTF7: {
      // A two-byte mark, then little-endian UTF-16 whatever the announced encoding.
      std::u16string text;
      for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                             (static_cast<uint8_t>(bytes[i + 1]) << 8)));
      }
      return text;
    }
    default:
      return plat::text::ToUtf16(bytes, CP_ACP);
  }
}

std::u16string CTrReplyProcessing::Narrow(std::string_view text) const {
  return plat::text::ToUtf16(text, host_->ControlCodePage());
}

int64_t CTrReplyProcessing::ParseFrame(bool) {
  formats::DecodedFrame frame;
  const formats::FrameDecryptor decryptor = [this](std::vector<uint8_t>& bytes) {
    return host_->DecryptPayload(bytes);
  };
  const int64_t end = formats::ParseFrame(buffer_, formats::FrameReaderProfile::Transaction(),
                                          decryptor, &frame);
  // A type field that reads 0 counts as a result document, whatever follows. (The reader
  // fails these before it reads the type.)
  const bool type_read = end > 0 || (end != formats::kFrameNotAReply && end != formats::kFrameNoType &&
                                     end != formats::kFrameShortAfterStart &&
                                     end != formats::kFrameBadMarker &&
                                     end != formats::kFrameEndsAfterMarker);
  if (type_read && frame.header.type == formats::kFrameResultDocument) result_document_ = true;
  if (end <= 0) return end;

  // First step of the type handlers.
  int verdict = 1;
  bool stored = false;
  switch (frame.header.type) {
    case formats::kFrameResultDocument: {
      std::vector<std::u16string> names;
      if (host_->LoadResultDocument(PayloadText(frame.Data(), false), &names)) {
        data_list_.insert(data_list_.end(), names.begin(), names.end());
      } else {
        verdict = -kTrReplyBadResultDocument;
      }
      break;
    }
    case formats::kFrameDataSet:
      stored = host_->StoreDataSet(frame.header.name, frame.Data(), frame.header.position,
                                   frame.header.kind, 0);
      break;
    case formats::kFrameErrorTable:
      verdict = LoadErrorTable(frame.Data());
      break;
    default:
      break;
  }
  if (frame.header.Final()) final_frame_ = true;
  // Second step.
  switch (frame.header.type) {
    case formats::kFrameResultDocument:
    case formats::kFrameErrorTable:
      if (verdict < 0) return verdict;
      break;
    case formats::kFrameDataSet: {
      if (!stored) return -kTrReplyNoOutputEntry;
      const HRESULT delivered = host_->DeliverDataSets(true);
      if (!options_.send_data_header) {
        if (delivered == kTrDeliveryNoBuffer) return -kTrReplyBufferRefused;
        if (delivered == kTrDeliveryRefused) return -kTrReplyDecryptFailed;
      }
      break;
    }
    default:
      break;
  }
  return end;
}

int CTrReplyProcessing::LoadErrorTable(std::span<const uint8_t> payload) {
  std::optional<std::vector<std::u16string>> rows = TrErrorTableRows(PayloadText(payload, true));
  if (!rows) return -kTrReplyBadErrorTable;
  error_rows_ = std::move(*rows);
  for (size_t i = 1; i < error_rows_.size(); ++i) {
    std::vector<std::u16string> fields = TrSplitFields(error_rows_[i]);
    if (fields.empty()) return -kTrReplyBadErrorTable;
    if (fields.size() < 3) return -kTrReplyMissingField;
    server_errors_.push_back({fields[0], fields[1], fields[2]});
  }
  return -kTrReplyServerFailure;
}

void CTrReplyProcessing::ResultRow(bool local) {
  auto row = [&](size_t i) {
    return i < error_rows_.size() ? TrSplitFields(error_rows_[i]) : std::vector<std::u16string>();
  };
  const std::vector<std::u16string> result = row(1);
  if (result.empty()) {
    host_->ReportError(kTrReplyBadErrorTable, {});
    return;
  }
  if (result.size() < 3) {
    host_->ReportError(kTrReplyMissingField, {});
    return;
  }
  const bool is_result = local ? support::EqualNoCaseAscii(result[0], u"Result")
                               : result[0] == u"Result";
  if (!is_result) return;
  const bool ok = local ? support::EqualNoCaseAscii(result[1], u"0") : result[1] == u"0";
  const std::vector<std::u16string> next = row(2);
  if (!ok) {
    if (next.size() >= 3) {
      host_->ReportError(kTrReplyServerFailure,
                         u"[" + next[0] + u"-" + next[1] + u"] " + next[2]);
    } else if (!next.empty()) {
      host_->ReportError(kTrReplyMissingField, {});
    }
    return;
  }
  reply_accepted_ = true;
  if (next.size() >= 3) {
    host_->SetErrorCodeAndMessage(CodeValue(next[1]), next[2]);
  } else if (!next.empty()) {
    host_->ReportError(kTrReplyMissingField, {});
  }
}

void CTrReplyProcessing::ProcessBlocks() {
  const size_t blocks = TrCompleteBlocks(buffer_).size();
  for (size_t i = 0; i < blocks; ++i) {
    size_t consumed = 0;
    reply_accepted_ = ParseBlock(&consumed);
    if (!reply_accepted_) return;  // the block stays in the buffer
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(consumed));
  }
}

bool CTrReplyProcessing::ParseBlock(size_t* consumed) {
  TrBlock block;
  if (!TrParseBlock(buffer_, &block)) return false;
  if (block.message) {
    if (!SetBlockStatus(block.code, block.message)) return false;
  } else if (block.code < 0) {
    if (!SetBlockStatus(block.code, std::nullopt)) return false;
  }
  for (const TrBlockDataset& dataset : block.datasets) {
    if (!host_->StoreDataSet(dataset.name, dataset.image, 'F', 'F', kBlockStoreValue)) {
      host_->ReportError(kTrReplyBlockFailure, u"Not Found Client Dataset=" + Narrow(dataset.name));
      return false;
    }
    const HRESULT delivered = host_->DeliverDataSets(false);
    if (delivered == kTrDeliveryNoBuffer) {
      host_->ReportError(kTrReplyBufferRefused, {});
      return false;
    }
    if (delivered == kTrDeliveryRefused) {
      host_->ReportError(kTrReplyDecryptFailed, {});
      return false;
    }
  }
  *consumed = block.length;
  return true;
}

bool CTrReplyProcessing::SetBlockStatus(long code, const std::optional<std::string>& message) {
  const std::string text = message.value_or("");
  const TrStatusText status = TrSplitStatusText(text);
  if (code < 0) {
    if (!status.message.empty() && !status.service.empty() && status.row > 0)
      host_->MoveServiceToErrorRow(Narrow(status.service), status.row);
    host_->ReportError(kTrReplyBlockFailure,
                       Narrow(status.message.empty() ? text : status.message));
    return false;
  }
  host_->ReportInformation(code, status.message.empty()
                                     ? std::nullopt
                                     : std::optional<std::u16string>(Narrow(status.message)));
  return true;
}

void CTrReplyProcessing::TextResult() {
  const std::string_view text(reinterpret_cast<const char*>(buffer_.data()), buffer_.size());
  const TrTextResult result = TrParseTextResult(text.data(), text.size());
  reply_accepted_ = result.accepted;
  if (result.accepted) {
    host_->ReportInformation(0, result.message.empty()
                                    ? std::nullopt
                                    : std::optional<std::u16string>(Narrow(result.message)));
    return;
  }
  if (result.message.empty()) {
    host_->ReportError(kTrReplyBlockFailure, Narrow(text));
    return;
  }
  host_->MoveServiceToErrorRow(Narrow(result.service), result.row);
  const std::string detail = "ServiceID=" + result.service +
                             "\nRow Index=" + std::to_string(result.row) +
                             "\nColumn Index=" + std::to_string(result.column) +
                             "\nMsg=" + result.message;
  host_->ReportError(kTrReplyBlockFailure, Narrow(detail));
}

void CTrReplyProcessing::EndOfReply() {
  if (kind_ == kTrReplyFrames && !result_document_) {
    host_->ReportError(kTrReplyNoResultDocument, {});
  } else if (kind_ == kTrReplyText) {
    TextResult();
  }
  Drop();
}

long CTrReplyProcessing::ServerErrorCount(std::u16string_view type) const {
  long count = 0;
  for (const TrServerErrorEntry& e : server_errors_) count += support::EqualNoCaseAscii(e.type, type);
  return count;
}

const TrServerErrorEntry* CTrReplyProcessing::ServerError(std::u16string_view type,
                                                          long index) const {
  if (index < 0) return nullptr;
  for (const TrServerErrorEntry& e : server_errors_) {
    if (!support::EqualNoCaseAscii(e.type, type)) continue;
    if (index-- == 0) return &e;
  }
  return nullptr;
}
