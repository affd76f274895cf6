// The zlib stream holder of compressed form documents (.pxd): raw deflate (RFC 1951, no
// header, trailer or checksum) in one direction or the other, with the output of each call
// collected in an accumulator that stays valid until the next call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/types.h"
#include "platform/sys/settings.h"

// Errors of CZStream beside zlib's own result codes.
constexpr int kZErrTrailingData = 400;  // input goes on behind the end of the stream
constexpr int kZErrNoMemory = 401;
constexpr int kZErrTooLarge = 402;   // inflated output passed the stream's limit
constexpr int kZErrTruncated = 403;  // the input ended before the end of the stream
constexpr int kZErrRatio = 404;      // inflated output passed the stream's ratio limit
// GetErrorText of the stored error.
constexpr int kZStoredError = -99;

// Writers of .pxd files deflate in blocks of this size and flush after each one.
constexpr int kZChunkSize = 4096;
// The default bounds on what one inflating stream may produce: the form document limit
// (plat::settings::FormMaxBytes), and the inflate ratio limit R
// (plat::settings::FormMaxInflateRatio); both read when the stream is made. Once the output
// passed kFormInflateRatioFloor bytes, the ratio bounds the whole stream (output <= R x input)
// and its recent input: the output made while the last kZRatioWindow bytes of input were read
// may not pass R x kZRatioWindow, so that input that inflated little before, such as a stored
// start, earns no room for a later run that inflates past the ratio.
constexpr uint64_t kZRatioWindow = uint64_t{64} << 10;

class CZStream {
 public:
  static constexpr int kModeNone = 0;
  static constexpr int kModeDeflate = 1;
  static constexpr int kModeInflate = 2;

  CZStream() = default;
  ~CZStream();
  CZStream(const CZStream&) = delete;
  CZStream& operator=(const CZStream&) = delete;

  // Level 1, memory level 8, 32 KB window, default strategy. 1, or -1 (GetError tells).
  int InitDeflate(int chunk_size);
  int InitInflate(int chunk_size);

  // Deflates the data with a sync flush. Returns the output collected by this call (its
  // length in *length) or null when none was (length unchanged); null with *length = -1
  // when the stream failed (it is then ended). The output stays valid until the next call.
  const BYTE* Deflate(const void* data, int* length);
  // Finishes the deflate stream: the remaining output, or null when there is none; *total
  // is the stream's whole output size.
  const BYTE* Finish(int* length, uint32_t* total);
  // Inflates the data. Returns the output collected by this call or null when none was.
  // A normal end leaves the error at Z_STREAM_END (1); input behind the end sets 400;
  // output beyond the limit stops the stream with 402, beyond the ratio limit with 404.
  const BYTE* Inflate(const void* data, int* length);
  void EndDeflate();
  void EndInflate();

  int GetError() const { return error_; }
  void SetError(int error) { error_ = error; }
  // zlib's message for codes below 400, else this holder's own texts.
  std::string GetErrorText(int code = kZStoredError) const;

  int Mode() const { return mode_; }
  bool StreamEnded() const { return ended_; }
  // The most bytes one inflating stream may produce (0: no bound).
  void SetOutputLimit(uint64_t limit) { limit_ = limit; }
  // The most bytes the stream may produce per byte it took in, once its output passed
  // plat::settings::kFormInflateRatioFloor: in all, and over its last kZRatioWindow bytes of
  // input (0: no bound).
  void SetRatioLimit(uint64_t ratio) { ratio_ = ratio; }

 private:
  struct Record;
  int Init(int mode, int chunk_size);
  bool Append(const BYTE* bytes, size_t count);
  void ResetOutputArea();
  void StartCall();
  bool PastRatio();

  int mode_ = kModeNone;
  Record* stream_ = nullptr;
  BYTE* acc_ = nullptr;  // task-allocator block, always followed by a NUL
  size_t acc_length_ = 0;
  size_t acc_capacity_ = 0;
  int error_ = 0;
  bool ended_ = false;
  uint64_t limit_ = plat::settings::FormMaxBytes();
  uint64_t ratio_ = plat::settings::FormMaxInflateRatio();
};
