// Inflating a compressed data frame while its payload arrives, with the frame reader's bounds.
#include "dataset/io/frame_inflate.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/sys/settings.h"
#include "support/large_block.h"

namespace {

// From this size on the output is mapped on its own in 2 MiB pages, which the inflate then
// fills a few hundred times faster in page faults than 4 KiB pages (a frame of a few
// thousand rows too, not only a large one).
constexpr size_t kMappedOutput = support::kHugePageBytes;

// The frame reader's bound on an announced unpacked length (its setting, or 1 GiB).
int64_t MaxUnpacked() {
  const std::string text = plat::settings::Get(formats::kMaxUnpackedSetting);
  if (text.empty()) return formats::kDefaultMaxUnpacked;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return (*end == '\0' && value > 0) ? value : formats::kDefaultMaxUnpacked;
}

bool IsTextType(int type) {
  return type == formats::kFrameText || type == formats::kFrameErrorTable;
}

}  // namespace

CFrameInflater::~CFrameInflater() { Release(); }

void CFrameInflater::Release() {
  if (state_ != State::kIdle) inflateEnd(&stream_);
  if (mapped_) {
    support::UnmapLargeBlock(out_, out_size_);
  } else {
    std::free(out_);
  }
  out_ = nullptr;
  out_size_ = 0;
  mapped_ = false;
  state_ = State::kIdle;
}

bool CFrameInflater::Begin(const formats::FrameHeader& header, size_t start, bool decrypt) {
  Release();
  const int64_t unpacked = header.unpacked_length;
  // What the frame reader refuses before inflating is not inflated here either; a length of
  // 0 has a reading of its own there and is left to it.
  if (!header.Compressed() || decrypt || header.payload_length <= 0 || unpacked <= 0 ||
      unpacked > MaxUnpacked() ||
      unpacked > header.payload_length * formats::kMaxInflateRatio + 64) {
    return false;
  }
  out_size_ = static_cast<size_t>(unpacked) + (IsTextType(header.type) ? 1 : 0);
  // Zeroed memory: what the stream does not fill reads as zero, as the reader's output does.
  mapped_ = out_size_ >= kMappedOutput;
  out_ = static_cast<uint8_t*>(mapped_ ? support::MapLargeBlock(out_size_)
                                       : std::calloc(out_size_, 1));
  if (!out_) {
    mapped_ = false;
    out_size_ = 0;
    return false;
  }
  stream_ = z_stream{};
  if (inflateInit(&stream_) != Z_OK) {
    Release();
    return false;
  }
  stream_.next_out = out_;
  stream_.avail_out = static_cast<uInt>(std::min<int64_t>(unpacked, UINT32_MAX));
  header_ = header;
  payload_at_ = start + formats::kFrameHeaderSize;
  fed_ = 0;
  length_ = unpacked;
  state_ = State::kInflating;
  return true;
}

void CFrameInflater::Feed(std::span<const uint8_t> bytes) {
  if (state_ != State::kInflating || bytes.size() <= payload_at_ + fed_) return;
  const size_t payload = static_cast<size_t>(header_.payload_length);
  const size_t present = std::min(bytes.size() - payload_at_, payload);
  uint8_t* out_end = out_ + length_;
  while (fed_ < present) {
    const size_t piece = std::min<size_t>(present - fed_, UINT32_MAX);
    stream_.next_in = const_cast<Bytef*>(bytes.data() + payload_at_ + fed_);
    stream_.avail_in = static_cast<uInt>(piece);
    int rc = Z_OK;
    do {
      if (stream_.avail_out == 0 && stream_.next_out < out_end) {
        stream_.avail_out = static_cast<uInt>(
            std::min<size_t>(static_cast<size_t>(out_end - stream_.next_out), UINT32_MAX));
      }
      rc = inflate(&stream_, Z_NO_FLUSH);
    } while (rc == Z_OK && stream_.avail_in > 0);
    fed_ += piece - stream_.avail_in;
    if (rc == Z_STREAM_END) {
      // Bytes after the stream's end are not read, as the one-piece inflate does not read them.
      state_ = State::kEnded;
      return;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      state_ = State::kFailed;
      return;
    }
    if (stream_.avail_in > 0) {
      // The output is full and the stream goes on: more than the stated length.
      state_ = State::kFailed;
      return;
    }
  }
}
