// The mapping stages of a Post: the stage slots with the control's own stages as defaults,
// KeyValue parsed into the control's lists, the parts of either layout built from the page's
// datasets, and the completion that delivers the reply.
#include "platform/text/code_page.h"
#include "support/ascii.h"
#include "transaction/tr_control.h"

void CTrControl::SetMappingStage(MappingStage stage) {
  mapping_stage_ = stage ? std::move(stage) : [](CTrControl& c) { return c.MapKeyValue(); };
}

void CTrControl::SetBodyWriter(BodyWriter writer) {
  body_writer_ = writer ? std::move(writer) : [this](const std::vector<TrRequestPart>& parts) {
    return WriteMultipartBody(parts);
  };
}

void CTrControl::SetTransfer(Transfer transfer) {
  transfer_ = transfer ? std::move(transfer)
                       : [this](std::u16string_view url, std::span<const uint8_t> body,
                                bool* reply_accepted) {
                           return TransferToServer(url, body, reply_accepted);
                         };
}

TrMapping CTrControl::MapKeyValue() {
  ParseKeyValue();
  TrMapping mapping;
  mapping.valid = key_value_valid_;
  mapping.new_syntax = new_syntax_;
  mapping.entries = new_syntax_ ? static_cast<int>(entries_.size()) : legacy_names_.GetCount();
  mapping.from_datasets = true;
  return mapping;
}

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

bool CTrControl::BuildServiceParts(TrMapping* mapping) {
  mapping->has_input = false;
  for (CTrDataSetEntry& entry : entries_) {
    entry.Reset();
    if (entry.io_flag == CTrDataSetEntry::kInput) mapping->has_input = true;
  }
  if (!mapping->has_input) transfer_code_page_ = static_cast<LONG>(code_page_);
  if (!BuildControlText(&mapping->control_text)) return false;
  if (FAILED(ReadInputs())) return false;
  mapping->dataset_block = BuildDataSetBlock();
  mapping->changed = changed_;
  return true;
}

bool CTrControl::BuildLegacyParts(TrMapping* mapping) {
  std::string names;
  for (int i = 0; i < legacy_names_.GetCount(); i += 2) {
    if (i) names += ',';
    names += legacy_names_.GetAt(i);
  }
  mapping->control_text.assign(names.begin(), names.end());
  mapping->has_input = true;
  if (FAILED(ReadLegacyInputs(&mapping->legacy_parts))) return false;
  mapping->changed = changed_;
  return true;
}

bool CTrControl::CompleteDelivery() {
  if (!from_datasets_) return true;
  const HRESULT hr = DeliverOutputs(false);
  if (hr == kTrNoBufferResult) ReportError(kTrNoBufferForOutput);
  if (hr == kTrBufferRefusedResult) ReportError(kTrBufferRefused);
  if (FAILED(hr)) return false;
  if (!new_syntax_) return !fail_fired_;
  for (const CTrDataSetEntry& entry : entries_) {
    if (entry.IsNullBinding() || entry.status == CTrDataSetEntry::kRead ||
        entry.status == CTrDataSetEntry::kDone) {
      continue;
    }
    ReportError(kTrBadMapping, u"Not Found Client DataSet=[" +
                                   plat::text::ToUtf16(entry.client_data_id, ::GetACP()) + u"]");
  }
  return !fail_fired_;
}
