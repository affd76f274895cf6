// The image set's design-time property page ("ImageData.LuImageSetUProp.1"): DataID, with a
// builder that composes it from a server, a web agent name, a parameter name, a service id
// and input variables and that splits an existing DataID back into them, and the CacheLoad
// and SyncLoad switches. It meets the image set only through IImageSetU.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "datactl/imageset/image_set_control.h"
#include "interfaces/image_set.h"
#include "platform/win/property_page_base.h"

// Dialog 107 and its controls.
namespace image_set_page {
constexpr int kDataId = 201;
constexpr int kCacheLoad = 202;
constexpr int kSyncLoad = 203;
constexpr int kServer = 211;
constexpr int kServiceId = 212;
constexpr int kAgent = 213;
constexpr int kVariable = 214;
constexpr int kAdd = 224;
constexpr int kDelete = 225;
constexpr int kModify = 226;
constexpr int kParameter = 631;
constexpr int kVariableId = 634;
constexpr int kList = 635;
}  // namespace image_set_page

// A variable picked in a design tool for the image set page: the tool's service and the
// variable chosen among its variables.
struct ImageSetServicePick : plat::win::DesignToolRecord {
  std::u16string server;   // host, without "http://"
  std::u16string agent;    // web agent path
  std::u16string service;  // service id
  std::vector<std::u16string> variables;
  LONG chosen = -1;
};

// Registers the page under its CLSID and ProgID.
HRESULT RegisterLuImageSetUProp();

class CLuImageSetUProp : public plat::win::PropertyPageBase {
 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"Title"; }
  std::u16string_view DocString() const override { return u"Your Help String"; }
  std::u16string_view HelpFile() const override { return u"Help File Name"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  void OnNotify(const NMHDR& header) override;
  HRESULT ApplyToObjects() override;
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override;

 private:
  void Rebuild();
  void ShowVariables();

  std::vector<std::pair<std::u16string, std::u16string>> variables_;
  int selected_ = -1;
  bool variable_box_last_ = false;  // the variable-name box sent the last command
  bool building_ = false;
};
