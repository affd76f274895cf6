// The image set's reply parser: kind detection, the three reply layouts and the merge of
// their buffer-image bodies into one image.
//
// Single reply (first byte 0xFF; offsets from the start of the data):
//   offset   width  content
//        0       1  0xFF
//        1      10  T: bytes after offset 10 (the reply length minus 11)
//       11       1  0xFF
//       12       1  'E'
//       13      10  N: length of the status content (code and message), 10 or more
//       23       1  0xFF
//       24      10  status code, signed
//       34  N - 10  status message (only the text after its last ':' is kept)
//   24 + N       1  0xFF
//   25 + N      10  not read
//   35 + N       1  0xFF  - the 13-byte prefix of a buffer image:
//   36 + N       1  'G'     (the part kind 'S', 'F' or 'X' in a multi-part record)
//   37 + N      10  L: body length
//   47 + N       1  0xFF
//   48 + N       L  buffer-image body
// A multi-part reply is a run of such records; T is then the record's length after its
// first 11 bytes, and the next record begins right after the body.
#include "datactl/imageset/image_set_reply.h"

#include <cstdio>
#include <cstring>

#include "common/split.h"
#include "formats/data_frame.h"
#include "platform/text/code_page.h"
#include "support/ascii.h"
#include "support/endian.h"
#include "support/large_buffer.h"

namespace {

constexpr uint8_t kMark = 0xFF;
// Bytes a 0xFF reply needs before its kind is decided (up to the end of N).
constexpr size_t kKindProbe = 23;
// Fixed bytes of a status record before its status content and after it.
constexpr int64_t kRecordFixed = 48;
// The smallest multi-part record.
constexpr int64_t kMinRecord = 44;
// The longest status message kept (bytes).
constexpr size_t kMaxStatusMessage = 2047;
// A frame is looked for only where this many bytes remain.
constexpr size_t kFrameProbe = 16;
// Buffer-image body fields the merge reads and writes (offsets in the 80-byte header).
constexpr size_t kValueSizeAt = 56, kValueUsedAt = 60, kRowSlotsAt = 64, kRowCountAt = 68,
                 kColumnCountAt = 72;

// A fixed-width ASCII number as the C run time reads it: blanks, a sign, then digits up to
// the first other byte. Bytes past the end of the data end the number.
int64_t ReadNumber(std::span<const uint8_t> bytes, int64_t at, int width) {
  int64_t end = std::min<int64_t>(at + width, static_cast<int64_t>(bytes.size()));
  int64_t i = at;
  while (i < end && bytes[i] == ' ') ++i;
  bool negative = false;
  if (i < end && (bytes[i] == '-' || bytes[i] == '+')) negative = bytes[i++] == '-';
  int64_t value = 0;
  for (; i < end && bytes[i] >= '0' && bytes[i] <= '9'; ++i) value = value * 10 + (bytes[i] - '0');
  return negative ? -value : value;
}

bool ByteIs(std::span<const uint8_t> bytes, int64_t at, uint8_t value) {
  return at >= 0 && at < static_cast<int64_t>(bytes.size()) && bytes[at] == value;
}

// The status message after its last ':' (all of it without one), at most 2047 bytes.
std::string StatusMessage(std::span<const uint8_t> content) {
  std::string text(reinterpret_cast<const char*>(content.data()), content.size());
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) text.erase(0, colon + 1);
  if (text.size() > kMaxStatusMessage) text.resize(kMaxStatusMessage);
  return text;
}

// The merged image under construction: the header block (prefix, header and column
// records of the first body with rows), the row index and the value bytes.
class ImageMerger {
 public:
  explicit ImageMerger(const ReplyLimits& limits) : limits_(limits) {}

  bool Empty() const { return header_.empty(); }
  // The merged image never exceeds the reply: one allocation serves the whole merge. A large
  // one is a mapping of its own filled through 2 MiB pages, not tens of thousands of small ones.
  void Reserve(size_t reply_size) { values_.Reserve(reply_size); }

  // Appends one body; 0 or a message id.
  LONG Append(std::span<const uint8_t> body) {
    if (body.size() < static_cast<size_t>(CDataBuffer::kHeaderSize)) return kImgShortBody;
    const int64_t used = static_cast<int32_t>(support::LoadBE32(&body[kValueUsedAt]));
    const int64_t rows = static_cast<int32_t>(support::LoadBE32(&body[kRowCountAt]));
    const int64_t columns = static_cast<int32_t>(support::LoadBE32(&body[kColumnCountAt]));
    if (used < 0 || rows < 0 || columns < 0) return kImgShortBody;
    const int64_t head = CDataBuffer::kHeaderSize + CDataBuffer::kColumnRecordSize * columns;
    if (static_cast<int64_t>(body.size()) != head + CDataBuffer::kIndexEntrySize * rows + used)
      return kImgShortBody;
    if (rows_ == 0) {
      header_.assign({kMark, 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kMark});
      header_.insert(header_.end(), body.begin(), body.begin() + head);
      columns_ = columns;
    } else if (columns != columns_ ||
               std::memcmp(body.data() + CDataBuffer::kHeaderSize,
                           header_.data() + CDataBuffer::kPrefixSize + CDataBuffer::kHeaderSize,
                           static_cast<size_t>(head - CDataBuffer::kHeaderSize)) != 0) {
      // Rows of another column layout would be read against the first body's columns.
      return kImgShortBody;
    }
    if (rows == 0) return 0;
    if (rows_ + rows > limits_.max_rows) return kImgNoMemory;
    // Rows after the first body point into the value bytes behind those merged before.
    const int64_t base = rows_ > 0 ? static_cast<int64_t>(values_.size()) : 0;
    const uint8_t* entries = body.data() + head;
    uint8_t* first = index_.Extend(static_cast<size_t>(CDataBuffer::kIndexEntrySize * rows));
    if (!first) return kImgNoMemory;
    std::memcpy(first, entries, static_cast<size_t>(CDataBuffer::kIndexEntrySize * rows));
    for (int64_t r = 0; r < rows && base > 0; ++r) {
      uint8_t* entry = first + CDataBuffer::kIndexEntrySize * r;
      const int64_t offset = int64_t{support::LoadBE32(entry)} + base;
      if (offset > INT32_MAX) return kImgShortBody;
      support::StoreBE32(entry, static_cast<uint32_t>(offset));
    }
    const uint8_t* values = entries + CDataBuffer::kIndexEntrySize * rows;
    if (!values_.Append(values, static_cast<size_t>(used))) return kImgNoMemory;
    rows_ += rows;
    return 0;
  }

  // Joins the pieces and loads them into the table.
  void Finish(CDataBuffer* table, ReplyOutcome* out) {
    if (Empty()) {
      out->load_error_without_message = true;
      return;
    }
    const size_t total = header_.size() + index_.size() + values_.size();
    if (total > INT32_MAX || values_.size() > INT32_MAX) {
      out->error = kImgNoMemory;
      return;
    }
    // The image is made in the value bytes' own block: they move up behind the header and the
    // index, so no block of the image's size is filled a second time.
    const size_t values_size = values_.size();
    const size_t head = header_.size() + index_.size();
    if (!values_.Extend(head)) {
      out->error = kImgNoMemory;
      return;
    }
    support::LargeBytes& image = values_;
    std::memmove(image.data() + head, image.data(), values_size);
    std::memcpy(image.data(), header_.data(), header_.size());
    std::memcpy(image.data() + header_.size(), index_.data(), index_.size());
    index_.Release();
    const int64_t body = static_cast<int64_t>(image.size()) - CDataBuffer::kPrefixSize;
    // Ten decimal digits, as every other writer of the prefix puts them.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%10lld", static_cast<long long>(body));
    std::memcpy(image.data() + 2, digits, 10);
    uint8_t* header = image.data() + CDataBuffer::kPrefixSize;
    support::StoreBE32(header + kValueSizeAt, static_cast<uint32_t>(values_size));
    support::StoreBE32(header + kValueUsedAt, static_cast<uint32_t>(values_size));
    support::StoreBE32(header + kRowSlotsAt, static_cast<uint32_t>(rows_));
    support::StoreBE32(header + kRowCountAt, static_cast<uint32_t>(rows_));
    if (table->ParsePrefixed(image.data(), static_cast<int32_t>(image.size())) < 0) {
      out->error = kImgNoMemory;
      return;
    }
    out->loaded = true;
  }

 private:
  const ReplyLimits& limits_;
  std::vector<uint8_t> header_;
  support::LargeBytes index_;
  support::LargeBytes values_;
  int64_t rows_ = 0;
  int64_t columns_ = 0;
};

// The text of a type 99 frame in the reply's code page; false when it is not accepted.
bool DecodeErrorText(std::span<const uint8_t> bytes, int code_page, std::u16string* text) {
  const char* data = reinterpret_cast<const char*>(bytes.data());
  switch (code_page) {
    case 1201:
    case 65000:
      return false;
    case 1200: {
      if (bytes.size() < 2) return false;
      text->clear();
      for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text->push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
      return true;
    }
    case 65001:
      *text = plat::text::ToUtf16(std::string_view(data, bytes.size()), CP_UTF8);
      return true;
    default:
      *text = plat::text::ToUtf16(std::string_view(data, bytes.size()), CP_ACP);
      return true;
  }
}

// Checks the lines of a type 99 text: 0 when they are well formed, a message id when not,
// -1 for a text that is refused without a message.
LONG CheckErrorText(std::span<const uint8_t> bytes, int code_page) {
  std::u16string text;
  if (!DecodeErrorText(bytes, code_page, &text)) return -1;
  // The text ends at its first NUL (a decoded payload carries zero bytes after it).
  if (const size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  if (text.empty() || text.back() != u'\n') return -1;
  text.pop_back();
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (true) {
    const size_t lf = text.find(u'\n', start);
    std::u16string line = text.substr(start, lf == std::u16string::npos ? lf : lf - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    if (lf == std::u16string::npos) break;
    start = lf + 1;
  }
  if (lines.size() >= 2 && lines[1].empty()) return kImgTextEmptyLine;
  for (const std::u16string& line : lines) {
    CStrArray fields;
    SplitStringExW(line.c_str(), fields, u",", u'\\', true, true, false);
    if (fields.GetCount() != 3) return kImgTextFieldCount;
    for (int f = 0; f < 3; ++f) {
      const WCHAR* field = fields.GetAt(f);
      if (!field || !*field) return kImgTextEmptyField1 + f;
    }
  }
  return 0;
}

ReplyOutcome ParseSingle(std::span<const uint8_t> r, CDataBuffer* table, ImageMerger&) {
  ReplyOutcome out;
  const int64_t len = static_cast<int64_t>(r.size());
  if (len < 24 || r[0] != kMark) return out;
  if (ReadNumber(r, 1, 10) != len - 11) return out.error = kImgBadTotal, out;
  if (r[11] != kMark || r[12] != 'E' || r[23] != kMark) return out;
  const int64_t n = ReadNumber(r, 13, 10);
  if (n <= 9 || len - 35 < n) return out.error = kImgBadStatus, out;
  const int64_t code = ReadNumber(r, 24, 10);
  out.status_code = static_cast<LONG>(code);
  if (code < 0) return out;
  out.status_message = StatusMessage(r.subspan(34, static_cast<size_t>(n - 10)));
  if (!ByteIs(r, 24 + n, kMark) || !ByteIs(r, 35 + n, kMark)) return out;
  if (len < kRecordFixed + n) return out.error = kImgShortBody, out;
  if (r[36 + n] != 'G' || r[47 + n] != kMark) return out;
  const int64_t body = ReadNumber(r, 37 + n, 10);
  // The whole image (prefix and body) must be there: the prefix starts at 35 + N.
  if (body < 0 || len < kRecordFixed + n + body) return out.error = kImgShortBody, out;
  const auto* image = r.data() + 35 + n;
  if (table->ParsePrefixed(image, static_cast<int32_t>(body + CDataBuffer::kPrefixSize)) < 0)
    return out.error = kImgBadStatus, out;
  out.loaded = true;
  return out;
}

ReplyOutcome ParseMultiPart(std::span<const uint8_t> r, CDataBuffer* table, ImageMerger& merger) {
  ReplyOutcome out;
  const int64_t len = static_cast<int64_t>(r.size());
  int64_t pos = 0;
  while (pos < len) {
    const auto rec = r.subspan(static_cast<size_t>(pos));
    const int64_t left = len - pos;
    if (left < kMinRecord) return out.error = kImgShortRecord, out;
    if (rec[0] != kMark) return out;
    const int64_t t = ReadNumber(rec, 1, 10);
    if (t < 0 || t + 11 > left) return out.error = kImgRecordPastEnd, out;
    if (rec[11] != kMark || rec[12] != 'E' || rec[23] != kMark) return out;
    const int64_t n = ReadNumber(rec, 13, 10);
    if (n < 10) return out.error = kImgBadStatus, out;
    if (kRecordFixed + n > left) return out.error = kImgRecordPastEnd, out;
    const int64_t code = ReadNumber(rec, 24, 10);
    out.status_code = static_cast<LONG>(code);
    if (code < 0) return out.error = kImgNegativeStatus, out;
    out.status_message = StatusMessage(rec.subspan(34, static_cast<size_t>(n - 10)));
    if (rec[24 + n] != kMark || rec[35 + n] != kMark) return out;
    const uint8_t part = rec[36 + n];
    if (part != 'S' && part != 'F' && part != 'X') return out.error = kImgBadPartKind, out;
    if (rec[47 + n] != kMark) return out;
    const int64_t body = ReadNumber(rec, 37 + n, 10);
    if (body < 0 || kRecordFixed + n + body > left) return out.error = kImgShortBody, out;
    if (LONG e = merger.Append(
            rec.subspan(static_cast<size_t>(kRecordFixed + n), static_cast<size_t>(body)))) {
      return out.error = e, out;
    }
    pos += kRecordFixed + n + body;
    if (part == 'X') break;
  }
  merger.Finish(table, &out);
  return out;
}

ReplyOutcome ParseFrames(std::span<const uint8_t> r, int code_page, CDataBuffer* table,
                         ImageMerger& merger) {
  ReplyOutcome out;
  const formats::FrameReaderProfile profile = formats::FrameReaderProfile::ImageSet();
  size_t pos = 0;
  int counted = 0;
  while (r.size() - pos >= kFrameProbe) {
    if (r[pos] != formats::kFrameStart) {
      ++pos;
      continue;
    }
    if (std::memcmp(&r[pos + 1], formats::kFrameMarker.data(), formats::kFrameMarker.size())) {
      pos += 2;  // the 0xFE byte and the one after it
      continue;
    }
    const auto rest = r.subspan(pos);
    if (rest.size() < formats::kFrameHeaderSize) return out.error = kImgFrameIncomplete, out;
    const int64_t type = ReadNumber(rest, formats::kFrameTypeAt, 2);
    if (type != 0 && type != 1 && type != 99) return out.error = kImgFrameType, out;
    const int64_t payload = ReadNumber(rest, formats::kFramePayloadLengthAt, 10);
    if (payload < 0 || static_cast<uint64_t>(payload) > rest.size() - formats::kFrameHeaderSize)
      return out.error = kImgFrameIncomplete, out;
    if (payload == 0) {
      pos += formats::kFrameHeaderSize;
      continue;
    }
    formats::DecodedFrame frame;
    const int64_t end = formats::ParseFrame(rest, profile, {}, &frame);
    if (end < 0) {
      return out.error = end == formats::kFrameInflateFailed ? kImgFrameInflate
                         : end == formats::kFrameTypeRefused ? kImgFrameType
                         : end == formats::kFrameOutOfMemory ? kImgNoMemory
                                                             : kImgFrameIncomplete,
             out;
    }
    if (type == 1) {
      if (counted == 0) return out.error = kImgFrameFirstIsData, out;
      if (LONG e = merger.Append(frame.Data())) return out.error = e, out;
    } else if (type == 99) {
      const LONG checked = CheckErrorText(frame.Data(), code_page);
      if (checked < 0) return out;
      if (checked > 0) return out.error = checked, out;
    } else if (counted > 0) {
      return out;  // a result document after other frames
    }
    ++counted;
    pos += static_cast<size_t>(end);
  }
  if (pos != r.size()) return out.error = kImgFrameLeftOver, out;
  merger.Finish(table, &out);
  return out;
}

}  // namespace

ReplyKind DecideReplyKind(std::span<const uint8_t> bytes, bool* bad_status) {
  *bad_status = false;
  if (bytes.empty()) return ReplyKind::kUndecided;
  if (bytes[0] == kMark) {
    if (bytes.size() < kKindProbe) return ReplyKind::kUndecided;
    const int64_t n = ReadNumber(bytes, 13, 10);
    if (n < 10 || n > static_cast<int64_t>(bytes.size()) - 37) {
      *bad_status = true;
      return ReplyKind::kUndecided;
    }
    const bool multi = ByteIs(bytes, 11, kMark) && ByteIs(bytes, 12, 'E') &&
                       ByteIs(bytes, 23, kMark) && ByteIs(bytes, 24 + n, kMark) &&
                       ByteIs(bytes, 35 + n, kMark) && ByteIs(bytes, 36 + n, 'S');
    return multi ? ReplyKind::kMultiPart : ReplyKind::kSingle;
  }
  for (size_t i = 0; i + kFrameProbe <= bytes.size(); ++i) {
    if (bytes[i] == formats::kFrameStart && std::memcmp(&bytes[i + 1], formats::kFrameMarker.data(),
                                                        formats::kFrameMarker.size()) == 0) {
      return ReplyKind::kFrames;
    }
  }
  return ReplyKind::kUndecided;
}

ReplyOutcome ParseImageSetReply(ReplyKind kind, std::span<const uint8_t> reply, int reply_code_page,
                                CDataBuffer* table, const ReplyLimits& limits) {
  ImageMerger merger(limits);
  if (kind == ReplyKind::kMultiPart || kind == ReplyKind::kFrames) merger.Reserve(reply.size());
  switch (kind) {
    case ReplyKind::kSingle:
      return ParseSingle(reply, table, merger);
    case ReplyKind::kMultiPart:
      return ParseMultiPart(reply, table, merger);
    case ReplyKind::kFrames:
      return ParseFrames(reply, reply_code_page, table, merger);
    case ReplyKind::kUndecided:
      break;
  }
  ReplyOutcome out;
  out.error = kImgUnknownKind;
  return out;
}

std::u16string RewriteDataUrl(std::u16string_view data_id, std::u16string_view version) {
  constexpr std::u16string_view kClient = u"X-UIClient=P40/I";
  const size_t mark = data_id.find(u'?');
  std::u16string_view base = data_id, query;
  if (mark != std::u16string_view::npos && mark >= 1) {
    base = data_id.substr(0, mark);
    query = data_id.substr(mark + 1);
  }
  bool named = false;
  for (size_t i = 0; !named && i + kClient.size() <= query.size(); ++i)
    named = support::EqualFolded(query.substr(i, kClient.size()), kClient);
  std::u16string url(base);
  if (named) return url.append(u"?").append(query);
  url.append(u"?").append(kClient).append(version);
  if (!query.empty()) url.append(u"&").append(query);
  return url;
}
