// The radio page: dialog 107, reading the first radio group, the item table with its Format
// writer, the Cols spinner, the swatches, column picks and Apply.
#include "inputctl/proppage/radio_prop_page.h"

#include "common/colour.h"
#include "common/wide_string.h"
#include "inputctl/proppage/page_formats.h"
#include "inputctl/radio/radio_control.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/objects.h"
#include "platform/win/dialog_items.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

using namespace radio_page;
using namespace plat::win::page_items;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogTemplate;

namespace {

using TextGet = HRESULT (IRadioU::*)(BSTR*);
using TextPut = HRESULT (IRadioU::*)(BSTR);

struct TextField {
  int id;
  DISPID dispid;
  TextGet get;
  TextPut put;
};
// The six binding boxes, in Apply's order.
constexpr TextField kBoxes[] = {
    {kDataId, DISPID_RADIO_DataID, &IRadioU::get_DataID, &IRadioU::put_DataID},
    {kDataColumn, DISPID_RADIO_DataColumn, &IRadioU::get_DataColumn, &IRadioU::put_DataColumn},
    {kCodeColumn, DISPID_RADIO_CodeColumn, &IRadioU::get_CodeColumn, &IRadioU::put_CodeColumn},
    {kRadioDataId, DISPID_RADIO_RadioDataID, &IRadioU::get_RadioDataID, &IRadioU::put_RadioDataID},
    {kDataRColumn, DISPID_RADIO_DataRColumn, &IRadioU::get_DataRColumn, &IRadioU::put_DataRColumn},
    {kCodeRColumn, DISPID_RADIO_CodeRColumn, &IRadioU::get_CodeRColumn, &IRadioU::put_CodeRColumn}};
struct ColourField {
  TextField field;
  int swatch;
};
constexpr ColourField kColours[] = {
    {{kBackColor, DISPID_RADIO_BackColor, &IRadioU::get_BackColor, &IRadioU::put_BackColor},
     kBackSwatch},
    {{kTextColor, DISPID_RADIO_TextColor, &IRadioU::get_TextColor, &IRadioU::put_TextColor},
     kTextSwatch}};

std::u16string ReadText(IRadioU* radio, TextGet get) {
  CComBSTR value;
  (radio->*get)(&value);
  return std::u16string(value.view());
}

bool IsBox(int id) { return id >= kDataId && id <= kCodeRColumn; }
// The column boxes and the id box each belongs to.
int IdBoxOf(int id) {
  if (id == kDataColumn || id == kCodeColumn) return kDataId;
  if (id == kDataRColumn || id == kCodeRColumn) return kRadioDataId;
  return 0;
}

}  // namespace

HRESULT RegisterLuRadioUPropPage() {
  return plat::RegisterComClassOf<LuRadioUPropPage>(CLSID_LuRadioUPropPage, u"", u"",
                                                    u"LuRadioUPropPage Class");
}

const DialogTemplate& LuRadioUPropPage::Template() const {
  static const DialogTemplate page =
      PageTemplate(290, 220, u"굴림",
                   {
                       Label(u"Column Number", 8, 9, 52),
                       Edit(kCols, 62, 7, 24, ES_NUMBER),
                       Spin(kColsSpin, 86, 7),
                       Check(u"Enable", kEnable, 110, 8),
                       Group(u"Format", 4, 24, 282, 84),
                       List(kList, 10, 36, 150, 66),
                       Label(u"Title", 166, 38, 20),
                       Edit(kTitle, 188, 36, 90),
                       Button(u"Add", kAdd, 166, 56),
                       Button(u"Modify", kModify, 210, 56),
                       Button(u"Delete", kDelete, 166, 74),
                       Group(u"DataSet", 4, 112, 140, 62),
                       Label(u"ID (DataID)", 10, 126, 50),
                       Box(kDataId, 62, 124, 76),
                       Label(u"Data Column (DataColumn)", 10, 142, 50),
                       Box(kDataColumn, 62, 140, 76),
                       Label(u"Code Column (CodeColumn)", 10, 158, 50),
                       Box(kCodeColumn, 62, 156, 76),
                       Group(u"Radio DataSet", 146, 112, 140, 62),
                       Label(u"ID (RadioDataID)", 152, 126, 50),
                       Box(kRadioDataId, 204, 124, 76),
                       Label(u"Data Column (DataRColumn)", 152, 142, 50),
                       Box(kDataRColumn, 204, 140, 76),
                       Label(u"Code Column (CodeRColumn)", 152, 158, 50),
                       Box(kCodeRColumn, 204, 156, 76),
                       Group(u"Color", 4, 178, 282, 38),
                       Label(u"Back Color", 10, 194, 40),
                       Edit(kBackColor, 52, 192, 50),
                       Swatch(kBackSwatch, 104, 192),
                       Label(u"Text Color", 152, 194, 40),
                       Edit(kTextColor, 194, 192, 50),
                       Swatch(kTextSwatch, 246, 192),
                   });
  return page;
}

void LuRadioUPropPage::OnInitDialog() {
  ++filling_;
  row_ = -1;
  HWND list = Item(kList);
  SendMessageW(
      list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
      LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  plat::win::ListViewAddColumn(list, u"Index", 50);
  plat::win::ListViewAddColumn(list, u"Title", 90);
  SendMessageW(Item(kColsSpin), UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(kCols)), 0);
  first_cols_.reset();
  first_colours_.clear();
  to_apply_.clear();
  format_to_apply_ = false;
  last_field_ = id_box_ = 0;
  --filling_;
  Read(-1);

  CComPtr<IOleClientSite> site;
  for (auto& object : Objects()) site = ClientSiteOf(object);
  datasets_ = HostPageDataSets(site);
  if (datasets_.empty()) return;
  CComPtr<IRadioU> radio = ComQuery<IRadioU>(Objects()[0]);
  ++filling_;
  for (int box : {kDataId, kRadioDataId}) {
    ClearCombo(box);
    for (const PagePeer& peer : datasets_) AddComboItem(box, peer.id);
  }
  if (radio) {
    const std::u16string data_id = ReadText(radio, &IRadioU::get_DataID);
    const std::u16string radio_data_id = ReadText(radio, &IRadioU::get_RadioDataID);
    if (!data_id.empty()) SetText(kDataId, data_id);
    if (!radio_data_id.empty()) SetText(kRadioDataId, radio_data_id);
  }
  --filling_;
}

void LuRadioUPropPage::Read(DISPID id) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<IRadioU> radio = ComQuery<IRadioU>(Objects()[0]);
  if (!radio) return;
  ++filling_;
  auto wants = [&](DISPID one) { return id == -1 || id == one; };
  if (wants(DISPID_RADIO_Enable)) {
    VARIANT_BOOL enable = VARIANT_FALSE;
    radio->get_Enable(&enable);
    SetChecked(kEnable, enable != 0);
  }
  if (wants(DISPID_RADIO_Cols)) {
    LONG cols = 0;
    radio->get_Cols(&cols);
    if (!first_cols_) first_cols_ = cols;
    SendMessageW(Item(kColsSpin), UDM_SETRANGE32, kColsLow, kColsHigh);
    SendMessageW(Item(kColsSpin), UDM_SETPOS32, 0, cols);
  }
  if (wants(DISPID_RADIO_Format)) {
    format_ = ReadText(radio, &IRadioU::get_Format);
    items_ = ParseRadioFormat(format_);
    ShowItems();
  }
  for (const ColourField& c : kColours) {
    if (!wants(c.field.dispid)) continue;
    const std::u16string text = ReadText(radio, c.field.get);
    swatches_[c.swatch] = static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));
    first_colours_.try_emplace(c.field.id, text);
    SetText(c.field.id, text);
    InvalidateRect(Item(c.swatch), nullptr, TRUE);
  }
  for (const TextField& f : kBoxes) {
    if (wants(f.dispid)) SetText(f.id, ReadText(radio, f.get));
  }
  --filling_;
}

void LuRadioUPropPage::OnObjectChanged(DISPID id) {
  Read(id);
  SetDirty(false);
}

void LuRadioUPropPage::ShowItems() {
  HWND list = Item(kList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < items_.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    const std::u16string cells[] = {std::u16string(number.begin(), number.end()), items_[i].text};
    plat::win::ListViewInsertRow(list, -1, cells);
  }
}

void LuRadioUPropPage::SelectRow(int row) {
  row_ = row;
  if (row < 0) return;
  LVITEMW item;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(Item(kList), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&item));
}

void LuRadioUPropPage::CopyTitle(int row) {
  row_ = row;
  if (row < 0 || static_cast<size_t>(row) >= items_.size()) return;
  SetText(kTitle, std::u16string_view(items_[static_cast<size_t>(row)].text).substr(0, kTitleCopy));
}

void LuRadioUPropPage::ItemsEdited() {
  format_ = BuildRadioFormat(items_);
  format_to_apply_ = true;
  SetDirty(true);
}

void LuRadioUPropPage::OnNotify(const NMHDR& header) {
  if (header.idFrom != static_cast<UINT_PTR>(kList)) return;
  if (header.code == NM_CLICK) {
    CopyTitle(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
  } else if (header.code == LVN_ITEMCHANGED) {
    // The row that became selected; the one that lost its selection is no current row.
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    if (change.uNewState & LVIS_SELECTED) CopyTitle(change.iItem);
  } else {
    last_field_ = id_box_ = 0;
  }
}

void LuRadioUPropPage::OnCommand(int id, WORD code) {
  if (filling_) return;
  if (id == kEnable && code == BN_CLICKED) {
    to_apply_[kEnable] = true;
    SetDirty(true);
  } else if (id == kCols && code == EN_CHANGE) {
    BOOL ok = FALSE;
    const UINT cols = GetDlgItemInt(Dialog(), kCols, &ok, FALSE);
    if (ok && cols >= kColsLow && cols <= kColsHigh) {
      SetDirty(true);
    } else {
      // The spinner brings the number into its range and shows it; that is no edit.
      ++filling_;
      SendMessageW(Item(kColsSpin), UDM_SETPOS32, 0, static_cast<LPARAM>(cols));
      --filling_;
    }
  } else if (IsBox(id) && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)) {
    to_apply_[id] = true;
    SetDirty(true);
  } else if ((id == kBackColor || id == kTextColor) && code == EN_CHANGE) {
    SetDirty(true);
  } else if ((id == kAdd || id == kModify || id == kDelete) && code == BN_CLICKED) {
    const bool has_row = row_ >= 0 && static_cast<size_t>(row_) < items_.size();
    if (id == kAdd) {
      items_.push_back({Text(kTitle), NextRadioCode(items_), false});
      ShowItems();
      ItemsEdited();
      SelectRow(static_cast<int>(items_.size()) - 1);
    } else if (id == kModify && has_row) {
      // The item keeps its code and its disabled flag; only its title changes.
      items_[static_cast<size_t>(row_)].text = Text(kTitle);
      plat::win::ListViewSetCellText(Item(kList), row_, 1, items_[static_cast<size_t>(row_)].text);
      ItemsEdited();
      SelectRow(row_);
    } else if (id == kDelete && has_row) {
      items_.erase(items_.begin() + row_);
      ShowItems();
      ItemsEdited();
      SelectRow(std::min(row_, static_cast<int>(items_.size()) - 1));
    }
  } else if ((id == kBackSwatch || id == kTextSwatch) && code == STN_CLICKED) {
    ChooseColour(id);
  } else if (IdBoxOf(id)) {
    last_field_ = id;
    id_box_ = IdBoxOf(id);
  } else {
    last_field_ = id_box_ = 0;
  }
}

HRESULT LuRadioUPropPage::OnRecord(const plat::win::DesignToolRecord& record) {
  const auto* pick = dynamic_cast<const ColumnPick*>(&record);
  if (!pick) return S_FALSE;
  // The boxes' own notifications come back as commands: the pick works on the field and
  // id box it found.
  const int field = last_field_, id_box = id_box_;
  if (pick->cleared) {
    if (field) ClearCombo(field);
    last_field_ = field, id_box_ = id_box;
    return S_OK;
  }
  if (field) {
    ClearCombo(field);
    SetText(field, pick->Column());
  }
  const int d = FindPeerByDataId(datasets_, pick->data_source, false);
  if (d >= 0 && id_box && field) {
    SetText(id_box, datasets_[static_cast<size_t>(d)].id);
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(id_box, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(id_box)));
  }
  if (field) {
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(field, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(field)));
  }
  last_field_ = field, id_box_ = id_box;
  return S_OK;
}

void LuRadioUPropPage::ChooseColour(int swatch) {
  COLORREF chosen = 0;
  if (!ChooseDesignColor(Dialog(), 0, &chosen)) return;
  swatches_[swatch] = chosen;
  for (const ColourField& c : kColours) {
    if (c.swatch == swatch) SetDlgItemColor(Dialog(), c.field.id, chosen);
  }
  InvalidateRect(Item(swatch), nullptr, TRUE);
}

HBRUSH LuRadioUPropPage::OnCtlColorStatic(HDC, HWND control) {
  auto it = swatches_.find(GetDlgCtrlID(control));
  if (it == swatches_.end() || it->second > 0xFFFFFF) return nullptr;
  return SwatchBrush(it->second);
}

HRESULT LuRadioUPropPage::ApplyToObjects() {
  BOOL ok = FALSE;
  const LONG cols = static_cast<LONG>(GetDlgItemInt(Dialog(), kCols, &ok, TRUE));
  for (auto& object : Objects()) {
    CComPtr<IRadioU> radio = ComQuery<IRadioU>(object);
    if (!radio) continue;
    HRESULT hr = S_OK;
    auto put_text = [&](TextPut put, const std::u16string& text) {
      if (FAILED(hr)) return;
      CComBSTR value(text.c_str());
      hr = (radio.p->*put)(value);
    };
    if (to_apply_[kEnable]) hr = radio->put_Enable(Checked(kEnable) ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr) && first_cols_ && cols != *first_cols_) hr = radio->put_Cols(cols);
    if (format_to_apply_) put_text(&IRadioU::put_Format, format_);
    for (const ColourField& c : kColours) {
      const std::u16string text = Text(c.field.id);
      if (StrICmpW(text.c_str(), first_colours_[c.field.id].c_str()) != 0)
        put_text(c.field.put, text);
    }
    for (const TextField& f : kBoxes) {
      if (to_apply_[f.id]) put_text(f.put, Text(f.id));
    }
    if (FAILED(hr)) {
      ReportPutFailure(hr);
      return E_FAIL;
    }
  }
  return S_OK;
}
