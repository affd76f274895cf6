// The binder's design-time property page ("Binder.LuBinderUProp.1"): DataID (free text or a
// dataset of the page), ActiveBind, and BindInfo edited as a table of records whose text a
// hidden edit keeps. It meets the binder only through IBinderU.
#pragma once

#include <vector>

#include "datactl/binder/binder_control.h"
#include "datactl/proppage/bind_info_text.h"
#include "platform/win/property_page_base.h"

// Dialog 107 and its controls.
namespace binder_page {
constexpr int kDataId = 202;
constexpr int kActiveBind = 204;
constexpr int kDisable = 205;
constexpr int kEnable = 206;
constexpr int kReadOnly = 207;
constexpr int kList = 211;
constexpr int kAction = 218;
constexpr int kLimit = 219;
constexpr int kAdd = 221;
constexpr int kDelete = 222;
constexpr int kModify = 223;
constexpr int kBindInfo = 224;
constexpr int kParam = 225;
constexpr int kColumn = 627;
constexpr int kControlId = 628;
}  // namespace binder_page

// Registers the page under its CLSID and ProgIDs.
HRESULT RegisterLuBinderUProp();

class CLuBinderUProp : public plat::win::PropertyPageBase {
 public:
  // The page's rows, as the list shows them.
  const std::vector<BindRow>& Rows() const { return rows_; }
  int SelectedRow() const { return selected_; }

  // What LoadFromControl reads: 1 DataID, 100 ActiveBind, 2 BindInfo, -1 all three.
  void LoadFromControl(DISPID selector);

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"Bind Property"; }
  std::u16string_view DocString() const override { return u"Bind Property Page"; }
  std::u16string_view HelpFile() const override { return u"Help File Name"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  void OnNotify(const NMHDR& header) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;

 private:
  void OnAdd();
  void OnModify();
  void OnDelete();
  void OnListClick(int row);
  BindRow RowFromFields() const;
  void ShowRows();
  void ShowRowInFields(int row);
  void WriteBindInfo();

  std::vector<BindRow> rows_;
  int selected_ = -1;
};
