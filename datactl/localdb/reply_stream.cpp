// The streamed reply of a load. Row blocks are written in the frame's byte order (status and
// offset words big-endian) into one growing buffer of task memory; when the rows end the
// value area moves up behind the frame header, the image body's header, its column records
// and the row index (see local_table.cpp for the layout), and the separator and the result
// frame follow. The common values (integers, reals, ASCII texts, repeated dates) are
// converted here; every other value takes the event path's own conversion through the
// table's column, so both give the same bytes.
#include "datactl/localdb/reply_stream.h"

#include <sys/mman.h>

#include <initializer_list>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/com/bstr.h"
#include "support/ascii.h"
#include "support/endian.h"
#include "support/fixed_text.h"

namespace {

// A reply starts in a small buffer. One that outgrows it moves once into address space for
// a large reply: the allocator maps that on its own and untouched pages cost nothing, so the
// reply is then written in place and never moved again (a smaller one when the system
// refuses that much address space).
constexpr size_t kSmallCapacity = size_t{1} << 20;
constexpr size_t kLargeCapacity = size_t{1} << 30;
constexpr size_t kFallbackCapacity = size_t{64} << 20;
// The reply's size travels as a LONG and the frame's lengths as 32-bit words.
constexpr size_t kMaxReply = INT32_MAX - 1;
constexpr uint32_t kRowNormalStatus = 1;  // kRowNormal, big-endian in the block

// Row texts are the same bytes as their UTF-16 in every code page but the UTF-16 and UTF-7
// ones (as the table's own conversion assumes).
bool AsciiCompatible(UINT code_page) {
  return code_page != 1200 && code_page != 1201 && code_page != 65000;
}

// A large reply is written once from start to end: in 2 MiB pages the kernel faults it in
// hundreds of times less often than in 4 KiB pages, which on a virtual machine costs more
// than reading the rows. The advice covers the whole mapping the allocator made for the
// buffer (the pages it touches), so that growing it can still remap it whole. Advice only:
// without it the pages are the usual ones.
void AskForHugePages(uint8_t* data, size_t size) {
  constexpr uintptr_t kPage = 4096;
  if (size < (size_t{4} << 20)) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size + kPage - 1) & ~(kPage - 1);
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

CReplyStream::CReplyStream(CLocalDataTable* table, std::vector<bool> sized, UINT code_page)
    : table_(table), code_page_(code_page), columns_(static_cast<size_t>(table->ColumnCount())) {
  const bool ascii = AsciiCompatible(code_page);
  for (size_t k = 0; k < columns_.size(); ++k) {
    CLocalField* field = table->GetColumn(static_cast<int>(k));
    Column& c = columns_[k];
    const int type = field->type();
    c.text_value = IsTextValueType(type);
    const bool cut = type == kLocalString || type == kLocalChar;
    c.sized = !(cut || type == kLocalUrl) || (k < sized.size() && sized[k]);
    if (!c.sized) field->set_size(INT32_MAX);  // no cut until the width is known
    c.limit = cut ? field->size() : INT32_MAX;
    switch (type) {
      case kLocalInt: c.plan = Plan::kInt; break;
      case kLocalDecimal: c.plan = ascii ? Plan::kReal : Plan::kSlow; break;
      case kLocalString:
      case kLocalChar:
      case kLocalUrl: c.plan = ascii ? Plan::kText : Plan::kSlow; break;
      case kLocalDate: c.plan = Plan::kDate; break;
      default: c.plan = Plan::kSlow; break;
    }
  }
}

CReplyStream::~CReplyStream() { CoTaskMemFree(data_); }

bool CReplyStream::Reserve(size_t more) {
  if (more <= capacity_ - used_) return true;
  if (more > kMaxReply - used_) return !(too_large_ = true);
  if (capacity_ < kSmallCapacity && used_ + more <= kSmallCapacity) {
    void* grown = CoTaskMemRealloc(data_, kSmallCapacity);
    if (!grown) return !(too_large_ = true);
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = kSmallCapacity;
    return true;
  }
  if (capacity_ <= kSmallCapacity) {
    for (size_t large : {kLargeCapacity, kFallbackCapacity}) {
      if (large < used_ + more) continue;
      auto* moved = static_cast<uint8_t*>(CoTaskMemAlloc(large));
      if (!moved) continue;
      AskForHugePages(moved, large);
      if (used_ > 0) std::memcpy(moved, data_, used_);
      CoTaskMemFree(data_);
      data_ = moved;
      capacity_ = large;
      return true;
    }
  }
  size_t capacity = std::max(capacity_, kSmallCapacity);
  while (capacity - used_ < more) capacity *= 2;
  void* grown = CoTaskMemRealloc(data_, capacity);
  if (!grown) return !(too_large_ = true);
  data_ = static_cast<uint8_t*>(grown);
  capacity_ = capacity;
  return true;
}

bool CReplyStream::AddRow(const plat::db::Cursor& cursor,
                          const std::function<bool(int k)>& read_slow) {
  const size_t words = 4 * (columns_.size() + 1);
  if (!Reserve(words)) return false;
  const size_t start = used_;
  std::memset(data_ + start, 0, words);
  support::StoreBE32(data_ + start, kRowNormalStatus);
  used_ += words;
  for (size_t k = 0; k < columns_.size(); ++k) {
    const size_t at = used_;
    if (!PutValue(k, cursor, read_slow)) return false;
    // A value was written (or it is an empty text): its offset word points at it.
    if (used_ > at || columns_[k].text_value) {
      support::StoreBE32(data_ + start + 4 * (k + 1), static_cast<uint32_t>(at - start - words));
    }
  }
  index_.push_back(static_cast<uint32_t>(start));
  index_.push_back(static_cast<uint32_t>(used_ - start));
  return true;
}

bool CReplyStream::PutValue(size_t k, const plat::db::Cursor& cursor,
                            const std::function<bool(int k)>& read_slow) {
  Column& c = columns_[k];
  const LONG i = static_cast<LONG>(k);
  const int kind = cursor.Kind(i);
  const plat::db::DataType type = cursor.field(i).type;
  if (!c.sized && kind == plat::db::kKindText) {
    // Without a declared length the column is as wide as its widest text.
    c.width = std::max(c.width, plat::db::Utf16Units(cursor.Text(i)));
  }
  switch (c.plan) {
    case Plan::kInt: {
      const bool plain = type == plat::db::adInteger || type == plat::db::adBigInt ||
                         type == plat::db::adSmallInt;
      if (!plain || kind != plat::db::kKindInteger) break;
      const int64_t v = cursor.Int(i);
      if (v < INT32_MIN || v > INT32_MAX) break;
      if (!Reserve(4)) return false;
      support::StoreBE32(data_ + used_, static_cast<uint32_t>(static_cast<int32_t>(v)));
      used_ += 4;
      return true;
    }
    case Plan::kReal: {
      double v = 0;
      if (kind == plat::db::kKindInteger) {
        v = static_cast<double>(cursor.Int(i));
      } else if (kind == plat::db::kKindFloat) {
        v = cursor.Real(i);
        if (type == plat::db::adSingle) v = static_cast<float>(v);
      } else {
        break;
      }
      if (!std::isfinite(v)) break;
      // "%lf": six decimals, as the table's own text of a DECIMAL value.
      char text[400];
      const char* end = support::WriteFixed(text, text + sizeof text, v, 6);
      if (!end) break;
      const size_t length = static_cast<size_t>(end - text);
      if (!Reserve(length + 1)) return false;
      Put(text, length);
      data_[used_++] = 0;
      return true;
    }
    case Plan::kText: {
      if (kind == plat::db::kKindNull) {
        if (!Reserve(1)) return false;
        data_[used_++] = 0;
        return true;
      }
      if (kind != plat::db::kKindText) break;
      std::string_view text = cursor.Text(i);
      if (!support::IsAscii(text)) break;
      if (text.size() > static_cast<size_t>(c.limit)) {
        text = text.substr(0, c.limit > 0 ? static_cast<size_t>(c.limit) - 1 : 0);
      }
      text = text.substr(0, strnlen(text.data(), text.size()));
      if (!Reserve(text.size() + 1)) return false;
      Put(text.data(), text.size());
      data_[used_++] = 0;
      return true;
    }
    case Plan::kDate: {
      if (kind != plat::db::kKindText && kind != plat::db::kKindNull) break;
      const std::string_view text = kind == plat::db::kKindText ? cursor.Text(i) : std::string_view();
      if (c.memo_valid && c.memo_kind == kind && c.memo_in == text) {
        if (!Reserve(c.memo_out.size() + 1)) return false;
        Put(c.memo_out.data(), c.memo_out.size());
        data_[used_++] = 0;
        return true;
      }
      const size_t at = used_;
      if (!PutSlow(k, read_slow)) return false;
      c.memo_valid = true;
      c.memo_kind = kind;
      c.memo_in.assign(text);
      c.memo_out.assign(reinterpret_cast<const char*>(data_ + at), used_ - at - 1);
      return true;
    }
    case Plan::kSlow: break;
  }
  if (!PutSlow(k, read_slow)) return false;
  if (!c.sized && kind != plat::db::kKindText && kind != plat::db::kKindNull) {
    const auto length = table_->GetColumn(static_cast<int>(k))->text_value().size();
    c.longest_other = std::max(c.longest_other, static_cast<int32_t>(std::min<size_t>(length, INT32_MAX)));
  }
  return true;
}

bool CReplyStream::PutSlow(size_t k, const std::function<bool(int k)>& read_slow) {
  if (!read_slow(static_cast<int>(k))) return false;
  std::string bytes;
  if (!table_->GetColumn(static_cast<int>(k))->RowValue(code_page_, &bytes)) return true;
  const size_t end = columns_[k].text_value ? 1 : 0;
  if (!Reserve(bytes.size() + end)) return false;
  Put(bytes.data(), bytes.size());
  if (end) data_[used_++] = 0;
  return true;
}

bool CReplyStream::NeedsWholeRead() const {
  for (const Column& c : columns_) {
    if (!c.sized && c.longest_other > c.width + 1) return true;
  }
  return false;
}

bool CReplyStream::Finish(std::span<const uint8_t> result_frame, BYTE** out, LONG* size) {
  for (size_t k = 0; k < columns_.size(); ++k) {
    if (!columns_[k].sized) table_->GetColumn(static_cast<int>(k))->set_size(columns_[k].width + 1);
  }
  const size_t rows = index_.size() / 2;
  const size_t values = used_;
  const size_t head = table_->ImageHeadSize();
  const uint64_t payload = uint64_t{head} + 8 * uint64_t{rows} + values;
  const std::vector<uint8_t> frame_header = table_->FrameHeader(static_cast<size_t>(payload));
  const uint64_t total = frame_header.size() + payload + 1 + result_frame.size();
  if (total > kMaxReply) return !(too_large_ = true);
  const size_t front = frame_header.size() + head + 8 * rows;
  used_ = 0;  // Reserve counts from the start of the buffer now
  if (!Reserve(static_cast<size_t>(total) + 1)) return false;
  if (values > 0) std::memmove(data_ + front, data_, values);
  std::memcpy(data_, frame_header.data(), frame_header.size());
  table_->WriteImageHead(data_ + frame_header.size(), static_cast<uint32_t>(rows),
                         static_cast<uint32_t>(values));
  uint8_t* index = data_ + frame_header.size() + head;
  for (size_t r = 0; r < index_.size(); ++r) support::StoreBE32(index + 4 * r, index_[r]);
  uint8_t* tail = data_ + front + values;
  tail[0] = 0;
  if (!result_frame.empty()) std::memcpy(tail + 1, result_frame.data(), result_frame.size());
  data_[total] = 0;  // after the reply, not counted
  if (void* fitted = CoTaskMemRealloc(data_, static_cast<size_t>(total) + 1)) {
    data_ = static_cast<uint8_t*>(fitted);
  }
  *out = data_;
  *size = static_cast<LONG>(total);
  data_ = nullptr;
  capacity_ = used_ = 0;
  return true;
}
