// The load road's decoders: data frames (result documents, buffer images, text frames and
// result lines), envelope blocks and the buffer-image envelope, text replies and their
// result line, and SetDataHeader.
#include <algorithm>
#include <memory>
#include <string>

#include "common/split.h"
#include "common/str_array.h"
#include "dataset/io/data_header.h"
#include "dataset/io/envelope.h"
#include "dataset/io/frame_inflate.h"
#include "dataset/io/image_read_ahead.h"
#include "dataset/io/load_road.h"
#include "dataset/table/data_table_switch.h"
#include "formats/buffer_image.h"
#include "formats/data_frame.h"
#include "platform/sys/prompt.h"
#include "platform/text/code_page.h"
#include "support/ascii.h"

namespace {

constexpr size_t kMaxResultMessage = 2047;

std::u16string Wide(std::string_view text, UINT code_page) {
  return plat::text::ToUtf16(text, code_page);
}

std::string Decimal(long long n) { return std::to_string(n); }

}  // namespace

// ---- Data frames ----

void CDataSetLoadRoad::ReadFrames() {
  while (loading_) {
    std::span<const uint8_t> bytes = Unread();
    const int count = formats::CountFrames(bytes, formats::FrameSeparator::kNone);
    if (count == 0) {
      InflateFront();
      break;
    }
    if (count < 0) {
      // A damaged marker: nothing after it can be trusted.
      DropBuffer();
      FailFrameRead(-kErrBadMarker);
      return;
    }
    // The front frame's payload inflated ahead so far: the rest of it too, a step at a time.
    if (inflater_) InflateFront();
    for (int i = 0; i < count && loading_; ++i) {
      size_t consumed = 0;
      const int result = ReadFrame(&consumed, local_db_);
      if (result < 0) {
        FailFrameRead(result);
        return;
      }
      recv_at_ += consumed;
      // A read-ahead belonged to the frame now read.
      read_ahead_.reset();
      LayoutNotices();
    }
    // Consumed frames are dropped once they make up half the buffer.
    DropConsumed();
  }
}

// The frame at the front is not whole yet: a compressed one is inflated as far as its bytes
// go, so that its inflate runs while the rest of it arrives rather than after.
void CDataSetLoadRoad::InflateFront() {
  const std::span<const uint8_t> bytes = Unread();
  if (!inflater_) {
    if (inflate_declined_ || bytes.size() < formats::kFrameHeaderSize) return;
    formats::DecodedFrame frame;
    if (formats::ParseFrame(bytes, formats::FrameReaderProfile::DataSet(), {}, &frame) !=
        formats::kFrameShortPayload) {
      return;
    }
    auto inflater = std::make_unique<CFrameInflater>();
    if (!inflater->Begin(frame.header, frame.start, settings_.use_encrypt)) {
      inflate_declined_ = true;  // until the next frame
      return;
    }
    inflater_ = std::move(inflater);
  }
  // Many bytes may come at once (all that arrived while the page thread was busy): they are
  // inflated a step at a time, the rows of each step read ahead before the next, so that the
  // pages of the image go back as its rows are read instead of a whole delivery's image
  // standing at once.
  constexpr size_t kInflateStep = 256 * 1024;
  for (size_t upto = 0; upto < bytes.size();) {
    upto = std::min(bytes.size(), std::max(upto, inflater_->FedEnd()) + kInflateStep);
    inflater_->Feed(bytes.first(upto));
    ReadAheadFrame();
    if (!inflater_->Inflating()) break;
  }
}

void CDataSetLoadRoad::ReadAheadFrame() {
  if (!inflater_ || inflater_->Header().type != formats::kFrameDataSet) return;
  const std::span<const uint8_t> image = inflater_->Data();
  ReadAhead(!(append_mode_ || frame_count_ > 0))
      .Feed(image.data(), static_cast<int64_t>(image.size()),
            static_cast<int64_t>(inflater_->Inflated()));
}

void CDataSetLoadRoad::ReadAheadEnvelope(std::string_view letters) {
  const std::span<const uint8_t> bytes = Unread();
  size_t at = 0, length = 0;
  if (!envelope::PartBodyAhead(bytes, letters, &at, &length)) return;
  ReadAhead(!(append_mode_ || frame_count_ > 0))
      .Feed(bytes.data() + at, static_cast<int64_t>(length),
            static_cast<int64_t>(bytes.size() - at));
}

CImageReadAhead& CDataSetLoadRoad::ReadAhead(bool first_part) {
  if (read_ahead_ && read_ahead_->FirstPart() != first_part) read_ahead_.reset();
  if (!read_ahead_) {
    read_ahead_ = std::make_unique<CImageReadAhead>(host_.LoadTable(), host_.ImageSettings(),
                                                    host_.PageCodePage(), first_part);
  }
  return *read_ahead_;
}

// The image parsed: by the read-ahead that read its rows as they came (its rows in *stage),
// or here as a whole. Null when it does not parse.
CDataBuffer* CDataSetLoadRoad::ParseImage(CDataBuffer& buffer, std::span<const uint8_t> image,
                                          bool prefixed, bool first_part, CImageRowStage** stage) {
  *stage = nullptr;
  // The read-ahead stays until the table has taken its rows, and goes with this image.
  loading_ahead_ = std::move(read_ahead_);
  const int32_t size = static_cast<int32_t>(image.size());
  std::span<const uint8_t> body = image;
  if (prefixed) {
    if (CDataBuffer::PrefixedBodyLength(image.data(), size) < 0) {
      loading_ahead_.reset();
      return nullptr;
    }
    body = image.subspan(CDataBuffer::kPrefixSize);
  }
  const CImageReadAhead::Outcome outcome =
      loading_ahead_
          ? loading_ahead_->Finish(body.data(), static_cast<int64_t>(body.size()), first_part)
          : CImageReadAhead::Outcome::kNone;
  if (outcome == CImageReadAhead::Outcome::kParsed) {
    *stage = loading_ahead_->Stage();
    return &loading_ahead_->Buffer();
  }
  loading_ahead_.reset();
  if (outcome == CImageReadAhead::Outcome::kBroken) return nullptr;
  // The payload outlives the buffer: its rows are read where they lie, in one pass into a
  // stage that the table takes whole where the stage takes the image.
  auto whole = std::make_unique<CImageReadAhead>(host_.LoadTable(), host_.ImageSettings(),
                                                 host_.PageCodePage(), first_part);
  const CImageReadAhead::Outcome read = whole->ReadWhole(image.data(), size, prefixed);
  if (read == CImageReadAhead::Outcome::kBroken) return nullptr;
  if (read == CImageReadAhead::Outcome::kParsed) {
    loading_ahead_ = std::move(whole);
    *stage = loading_ahead_->Stage();
    return &loading_ahead_->Buffer();
  }
  const int32_t rows = prefixed ? buffer.ParsePrefixedInPlace(image.data(), size)
                                : buffer.ParseBodyMPInPlace(image.data(), size);
  return rows < 0 ? nullptr : &buffer;
}

// Reads the frame at the front of the buffer; 0 with the bytes it occupied, or minus the
// error.
int CDataSetLoadRoad::ReadFrame(size_t* consumed, bool local_db) {
  std::span<const uint8_t> bytes = Unread();
  // The frame at the front is read now: what was inflated of it while it arrived is taken
  // when its stream is whole, else the frame reader reads it (and reports what is wrong).
  const std::unique_ptr<CFrameInflater> ahead = std::move(inflater_);
  inflate_declined_ = false;
  if (reply_kind_ < kReplyFrames || bytes.empty()) return formats::kFrameNotAReply;
  if (ahead) ahead->Feed(bytes);
  formats::DecodedFrame frame;
  std::span<const uint8_t> payload;
  if (ahead && ahead->Complete() && ahead->End() <= bytes.size()) {
    frame.header = ahead->Header();
    *consumed = ahead->End();
    payload = ahead->Data();
  } else {
    formats::FrameDecryptor decryptor;
    if (settings_.use_encrypt) {
      decryptor = [this](std::vector<uint8_t>& payload) { return host_.DecryptPayload(payload); };
    }
    const int64_t end =
        formats::ParseFrame(bytes, formats::FrameReaderProfile::DataSet(), decryptor, &frame);
    if (end < 0) return static_cast<int>(end);
    *consumed = static_cast<size_t>(end);
    payload = frame.Data();
  }
  last_packet_type_ = frame.header.type;
  if (frame.skipped) return 0;
  if (where_ != Where::kChunk && recv_at_ + *consumed == ReceivedSize()) {
    // The frame was all that was received and its payload is out: its stored bytes go before
    // the table fills from the payload, from the received copy or from the download's run
    // (which keeps nothing more).
    if (where_ == Where::kCopied) {
      recv_.Release();
    } else {
      recv_at_ = ReceivedSize();
      StopKeeping();
    }
    recv_at_ = 0;
    *consumed = 0;
  }
  switch (frame.header.type) {
    case formats::kFrameResultDocument: {
      // The document's content has no effect on the dataset; it must be well-formed.
      std::u16string text;
      if (!DecodeReplyText(payload, host_.ReplyEncoding(), host_.PageCodePage(), &text) ||
          !IsWellFormedXml(text)) {
        return -kErrFrameDecoder;
      }
      return 0;
    }
    case formats::kFrameDataSet: {
      const int error = DecodeImagePayload(payload);
      if (error != 0) return -error;
      ++frame_count_;
      return 0;
    }
    case formats::kFrameText:
      if (!ReadTextFrame(payload)) return -kErrFrameDecoder;
      ++frame_count_;
      return 0;
    case formats::kFrameErrorTable: {
      std::u16string text;
      std::vector<std::u16string> lines;
      if (!DecodeReplyText(payload, host_.ReplyEncoding(), host_.PageCodePage(), &text) ||
          !SplitResultLines(text, &lines)) {
        return -kErrFrameDecoder;
      }
      const int stored = host_.ServerErrors().Store(lines);
      if (stored != kFrameResultLines) return stored;
      // The result frame is consumed like any other, so that it is read once.
      const CResultEvaluation e = EvaluateResultLines(lines, local_db);
      if (e.success) {
        if (e.has_code) host_.SetErrorProperties(e.code, e.message);
        return 0;
      }
      host_.SetStatus(kDataSetStatusFailed);
      if (e.error == kErrReplyResult) {
        host_.ReportError(e.error, e.detail, true);
      } else if (e.error != 0) {
        host_.ReportError(e.error, {}, false);
      }
      return kFrameResultLines;
    }
    default:
      return 0;  // type 3 and unknown types change nothing
  }
}

// A type-1 payload: 0, or the error that fails the load.
int CDataSetLoadRoad::DecodeImagePayload(std::span<const uint8_t> payload) {
  if (payload.empty()) return kErrFrameDecoder;
  const bool append = append_mode_ || frame_count_ > 0;
  CDataBuffer buffer(host_.ImageSettings());
  buffer.BeginBuild();
  CImageRowStage* stage = nullptr;
  CDataBuffer* parsed = ParseImage(buffer, payload, false, !append, &stage);
  // An image that does not parse: no later frame is read either.
  if (!parsed) return kErrReplyLayout;
  if (!append) host_.LoadTable().ClearAll();
  const int error = host_.LoadImageParts(*parsed, append, frame_count_, stage);
  loading_ahead_.reset();
  if (error == kImageRefused) return kErrFrameDecoder;
  if (error == kImageLoadFailed) return -kFrameResultLines;  // reported; ends as failed
  return error;
}

bool CDataSetLoadRoad::ReadTextFrame(std::span<const uint8_t> payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  if (text.find('\n') == std::string_view::npos) return false;
  append_mode_ = frame_count_ >= 1;
  CTextReplyReader reader(append_mode_);
  CTextReplyReader::State state = reader.Feed(text, *this);
  if (state == CTextReplyReader::State::kMore) state = reader.Finish(*this);
  // A frame that ends with a result line (or whose header is refused) counts as not read.
  return state == CTextReplyReader::State::kMore;
}

void CDataSetLoadRoad::FailFrameRead(int result) {
  if (result != kFrameResultLines) {
    host_.SetStatus(kDataSetStatusFailed);
    host_.ReportError(-result, {}, false);
  }
  loading_ = false;
  watchdog_.Stop();
  DropBuffer();
  ReleaseDownload(true);
  LayoutNotices();
  const bool set_here = SettleFirstRow(true);
  host_.LoadState().Fail();
  FailureNotices(set_here);
}

// ---- Envelopes ----

void CDataSetLoadRoad::ReadBlocks(bool at_end) {
  // The block at the front where the bytes are now, its rows read as far as they have come.
  ReadAheadEnvelope("SF");
  std::span<const uint8_t> bytes = Unread();
  envelope::Error error = envelope::Error::kNone;
  const int count = envelope::CountBlocks(bytes, at_end, &error);
  block_count_ = frame_count_ + count;
  for (int i = 0; i < count && loading_; ++i) {
    size_t consumed = 0;
    if (!ReadBlock(&consumed)) {
      loading_ = false;
      watchdog_.Stop();
      DropBuffer();
      ReleaseDownload(true);
      LayoutNotices();
      return;
    }
    recv_at_ += consumed;
    // A read-ahead belonged to the block now read.
    read_ahead_.reset();
    LayoutNotices();
  }
  if (error != envelope::Error::kNone && loading_) {
    loading_ = false;
    watchdog_.Stop();
    DropBuffer();
    ReleaseDownload(true);
    FailLoad(kErrReplyLayout, {});
    LayoutNotices();
    return;
  }
  DropConsumed();
  if (loading_ && !at_end) ReadAheadEnvelope("SF");
}

int CDataSetLoadRoad::FailEnvelope(int error_kind) {
  switch (static_cast<envelope::Error>(error_kind)) {
    case envelope::Error::kNoParts:
    case envelope::Error::kPartBeyond:
      return FailLoad(kErrLoadStart, RequestDetail(), true);
    case envelope::Error::kPartPrefix:
      return FailLoad(kErrLoadStart, {});
    default:
      return FailLoad(kErrReplyLayout, {});
  }
}

bool CDataSetLoadRoad::ReadBlock(size_t* consumed) {
  block_loaded_ = false;
  std::span<const uint8_t> bytes = Unread();
  envelope::Result result;
  envelope::Error error = envelope::ReadResult(bytes, false, &result);
  if (error != envelope::Error::kNone) return !FailEnvelope(static_cast<int>(error));
  const std::u16string message = Wide(result.message, host_.PageCodePage());
  if (result.code < 0) return !FailLoad(kErrReplyResult, message, true);
  host_.SetErrorProperties(static_cast<LONG>(result.code), message);
  envelope::Part part;
  error = envelope::ReadPart(bytes, result, "SFX", &part);
  if (error != envelope::Error::kNone) return !FailEnvelope(static_cast<int>(error));
  if (part.letter != 'X') {
    const bool append = append_mode_ || frame_count_ > 0;
    if (!LoadPrefixedImage(part.prefixed, append, frame_count_)) return false;
  }
  ++frame_count_;
  block_loaded_ = true;
  *consumed = part.end;
  return true;
}

bool CDataSetLoadRoad::ReadImageEnvelope() {
  std::span<const uint8_t> bytes = Unread();
  envelope::Result result;
  envelope::Error error = envelope::ReadResult(bytes, true, &result);
  if (error != envelope::Error::kNone) return !FailEnvelope(static_cast<int>(error));
  const std::u16string message = Wide(result.message, host_.PageCodePage());
  if (result.code < 0) return !FailLoad(kErrReplyResult, message, true);
  host_.SetErrorProperties(static_cast<LONG>(result.code), message);
  envelope::Part part;
  error = envelope::ReadPart(bytes, result, "G", &part);
  if (error != envelope::Error::kNone) return !FailEnvelope(static_cast<int>(error));
  return LoadPrefixedImage(part.prefixed, append_mode_, 0);
}

// Parses the image before the table changes: one that does not parse leaves it as it was.
bool CDataSetLoadRoad::LoadPrefixedImage(std::span<const uint8_t> prefixed, bool append, int part) {
  CDataBuffer buffer(host_.ImageSettings());
  buffer.BeginBuild();
  CImageRowStage* stage = nullptr;
  CDataBuffer* parsed = ParseImage(buffer, prefixed, true, !append && part == 0, &stage);
  if (!parsed) {
    FailLoad(kErrReplyLayout, {});
    return false;
  }
  if (!append) host_.LoadTable().ClearAll();
  const int error = host_.LoadImageParts(*parsed, append, part, stage);
  loading_ahead_.reset();
  if (error == kImageLoadFailed) return false;  // the table has failed the load itself
  if (error != 0) {
    FailLoad(error == kImageRefused ? kErrReplyLayout : error, {});
    return false;
  }
  return true;
}

// ---- Text replies ----

void CDataSetLoadRoad::OnConstantKeys(std::string_view items) {
  if (append_mode_) return;
  AddConstantKeys(host_.LoadTable(), items, host_.PageCodePage());
}

ITextReplySink::HeaderAnswer CDataSetLoadRoad::OnHeaderLine(std::string_view line) {
  const bool title = support::StartsWithNoCaseAscii(line, "usetitle");
  if (append_mode_) {
    if (host_.LoadState().StructureMark() == CDataSetLoadState::kMarkText40 &&
        !support::StartsWithNoCaseAscii(line, "noheader") && !title && line != "4.0") {
      FailLoad(kErrAppendAfterImage, {});
      return HeaderAnswer::kStop;
    }
    return title ? HeaderAnswer::kSkipNext : HeaderAnswer::kTaken;
  }
  host_.LoadState().SetStructureMark(std::string(line));
  CDataTableSwitch& table = host_.LoadTable();
  for (const CColumnDecl& decl : ParseHeaderLine(line, true)) {
    AddDeclaredColumn(table, decl, host_.PageCodePage());
  }
  LayoutNotices();
  return HeaderAnswer::kTaken;
}

void CDataSetLoadRoad::OnRow(std::string_view line) {
  const std::string text(line);
  host_.LoadTable().AppendRowA(host_.PageCodePage(), text.c_str(), CDataTable::kRowNormal, 0);
}

// The result line ends the reply. "SUCC" completes the load (Status 4) and "FAIL" fails it
// (Status 2); both report 50015 with the line's message, which script reads as before.
void CDataSetLoadRoad::OnResultLine(std::string_view line) {
  const std::string text(line);
  CStrArray fields;
  SplitStringA(text.c_str(), fields, ",", '\\', true, true, true);
  LPCSTR first = fields.GetCount() > 0 ? fields.GetAtA(0) : nullptr;
  const std::string word = first ? first : "";
  const bool fail = support::EqualNoCaseAscii(word, "FAIL");
  const bool succ = support::EqualNoCaseAscii(word, "SUCC");
  if (!fail && !succ) {
    host_.SetStatus(kDataSetStatusFailed);
    host_.ReportError(kErrReplyLayout, {}, false);
    const bool set_here = SettleFirstRow(false);
    host_.LoadState().Fail();
    if (loading_) FailureNotices(set_here);
    return;
  }
  LPCSTR message = fields.GetCount() > 4 ? fields.GetAtA(4) : nullptr;
  std::u16string detail = Wide(message ? message : "", host_.PageCodePage());
  if (detail.size() > kMaxResultMessage) detail.resize(kMaxResultMessage);
  host_.SetStatus(fail ? 2 : 4);
  host_.ReportError(kErrReplyResult, detail, true);
  const bool set_here = SettleFirstRow(true);
  host_.LoadState().SetResult(fail ? E_FAIL : S_OK);
  if (!loading_) return;
  const LONG rows = host_.LoadTable().CountRow();
  LONG before = host_.RowPos();
  if (host_.LoadState().TakeSinksNotice()) {
    host_.SinksLoadCompleted(rows);
  }
  if (set_here && host_.RowPos() == before) host_.SinksRowPosChanged(host_.RowPos() + 1);
  before = host_.RowPos();
  if (host_.LoadState().TakeScriptNotice()) {
    if (fail) {
      host_.ScriptLoadError();
    } else {
      host_.ScriptLoadCompleted(rows);
    }
  }
  if (set_here && host_.RowPos() == before) host_.ScriptRowPosChanged(host_.RowPos() + 1);
}

// ---- SetDataHeader ----

HRESULT CDataSetLoadRoad::SetDataHeader(BSTR header) {
  const CLoadSettings settings = host_.LoadSettings();
  const std::u16string_view text = plat::BstrView(header);
  if (settings.logical || text.empty()) return S_OK;
  host_.ClearAllWithNotices();
  const UINT code_page = host_.ReplyEncoding() == CP_UTF16LE ? CP_ACP : host_.PageCodePage();
  const std::string narrow = plat::text::FromUtf16(text, code_page);
  host_.LoadState().SetStructureMark(narrow);
  CDataTableSwitch& table = host_.LoadTable();
  long long total = 0;
  for (const CColumnDecl& decl : ParseHeaderLine(narrow, false)) {
    if (settings.size_over_check) {
      total += decl.size;
      std::string message;
      if (decl.size > kMaxColumnSize) {
        message = "[DSET-50084] The Column size can't be over 6k.\nColumn : [" + decl.id +
                  "] Size : [" + Decimal(decl.size) + "]";
      } else if (total > kMaxDataSetSize) {
        message = "[DSET-50083] The DataSet size can't be over 8k.\nTotal Size : [" +
                  Decimal(total) + "]";
      }
      if (!message.empty()) {
        // The key of the refused column has entered the key list already.
        AddDeclaredColumn(table, decl, code_page, false);
        host_.ShowMessage(Wide(message, code_page), u"LuDataSet", MB_OK | MB_ICONWARNING);
        return S_FALSE;
      }
    }
    AddDeclaredColumn(table, decl, code_page);
  }
  LayoutNotices();
  return S_OK;
}
