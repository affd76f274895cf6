// The transaction control's design-time property page ("Transaction.LuLogicalTRUPropPage.1"):
// server, action and key name, the KeyValue mapping and the Parameters as two lists kept as
// text in two hidden edits, and four connection options. It meets the control only through
// ILogicalTrU. A service chosen in a design tool arrives as a ServiceDescription record.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "interfaces/transaction.h"
#include "platform/win/property_page_base.h"
#include "transaction/proppage/key_value_text.h"

// Dialog 704 and its controls.
namespace tr_page {
constexpr int kServerIp = 211;
constexpr int kAction = 212;
constexpr int kInputValue = 214;
constexpr int kKeyValueAdd = 221;
constexpr int kKeyValueDelete = 222;
constexpr int kKeyValueModify = 223;
constexpr int kParametersAdd = 224;
constexpr int kParametersDelete = 225;
constexpr int kParametersModify = 226;
constexpr int kKeyName = 621;
constexpr int kStatusReset = 622;
constexpr int kSendNullData = 623;
constexpr int kProtocol = 624;
constexpr int kServiceName = 625;
constexpr int kSsl = 626;
constexpr int kDataSetId = 627;
constexpr int kRecordSetId = 628;
constexpr int kInput = 629;
constexpr int kOutput = 630;
constexpr int kInputVariable = 631;
constexpr int kKeyValueList = 632;
constexpr int kParametersList = 633;
constexpr int kKeyValueText = 634;
constexpr int kParametersText = 635;
}  // namespace tr_page

// Dispatch ids of the properties the page shows.
constexpr DISPID DISPID_ILogicalTrU_Action = 3;
constexpr DISPID DISPID_ILogicalTrU_KeyName = 4;
constexpr DISPID DISPID_ILogicalTrU_KeyValue = 5;
constexpr DISPID DISPID_ILogicalTrU_ServerIP = 6;
constexpr DISPID DISPID_ILogicalTrU_StatusResetType = 9;
constexpr DISPID DISPID_ILogicalTrU_SendNullData = 10;
constexpr DISPID DISPID_ILogicalTrU_Parameters = 11;
constexpr DISPID DISPID_ILogicalTrU_SSLFlag = 12;
constexpr DISPID DISPID_ILogicalTrU_Protocol = 16;

// Registers the page under its CLSID and ProgIDs.
HRESULT RegisterLuLogicalTRUPropPage();

class CTRPropPage : public plat::win::PropertyPageBase {
 public:
  // The rows of the two lists, as they show.
  const std::vector<KeyValueRow>& KeyValueRowsShown() const { return kv_rows_; }
  const std::vector<std::pair<std::u16string, std::u16string>>& ParameterRows() const {
    return parameters_;
  }
  // Whether the page shows KeyValue as a list (false: it keeps the text as written).
  bool KeyValueListed() const { return kv_listed_; }

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"TR Property"; }
  std::u16string_view DocString() const override { return u"TR Property Page"; }
  std::u16string_view HelpFile() const override { return u"Help File Name"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  void OnNotify(const NMHDR& header) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override;

 private:
  void InitializeControlsFromObject(DISPID id);
  void ShowKeyValueList();
  void ShowParametersList();
  void WriteKeyValueText();
  void WriteParametersText();
  bool PairFromFields(KeyValueRow* row) const;
  void OnKeyValueAdd();
  void OnKeyValueModify();
  void OnKeyValueDelete();
  void OnParametersAdd();
  void OnParametersModify();
  void OnParametersDelete();
  void SetServiceData(const plat::win::ServiceDescription& service);

  std::vector<KeyValueRow> kv_rows_;
  std::vector<std::pair<std::u16string, std::u16string>> parameters_;
  int kv_selected_ = -1;
  int parameter_selected_ = -1;
  bool kv_listed_ = false;
  std::u16string key_name_;  // KeyName as the control had it
  bool key_name_chosen_ = false;
};
