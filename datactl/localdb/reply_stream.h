// The reply of a load written while the rows are read: each row of the database cursor
// becomes its row block in the reply's own buffer (task memory, handed out as it is), and the
// frame's header, column records and row index are put in front when the rows end. The bytes
// are those of the output table's frame, a 0x00 byte and the result frame.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "datactl/localdb/local_table.h"
#include "platform/db/database.h"

class CReplyStream {
 public:
  // The table holds the reply's columns as the whole-read path defines them; a string column
  // without a declared length (sized false) is as wide as its widest text, known at the end.
  CReplyStream(CLocalDataTable* table, std::vector<bool> sized, UINT code_page);
  ~CReplyStream();
  CReplyStream(const CReplyStream&) = delete;
  CReplyStream& operator=(const CReplyStream&) = delete;

  // Appends the cursor's current row. A value the direct conversions do not cover is read by
  // `read_slow` into the table's column k, as a row of the event path reads it, and taken
  // from there. False when read_slow fails or the reply would outgrow its 32-bit lengths
  // (too_large() then).
  bool AddRow(const plat::db::Cursor& cursor, const std::function<bool(int k)>& read_slow);
  bool too_large() const { return too_large_; }
  // A column without a declared length got a value (not text) longer than the width its
  // texts give: that value was due to be cut to the width, so the rows must be read whole.
  bool NeedsWholeRead() const;

  // Sets the widths, lays out the frame and appends the separator and the result frame.
  // The reply is task memory with one 0x00 after it that the size leaves out.
  bool Finish(std::span<const uint8_t> result_frame, BYTE** out, LONG* size);

 private:
  enum class Plan : uint8_t { kSlow, kInt, kReal, kText, kDate };
  struct Column {
    Plan plan = Plan::kSlow;
    bool text_value = false;  // the value ends with a NUL in the block
    bool sized = true;
    int32_t limit = 0;        // a text longer than this is cut (STRING and CHAR)
    int32_t width = 0;        // unsized: the widest text so far, in UTF-16 units
    int32_t longest_other = 0;  // unsized: the longest value that was not text
    bool memo_valid = false;  // DATE: the last text and its bytes
    int memo_kind = 0;
    std::string memo_in, memo_out;
  };

  bool Reserve(size_t more);
  void Put(const void* bytes, size_t length) {
    std::memcpy(data_ + used_, bytes, length);
    used_ += length;
  }
  // Writes column k's value of the current row; false when read_slow failed.
  bool PutValue(size_t k, const plat::db::Cursor& cursor,
                const std::function<bool(int k)>& read_slow);
  bool PutSlow(size_t k, const std::function<bool(int k)>& read_slow);

  CLocalDataTable* table_;
  UINT code_page_;
  std::vector<Column> columns_;
  uint8_t* data_ = nullptr;  // the value area while rows arrive, then the whole reply
  size_t used_ = 0;
  size_t capacity_ = 0;
  std::vector<uint32_t> index_;  // offset and length of each row block
  bool too_large_ = false;
};
