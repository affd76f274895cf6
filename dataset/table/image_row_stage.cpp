// Reading an image's rows ahead of its load.
#include "dataset/table/image_row_stage.h"

#include <algorithm>

CImageRowStage::CImageRowStage(const CDataTableImage& table)
    : table_(table), rows_(table.owner_, table.image_owner_) {}

CImageRowStage::~CImageRowStage() = default;

bool CImageRowStage::Begin(CDataBuffer& buffer, UINT code_page, bool first_part) {
  for (int j = 0; j < buffer.ColumnCount(); ++j) {
    const CBufferColumn& c = buffer.Column(j);
    if (CDataBuffer::IsEncoded(c.type) ||
        (c.kind == CDataBuffer::kKindConstant && c.value_length > 0)) {
      return false;
    }
  }
  if (first_part) {
    if (!rows_.BuildColumnsFromImage(buffer, code_page)) return false;
  } else {
    // A later part fills the table's own columns, matched by position.
    if (buffer.ColumnCount() != table_.CountColumn()) return false;
    rows_.columns_ = table_.columns_;
    rows_.constants_ = table_.constants_;
    rows_.row_size_ = table_.row_size_;
  }
  if (rows_.row_size_ <= 0) return false;
  const size_t record_size = static_cast<size_t>(rows_.row_size_);
  rows_.records_ = CRecordPool(record_size);
  rows_.records_.Reserve(static_cast<size_t>(buffer.RowCount()));
  rows_.rows_.reserve(static_cast<size_t>(buffer.RowCount()));
  buffer_ = &buffer;
  loader_ = std::make_unique<CDataTableImage::ImageRowLoader>(rows_, buffer, code_page);
  return true;
}

bool CImageRowStage::ReadNext() {
  if (!loader_ || failed_ || count_ >= buffer_->RowCount()) return false;
  const int32_t code = buffer_->ReadRow(count_ + 1);
  if (code < 0) {
    failed_ = true;
    return false;
  }
  // As the table's own load makes a row.
  const int r = rows_.InsertRow(rows_.CountRow(), nullptr, CDataTable::kRowNormal, 0);
  if (r < 0) {
    failed_ = true;
    return false;
  }
  loader_->Load(rows_.rows_[r]);
  last_code_ = code;
  ++count_;
  return true;
}

CImageRowStage::Whole CImageRowStage::ReadWhole(CDataBuffer& buffer, const BYTE* image,
                                                int32_t length, bool prefixed, UINT code_page,
                                                bool first_part) {
  constexpr auto kAtRead = CDataBuffer::RowCheck::kAtRead;
  const int32_t rows = prefixed ? buffer.ParsePrefixedInPlace(image, length, kAtRead)
                                : buffer.ParseBodyMPInPlace(image, length, kAtRead);
  // Everything but the rows has been checked: a failure there is the whole parse's too.
  if (rows < 0) return Whole::kBroken;
  if (count_ != 0 || !Begin(buffer, code_page, first_part)) {
    buffer.Clear();
    return Whole::kDeclined;
  }
  while (count_ < rows) {
    if (ReadNext()) continue;
    // A row that does not hold together refuses the image, as the whole parse's check of it
    // does. A row that fails otherwise is left to the whole parse and load, which fail it as
    // they always have: a status word below zero among them, even one that equals kReadBadRow.
    const bool broken = !buffer.RowHoldsTogether(count_ + 1);
    buffer.Clear();
    return broken ? Whole::kBroken : Whole::kDeclined;
  }
  return Whole::kStaged;
}
