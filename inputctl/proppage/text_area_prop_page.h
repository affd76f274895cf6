// The text area's design-time property page (LuTextAreaUPropPage): the switches, Src, Text
// and Language. Apply puts every field in its fixed order. A service picked in a design tool
// fills Src with the service's URL when Src was the last field to send a command. It meets
// the text area only through ITextAreaU.
#pragma once

#include <string>

#include "platform/win/property_frame.h"
#include "platform/win/property_page_base.h"

// Dialog 107 and its controls.
namespace text_area_page {
constexpr int kEnable = 201, kReadOnly = 202, kCacheLoad = 203, kSyncLoad = 204;
constexpr int kSrc = 205, kText = 206, kLanguage = 207, kWantReturn = 208;
}  // namespace text_area_page

// Registers the page under its CLSID.
HRESULT RegisterLuTextAreaUPropPage();

// "http://" and the service's server, context path and module (each not empty, with one
// leading and one trailing "/" taken off, followed by "/"), then its name likewise trimmed.
std::u16string ServiceUrl(const plat::win::ServiceDescription& service);

class LuTextAreaUPropPage : public plat::win::PropertyPageBase {
 public:
  // Reads one property (by dispid) or all of them (-1) from the first object.
  void Read(DISPID id);

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"TextArea Property"; }
  std::u16string_view DocString() const override { return u"Set QuarnTextArea Property"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override;

 private:
  int last_sender_ = 0;
  int filling_ = 0;
};
