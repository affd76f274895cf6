// The data frame reader and writer. Every length of a header is checked against the bytes
// present before it is used; the unpacked length is bounded by a setting and by what zlib
// can produce from the payload, and the bytes handed on are always initialised.
#include "formats/data_frame.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "formats/base64.h"
#include "platform/sys/settings.h"
#include "support/ascii.h"
#include "support/checked.h"
#include "support/large_block.h"

namespace formats {
namespace {

// A start byte is judged only once this many bytes follow it (the marker and one more).
constexpr size_t kMinAfterStart = 16;

// A number field read as atol reads it: leading blanks and tabs, a sign, digits up to the
// first other byte, within the field's width. The value stays in 64 bits (ten digits fit).
int64_t ReadNumber(const uint8_t* field, size_t width) {
  size_t i = 0;
  while (i < width && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < width && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  int64_t value = 0;
  for (; i < width && support::IsDigit(field[i]); ++i) value = value * 10 + (field[i] - '0');
  return negative ? -value : value;
}

// The offset of the first 0xFE byte at or after from, or npos.
size_t FindStart(std::span<const uint8_t> bytes, size_t from) {
  if (from >= bytes.size()) return std::string::npos;
  const void* hit = std::memchr(bytes.data() + from, kFrameStart, bytes.size() - from);
  return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes.data())
             : std::string::npos;
}

bool MarkerAt(std::span<const uint8_t> bytes, size_t start) {
  return std::memcmp(bytes.data() + start + 1, kFrameMarker.data(), kFrameMarker.size()) == 0;
}

int64_t MaxUnpacked() {
  const std::string text = plat::settings::Get(kMaxUnpackedSetting);
  if (text.empty()) return kDefaultMaxUnpacked;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return (*end == '\0' && value > 0) ? value : kDefaultMaxUnpacked;
}

bool IsTextType(int type) { return type == kFrameText || type == kFrameErrorTable; }

// Inflates the payload into exactly `unpacked` bytes (plus `extra` zero bytes). A stream that
// inflates to fewer bytes leaves the rest zero, never uninitialised; one that inflates to more
// fails.
bool Inflate(std::span<const uint8_t> payload, int64_t unpacked, size_t extra,
             std::vector<uint8_t>* out) {
  if (unpacked < 0 || unpacked > MaxUnpacked()) return false;
  int64_t reachable = 0;
  if (!support::CheckedMul(static_cast<int64_t>(payload.size()), kMaxInflateRatio, &reachable) ||
      unpacked > reachable + 64) {
    return false;
  }
  // A large payload is written once: its pages are asked for 2 MiB at a time.
  out->reserve(static_cast<size_t>(unpacked) + extra);
  support::AdviseHugePages(out->data(), out->capacity());
  out->assign(static_cast<size_t>(unpacked) + extra, 0);
  uLongf produced = static_cast<uLongf>(unpacked);
  const int rc =
      uncompress(out->data(), &produced, payload.data(), static_cast<uLong>(payload.size()));
  return rc == Z_OK;
}

}  // namespace

FrameReaderProfile FrameReaderProfile::Transaction() {
  FrameReaderProfile p;
  p.accepted_types.set();
  return p;
}

FrameReaderProfile FrameReaderProfile::DataSet() {
  FrameReaderProfile p;
  p.separator = FrameSeparator::kNone;
  p.decryption = FrameDecryption::kBySetting;
  p.empty_final_consumed = true;
  p.decrypt_refusal_fails = false;
  p.accepted_types.set();
  return p;
}

FrameReaderProfile FrameReaderProfile::ImageSet() {
  FrameReaderProfile p;
  p.separator = FrameSeparator::kNone;
  p.decryption = FrameDecryption::kNever;
  p.accepted_types.set(kFrameResultDocument).set(kFrameDataSet).set(kFrameErrorTable);
  return p;
}

std::vector<uint8_t> WriteFrameHeader(const FrameHeader& header) {
  std::vector<uint8_t> out(kFrameHeaderSize, ' ');
  out[0] = kFrameStart;
  std::memcpy(&out[1], kFrameMarker.data(), kFrameMarker.size());
  std::memcpy(&out[16], kFrameVersion.data(), kFrameVersion.size());
  char number[16];
  std::snprintf(number, sizeof number, "%02d", std::clamp(header.type, 0, 99));
  std::memcpy(&out[kFrameTypeAt], number, 2);
  std::fill_n(out.begin() + kFrameNameAt, kFrameNameSize, 0);
  std::memcpy(&out[kFrameNameAt], header.name.data(),
              std::min(header.name.size(), kFrameNameSize - 1));
  out[kFramePositionAt] = static_cast<uint8_t>(header.position);
  out[kFrameKindAt] = static_cast<uint8_t>(header.kind);
  out[kFrameCompressionAt] = static_cast<uint8_t>(header.compression);
  if (header.Compressed()) {
    std::snprintf(number, sizeof number, "%10lld", static_cast<long long>(header.unpacked_length));
    std::memcpy(&out[kFrameUnpackedAt], number, kFrameNumberSize);
  }
  out[kFrameEncryptionAt] = static_cast<uint8_t>(header.encryption);
  std::snprintf(number, sizeof number, "%10lld", static_cast<long long>(header.payload_length));
  std::memcpy(&out[kFramePayloadLengthAt], number, kFrameNumberSize);
  return out;
}

void AppendFrame(std::vector<uint8_t>* out, FrameHeader header, std::span<const uint8_t> payload) {
  header.payload_length = static_cast<int64_t>(payload.size());
  const std::vector<uint8_t> head = WriteFrameHeader(header);
  out->insert(out->end(), head.begin(), head.end());
  out->insert(out->end(), payload.begin(), payload.end());
}

bool HasFrameMarker(std::span<const uint8_t> bytes) {
  const size_t start = FindStart(bytes, 0);
  return start != std::string::npos && bytes.size() - start >= kMinAfterStart + 1 &&
         MarkerAt(bytes, start);
}

int CountFrames(std::span<const uint8_t> bytes, FrameSeparator separator) {
  int count = 0;
  size_t at = 0;
  while (true) {
    const size_t start = FindStart(bytes, at);
    if (start == std::string::npos) return count;
    const size_t left = bytes.size() - start;
    if (left < kMinAfterStart + 1) return count;
    if (!MarkerAt(bytes, start)) return -1;
    if (left < kFrameHeaderSize) return count;
    const int64_t length =
        ReadNumber(bytes.data() + start + kFramePayloadLengthAt, kFrameNumberSize);
    if (length < 0 || static_cast<uint64_t>(length) > left - kFrameHeaderSize) return count;
    ++count;
    at = start + kFrameHeaderSize + static_cast<size_t>(length);
    if (separator == FrameSeparator::kOneByte) ++at;
  }
}

bool FrameNameEquals(std::string_view frame_name, std::string_view id) {
  return frame_name.size() == id.size() &&
         std::equal(frame_name.begin(), frame_name.end(), id.begin(),
                    [](char a, char b) { return support::Fold(a) == support::Fold(b); });
}

int64_t ParseFrame(std::span<const uint8_t> bytes, const FrameReaderProfile& profile,
                   const FrameDecryptor& decryptor, DecodedFrame* frame) {
  if (bytes.empty() || !frame) return kFrameNotAReply;
  *frame = DecodedFrame{};
  const size_t start = FindStart(bytes, 0);
  if (start == std::string::npos) return kFrameNoType;
  const size_t left = bytes.size() - start;
  if (left < kMinAfterStart + 1) return kFrameShortAfterStart;
  if (!MarkerAt(bytes, start)) return kFrameBadMarker;
  if (left == kMinAfterStart + 1) return kFrameEndsAfterMarker;
  if (left < kFrameTypeAt + 2) return kFrameNoType;
  const uint8_t* head = bytes.data() + start;
  FrameHeader& h = frame->header;
  h.type = static_cast<int>(ReadNumber(head + kFrameTypeAt, 2));
  if (left < kFrameHeaderSize) return kFrameNoLength;
  if (h.type < 0 || h.type >= static_cast<int>(profile.accepted_types.size()) ||
      !profile.accepted_types.test(static_cast<size_t>(h.type))) {
    return kFrameTypeRefused;
  }
  const auto* name = reinterpret_cast<const char*>(head + kFrameNameAt);
  h.name.assign(name, strnlen(name, kFrameNameSize));
  h.position = static_cast<char>(head[kFramePositionAt]);
  h.kind = static_cast<char>(head[kFrameKindAt]);
  h.compression = static_cast<char>(head[kFrameCompressionAt]);
  h.unpacked_length = ReadNumber(head + kFrameUnpackedAt, kFrameNumberSize);
  h.encryption = static_cast<char>(head[kFrameEncryptionAt]);
  h.payload_length = ReadNumber(head + kFramePayloadLengthAt, kFrameNumberSize);
  if (h.payload_length < 0) return kFrameNoLength;
  frame->start = start;

  if (profile.empty_final_consumed && h.Final() && h.payload_length == 0) {
    frame->skipped = true;
    frame->end = start + kFrameHeaderSize;
    return static_cast<int64_t>(frame->end);
  }
  if (static_cast<uint64_t>(h.payload_length) > left - kFrameHeaderSize) {
    return kFrameShortPayload;
  }
  const std::span<const uint8_t> payload =
      bytes.subspan(start + kFrameHeaderSize, static_cast<size_t>(h.payload_length));
  frame->end = start + kFrameHeaderSize + payload.size();
  const bool text = IsTextType(h.type);

  try {
    if (!h.Compressed()) {
      // Stored bytes are never deciphered, whatever the encryption flag says.
      frame->bytes.assign(payload.begin(), payload.end());
      frame->length = payload.size();
      if (text) frame->bytes.push_back(0);
      return static_cast<int64_t>(frame->end);
    }
    bool decrypt = false;
    switch (profile.decryption) {
      case FrameDecryption::kByFlag:
        decrypt = h.Encrypted();
        break;
      case FrameDecryption::kBySetting:
        decrypt = static_cast<bool>(decryptor) && !text;
        break;
      case FrameDecryption::kNever:
        decrypt = false;
        break;
    }
    std::vector<uint8_t> inflated;
    if (!Inflate(payload, h.unpacked_length, text && !decrypt ? 1 : 0, &inflated)) {
      return kFrameInflateFailed;
    }
    if (!decrypt) {
      frame->length = static_cast<size_t>(h.unpacked_length);
      frame->bytes = std::move(inflated);
      return static_cast<int64_t>(frame->end);
    }
    if (!decryptor || !decryptor(inflated)) {
      if (profile.decrypt_refusal_fails) return kFrameDecryptFailed;
    }
    // Base64 decodes in place: the bytes never overtake the characters they come from.
    CBase64 base64;
    const size_t length = base64.DecodeTo(reinterpret_cast<const char*>(inflated.data()),
                                          inflated.size(), inflated.data(), CBase64::Nul::kSkipped);
    inflated.resize(length);
    frame->bytes = std::move(inflated);
    frame->length = length;
    if (text) frame->bytes.push_back(0);
  } catch (const std::bad_alloc&) {
    return kFrameOutOfMemory;
  }
  return static_cast<int64_t>(frame->end);
}

}  // namespace formats
