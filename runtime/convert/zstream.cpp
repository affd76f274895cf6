// Raw deflate and inflate over zlib. The chunk buffer is the output area of every zlib call;
// whole chunks (and, at the end of a stream, the rest) move to the accumulator.
#include "runtime/convert/zstream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/com/bstr.h"

namespace {

constexpr int kStateIdle = 1;
constexpr int kStateCollected = 2;

}  // namespace

struct CZStream::Record {
  z_stream z;
  int state;
  int chunk_size;
  uLong mark;  // inflate: total output when output was last collected
  // Inflate: the room left for output beyond the ratio times the input read, and the totals
  // when it was last counted (see PastRatio).
  uint64_t credit;
  uLong counted_in;
  uLong counted_out;
  BYTE* chunk;  // chunk_size + 1 bytes
};

CZStream::~CZStream() {
  if (mode_ == kModeDeflate) EndDeflate();
  if (mode_ == kModeInflate) EndInflate();
  if (stream_) {
    delete[] stream_->chunk;
    delete stream_;
  }
  CoTaskMemFree(acc_);
}

int CZStream::InitDeflate(int chunk_size) { return Init(kModeDeflate, chunk_size); }
int CZStream::InitInflate(int chunk_size) { return Init(kModeInflate, chunk_size); }

int CZStream::Init(int mode, int chunk_size) {
  if (chunk_size <= 0) chunk_size = kZChunkSize;
  // A stream of the other direction is ended first; one of the same direction is reset.
  if (mode_ != kModeNone && mode_ != mode) {
    if (mode_ == kModeDeflate) EndDeflate();
    if (mode_ == kModeInflate) EndInflate();
  }
  error_ = 0;
  ended_ = false;
  if (stream_ && mode_ == mode) {
    error_ = mode == kModeDeflate ? deflateReset(&stream_->z) : inflateReset(&stream_->z);
    delete[] stream_->chunk;
    stream_->chunk = nullptr;
  } else {
    if (stream_) {
      delete[] stream_->chunk;
      delete stream_;
    }
    stream_ = new (std::nothrow) Record{};
    if (!stream_) {
      error_ = kZErrNoMemory;
      return -1;
    }
    // zlib checks that the caller was built against a compatible library version.
    error_ = mode == kModeDeflate
                 ? deflateInit2(&stream_->z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
                 : inflateInit2(&stream_->z, -MAX_WBITS);
    if (error_ != Z_OK) {
      delete stream_;
      stream_ = nullptr;
      mode_ = kModeNone;
      return -1;
    }
  }
  mode_ = mode;
  stream_->chunk_size = chunk_size;
  stream_->chunk = new (std::nothrow) BYTE[static_cast<size_t>(chunk_size) + 1]();
  if (!stream_->chunk) {
    error_ = kZErrNoMemory;
    return -1;
  }
  stream_->mark = 0;
  stream_->credit = UINT64_MAX;  // a full window's room, once the ratio is known
  stream_->counted_in = 0;
  stream_->counted_out = 0;
  ResetOutputArea();
  stream_->state = kStateIdle;
  acc_length_ = 0;
  if (acc_) acc_[0] = 0;
  return 1;
}

void CZStream::ResetOutputArea() {
  stream_->z.next_out = stream_->chunk;
  stream_->z.avail_out = static_cast<uInt>(stream_->chunk_size);
}

// Output handed out by the previous call is dropped when the next call begins.
void CZStream::StartCall() {
  if (stream_->state == kStateCollected) {
    acc_length_ = 0;
    if (acc_) acc_[0] = 0;
    stream_->state = kStateIdle;
  }
}

// The accumulator grows geometrically; its content is always NUL-terminated.
bool CZStream::Append(const BYTE* bytes, size_t count) {
  if (count == 0) return true;
  if (acc_length_ + count + 1 > acc_capacity_) {
    size_t wanted = acc_length_ + count + 1;
    size_t capacity = acc_capacity_ ? acc_capacity_ : 4096;
    while (capacity < wanted) capacity *= 2;
    auto* grown = static_cast<BYTE*>(CoTaskMemRealloc(acc_, capacity));
    if (!grown) {
      error_ = kZErrNoMemory;
      return false;
    }
    std::memset(grown + acc_capacity_, 0, capacity - acc_capacity_);
    acc_ = grown;
    acc_capacity_ = capacity;
  }
  std::memcpy(acc_ + acc_length_, bytes, count);
  acc_length_ += count;
  acc_[acc_length_] = 0;
  stream_->state = kStateCollected;
  return true;
}

const BYTE* CZStream::Deflate(const void* data, int* length) {
  if (mode_ != kModeDeflate || !stream_ || !length) {
    if (length) *length = -1;
    return nullptr;
  }
  StartCall();
  const size_t before = acc_length_;
  z_stream& z = stream_->z;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  z.avail_in = data && *length > 0 ? static_cast<uInt>(*length) : 0;
  // Each block is flushed to a byte boundary; the loop runs until the flush is complete, so
  // a later call never starts behind an unfinished one.
  for (;;) {
    if (z.avail_out == 0) {
      if (!Append(stream_->chunk, static_cast<size_t>(stream_->chunk_size))) break;
      ResetOutputArea();
    }
    error_ = deflate(&z, Z_SYNC_FLUSH);
    if (error_ == Z_BUF_ERROR) error_ = Z_OK;  // nothing left to do
    if (error_ != Z_OK) {
      EndDeflate();
      *length = -1;
      return nullptr;
    }
    if (z.avail_in == 0 && z.avail_out != 0) break;
  }
  if (error_ != Z_OK) {
    *length = -1;
    return nullptr;
  }
  if (acc_length_ == before || stream_->state != kStateCollected) return nullptr;
  *length = static_cast<int>(acc_length_);
  return acc_;
}

const BYTE* CZStream::Finish(int* length, uint32_t* total) {
  if (mode_ != kModeDeflate || !stream_) {
    if (length) *length = 0;
    if (total) *total = 0;
    return nullptr;
  }
  StartCall();
  z_stream& z = stream_->z;
  z.next_in = nullptr;
  z.avail_in = 0;
  for (;;) {
    size_t held = static_cast<size_t>(z.next_out - stream_->chunk);
    if (!Append(stream_->chunk, held)) break;
    ResetOutputArea();
    int r = deflate(&z, Z_FINISH);
    if (r == Z_STREAM_END || (r == Z_OK && z.avail_out != 0)) {
      held = static_cast<size_t>(z.next_out - stream_->chunk);
      Append(stream_->chunk, held);
      ResetOutputArea();
      error_ = r == Z_STREAM_END ? Z_OK : r;
      break;
    }
    if (r != Z_OK) {
      error_ = r;
      break;
    }
  }
  if (total) *total = static_cast<uint32_t>(z.total_out);
  if (acc_length_ == 0) {
    if (length) *length = 0;
    return nullptr;
  }
  if (length) *length = static_cast<int>(acc_length_);
  return acc_;
}

const BYTE* CZStream::Inflate(const void* data, int* length) {
  if (mode_ != kModeInflate || !stream_ || !length) return nullptr;
  StartCall();
  const size_t before = acc_length_;
  z_stream& z = stream_->z;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  z.avail_in = data && *length > 0 ? static_cast<uInt>(*length) : 0;
  if (ended_) {
    if (z.avail_in > 0) error_ = kZErrTrailingData;
    return nullptr;
  }
  // Inflating goes on while input is left or the chunk buffer came back full, since a full
  // buffer may leave output inside zlib that the next input would never push out.
  for (;;) {
    int r = inflate(&z, Z_NO_FLUSH);
    if (r == Z_BUF_ERROR && z.avail_in == 0) r = Z_OK;  // needs more input
    error_ = r;
    if (limit_ && z.total_out > limit_) {
      error_ = kZErrTooLarge;
      break;
    }
    if (PastRatio()) {
      error_ = kZErrRatio;
      break;
    }
    if (r == Z_OK) {
      if (z.avail_out == 0) {
        if (!Append(stream_->chunk, static_cast<size_t>(stream_->chunk_size))) break;
        ResetOutputArea();
        stream_->mark = z.total_out;
        continue;
      }
      if (z.avail_in > 0) continue;
      break;
    }
    if (r == Z_STREAM_END) {
      Append(stream_->chunk, static_cast<size_t>(z.total_out - stream_->mark));
      ResetOutputArea();
      stream_->mark = z.total_out;
      ended_ = true;
      if (z.avail_in > 0) error_ = kZErrTrailingData;
      break;
    }
    break;
  }
  if (acc_length_ == before || stream_->state != kStateCollected) return nullptr;
  *length = static_cast<int>(acc_length_);
  return acc_;
}

// The ratio bound, asked after every zlib call; nothing is refused before the output passed
// the floor. In all: the output may not pass the ratio times the input. Over any stretch: the
// output may not pass the ratio times the stretch's input and kZRatioWindow more. The second
// is kept as room (a leaky bucket): each byte read adds the ratio, up to the ratio times the
// window; each byte made takes one. However much input inflated little before (a stored
// start), a run that inflates past the ratio is refused once it has used one window's room.
// Products are bounded before they are taken, so that no ratio setting overflows.
bool CZStream::PastRatio() {
  if (!ratio_) return false;
  const z_stream& z = stream_->z;
  const bool past_floor = z.total_out > plat::settings::kFormInflateRatioFloor;
  if (past_floor && z.total_out / ratio_ > z.total_in) return true;
  const uint64_t full = ratio_ > UINT64_MAX / kZRatioWindow ? UINT64_MAX : ratio_ * kZRatioWindow;
  uint64_t credit = std::min(stream_->credit, full);
  const uint64_t read = z.total_in - stream_->counted_in;
  const uint64_t made = z.total_out - stream_->counted_out;
  stream_->counted_in = z.total_in;
  stream_->counted_out = z.total_out;
  credit = read > (full - credit) / ratio_ ? full : credit + read * ratio_;
  if (made > credit && past_floor) return true;
  stream_->credit = made > credit ? 0 : credit - made;
  return false;
}

void CZStream::EndDeflate() {
  if (mode_ == kModeDeflate && stream_) deflateEnd(&stream_->z);
  if (stream_) {
    delete[] stream_->chunk;
    delete stream_;
    stream_ = nullptr;
  }
  mode_ = kModeNone;
}

void CZStream::EndInflate() {
  if (mode_ == kModeInflate && stream_) inflateEnd(&stream_->z);
  if (stream_) {
    delete[] stream_->chunk;
    delete stream_;
    stream_ = nullptr;
  }
  mode_ = kModeNone;
}

std::string CZStream::GetErrorText(int code) const {
  if (code == kZStoredError) code = error_;
  switch (code) {
    case kZErrTrailingData:
      return "There is a different size for Source";
    case kZErrNoMemory:
      return "Failed Memory allocation";
    case kZErrTooLarge:
      return limit_ == plat::settings::FormMaxBytes()
                 ? "Inflated data exceeds the limit: " + plat::settings::FormLimitText()
                 : "Inflated data exceeds the limit";
    case kZErrRatio:
      return ratio_ == plat::settings::FormMaxInflateRatio()
                 ? "Inflated data exceeds the limit: " + plat::settings::FormRatioLimitText()
                 : "Inflated data exceeds the limit of " + std::to_string(ratio_) +
                       " times the compressed size";
    case kZErrTruncated:
      return "Compressed data ends before the end of the stream";
    default:
      break;
  }
  const char* text = zError(code);
  return text ? text : "";
}
