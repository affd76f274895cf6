// The dataset's server error list: the entries (type, code, message) that the error table of
// a reply carries, kept until the next load, and the lookups that SrvErrCode, SrvErrMsg and
// SrvErrCount make by type (compared exactly) and index within that type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/com/variant.h"

// One entry of the server error list.
struct CDataSetServerError {
  std::u16string type;
  std::u16string code;
  std::u16string message;
};

class CDataSetServerErrors {
 public:
  void Clear() { entries_.clear(); }
  // Stores lines 1 to n-1 of an error-table reply as entries; kFrameResultLines when all were
  // stored, else the failure's code (reply_frames.h). Entries before a bad line stay.
  int Store(const std::vector<std::u16string>& lines);
  // How many entries have that type.
  LONG Count(std::u16string_view type) const;
  // The idx-th entry (from 0) of that type, or null.
  const CDataSetServerError* Find(std::u16string_view type, LONG idx) const;
  // The entry's code as a variant: VT_I4 for up to nine decimal digits, else VT_BSTR.
  static void CodeValue(const CDataSetServerError& entry, VARIANT* value);
  const std::vector<CDataSetServerError>& Entries() const { return entries_; }

 private:
  std::vector<CDataSetServerError> entries_;
};
