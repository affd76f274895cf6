// The KeyValue mapping of the transaction control: which service a request addresses and how
// the service's datasets correspond to the client datasets of the page. Two forms:
//   parenthesised  Svc(I:master=dsOrder,O:result=dsResult),Log(I:log=dsLog)
//   legacy         save1=dsA,save2=dsB   (one part per dataset, named by the service name)
// With KeyName "quarn_dataid4" a legacy text is converted to the parenthesised form, each pair
// name=id becoming name(I:input1=id).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "transaction/list_token.h"

// One binding of a service dataset to a client dataset, and the buffer it carries through a
// Post (the input image read from the page, or the reply buffer to deliver).
struct CTrDataSetEntry {
  enum Direction : int { kOutput = 0, kInput = 1 };
  enum State : int { kNone = 0, kRead = 1, kDone = 2 };
  enum Kind : int { kAppend = 0, kFull = 1 };
  // The value of a buffer taken from a reply.
  static constexpr int kReplyValue = 9999;

  std::string service_data_id;
  std::string client_data_id;  // "NULL" (any case) binds no dataset
  int io_flag = kInput;
  int status = kNone;
  int position = 0;  // of a received frame: 0 "S", 1 "C", 2 "F"
  int kind = kFull;  // of a received frame: 1 "F", 0 "A"
  std::vector<uint8_t> data;
  int length = 0;
  int value = 0;  // changed-row count of an input buffer; kReplyValue for a reply buffer

  // Frees the buffer; length, value, status and position 0, kind full. Names and direction
  // stay.
  void Reset();
  // Stores a copy of the bytes (status read when length > 0); the length in every case.
  int Store(const uint8_t* bytes, int length, int value);
  // Stores a received frame's buffer with its position ("S", "C", "F") and kind ("F", "A";
  // "C" is refused with "A"). 0 for a text it does not know.
  int StoreFrame(const uint8_t* bytes, int length, std::string_view position,
                 std::string_view kind);
  int GetLength() const { return length; }
  const uint8_t* GetData() const { return data.empty() ? nullptr : data.data(); }
  bool IsNullBinding() const;
};

// One service call of the parenthesised form: its name and the range of its entries.
struct TrKeyValueInfo {
  std::u16string function_id;
  int start_index = -1;  // first entry of the call
  int end_index = -1;    // one past its last entry
};

// Limits of a mapping: the legacy list holds 100 strings (50 pairs), a converted legacy text
// at most 2047 bytes, the call split 30 calls. A text beyond them is refused as a mapping that
// does not parse.
inline constexpr size_t kConvertedKeyValueLimit = 2047;

// The result of parsing a KeyValue text.
struct TrKeyValueParse {
  enum class Error { kNone, kLegacyUsage, kCallUsage };
  // False with kNone: an empty legacy text (the previous validity stands).
  bool parsed = false;
  bool valid = false;
  bool new_syntax = false;
  std::u16string normalised;  // sent as the mapping segment of the control text
  std::vector<CTrDataSetEntry> entries;
  std::vector<TrKeyValueInfo> infos;
  CQuarnStrArray legacy_names{CQuarnStrArray::kNameListCapacity};
  Error error = Error::kNone;
  std::u16string error_detail;  // the usage text of the error
};

// Parses KeyValue. key_name selects the legacy conversion; control_code_page converts the
// legacy text and the names, ansi_code_page the parenthesised text.
TrKeyValueParse ParseKeyValueText(std::u16string_view key_value, std::u16string_view key_name,
                                  UINT control_code_page, UINT ansi_code_page);
