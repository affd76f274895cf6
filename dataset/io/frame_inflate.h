// A compressed data frame inflated while its payload arrives: the load road feeds the payload's
// bytes as they come in, so that a large frame is ready soon after its last byte instead of
// being inflated only then. It gives what the frame reader's one-piece inflate gives (the
// stream inflated into exactly the unpacked length the head states, the rest zero, plus the
// extra zero bytes a text payload carries) and only when that inflate would succeed: a stream
// that is damaged, overruns its length or does not end inside the payload is left to the frame
// reader, which reports it as it always has.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/data_frame.h"

class CFrameInflater {
 public:
  CFrameInflater() = default;
  ~CFrameInflater();
  CFrameInflater(const CFrameInflater&) = delete;
  CFrameInflater& operator=(const CFrameInflater&) = delete;

  // Starts on a frame whose head has been read (`start`: the offset of its 0xFE byte in the
  // bytes later fed). False when it is no frame to inflate ahead: stored, deciphered
  // (`decrypt`), empty, announcing a length the frame reader refuses, or out of memory.
  bool Begin(const formats::FrameHeader& header, size_t start, bool decrypt);
  // Inflates the payload bytes among `bytes` (the frame from the start given, whole or not
  // yet) that earlier calls have not read.
  void Feed(std::span<const uint8_t> bytes);
  // True once the stream has ended inside the payload bytes fed: Data() is then the payload
  // as the frame reader gives it once the frame is whole (End() bytes).
  bool Complete() const { return state_ == State::kEnded; }
  const formats::FrameHeader& Header() const { return header_; }
  // The offset just past the frame, in the bytes fed.
  size_t End() const { return payload_at_ + static_cast<size_t>(header_.payload_length); }
  std::span<const uint8_t> Data() const { return {out_, static_cast<size_t>(length_)}; }
  // True while the stream is being inflated and has not ended.
  bool Inflating() const { return state_ == State::kInflating; }
  // The offset, in the bytes fed, up to which the payload has been read.
  size_t FedEnd() const { return payload_at_ + fed_; }
  // The bytes of Data() inflated so far (they stay where they are).
  size_t Inflated() const {
    return state_ == State::kIdle ? 0 : static_cast<size_t>(stream_.next_out - out_);
  }

 private:
  enum class State { kIdle, kInflating, kEnded, kFailed };
  void Release();

  State state_ = State::kIdle;
  formats::FrameHeader header_;
  size_t payload_at_ = 0;
  size_t fed_ = 0;  // payload bytes read so far
  z_stream stream_{};
  uint8_t* out_ = nullptr;
  size_t out_size_ = 0;  // unpacked length and extra bytes
  bool mapped_ = false;
  int64_t length_ = 0;
};
