// Reading a buffer image's rows ahead while the image arrives.
#include "dataset/io/image_read_ahead.h"

#include <sys/mman.h>

#include "dataset/table/data_table_switch.h"
#include "support/large_block.h"

namespace {

// Pages go back in whole huge pages, so that the mappings that hold them stay in huge pages.
constexpr uintptr_t kGiveBackUnit = support::kHugePageBytes;

}  // namespace

CImageReadAhead::CImageReadAhead(CDataTableSwitch& table, const CDataSettings* settings,
                                 UINT code_page, bool first_part)
    : table_(table),
      code_page_(code_page),
      first_part_(first_part),
      buffer_(settings),
      stage_(std::make_unique<CImageRowStage>(table)) {}

CImageReadAhead::~CImageReadAhead() = default;

void CImageReadAhead::Decline() {
  state_ = GivenBack() > 0 ? State::kBroken : State::kDeclined;
  stage_.reset();
  buffer_.Clear();
}

void CImageReadAhead::Feed(const uint8_t* body, int64_t length, int64_t available) {
  if (state_ != State::kHead && state_ != State::kRows) return;
  if (state_ == State::kHead) {
    const int32_t head = buffer_.ParseHeadInPlace(body, length, available);
    if (head == 0) return;
    if (head < 0 || table_.Huge() || !stage_->Begin(buffer_, code_page_, first_part_)) {
      Decline();
      return;
    }
    state_ = State::kRows;
    length_ = length;
    in_order_ = buffer_.RowsInOrder();
  }
  if (length != length_) {
    Decline();
    return;
  }
  const bool moved = body != body_;
  body_ = body;
  buffer_.MoveInPlace(body);
  while (stage_->Count() < buffer_.RowCount()) {
    const int arrived = buffer_.RowArrived(stage_->Count() + 1, available);
    if (arrived == 0) break;
    // A row that does not hold together, or does not read, is left to the whole parse.
    if (arrived < 0 || !stage_->ReadNext()) {
      Decline();
      return;
    }
  }
  GiveBack(body, moved);
}

// The bytes before the next row to read (before the last row once all are read) are read
// no more when the rows lie in order: their whole pages go back. After the bytes moved, what
// went back goes back again where they are now (a move that copied them filled those pages).
void CImageReadAhead::GiveBack(const uint8_t* body, bool moved) {
  if (!in_order_ || buffer_.RowCount() == 0) return;
  const int32_t next = std::min(stage_->Count() + 1, buffer_.RowCount());
  const int64_t upto = buffer_.RowStart(next);
  const uintptr_t base = reinterpret_cast<uintptr_t>(body);
  const auto down = [](uintptr_t at) { return at & ~(kGiveBackUnit - 1); };
  const auto up = [&](uintptr_t at) { return down(at + kGiveBackUnit - 1); };
  if (moved && given_to_ > given_from_) {
    const uintptr_t from = up(base + static_cast<uintptr_t>(given_from_));
    const uintptr_t to = down(base + static_cast<uintptr_t>(given_to_));
    if (to > from) {
      madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
      given_from_ = static_cast<int64_t>(from - base);
      given_to_ = static_cast<int64_t>(to - base);
    }
  }
  const uintptr_t from =
      given_to_ > given_from_ ? base + static_cast<uintptr_t>(given_to_) : up(base);
  const uintptr_t to = down(base + static_cast<uintptr_t>(upto));
  if (to <= from || to - from < kGiveBackUnit) return;
  if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0) return;
  if (given_to_ <= given_from_) given_from_ = static_cast<int64_t>(from - base);
  given_to_ = static_cast<int64_t>(to - base);
}

CImageReadAhead::Outcome CImageReadAhead::Finish(const uint8_t* body, int64_t length,
                                                 bool first_part) {
  if (state_ == State::kHead || state_ == State::kDeclined) return Outcome::kNone;
  if (state_ == State::kBroken) return Outcome::kBroken;
  if (body != body_ || length != length_ || first_part != first_part_) {
    // Not the image fed: it is parsed whole, unless part of it went back.
    return GivenBack() > 0 ? Outcome::kBroken : Outcome::kNone;
  }
  buffer_.MoveInPlace(body);
  if (buffer_.EndParseInPlace(stage_->Count()) < 0) {
    stage_.reset();
    state_ = State::kBroken;
    return Outcome::kBroken;
  }
  return Outcome::kParsed;
}

CImageReadAhead::Outcome CImageReadAhead::ReadWhole(const uint8_t* image, int32_t length,
                                                    bool prefixed) {
  if (state_ != State::kHead || table_.Huge()) return Outcome::kNone;
  switch (stage_->ReadWhole(buffer_, image, length, prefixed, code_page_, first_part_)) {
    case CImageRowStage::Whole::kStaged:
      state_ = State::kRows;
      body_ = image;
      length_ = length;
      return Outcome::kParsed;
    case CImageRowStage::Whole::kBroken:
      Decline();
      return Outcome::kBroken;
    case CImageRowStage::Whole::kDeclined:
      break;
  }
  Decline();
  return Outcome::kNone;
}
