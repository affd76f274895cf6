// The text area page: dialog 107, reading the first text area, Apply of every field and the
// Src URL built from a picked service.
#include "inputctl/proppage/text_area_prop_page.h"

#include "inputctl/textarea/text_area_control.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/win/dialog_items.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

using namespace text_area_page;
using namespace plat::win::page_items;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogTemplate;

namespace {

using BoolGet = HRESULT (ITextAreaU::*)(VARIANT_BOOL*);
using BoolPut = HRESULT (ITextAreaU::*)(VARIANT_BOOL);

struct CheckField {
  int id;
  DISPID dispid;
  BoolGet get;
  BoolPut put;
};
// In Apply's order.
constexpr CheckField kChecks[] = {
    {kEnable, DISPID_TEXT_Enable, &ITextAreaU::get_Enable, &ITextAreaU::put_Enable},
    {kReadOnly, DISPID_TEXT_ReadOnly, &ITextAreaU::get_ReadOnly, &ITextAreaU::put_ReadOnly},
    {kWantReturn, DISPID_TEXT_WantReturn, &ITextAreaU::get_WantReturn, &ITextAreaU::put_WantReturn},
    {kCacheLoad, DISPID_TEXT_CacheLoad, &ITextAreaU::get_CacheLoad, &ITextAreaU::put_CacheLoad},
    {kSyncLoad, DISPID_TEXT_SyncLoad, &ITextAreaU::get_SyncLoad, &ITextAreaU::put_SyncLoad}};

bool IsCheck(int id) {
  for (const CheckField& f : kChecks)
    if (f.id == id) return true;
  return false;
}

// One leading and one trailing "/" taken off.
std::u16string_view Trimmed(std::u16string_view part) {
  if (!part.empty() && part.front() == u'/') part.remove_prefix(1);
  if (!part.empty() && part.back() == u'/') part.remove_suffix(1);
  return part;
}

}  // namespace

std::u16string ServiceUrl(const plat::win::ServiceDescription& service) {
  std::u16string url = u"http://";
  for (const std::u16string* part :
       {&service.server_address, &service.context_path, &service.module}) {
    if (part->empty()) continue;
    url += Trimmed(*part);
    url += u'/';
  }
  url += Trimmed(service.service_name);
  return url;
}

HRESULT RegisterLuTextAreaUPropPage() {
  return plat::RegisterComClassOf<LuTextAreaUPropPage>(CLSID_LuTextAreaUPropPage, u"", u"",
                                                       u"LuTextAreaUPropPage Class");
}

const DialogTemplate& LuTextAreaUPropPage::Template() const {
  static const DialogTemplate page = PageTemplate(
      250, 150, u"굴림",
      {
          Check(u"&Enable", kEnable, 8, 8),
          Check(u"&Read Only", kReadOnly, 80, 8),
          Check(u"&Want Return", kWantReturn, 160, 8),
          Check(u"&Cache Load", kCacheLoad, 8, 24),
          Check(u"&Sync Load", kSyncLoad, 80, 24),
          Label(u"&Language", 160, 25, 34),
          Box(kLanguage, 196, 23, 50, true),
          Label(u"Data &Source URL(Src)", 8, 44, 90),
          Edit(kSrc, 8, 54, 234),
          Label(u"&Text", 8, 72, 40),
          {u"Edit",
           u"",
           kText,
           kTab | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
           0,
           8,
           82,
           234,
           60,
           {}},
      });
  return page;
}

void LuTextAreaUPropPage::OnInitDialog() {
  ++filling_;
  static constexpr std::u16string_view kLanguages[] = {u"Undefined", u"Alphabet", u"Native"};
  FillCombo(kLanguage, kLanguages);
  last_sender_ = 0;
  --filling_;
  Read(-1);
}

void LuTextAreaUPropPage::Read(DISPID id) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<ITextAreaU> text_area = ComQuery<ITextAreaU>(Objects()[0]);
  if (!text_area) return;
  ++filling_;
  auto wants = [&](DISPID one) { return id == -1 || id == one; };
  for (const CheckField& f : kChecks) {
    if (!wants(f.dispid)) continue;
    VARIANT_BOOL value = VARIANT_FALSE;
    (text_area.p->*f.get)(&value);
    SetChecked(f.id, value != 0);
  }
  if (wants(DISPID_TEXT_Src)) {
    CComBSTR src;
    text_area->get_Src(&src);
    SetText(kSrc, src.view());
  }
  if (wants(DISPID_TEXT_Text)) {
    CComBSTR text;
    text_area->get_Text(&text);
    SetText(kText, text.view());
  }
  if (wants(DISPID_TEXT_Language)) {
    LONG language = 0;
    text_area->get_Language(&language);
    SelectCombo(kLanguage, language + 1);
  }
  --filling_;
}

void LuTextAreaUPropPage::OnObjectChanged(DISPID id) {
  Read(id);
  SetDirty(false);
}

void LuTextAreaUPropPage::OnCommand(int id, WORD code) {
  if (filling_) return;
  if ((IsCheck(id) && code == BN_CLICKED) || ((id == kSrc || id == kText) && code == EN_CHANGE) ||
      (id == kLanguage && code == CBN_SELCHANGE)) {
    SetDirty(true);
    return;
  }
  last_sender_ = id;
}

HRESULT LuTextAreaUPropPage::OnRecord(const plat::win::DesignToolRecord& record) {
  const auto* service = dynamic_cast<const plat::win::ServiceDescription*>(&record);
  if (!service) return S_FALSE;
  if (last_sender_ == kSrc) SetText(kSrc, ServiceUrl(*service));
  return S_OK;
}

HRESULT LuTextAreaUPropPage::ApplyToObjects() {
  const std::u16string src = Text(kSrc), text = Text(kText);
  const LONG language = ComboSelection(kLanguage) - 1;
  for (auto& object : Objects()) {
    CComPtr<ITextAreaU> text_area = ComQuery<ITextAreaU>(object);
    if (!text_area) continue;
    HRESULT hr = S_OK;
    for (const CheckField& f : kChecks) {
      if (SUCCEEDED(hr)) hr = (text_area.p->*f.put)(Checked(f.id) ? VARIANT_TRUE : VARIANT_FALSE);
    }
    CComBSTR src_value(src.c_str()), text_value(text.c_str());
    if (SUCCEEDED(hr)) hr = text_area->put_Src(src_value);
    if (SUCCEEDED(hr)) hr = text_area->put_Text(text_value);
    if (SUCCEEDED(hr)) hr = text_area->put_Language(language);
    if (FAILED(hr)) {
      ReportPutFailure(hr);
      return E_FAIL;
    }
  }
  return S_OK;
}
