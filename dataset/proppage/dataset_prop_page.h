// The dataset's design-time property page ("&General"): the load options, and DataID,
// GroupExpr, SortExpr and SubsumExpr composed in fields and lists and kept as text in hidden
// edits. It meets the dataset only through IDataSetU. Names picked in a design tool arrive
// as a DataSetPick record.
#pragma once

#include <string>
#include <vector>

#include "interfaces/dataset.h"
#include "platform/win/property_page_base.h"

// Dialog 107 and its controls.
namespace dataset_page {
constexpr int kDataIdText = 245, kGroupExprText = 208, kSortExprText = 210, kSubsumExprText = 216;
constexpr int kCacheLoad = 623, kLogical = 624, kReadOnly = 626, kSyncLoad = 640;
constexpr int kViewDeletedRow = 641, kUseFilter = 642, kUseUpdate = 643, kUseChangeInfo = 644;
constexpr int kProtocol = 645;
constexpr int kDataIdList = 633;  // the page's datasets, for a logical dataset
constexpr int kServer = 211, kServiceId = 212, kAgent = 213, kKey = 631;
constexpr int kVariableList = 635, kVariableId = 634, kVariable = 214;
constexpr int kVariableAdd = 224, kVariableDelete = 225, kVariableModify = 226;
constexpr int kYList = 647, kYColumn = 650, kYAdd = 230, kYDelete = 231, kYModify = 232;
constexpr int kGroupColumn = 646;
constexpr int kXList = 648, kXColumn = 651, kXAdd = 233, kXDelete = 234, kXModify = 235;
constexpr int kSortList = 639, kSortType = 649, kSortColumn = 637;
constexpr int kSortAdd = 227, kSortDelete = 228, kSortModify = 229;
constexpr int kTotal = 1000, kSubsumList = 632, kLevel = 215, kColumnIds = 249;
constexpr int kSubsumAdd = 221, kSubsumDelete = 222, kSubsumModify = 223;
}  // namespace dataset_page

// A design tool's selection for the dataset page: a service (kind 1) or names of it.
struct DataSetPick : plat::win::DesignToolRecord {
  std::u16string file_name;  // the service file name
  std::u16string host;
  std::u16string first_segment, second_segment;
  LONG kind = 0;   // 1: a service was chosen
  LONG mode = -1;  // -1 or another value
  std::vector<std::u16string> first_names, second_names;
  LONG chosen = -1;  // index into the lists; -1 none
};

// Registers the page under its CLSID and ProgIDs.
HRESULT RegisterLuDataSetUPropPage();

class CDataSetPropPage : public plat::win::PropertyPageBase {
 public:
  // The list editors: each list with its fields, buttons and rows.
  struct ListEditor {
    int list;
    std::vector<int> fields;  // one per column
    int add, modify, remove;
    std::vector<std::vector<std::u16string>> rows;
    int selected = -1;
  };

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"&General"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  void OnNotify(const NMHDR& header) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override { Refresh(id); }
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override;

 private:
  void Refresh(DISPID id);
  void EnableByLogical();
  void ParseTexts();
  void ShowList(const ListEditor& editor);
  void ListCommand(ListEditor& editor, int id);
  void RewriteText(const ListEditor& editor);
  void RecomposeDataId();

  std::vector<ListEditor> editors_;
  int focused_field_ = 0;  // the last of the fields that take picked names
  DWORD column_ids_selection_ = 0;
  bool loading_ = false;
};
