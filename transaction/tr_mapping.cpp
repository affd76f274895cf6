// The mapping stage of a Post: KeyValue parsed into the control's lists.
#include "platform/text/code_page.h"
#include "support/ascii.h"
#include "transaction/tr_control.h"

void CTrControl::ParseKeyValue() {
  TrKeyValueParse parse =
      ParseKeyValueText(key_value_.view(), key_name_.view(), code_page_, ::GetACP());
  key_value_text_ = std::move(parse.normalised);
  new_syntax_ = parse.new_syntax;
  legacy_names_ = std::move(parse.legacy_names);
  if (!parse.parsed) return;  // an empty legacy text: the previous validity stands
  if (parse.new_syntax || parse.error != TrKeyValueParse::Error::kNone) {
    entries_ = std::move(parse.entries);
    infos_ = std::move(parse.infos);
  }
  key_value_valid_ = parse.valid;
  if (parse.error != TrKeyValueParse::Error::kNone) ReportError(kTrBadMapping, parse.error_detail);
}

int CTrControl::FindEntryState(int state, std::string_view client_id) const {
  for (const CTrDataSetEntry& e : entries_) {
    if (e.status == state &&
        support::EqualNoCaseAscii(std::string_view(e.client_data_id), client_id))
      return 1;
  }
  return 0;
}
