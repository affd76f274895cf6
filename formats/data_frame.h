// CDataFrame: the unit of server replies, local database replies and image-set data. A
// 128-byte header of ASCII fields opened by 0xFE and a 15-character marker, then a payload
// that is stored, zlib-compressed, or Base64-encoded, encrypted and compressed. One reader
// serves every control; what differs between their readings is a profile.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// Header layout (offsets from the 0xFE byte; numbers are decimal ASCII read as the C run
// time's atol reads them: leading blanks, a sign, digits up to the first other byte):
//   offset width field
//        0     1 start byte 0xFE
//        1    15 marker "VEeLTtRAaQUuARn", no NUL
//       16    18 version, written "02:002.005.000.001", read by nobody
//       34     2 type: "00" result document, "01" dataset image body, "02" text,
//                "03" reserved, "99" error table
//       36    40 name, NUL-terminated inside the field (blanks belong to the name)
//       76     1 position: 'S' first, 'C' continued, 'F' final part
//       77     1 kind: 'F' full, 'A' append
//       78     1 compression: 'L' zlib, anything else stored
//       79    10 unpacked length (after inflating); blanks when stored
//       89     1 encryption: 'E' when the inflated payload is encrypted (only with 'L')
//       90    28 reserved, blanks
//      118    10 payload length, "%10d"
//      128     n payload
inline constexpr uint8_t kFrameStart = 0xFE;
inline constexpr std::string_view kFrameMarker = "VEeLTtRAaQUuARn";
inline constexpr std::string_view kFrameVersion = "02:002.005.000.001";
inline constexpr size_t kFrameHeaderSize = 128;
inline constexpr size_t kFrameTypeAt = 34;
inline constexpr size_t kFrameNameAt = 36;
inline constexpr size_t kFrameNameSize = 40;
inline constexpr size_t kFramePositionAt = 76;
inline constexpr size_t kFrameKindAt = 77;
inline constexpr size_t kFrameCompressionAt = 78;
inline constexpr size_t kFrameUnpackedAt = 79;
inline constexpr size_t kFrameEncryptionAt = 89;
inline constexpr size_t kFramePayloadLengthAt = 118;
inline constexpr size_t kFrameNumberSize = 10;

enum FrameType : int {
  kFrameResultDocument = 0,
  kFrameDataSet = 1,
  kFrameText = 2,
  kFrameReserved = 3,
  kFrameErrorTable = 99,
};

// Results of the reader (negative; a control reports the positive number as its error).
inline constexpr int kFrameOutOfMemory = -50013;
inline constexpr int kFrameNotAReply = -50014;        // empty buffer (or not a frame reply)
inline constexpr int kFrameEndsAfterMarker = -53900;  // the buffer ends one byte after it
inline constexpr int kFrameShortAfterStart = -53903;  // fewer than 16 bytes after 0xFE
inline constexpr int kFrameBadMarker = -53905;
inline constexpr int kFrameNoType = -53906;       // also: no 0xFE byte at all
inline constexpr int kFrameTypeRefused = -53907;  // a type the profile does not accept
inline constexpr int kFrameNoLength = -53910;     // header incomplete, or length negative
inline constexpr int kFrameShortPayload = -53911;
inline constexpr int kFrameInflateFailed = -53952;
inline constexpr int kFrameDecryptFailed = -51021;
inline constexpr int kFrameBase64Empty = -51031;  // decoding in place needs no buffer: unused here

// The setting that bounds the unpacked length a header may announce, in bytes (default
// 1 GiB). Whatever the setting, a length that zlib cannot reach from the payload (more than
// kMaxInflateRatio times it) is refused as an inflate failure.
inline constexpr std::string_view kMaxUnpackedSetting = "frame_max_unpacked";
inline constexpr int64_t kDefaultMaxUnpacked = int64_t{1} << 30;
inline constexpr int64_t kMaxInflateRatio = 1032;  // deflate's best ratio, plus its framing

struct FrameHeader {
  int type = 0;
  std::string name;  // up to the first NUL of the field
  char position = 'F';
  char kind = 'F';
  char compression = ' ';
  int64_t unpacked_length = 0;
  char encryption = ' ';
  int64_t payload_length = 0;

  bool Compressed() const { return compression == 'L'; }
  bool Encrypted() const { return encryption == 'E'; }
  bool Final() const { return position == 'F'; }
};

// The 128 header bytes of a frame: the fields given, the version, blanks elsewhere (the
// name field NUL-filled after the name, the unpacked length blank unless compressed).
std::vector<uint8_t> WriteFrameHeader(const FrameHeader& header);
// Appends a frame (header and the payload as stored) to the output; the header's payload
// length is set from the payload.
void AppendFrame(std::vector<uint8_t>* out, FrameHeader header, std::span<const uint8_t> payload);

// How a control reads frames. The transaction control steps over one separator byte after
// every frame when it counts, takes 'L' with 'E' as encrypted and fails on a decryption
// refusal; the dataset counts frames back to back, consumes a final empty frame without
// decoding it, deciphers compressed frames of types other than 2 and 99 whenever its own
// encryption is on, and leaves bytes it cannot decipher as they are; the image set accepts
// types 0, 1 and 99 only and never decrypts.
enum class FrameSeparator { kOneByte, kNone };
enum class FrameDecryption { kByFlag, kBySetting, kNever };

struct FrameReaderProfile {
  FrameSeparator separator = FrameSeparator::kOneByte;
  FrameDecryption decryption = FrameDecryption::kByFlag;
  bool empty_final_consumed = false;  // 'F' with payload length 0 ends right after the header
  bool decrypt_refusal_fails = true;  // a refusing decryptor fails the frame (-51021)
  std::bitset<100> accepted_types;    // types outside it fail with kFrameTypeRefused

  static FrameReaderProfile Transaction();
  static FrameReaderProfile DataSet();
  static FrameReaderProfile ImageSet();
};

// Deciphers an inflated payload, in place or by replacing the bytes; false when it cannot.
// The reader Base64-decodes what it leaves.
using FrameDecryptor = std::function<bool(std::vector<uint8_t>& bytes)>;

struct DecodedFrame {
  FrameHeader header;
  size_t start = 0;      // offset of the 0xFE byte
  size_t end = 0;        // offset just past the payload
  bool skipped = false;  // consumed without decoding (a final empty frame of the dataset)
  // The payload as the handler of its type receives it; types 2 and 99 carry one extra
  // NUL after the data that Data() leaves out.
  std::vector<uint8_t> bytes;
  size_t length = 0;
  std::span<const uint8_t> Data() const { return {bytes.data(), length}; }
};

// True when the first 0xFE byte of the buffer is followed by at least 16 bytes, the first 15
// of them the marker.
bool HasFrameMarker(std::span<const uint8_t> bytes);

// Number of complete frames at the front of the buffer, -1 when a 0xFE byte is not followed
// by the marker. With FrameSeparator::kOneByte one byte after every frame is stepped over.
int CountFrames(std::span<const uint8_t> bytes, FrameSeparator separator);

// True when a frame's name names the client dataset id: equal without regard to ASCII case
// (blanks are part of both).
bool FrameNameEquals(std::string_view frame_name, std::string_view id);

// Decodes the first frame of the buffer (bytes before its 0xFE are skipped). Returns the
// offset just past the frame, or a negative code. The decryptor is used as the profile says;
// with FrameDecryption::kBySetting an empty decryptor means the control's encryption is off.
int64_t ParseFrame(std::span<const uint8_t> bytes, const FrameReaderProfile& profile,
                   const FrameDecryptor& decryptor, DecodedFrame* frame);

}  // namespace formats
