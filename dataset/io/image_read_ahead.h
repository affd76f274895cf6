// The rows of a buffer image read while the image arrives, for the load road: fed the image's
// bytes as far as they have come, it reads the image's head once the bytes hold it and then
// every row whose bytes are all there, into a stage outside the table. When the image is
// whole, the parse is ended here (the rows not read yet checked, the constant area read) and
// the load takes the staged rows and reads only the rest; the table changes only then, so
// events, row counts and what a failed load leaves are those of a load of the whole image.
//
// The bytes of rows read are not read again: where the rows lie in order, their pages are
// given back as the rows are read, so that the image is not held twice beside its rows.
#pragma once

#include <cstdint>
#include <memory>

#include "dataset/table/image_row_stage.h"
#include "formats/buffer_image.h"

class CDataTableSwitch;

class CImageReadAhead {
 public:
  // The rows go into records laid out as `table` will lay them out for this image: as its
  // first part (its columns built from the image), or as a later part (the table's columns).
  CImageReadAhead(CDataTableSwitch& table, const CDataSettings* settings, UINT code_page,
                  bool first_part);
  ~CImageReadAhead();
  CImageReadAhead(const CImageReadAhead&) = delete;
  CImageReadAhead& operator=(const CImageReadAhead&) = delete;

  // `body`: the image body from its first byte, `available` of its `length` bytes there. The
  // bytes already fed must be the same each time (they may have moved).
  void Feed(const uint8_t* body, int64_t length, int64_t available);

  enum class Outcome {
    kNone,    // nothing read ahead for this image: the whole parse reads it
    kParsed,  // Buffer() holds the parsed image and Stage() the rows read ahead
    kBroken,  // the image does not parse (its bytes are no longer all there to parse again)
  };
  // The image body at `body` of `length` bytes is whole, for the part given: ends the parse
  // when it is the image fed.
  Outcome Finish(const uint8_t* body, int64_t length, bool first_part);
  // An image that arrived whole before any of it was fed, read in one pass: parsed in place
  // with its rows read into the stage as they are checked. kParsed, kBroken, or kNone (the
  // stage does not take it; the whole parse reads it).
  Outcome ReadWhole(const uint8_t* image, int32_t length, bool prefixed);
  CDataBuffer& Buffer() { return buffer_; }
  CImageRowStage* Stage() { return stage_.get(); }

  bool FirstPart() const { return first_part_; }
  bool Declined() const { return state_ == State::kDeclined || state_ == State::kBroken; }
  int32_t RowsRead() const { return stage_ ? stage_->Count() : 0; }
  // Bytes of the body whose pages have been given back.
  int64_t GivenBack() const { return given_to_ - given_from_; }

 private:
  enum class State { kHead, kRows, kDeclined, kBroken };
  // The rows read go; the whole parse reads the image unless bytes were given back.
  void Decline();
  void GiveBack(const uint8_t* body, bool moved);

  CDataTableSwitch& table_;
  UINT code_page_;
  bool first_part_;
  State state_ = State::kHead;
  const uint8_t* body_ = nullptr;
  int64_t length_ = 0;
  bool in_order_ = false;
  int64_t given_from_ = 0, given_to_ = 0;  // the body's bytes given back
  CDataBuffer buffer_;                     // before the stage, which reads from it
  std::unique_ptr<CImageRowStage> stage_;  // gone once declined
};
