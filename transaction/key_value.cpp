// Parsing the KeyValue mapping into dataset entries and call infos, and the entries' buffers.
#include "transaction/key_value.h"

#include "platform/text/code_page.h"
#include "support/ascii.h"

namespace {

constexpr std::u16string_view kLegacyUsage =
    u"Usage)\n ServiceName=DataSetID,[ServiceName=DataSetID]\nKeyValue=[";
constexpr std::u16string_view kCallUsage =
    u"Usage)\n ServiceName(I:ServiceDataSetID=ClientDataSetID[,{I|O}:ServiceDataSetID="
    u"ClientDataSetID])\nKeyValue=";
constexpr std::u16string_view kConvertKeyName = u"quarn_dataid4";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// One call text "Svc(I:a=ds1,O:b=ds2)" into entries appended to the list.
bool ParseCall(std::string call, UINT control_code_page, std::vector<CTrDataSetEntry>* entries,
               TrKeyValueInfo* info) {
  int parentheses = 0;
  for (char& c : call) {
    if (c == '(') {
      ++parentheses;
      c = ',';
    } else if (c == ')') {
      ++parentheses;
      c = ' ';
    }
  }
  if (parentheses != 2) return false;
  CListTokenizer tokens(call);
  auto token = tokens.NextListToken();
  if (!token) return false;
  info->function_id = plat::text::ToUtf16(Trim(*token), control_code_page);
  token = tokens.NextListToken();
  if (!token || *token != ",") return false;
  for (;;) {
    CTrDataSetEntry entry;
    token = tokens.NextListToken();
    const std::string_view direction = token ? Trim(*token) : std::string_view();
    if (direction.empty()) return false;
    if (direction.front() == 'I') {
      entry.io_flag = CTrDataSetEntry::kInput;
    } else if (direction.front() == 'O') {
      entry.io_flag = CTrDataSetEntry::kOutput;
    } else {
      return false;
    }
    token = tokens.NextListToken();
    if (!token || *token != ":") return false;
    token = tokens.NextListToken();
    if (!token) return false;
    entry.service_data_id = std::string(Trim(*token));
    token = tokens.NextListToken();
    if (!token || *token != "=") return false;
    token = tokens.NextListToken();
    if (!token) return false;
    entry.client_data_id = std::string(Trim(*token));
    entries->push_back(std::move(entry));
    token = tokens.NextListToken();
    if (!token) return true;
    if (*token != ",") return false;
  }
}

void ParseCalls(TrKeyValueParse* result, UINT control_code_page, UINT ansi_code_page) {
  const std::string text = plat::text::FromUtf16(result->normalised, ansi_code_page);
  CQuarnStrArray calls(CQuarnStrArray::kGroupListCapacity);
  bool ok = calls.AddGroupList(text) == 1;
  result->entries.clear();
  result->infos.clear();
  for (int i = 0; ok && i < calls.GetCount(); ++i) {
    TrKeyValueInfo info;
    info.start_index = static_cast<int>(result->entries.size());
    ok = ParseCall(calls.GetAt(i), control_code_page, &result->entries, &info);
    info.end_index = static_cast<int>(result->entries.size());
    if (ok) result->infos.push_back(std::move(info));
  }
  result->valid = ok;
  if (!ok) {
    result->error = TrKeyValueParse::Error::kCallUsage;
    result->error_detail = std::u16string(kCallUsage) + result->normalised;
  }
}

}  // namespace

void CTrDataSetEntry::Reset() {
  data.clear();
  data.shrink_to_fit();
  length = value = status = position = 0;
  kind = kFull;
}

int CTrDataSetEntry::Store(const uint8_t* bytes, int size, int new_value) {
  data.clear();
  value = 0;
  length = 0;
  if (size > 0) {
    status = kRead;
    if (!bytes) return 0;
    data.assign(bytes, bytes + size);
    value = new_value;
  }
  length = size;
  return 1;
}

int CTrDataSetEntry::StoreFrame(const uint8_t* bytes, int size, std::string_view position_text,
                                std::string_view kind_text) {
  data.clear();
  if (size >= 0) status = kRead;
  if (kind_text == "F") {
    if (position_text == "S") {
      position = 0;
    } else if (position_text == "C") {
      position = 1;
    } else if (position_text == "F") {
      position = 2;
    } else {
      return 0;
    }
    kind = kFull;
  } else if (kind_text == "A") {
    if (position_text == "F") {
      position = 2;
    } else if (position_text == "S") {
      position = 0;
    } else {
      return 0;
    }
    kind = kAppend;
  } else {
    return 0;
  }
  if (size > 0 && bytes) data.assign(bytes, bytes + size);
  value = kReplyValue;
  length = size;
  return 1;
}

bool CTrDataSetEntry::IsNullBinding() const {
  return support::EqualNoCaseAscii(std::string_view(client_data_id), "NULL");
}

TrKeyValueParse ParseKeyValueText(std::u16string_view key_value, std::u16string_view key_name,
                                  UINT control_code_page, UINT ansi_code_page) {
  TrKeyValueParse result;
  result.normalised = std::u16string(key_value);
  if (key_value.find(u'(') != std::u16string_view::npos) {
    result.parsed = true;
    result.new_syntax = true;
    ParseCalls(&result, control_code_page, ansi_code_page);
    return result;
  }
  const std::string legacy = plat::text::FromUtf16(key_value, control_code_page);
  if (legacy.empty()) return result;
  result.parsed = true;
  if (result.legacy_names.AddKeyValueList(legacy) != 1) {
    result.error = TrKeyValueParse::Error::kLegacyUsage;
    result.error_detail = std::u16string(kLegacyUsage) + std::u16string(key_value) + u"]";
    return result;
  }
  if (!support::EqualNoCaseAscii(key_name, kConvertKeyName)) {
    result.valid = true;
    return result;
  }
  // name=id pairs into name(I:input1=id) calls.
  std::string converted;
  for (int i = 0; i + 1 < result.legacy_names.GetCount(); i += 2) {
    if (!converted.empty()) converted += ',';
    converted +=
        result.legacy_names.GetAt(i) + "(I:input1=" + result.legacy_names.GetAt(i + 1) + ")";
  }
  if (converted.size() > kConvertedKeyValueLimit) {
    result.error = TrKeyValueParse::Error::kLegacyUsage;
    result.error_detail = std::u16string(kLegacyUsage) + std::u16string(key_value) + u"]";
    return result;
  }
  result.normalised = plat::text::ToUtf16(converted, control_code_page);
  result.new_syntax = true;
  ParseCalls(&result, control_code_page, ansi_code_page);
  return result;
}
