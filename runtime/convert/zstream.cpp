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
// zlib is handed at most this much input per call, and the ratio keeps a mark of the totals
// at each such step of input: the window of the ratio ends within a step of where it should.
constexpr uint64_t kRatioStep = 4096;
constexpr int kRatioMarks = static_cast<int>(kZRatioWindow / kRatioStep) + 4;

struct RatioMark {
  uint64_t in;
  uint64_t out;
};

}  // namespace

struct CZStream::Record {
  z_stream z;
  int state;
  int chunk_size;
  uLong mark;  // inflate: total output when output was last collected
  // Inflate: marks of the input and output totals, kRatioStep of input apart, from the
  // newest one a window behind the input read (a ring from `first`; see PastRatio).
  RatioMark marks[kRatioMarks];
  int first;
  int marked;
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
  stream_->marks[0] = RatioMark{0, 0};
  stream_->first = 0;
  stream_->marked = 1;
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
  z.avail_in = 0;
  size_t rest = data && *length > 0 ? static_cast<size_t>(*length) : 0;  // not yet handed on
  if (ended_) {
    if (rest > 0) error_ = kZErrTrailingData;
    return nullptr;
  }
  // Inflating goes on while input is left or the chunk buffer came back full, since a full
  // buffer may leave output inside zlib that the next input would never push out.
  for (;;) {
    if (z.avail_in == 0 && rest > 0) {
      z.avail_in = static_cast<uInt>(std::min<uint64_t>(rest, kRatioStep));
      rest -= z.avail_in;
    }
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
      if (z.avail_in > 0 || rest > 0) continue;
      break;
    }
    if (r == Z_STREAM_END) {
      Append(stream_->chunk, static_cast<size_t>(z.total_out - stream_->mark));
      ResetOutputArea();
      stream_->mark = z.total_out;
      ended_ = true;
      if (z.avail_in > 0 || rest > 0) error_ = kZErrTrailingData;
      break;
    }
    break;
  }
  if (acc_length_ == before || stream_->state != kStateCollected) return nullptr;
  *length = static_cast<int>(acc_length_);
  return acc_;
}

// The ratio bound, asked after every zlib call; nothing is refused before the output passed
// the floor. In all: the output may not pass the ratio times the input. Over the window: the
// output since the newest mark at least kZRatioWindow of input behind (the start of the
// stream while there is none) may not pass the ratio times that input, or times the window
// when less was read. However much input inflated little before (a stored start), a run that
// inflates past the ratio is refused within a window of its input, or once it has made the
// ratio times the window. The window's product is taken only where it cannot overflow.
bool CZStream::PastRatio() {
  if (!ratio_) return false;
  Record& s = *stream_;
  const uint64_t in = s.z.total_in;
  const uint64_t out = s.z.total_out;
  const uint64_t newest_in = s.marks[(s.first + s.marked - 1) % kRatioMarks].in;
  if (in - newest_in >= kRatioStep) {
    if (s.marked == kRatioMarks) {
      s.first = (s.first + 1) % kRatioMarks;
      --s.marked;
    }
    s.marks[(s.first + s.marked) % kRatioMarks] = RatioMark{in, out};
    ++s.marked;
  }
  while (s.marked > 1 && s.marks[(s.first + 1) % kRatioMarks].in + kZRatioWindow <= in) {
    s.first = (s.first + 1) % kRatioMarks;
    --s.marked;
  }
  if (out <= plat::settings::kFormInflateRatioFloor) return false;
  // Divided rather than multiplied, so that no ratio setting overflows.
  if (out / ratio_ > in) return true;
  const RatioMark& base = s.marks[s.first];
  const uint64_t span = std::max(in - base.in, kZRatioWindow);
  return span <= UINT64_MAX / ratio_ && out - base.out > span * ratio_;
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
