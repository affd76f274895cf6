// The file input's design-time property page (LuFileControlUProp): Text, Value and Enable.
// It is registered by class id, but the control names no page, so no frame offers it on its
// own. It meets the control only through IFileControlU.
#pragma once

#include "platform/win/property_page_base.h"

// Dialog 107 and its controls.
namespace file_control_page {
constexpr int kText = 201, kValue = 202, kEnable = 203;
}  // namespace file_control_page

// Registers the page under its CLSID.
HRESULT RegisterLuFileControlUProp();

class LuFileControlUProp : public plat::win::PropertyPageBase {
 public:
  // Reads one property (by dispid) or all of them (-1) from the first object.
  void Read(DISPID id);

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"QuarnInputFileProperty"; }
  std::u16string_view DocString() const override { return u"QuarnInputFileProperty Page"; }
  void OnInitDialog() override { Read(-1); }
  void OnCommand(int id, WORD code) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;

 private:
  int filling_ = 0;
};
