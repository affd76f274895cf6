// The file input page: dialog 107, reading the first file input and Apply of its three
// fields.
#include "inputctl/proppage/file_control_prop_page.h"

#include "inputctl/filecontrol/file_control.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/win/dialog_items.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

using namespace file_control_page;
using namespace plat::win::page_items;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogTemplate;

HRESULT RegisterLuFileControlUProp() {
  return plat::RegisterComClassOf<LuFileControlUProp>(CLSID_LuFileControlUProp, u"", u"",
                                                      u"LuFileControlUProp Class");
}

const DialogTemplate& LuFileControlUProp::Template() const {
  static const DialogTemplate page = PageTemplate(200, 70, u"굴림",
                                                  {
                                                      Label(u"Text : ", 8, 10, 30),
                                                      Edit(kText, 40, 8, 150),
                                                      Label(u"Value : ", 8, 28, 30),
                                                      Edit(kValue, 40, 26, 150),
                                                      Check(u"Enble", kEnable, 40, 46),
                                                  });
  return page;
}

void LuFileControlUProp::Read(DISPID id) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<IFileControlU> file = ComQuery<IFileControlU>(Objects()[0]);
  if (!file) return;
  ++filling_;
  if (id == -1 || id == DISPID_FILE_Text) {
    CComBSTR text;
    file->get_Text(&text);
    SetText(kText, text.view());
  }
  if (id == -1 || id == DISPID_FILE_Value) {
    CComBSTR value;
    file->get_Value(&value);
    SetText(kValue, value.view());
  }
  if (id == -1 || id == DISPID_FILE_Enable) {
    VARIANT_BOOL enable = VARIANT_FALSE;
    file->get_Enable(&enable);
    SetChecked(kEnable, enable != 0);
  }
  --filling_;
}

void LuFileControlUProp::OnObjectChanged(DISPID id) {
  Read(id);
  SetDirty(false);
}

void LuFileControlUProp::OnCommand(int id, WORD code) {
  if (filling_) return;
  if (((id == kText || id == kValue) && code == EN_CHANGE) || (id == kEnable && code == BN_CLICKED))
    SetDirty(true);
}

HRESULT LuFileControlUProp::ApplyToObjects() {
  const VARIANT_BOOL enable = Checked(kEnable) ? VARIANT_TRUE : VARIANT_FALSE;
  const std::u16string text = Text(kText), value = Text(kValue);
  for (auto& object : Objects()) {
    CComPtr<IFileControlU> file = ComQuery<IFileControlU>(object);
    if (!file) continue;
    CComBSTR text_value(text.c_str()), value_value(value.c_str());
    HRESULT hr = file->put_Enable(enable);
    if (SUCCEEDED(hr)) hr = file->put_Text(text_value);
    if (SUCCEEDED(hr)) hr = file->put_Value(value_value);
    if (FAILED(hr)) {
      ReportPutFailure(hr);
      return E_FAIL;
    }
  }
  return S_OK;
}
