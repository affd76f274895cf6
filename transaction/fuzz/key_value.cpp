// Feeds arbitrary KeyValue texts (page script's) to the mapping parser and its list readers:
// both forms, the quarn_dataid4 conversion and the tokenizer's quote mode. The first byte
// chooses the KeyName and the control code page.
#include "transaction/key_value.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "transaction/list_token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  ++data;
  --size;
  const std::string narrow(reinterpret_cast<const char*>(data), size);
  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data, wide.size() * 2);

  const UINT pages[] = {949, 1252, 65001, 932};
  const UINT page = pages[(flags >> 1) & 3];
  const std::u16string_view key_name = flags & 1 ? u"quarn_dataid4" : u"names";
  TrKeyValueParse parse = ParseKeyValueText(wide, key_name, page, 949);
  // Every info's range lies in the entry list.
  for (const TrKeyValueInfo& info : parse.infos) {
    if (info.start_index < 0 || info.end_index < info.start_index ||
        static_cast<size_t>(info.end_index) > parse.entries.size()) {
      __builtin_trap();
    }
  }
  // The narrow readers straight on the bytes.
  CQuarnStrArray pairs(CQuarnStrArray::kNameListCapacity);
  pairs.AddKeyValueList(narrow);
  CQuarnStrArray groups(CQuarnStrArray::kGroupListCapacity);
  groups.AddGroupList(narrow);
  CListTokenizer tokens(narrow);
  size_t total = 0;
  while (auto token = tokens.NextListToken()) {
    if (token->empty()) __builtin_trap();  // every token consumes input
    total += token->size();
  }
  if (total != narrow.size()) __builtin_trap();
  return 0;
}
