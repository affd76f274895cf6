// The radio group's surface: registration, construction and teardown, the properties and
// their bag, the two dataset bindings and their notices, the items from either source,
// selection by text or code, the value dataset followed and written back, and errors.
#include "inputctl/radio/radio_control.h"

#include <algorithm>
#include <string>

#include "common/colour.h"
#include "common/control_error.h"
#include "common/control_version.h"
#include "common/max_length.h"
#include "common/msg_resource.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control_events.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

// Text limits of the properties (characters) and the largest Cols.
constexpr int kFormatLimit = 1024;
constexpr int kFaceLimit = 32;
constexpr LONG kColsLimit = 64;
// ErrorMsg holds at most this many characters.
constexpr size_t kErrorMsgLimit = 2047;

HRESULT Out(BSTR* out, std::u16string_view text) {
  if (!out) return E_POINTER;
  *out = plat::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}
template <class T>
HRESULT Out(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

std::u16string Text(BSTR value) { return std::u16string(plat::BstrView(value)); }

// The cell text of a dataset as it reads it; empty when it cannot be read.
std::u16string CellString(IDataSetU* ds, LONG row, LONG col) {
  BSTR value = nullptr;
  std::u16string out;
  if (SUCCEEDED(ds->get_ColumnString(row, col, &value))) out = plat::BstrView(value);
  SysFreeString(value);
  return out;
}
std::u16string NameString(IDataSetU* ds, LONG row, const std::u16string& column) {
  plat::CComBSTR id(column);
  BSTR value = nullptr;
  std::u16string out;
  if (SUCCEEDED(ds->get_NameString(row, id, &value))) out = plat::BstrView(value);
  SysFreeString(value);
  return out;
}
LONG ColumnIndex(IDataSetU* ds, const std::u16string& column) {
  plat::CComBSTR id(column);
  LONG index = 0;
  if (FAILED(ds->get_ColumnIndex(id, &index))) return 0;
  return index;
}

}  // namespace

HRESULT RegisterLuRadioU() {
  plat::RegisterModule(kLuRadioUModule);
  return plat::RegisterComClassOf<CLuRadioU>(CLSID_LuRadioU, kLuRadioUProgID, u"Radio.LuRadioU",
                                             u"LuRadioU Class");
}

CLuRadioU::CLuRadioU() {
  events_ = points_.Add<IDispatch>(DIID__IRadioUEvents, this);
  SetExtentPixels(plat::HimetricToPixels(1800), plat::HimetricToPixels(800));
}

CLuRadioU::~CLuRadioU() {
  DestroyButtons();
  if (font_) DeleteObject(font_);
  ReleasePeers();
}

HRESULT CLuRadioU::Close(DWORD save_option) {
  HRESULT hr = plat::ControlBase::Close(save_option);
  ReleasePeers();
  return hr;
}

void CLuRadioU::ReleasePeers() {
  value_ds_.Release();
  item_ds_.Release();
  value_binding_.Unbind();
  item_binding_.Unbind();
}

// ---- Errors and events ------------------------------------------------------------------

void CLuRadioU::ReportError(LONG id, std::u16string_view detail) {
  error_code_ = id;
  error_msg_ = ControlErrorMessage("RDIO", id, message_code_page_, detail, kErrorMsgLimit);
  FireEvent(DISPID_RADIOEVT_OnError);
}

void CLuRadioU::FireEvent(DISPID id) {
  plat::FireControlEvent(static_cast<IRadioU*>(this), events_, id);
}

HRESULT CLuRadioU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return plat::FindControlPoint(*this, points_, iid, point);
}

// ---- Site and code pages ----------------------------------------------------------------

HRESULT CLuRadioU::SetClientSite(IOleClientSite* client_site) {
  plat::ControlBase::SetClientSite(client_site);
  site_ = plat::web::ClientSite::FromSite(client_site);
  ReadCodePages();
  return S_OK;
}

void CLuRadioU::ReadCodePages() {
  const SiteCodePages pages = ReadSiteCodePages(site_, false);
  code_page_ = pages.ambient;
  message_code_page_ = pages.message;
}

// ---- Properties -------------------------------------------------------------------------

HRESULT CLuRadioU::get_Format(BSTR* value) { return Out(value, format_.value_or(u"")); }
HRESULT CLuRadioU::put_Format(BSTR value) {
  if (CheckMaxLength(value, kFormatLimit, u"Format")) return S_OK;
  format_ = Text(value);
  MarkSet(DISPID_RADIO_Format);
  Reset();
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return S_OK;
}

HRESULT CLuRadioU::get_Cols(LONG* value) { return Out(value, cols_); }
HRESULT CLuRadioU::put_Cols(LONG value) {
  if (CheckMaxSize(value, kColsLimit, u"Cols")) return S_OK;
  cols_ = value;
  MarkSet(DISPID_RADIO_Cols);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return S_OK;
}

HRESULT CLuRadioU::get_DataID(BSTR* value) { return Out(value, data_id_); }
HRESULT CLuRadioU::put_DataID(BSTR value) {
  const std::u16string id = Text(value);
  if (SameRadioText(id, data_id_)) return S_OK;
  data_id_ = id;
  MarkSet(DISPID_RADIO_DataID);
  if (FAILED(value_binding_.Bind(this, data_id_.c_str()))) {
    value_ds_.Release();
    item_ds_.Release();
    return S_OK;
  }
  value_ds_ = value_binding_.Target();
  value_bound_ = value_ds_ != nullptr;
  if (!value_bound_) ReportError(kRadioErrorNoDataSet, u"DataID=" + data_id_);
  return S_OK;
}

HRESULT CLuRadioU::get_RadioDataID(BSTR* value) { return Out(value, radio_data_id_); }
HRESULT CLuRadioU::put_RadioDataID(BSTR value) {
  const std::u16string id = Text(value);
  if (SameRadioText(id, radio_data_id_)) return S_OK;
  radio_data_id_ = id;
  MarkSet(DISPID_RADIO_RadioDataID);
  if (FAILED(item_binding_.Bind(this, radio_data_id_.c_str()))) {
    value_ds_.Release();
    item_ds_.Release();
    return S_OK;
  }
  item_ds_ = item_binding_.Target();
  if (!item_ds_) {
    ReportError(kRadioErrorNoItemDataSet, u"RadioDataID=" + radio_data_id_);
  } else if (hwnd_) {
    LoadRadioData();  // the buttons follow at the next Reset()
  }
  return S_OK;
}

HRESULT CLuRadioU::get_FontName(BSTR* value) { return Out(value, font_name_); }
HRESULT CLuRadioU::put_FontName(BSTR value) {
  if (CheckMaxLength(value, kFaceLimit, u"FontName")) return S_OK;
  font_name_ = Text(value);
  MarkSet(DISPID_RADIO_FontName);
  return S_OK;
}
HRESULT CLuRadioU::get_FontSize(FLOAT* value) { return Out(value, font_size_); }
HRESULT CLuRadioU::put_FontSize(FLOAT value) {
  font_size_ = value;
  MarkSet(DISPID_RADIO_FontSize);
  return S_OK;
}

HRESULT CLuRadioU::get_CodeColumn(BSTR* value) { return Out(value, code_column_); }
HRESULT CLuRadioU::put_CodeColumn(BSTR value) {
  code_column_ = Text(value);
  if (!code_column_.empty()) use_code_column_ = true;
  MarkSet(DISPID_RADIO_CodeColumn);
  return S_OK;
}
HRESULT CLuRadioU::get_DataColumn(BSTR* value) { return Out(value, data_column_); }
HRESULT CLuRadioU::put_DataColumn(BSTR value) {
  data_column_ = Text(value);
  if (!data_column_.empty()) use_data_column_ = true;
  MarkSet(DISPID_RADIO_DataColumn);
  return S_OK;
}
HRESULT CLuRadioU::get_DataRColumn(BSTR* value) { return Out(value, data_r_column_); }
HRESULT CLuRadioU::put_DataRColumn(BSTR value) {
  data_r_column_ = Text(value);
  MarkSet(DISPID_RADIO_DataRColumn);
  return S_OK;
}
HRESULT CLuRadioU::get_CodeRColumn(BSTR* value) { return Out(value, code_r_column_); }
HRESULT CLuRadioU::put_CodeRColumn(BSTR value) {
  code_r_column_ = Text(value);
  MarkSet(DISPID_RADIO_CodeRColumn);
  return S_OK;
}
HRESULT CLuRadioU::get_DisabledColumn(BSTR* value) { return Out(value, disabled_column_); }
HRESULT CLuRadioU::put_DisabledColumn(BSTR value) {
  disabled_column_ = Text(value);
  return S_OK;
}

HRESULT CLuRadioU::get_TextColor(BSTR* value) { return Out(value, text_color_); }
HRESULT CLuRadioU::put_TextColor(BSTR value) {
  MarkSet(DISPID_RADIO_TextColor);
  const std::u16string text = Text(value);
  if (SameRadioText(text, text_color_)) return S_OK;
  text_color_ = text;
  text_colour_ = static_cast<COLORREF>(ParseColor(text_color_.c_str(), TRUE));
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return S_OK;
}
HRESULT CLuRadioU::get_BackColor(BSTR* value) { return Out(value, back_color_); }
HRESULT CLuRadioU::put_BackColor(BSTR value) {
  MarkSet(DISPID_RADIO_BackColor);
  const std::u16string text = Text(value);
  if (SameRadioText(text, back_color_)) return S_OK;
  back_color_ = text;
  back_colour_ = static_cast<COLORREF>(ParseColor(back_color_.c_str(), TRUE));
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return S_OK;
}

HRESULT CLuRadioU::get_Enable(VARIANT_BOOL* value) { return Out(value, enable_); }
HRESULT CLuRadioU::put_Enable(VARIANT_BOOL value) {
  script_disabled_ = value == VARIANT_FALSE;
  if (value == enable_) return S_OK;
  enable_ = value;
  MarkSet(DISPID_RADIO_Enable);
  if (hwnd_) {
    EnableWindow(hwnd_, enable_ ? TRUE : FALSE);
    CreateButtons();
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  return S_OK;
}

HRESULT CLuRadioU::get_AutoMargin(VARIANT_BOOL* value) { return Out(value, auto_margin_); }
HRESULT CLuRadioU::put_AutoMargin(VARIANT_BOOL value) {
  if (value == auto_margin_) return S_OK;
  auto_margin_ = value;  // takes effect when the buttons are next created
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return S_OK;
}

HRESULT CLuRadioU::get_DataValue(BSTR* value) {
  if (CRadioButton* b = Button(selected_)) return Out(value, b->text);
  return Out(value, data_value_.value_or(u""));
}
HRESULT CLuRadioU::put_DataValue(BSTR value) {
  data_value_ = Text(value);
  SelectByData(*data_value_);
  MarkSet(DISPID_RADIO_DataValue);
  return S_OK;
}
HRESULT CLuRadioU::get_CodeValue(BSTR* value) {
  if (CRadioButton* b = Button(selected_)) return Out(value, b->code);
  return Out(value, code_value_.value_or(u""));
}
HRESULT CLuRadioU::put_CodeValue(BSTR value) {
  code_value_ = Text(value);
  SelectByCode(*code_value_);
  MarkSet(DISPID_RADIO_CodeValue);
  return S_OK;
}

HRESULT CLuRadioU::get_Version(BSTR* value) { return GetControlVersion(kLuRadioUModule, value); }
HRESULT CLuRadioU::get_ErrorCode(LONG* value) { return Out(value, error_code_); }
HRESULT CLuRadioU::get_ErrorMsg(BSTR* value) { return Out(value, error_msg_); }

HRESULT CLuRadioU::Focus() {
  if (hwnd_) SetFocus(hwnd_);
  if (CRadioButton* b = Button(selected_)) SetFocus(b->Window());
  return S_OK;
}

// ---- Items ------------------------------------------------------------------------------

void CLuRadioU::RemoveAll() {
  items_.clear();
  DestroyButtons();
  layout_.reset();
}

HRESULT CLuRadioU::Reset() {
  if (!hwnd_) return S_OK;
  if (!radio_data_id_.empty()) {
    LoadRadioData();
    if (format_) ParseFormat(*format_);
  } else if (format_ && !format_->empty()) {
    ParseFormat(*format_);
  } else {
    RemoveAll();
    return S_OK;
  }
  if (cols_ < 1) {
    RemoveAll();
    return S_OK;
  }
  MakeLayout();
  CreateButtons();
  if (data_value_) SelectByData(*data_value_);
  if (code_value_) SelectByCode(*code_value_);
  SyncFromDataSet();
  return S_OK;
}

void CLuRadioU::MakeLayout() {
  RECT client{};
  if (hwnd_) GetClientRect(hwnd_, &client);
  layout_.emplace(static_cast<int>(items_.size()), cols_, client);
}

void CLuRadioU::LoadRadioData() {
  if (!item_ds_) return;
  LONG rows = 0;
  if (FAILED(item_ds_->get_CountRow(&rows)) || rows <= 0) return;
  if (data_r_column_.empty()) {
    ReportError(kRadioErrorNoTextColumn);
    return;
  }
  const LONG text_col = ColumnIndex(item_ds_, data_r_column_);
  const LONG code_col = code_r_column_.empty() ? 0 : ColumnIndex(item_ds_, code_r_column_);
  const LONG disabled_col = disabled_column_.empty() ? 0 : ColumnIndex(item_ds_, disabled_column_);
  items_.clear();
  for (LONG r = 1; r <= rows; ++r) {
    CRadioItem item;
    item.text = CellString(item_ds_, r, text_col);
    if (code_r_column_.empty()) {
      const std::string number = std::to_string(r);
      item.code.assign(number.begin(), number.end());
    } else {
      item.code = CellString(item_ds_, r, code_col);
    }
    if (!disabled_column_.empty()) {
      const std::u16string flag = CellString(item_ds_, r, disabled_col);
      item.disabled = flag == u"1" || SameRadioText(flag, u"T");
    }
    items_.push_back(std::move(item));
  }
}

HRESULT CLuRadioU::DisableRadioItem(BSTR item) {
  const std::u16string_view what = plat::BstrView(item);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!SameRadioText(items_[i].text, what) && !SameRadioText(items_[i].code, what)) continue;
    items_[i].disabled = true;
    if (i < buttons_.size()) {
      buttons_[i]->disabled = true;
      buttons_[i]->DrawCheck(false, true);
    }
  }
  if (!hwnd_) return S_OK;
  MakeLayout();
  CreateButtons();
  if (data_value_) SelectByData(*data_value_);
  if (code_value_) SelectByCode(*code_value_);
  SyncFromDataSet();
  return S_OK;
}

// ---- Selection and the value dataset ----------------------------------------------------

void CLuRadioU::SelectByData(std::u16string_view value) {
  if (CRadioButton* old = Button(selected_)) old->DrawCheck(false, false);
  selected_ = -1;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->text != value) continue;
    selected_ = static_cast<int>(i) + 1;
    buttons_[i]->DrawCheck(true, true);
  }
}

void CLuRadioU::SelectByCode(std::u16string_view value) {
  if (selected_ != -1) {
    if (buttons_.empty()) return;
    if (CRadioButton* old = Button(selected_)) old->DrawCheck(false, false);
    selected_ = -1;
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    CRadioButton* b = buttons_[i].get();
    if (b->code == value) {
      selected_ = static_cast<int>(i) + 1;
      b->DrawCheck(true, false);
      b->pending_select = false;
    } else {
      b->pending_select = true;
    }
  }
}

void CLuRadioU::ApplyCellStatus(LONG status) {
  // The group follows the cell at every synchronisation; only a group that script switched
  // off stays off (a read-only row once visited no longer disables it for good).
  const bool on = status != 0;
  EnableWindow(hwnd_, on ? TRUE : FALSE);
  enable_ = on ? VARIANT_TRUE : VARIANT_FALSE;
}

void CLuRadioU::SyncFromDataSet() {
  if (!value_ds_) return;
  LONG row = 0, status = 1;
  bool ran = false;
  if (use_code_column_ && !code_column_.empty()) {
    value_ds_->get_RowPosition(&row);
    const std::u16string value = NameString(value_ds_, row, code_column_);
    value_ds_->get_RWStatus(row, ColumnIndex(value_ds_, code_column_), &status);
    SelectByCode(value);
    ran = true;
  } else if (use_data_column_ && !data_column_.empty()) {
    value_ds_->get_RowPosition(&row);
    const std::u16string value = NameString(value_ds_, row, data_column_);
    value_ds_->get_RWStatus(row, ColumnIndex(value_ds_, data_column_), &status);
    SelectByData(value);
    ran = true;
  }
  if (ran && hwnd_ && row > 0) {
    if (script_disabled_) {
      CreateButtons();
      return;
    }
    ApplyCellStatus(status);
  }
  CreateButtons();
}

void CLuRadioU::WriteBack() {
  CRadioButton* chosen = Button(selected_);
  if (!value_ds_ || !chosen) return;
  LONG row = 0;
  value_ds_->get_RowPosition(&row);
  if (use_data_column_) {
    const LONG c = ColumnIndex(value_ds_, data_column_);
    if (c < 1) {
      use_data_column_ = false;  // not tried again until DataColumn is set again
      ReportError(kRadioErrorDataColumn, u"DataColumn:" + data_column_);
    } else {
      value_ds_->put_ColumnString(row, c, plat::CComBSTR(chosen->text));
    }
  }
  // The dataset's notices may have recreated the buttons: read the choice again.
  chosen = Button(selected_);
  if (use_code_column_ && chosen) {
    const LONG c = ColumnIndex(value_ds_, code_column_);
    if (c < 1) {
      use_code_column_ = false;
      ReportError(kRadioErrorCodeColumn, u"CodeColumn:" + code_column_);
    } else {
      value_ds_->put_ColumnString(row, c, plat::CComBSTR(chosen->code));
    }
  }
}

void CLuRadioU::ChoiceMade() {
  if (value_bound_ && value_ds_) {
    WriteBack();
  } else {
    FireOnChanged(DISPID_RADIO_DataValue);
    FireOnChanged(DISPID_RADIO_CodeValue);
  }
}

// ---- Dataset notices --------------------------------------------------------------------

HRESULT CLuRadioU::OnLoadCompleted(LONG cookie, LONG) {
  if (cookie == kRadioItemBinding.cookie) Reset();
  return S_OK;
}
HRESULT CLuRadioU::OnRowPosChanged(LONG cookie, LONG) {
  if (cookie == kRadioValueBinding.cookie) SyncFromDataSet();
  return S_OK;
}
HRESULT CLuRadioU::OnRowsetChanged(LONG cookie) {
  if (cookie == kRadioItemBinding.cookie) {
    Reset();
  } else {
    SyncFromDataSet();
  }
  return S_OK;
}
HRESULT CLuRadioU::OnRowInserted(LONG cookie, LONG) {
  if (cookie == kRadioItemBinding.cookie) Reset();
  return S_OK;
}
HRESULT CLuRadioU::OnRowDeleted(LONG cookie, LONG) {
  if (cookie == kRadioItemBinding.cookie) Reset();
  return S_OK;
}

HRESULT CLuRadioU::OnColumnChanged(LONG cookie, LONG row, LONG col) {
  if (cookie == kRadioItemBinding.cookie) {
    if (!item_ds_ || row < 1 || row > static_cast<LONG>(buttons_.size())) return S_OK;
    CRadioButton* b = buttons_[static_cast<size_t>(row - 1)].get();
    if (!data_r_column_.empty() && col == ColumnIndex(item_ds_, data_r_column_)) {
      b->text = NameString(item_ds_, row, data_r_column_);
      b->DrawCheck(selected_ == row, true);
    } else if (!code_r_column_.empty() && col == ColumnIndex(item_ds_, code_r_column_)) {
      b->code = NameString(item_ds_, row, code_r_column_);
    }
    return S_OK;
  }
  if (!value_ds_) return S_OK;
  struct Bound {
    bool use;
    const std::u16string& column;
    bool by_code;
  };
  const Bound bound[] = {{use_data_column_, data_column_, false},
                         {use_code_column_, code_column_, true}};
  for (const Bound& b : bound) {
    if (!b.use || b.column.empty() || col != ColumnIndex(value_ds_, b.column)) continue;
    LONG current = 0, status = 1;
    value_ds_->get_RowPosition(&current);
    const std::u16string value = NameString(value_ds_, current, b.column);
    if (b.by_code) {
      SelectByCode(value);
    } else {
      SelectByData(value);
    }
    value_ds_->get_RWStatus(current, col, &status);
    if (hwnd_ && current > 0) {
      if (script_disabled_) {
        CreateButtons();
        return S_OK;
      }
      ApplyCellStatus(status);
    }
  }
  return S_OK;
}

// ---- Members and the property bag -------------------------------------------------------

namespace {

using Self = CLuRadioU;
using plat::DispArgs;
using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::OptionalArgs;
using plat::disp::Prop;
using plat::disp::R4Prop;
using plat::disp::RawBoolProp;

// A text property; a text left out or null arrives as a null BSTR.
template <auto G, auto S>
HRESULT TextProp(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  return Prop<G, S, false, OptionalArgs>(self, kind, args, result);
}

const plat::DispMember<Self> kMembers[] = {
    {u"Format", DISPID_RADIO_Format, kProp, TextProp<&Self::get_Format, &Self::put_Format>},
    {u"Cols", DISPID_RADIO_Cols, kProp, Prop<&Self::get_Cols, &Self::put_Cols>},
    {u"DataID", DISPID_RADIO_DataID, kProp, TextProp<&Self::get_DataID, &Self::put_DataID>},
    {u"FontName", DISPID_RADIO_FontName, kProp, TextProp<&Self::get_FontName, &Self::put_FontName>},
    {u"FontSize", DISPID_RADIO_FontSize, kProp, R4Prop<&Self::get_FontSize, &Self::put_FontSize>},
    {u"CodeColumn", DISPID_RADIO_CodeColumn, kProp,
     TextProp<&Self::get_CodeColumn, &Self::put_CodeColumn>},
    {u"ErrorMsg", DISPID_RADIO_ErrorMsg, kGet, Get<&Self::get_ErrorMsg>},
    {u"ErrorCode", DISPID_RADIO_ErrorCode, kGet, Get<&Self::get_ErrorCode>},
    {u"TextColor", DISPID_RADIO_TextColor, kProp,
     TextProp<&Self::get_TextColor, &Self::put_TextColor>},
    {u"BackColor", DISPID_RADIO_BackColor, kProp,
     TextProp<&Self::get_BackColor, &Self::put_BackColor>},
    {u"Focus", DISPID_RADIO_Focus, kMethod, Method<&Self::Focus>},
    {u"Enable", DISPID_RADIO_Enable, kProp, RawBoolProp<&Self::get_Enable, &Self::put_Enable>},
    {u"Reset", DISPID_RADIO_Reset, kMethod, Method<&Self::Reset>},
    {u"RadioDataID", DISPID_RADIO_RadioDataID, kProp,
     TextProp<&Self::get_RadioDataID, &Self::put_RadioDataID>},
    {u"CodeRColumn", DISPID_RADIO_CodeRColumn, kProp,
     TextProp<&Self::get_CodeRColumn, &Self::put_CodeRColumn>},
    {u"DataValue", DISPID_RADIO_DataValue, kProp,
     TextProp<&Self::get_DataValue, &Self::put_DataValue>},
    {u"CodeValue", DISPID_RADIO_CodeValue, kProp,
     TextProp<&Self::get_CodeValue, &Self::put_CodeValue>},
    {u"DataColumn", DISPID_RADIO_DataColumn, kProp,
     TextProp<&Self::get_DataColumn, &Self::put_DataColumn>},
    {u"DataRColumn", DISPID_RADIO_DataRColumn, kProp,
     TextProp<&Self::get_DataRColumn, &Self::put_DataRColumn>},
    {u"Version", DISPID_RADIO_Version, kGet, Get<&Self::get_Version>},
    {u"AutoMargin", DISPID_RADIO_AutoMargin, kProp,
     RawBoolProp<&Self::get_AutoMargin, &Self::put_AutoMargin>},
    {u"DisabledColumn", DISPID_RADIO_DisabledColumn, kProp,
     TextProp<&Self::get_DisabledColumn, &Self::put_DisabledColumn>},
    {u"DisableRadioItem", DISPID_RADIO_DisableRadioItem, kMethod,
     Method<&Self::DisableRadioItem, OptionalArgs>},
};

struct BagEntry {
  const char16_t* name;
  DISPID dispid;
  VARTYPE vt;
};
// The bag's load order (after _cx and _cy).
constexpr BagEntry kLoadOrder[] = {
    {u"Format", DISPID_RADIO_Format, VT_BSTR},
    {u"Cols", DISPID_RADIO_Cols, VT_I4},
    {u"DataID", DISPID_RADIO_DataID, VT_BSTR},
    {u"FontName", DISPID_RADIO_FontName, VT_BSTR},
    {u"FontSize", DISPID_RADIO_FontSize, VT_R4},
    {u"DataColumn", DISPID_RADIO_DataColumn, VT_BSTR},
    {u"CodeColumn", DISPID_RADIO_CodeColumn, VT_BSTR},
    {u"TextColor", DISPID_RADIO_TextColor, VT_BSTR},
    {u"BackColor", DISPID_RADIO_BackColor, VT_BSTR},
    {u"Enable", DISPID_RADIO_Enable, VT_BOOL},
    {u"RadioDataID", DISPID_RADIO_RadioDataID, VT_BSTR},
    {u"DataRColumn", DISPID_RADIO_DataRColumn, VT_BSTR},
    {u"CodeRColumn", DISPID_RADIO_CodeRColumn, VT_BSTR},
    {u"DataValue", DISPID_RADIO_DataValue, VT_BSTR},
    {u"CodeValue", DISPID_RADIO_CodeValue, VT_BSTR},
    {u"AutoMargin", DISPID_RADIO_AutoMargin, VT_BOOL},
    {u"DisabledColumn", DISPID_RADIO_DisabledColumn, VT_BSTR},
};
// The save order: only what was set, each as its get returns it.
constexpr BagEntry kSaveOrder[] = {
    {u"Format", DISPID_RADIO_Format, VT_BSTR},
    {u"Cols", DISPID_RADIO_Cols, VT_I4},
    {u"DataID", DISPID_RADIO_DataID, VT_BSTR},
    {u"FontName", DISPID_RADIO_FontName, VT_BSTR},
    {u"FontSize", DISPID_RADIO_FontSize, VT_R4},
    {u"DataColumn", DISPID_RADIO_DataColumn, VT_BSTR},
    {u"CodeColumn", DISPID_RADIO_CodeColumn, VT_BSTR},
    {u"TextColor", DISPID_RADIO_TextColor, VT_BSTR},
    {u"BackColor", DISPID_RADIO_BackColor, VT_BSTR},
    {u"Enable", DISPID_RADIO_Enable, VT_BOOL},
    {u"RadioDataID", DISPID_RADIO_RadioDataID, VT_BSTR},
    {u"DataRColumn", DISPID_RADIO_DataRColumn, VT_BSTR},
    {u"CodeRColumn", DISPID_RADIO_CodeRColumn, VT_BSTR},
    {u"DataValue", DISPID_RADIO_DataValue, VT_BSTR},
    {u"CodeValue", DISPID_RADIO_CodeValue, VT_BSTR},
};

}  // namespace

std::span<const plat::DispMember<CLuRadioU>> CLuRadioU::DispMembers() { return kMembers; }

std::span<const plat::ControlProperty> CLuRadioU::PropertyMap() {
  static const std::vector<plat::ControlProperty> kMap = [] {
    using Kind = plat::ControlProperty::Kind;
    std::vector<plat::ControlProperty> map = {{u"_cx", 0, VT_UI4, Kind::kExtentX},
                                              {u"_cy", 0, VT_UI4, Kind::kExtentY}};
    for (const BagEntry& e : kLoadOrder) map.push_back({e.name, e.dispid, e.vt});
    return map;
  }();
  return kMap;
}

HRESULT CLuRadioU::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  for (const BagEntry& e : kSaveOrder) {
    if (!WasSet(e.dispid)) continue;
    plat::CComVariant value;
    HRESULT hr =
        plat::DispatchCall(static_cast<IRadioU*>(this), e.dispid, DISPATCH_PROPERTYGET, {}, &value);
    if (FAILED(hr)) return hr;
    if (value.vt != e.vt) {
      hr = VariantChangeType(&value, &value, 0, e.vt);
      if (FAILED(hr)) return hr;
    }
    hr = bag->Write(e.name, &value);
    if (FAILED(hr)) return hr;
  }
  if (clear_dirty) SetDirty(false);
  return S_OK;
}
