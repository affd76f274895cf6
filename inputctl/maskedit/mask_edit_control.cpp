// The masked edit's surface: registration, construction, errors and events, and the
// properties and methods of IMaskEditU with the marks that decide what the bag save writes.
#include "inputctl/maskedit/mask_edit_control.h"

#include <algorithm>

#include "common/control_error.h"
#include "common/control_version.h"
#include "common/max_length.h"
#include "common/msg_resource.h"
#include "inputctl/maskedit/edit_accelerators.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control_events.h"
#include "platform/sys/module_version.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

// ErrorMsg holds at most this many characters (prefix, message, line feed and detail).
constexpr size_t kErrorMsgLimit = 2048;
// MaxLength is kept within the text limit.
constexpr ULONG kMaxLengthLimit = 1023;
// GeneralEdit without a MaxLength put limits the text to this many characters.
constexpr ULONG kGeneralDefaultLength = 100;
// PutSelText takes at most this many characters of its text.
constexpr size_t kSelTextLimit = 1024;
// The control's natural size (pixels).
constexpr LONG kNaturalWidth = 192;
constexpr LONG kNaturalHeight = 20;

// Cursor keywords as put (compared without case) and as read back, by code.
struct Keyword {
  std::u16string_view text;
  LONG code;
};
constexpr Keyword kCursorPut[] = {{u"arrow", 0}, {u"hand", 1}, {u"cross", 3},   {u"no", 4},
                                  {u"help", 5},  {u"wait", 6}, {u"starting", 7}};
constexpr std::u16string_view kCursorRead[] = {u"Arrow", u"Hand", u"IBeam", u"Cross",
                                               u"No",    u"Help", u"Wait",  u"Starting"};

HRESULT Out(BSTR* out, std::u16string_view text) {
  if (!out) return E_POINTER;
  *out = plat::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}
// A text that is empty is returned as no string.
HRESULT OutOrNone(BSTR* out, std::u16string_view text) {
  if (!out) return E_POINTER;
  *out = text.empty() ? nullptr : plat::AllocBstr(text);
  return S_OK;
}
template <class T>
HRESULT Out(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return plat::EqualNoCaseAscii(a, b);
}

// The module's handle for its resources (the accelerator table).
const plat::ResourceModule kModule{"LuMaskEditU", nullptr, 0};

}  // namespace

HRESULT RegisterLuMaskEditU() {
  plat::RegisterModule(kLuMaskEditUModule);
  plat::win::RegisterAcceleratorResource(&kModule, kEditAcceleratorResource, kEditAccelerators);
  return plat::RegisterComClassOf<CLuMaskEditU>(CLSID_LuMaskEditU, kLuMaskEditUProgID,
                                                u"MaskEdit.LuMaskEditU", u"LuMaskEditU Class");
}

HACCEL LoadMaskEditAccelerators() {
  return LoadAcceleratorsW(&kModule, MAKEINTRESOURCEW(kEditAcceleratorResource));
}

CLuMaskEditU::CLuMaskEditU() {
  events_ = points_.Add<IDispatch>(DIID__IMaskEditUEvents, this);
  model_.on_last_char = [this](char16_t ch) {
    FireEvent(DISPID_MASKEVT_OnLastChar, {plat::CComVariant(static_cast<SHORT>(ch))});
  };
  SetExtentPixels(kNaturalWidth, kNaturalHeight);
}

CLuMaskEditU::~CLuMaskEditU() {
  if (brush_) DeleteObject(brush_);
  if (font_) DeleteObject(font_);
}

CLuMaskEditU::Mode CLuMaskEditU::ContentMode() const {
  if (general_edit_) return Mode::kGeneral;
  return numeric_ ? Mode::kNumeric : Mode::kMask;
}

// ---- Errors and events ------------------------------------------------------------------

void CLuMaskEditU::ReportError(LONG id, std::u16string_view detail) {
  error_code_ = id;
  error_msg_ = ControlErrorMessage("EDIT", id, message_code_page_, detail, kErrorMsgLimit);
  FireEvent(DISPID_MASKEVT_OnError);
}

HRESULT CLuMaskEditU::Fail(std::u16string_view description) {
  return plat::ReportError(plat::iid_of<IMaskEditU>(), kLuMaskEditUProgID, description,
                           DISP_E_EXCEPTION);
}

void CLuMaskEditU::FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args) {
  plat::FireControlEvent(static_cast<IMaskEditU*>(this), events_, id, args);
}

void CLuMaskEditU::AnnounceText() {
  if (FireOnRequestEdit(DISPID_MASK_Text)) FireOnChanged(DISPID_MASK_Text);
}

HRESULT CLuMaskEditU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return plat::FindControlPoint(*this, points_, iid, point);
}

// ---- Site and code page -----------------------------------------------------------------

HRESULT CLuMaskEditU::SetClientSite(IOleClientSite* client_site) {
  plat::ControlBase::SetClientSite(client_site);
  site_ = plat::web::ClientSite::FromSite(client_site);
  return S_OK;
}

HRESULT CLuMaskEditU::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  HRESULT hr = plat::ControlBase::QuickActivate(container, control);
  if (FAILED(hr)) return hr;
  // The ambient code page chooses the font's character set (0 when not a 4-byte unsigned).
  plat::CComVariant value;
  code_page_ = 0;
  if (site_ && SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &value)) &&
      value.vt == VT_UI4) {
    code_page_ = value.ulVal == 50949 || value.ulVal == 51949 ? 949 : value.ulVal;
  }
  return S_OK;
}

// ---- Content helpers --------------------------------------------------------------------

std::u16string CLuMaskEditU::WindowText() const {
  if (!edit_) return model_.Display();
  const int n = GetWindowTextLengthW(edit_);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(edit_, text.data(), n + 1)));
  return text;
}

void CLuMaskEditU::SetWindowTextToDisplay() {
  if (edit_) SetWindowTextW(edit_, model_.Display().c_str());
}

void CLuMaskEditU::SetEditSelection(LONG start, LONG end) {
  if (edit_) SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(start), end);
}

void CLuMaskEditU::ReadSelection() {
  if (!edit_) return;
  DWORD start = 0, end = 0;
  SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  model_.sel_start = static_cast<LONG>(start);
  model_.sel_end = static_cast<LONG>(end);
}

// Shows the content again after a change: the display built for the mode, the window text,
// the restored buffer and the caret.
void CLuMaskEditU::RebuildDisplay() {
  switch (ContentMode()) {
    case Mode::kGeneral:
      if (edit_) SetWindowTextW(edit_, model_.Display().c_str());
      break;
    case Mode::kNumeric:
      if (!model_.Value().empty()) {
        model_.NumBuildDisplay();
      } else {
        model_.SetDisplay({});
      }
      SetWindowTextToDisplay();
      model_.sel_start = model_.sel_end = model_.Caret();
      SetEditSelection(model_.Caret(), model_.Caret());
      break;
    case Mode::kMask:
      model_.BuildDisplay();
      SetWindowTextToDisplay();
      model_.RestoreDisplay();
      PlaceCaret();
      break;
  }
}

void CLuMaskEditU::PutTextValue(std::u16string_view text) {
  switch (ContentMode()) {
    case Mode::kGeneral: {
      text_by_script_ = true;
      std::u16string copy(text);
      if (edit_) {
        SetWindowTextW(edit_, copy.c_str());  // the change notice keeps it within MaxLength
      } else {
        if (copy.size() > kMaskTextLimit) copy.resize(kMaskTextLimit);
        model_.SetDisplay(std::move(copy));
      }
      return;
    }
    case Mode::kNumeric:
      if (!model_.NumPutText(text)) return;  // too long: the box was shown
      if (edit_) {
        SetWindowTextToDisplay();
        SetEditSelection(model_.Caret(), model_.Caret());
        AnnounceText();
      }
      return;
    case Mode::kMask:
      if (!model_.PutText(text)) return;
      if (edit_) {
        RebuildDisplay();
        AnnounceText();
      }
      return;
  }
}

std::u16string CLuMaskEditU::SavedText() const {
  switch (ContentMode()) {
    case Mode::kGeneral:
      return WindowText();
    case Mode::kNumeric: {
      CMaskEditModel copy = model_;
      copy.clip_mode = true;
      return copy.NumGetText();
    }
    case Mode::kMask:
      break;
  }
  // A date in the input format, anything else as the value (prompts as blanks).
  CMaskEditModel copy = model_;
  copy.clip_mode = true;
  copy.input_format_text = true;
  return copy.GetText();
}

// ---- Properties: content ----------------------------------------------------------------

HRESULT CLuMaskEditU::get_Text(BSTR* value) {
  switch (ContentMode()) {
    case Mode::kGeneral:
      return OutOrNone(value, WindowText());
    case Mode::kNumeric:
      return OutOrNone(value, model_.NumGetText());
    case Mode::kMask:
      break;
  }
  return OutOrNone(value, model_.GetText());
}

HRESULT CLuMaskEditU::put_Text(BSTR value) {
  std::u16string_view text = UpToNul(plat::BstrView(value));
  if (!text.empty()) MarkSet(DISPID_MASK_Text);
  PutTextValue(text);
  return S_OK;
}

HRESULT CLuMaskEditU::get_Format(BSTR* value) { return OutOrNone(value, model_.Mask()); }

HRESULT CLuMaskEditU::put_Format(BSTR value) {
  std::u16string_view format = UpToNul(plat::BstrView(value));
  if (CheckMaxLength(value ? value : u"", static_cast<int>(kMaskFormatLimit), u"Format"))
    return S_OK;
  // A date mask in a refused field order keeps the old Format and fails.
  if (!model_.PutFormat(format)) return Fail(u"YMD, MDY, DMY");
  if (!format.empty()) {
    MarkSet(DISPID_MASK_Format);
    numeric_ = 0;
  }
  if (edit_ && ContentMode() == Mode::kMask) RebuildDisplay();
  return S_OK;
}

HRESULT CLuMaskEditU::get_Numeric(VARIANT_BOOL* value) { return Out(value, numeric_); }

HRESULT CLuMaskEditU::put_Numeric(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE) MarkSet(DISPID_MASK_Numeric);
  numeric_ = value;
  if (!edit_) return S_OK;
  if (numeric_) {
    model_.ResetContent(true);
    SetWindowTextW(edit_, u"");
  } else {
    model_.ResetContent(false);
    if (!general_edit_) RebuildDisplay();
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_Modified(VARIANT_BOOL* value) { return Out(value, modified_); }

HRESULT CLuMaskEditU::get_InputFormat(BSTR* value) { return OutOrNone(value, model_.input_format); }

HRESULT CLuMaskEditU::put_InputFormat(BSTR value) {
  if (CheckMaxLength(value ? value : u"", static_cast<int>(kMaskFormatLimit), u"InputFormat"))
    return S_OK;
  if (!value) {
    if (model_.input_format.empty()) model_.input_format = MaskUpper(model_.Mask());
    return S_OK;
  }
  model_.upper_flag = 0;  // an input format turns the case rule off
  model_.input_format = MaskUpper(UpToNul(plat::BstrView(value)));
  return S_OK;
}

HRESULT CLuMaskEditU::get_NumericRange(BSTR* value) { return OutOrNone(value, {}); }

HRESULT CLuMaskEditU::put_NumericRange(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (CheckMaxLength(value ? value : u"", static_cast<int>(kNumericRangeLimit), u"NumericRange"))
    return S_OK;
  if (!numeric_ || text.empty()) return S_OK;
  model_.window_exists = edit_ != nullptr;
  model_.PutNumericRange(text);
  if (edit_ && ContentMode() == Mode::kNumeric) {
    SetWindowTextToDisplay();
    SetEditSelection(model_.Caret(), model_.Caret());
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_PromptChar(BSTR* value) { return Out(value, prompt_text_); }

HRESULT CLuMaskEditU::put_PromptChar(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (text != u"_") MarkSet(DISPID_MASK_PromptChar);
  prompt_text_ = std::u16string(text.substr(0, 1));
  model_.prompt = text.empty() ? u'\0' : text[0];
  return S_OK;
}

HRESULT CLuMaskEditU::get_ShowLiteral(BSTR* value) {
  return Out(value, model_.show_literal ? u"true" : u"false");
}

HRESULT CLuMaskEditU::put_ShowLiteral(BSTR value) {
  if (value) MarkSet(DISPID_MASK_ShowLiteral);
  model_.show_literal = !EqualsNoCase(plat::BstrView(value), u"false");
  if (ContentMode() == Mode::kMask) {
    model_.BuildDisplay();
    SetWindowTextToDisplay();
    model_.RestoreDisplay();
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_DecimalSeparator(BSTR* value) {
  return Out(value, std::u16string_view(&model_.dec_sep, 1));
}

HRESULT CLuMaskEditU::put_DecimalSeparator(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (!value || text.empty()) return S_OK;
  const char16_t old = model_.dec_sep;
  model_.dec_sep = text[0];
  if (edit_ && ContentMode() == Mode::kNumeric) {
    std::u16string v = model_.Value();
    std::replace(v.begin(), v.end(), old, model_.dec_sep);
    model_.SetValue(std::move(v));
    std::replace(undo_.value.begin(), undo_.value.end(), old, model_.dec_sep);
    model_.NumBuildDisplay();
    SetWindowTextToDisplay();
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_ThousandSeparator(BSTR* value) {
  return Out(value, std::u16string_view(&model_.thou_sep, 1));
}

HRESULT CLuMaskEditU::put_ThousandSeparator(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (!value || text.empty()) return S_OK;
  model_.thou_sep = text[0];
  if (edit_ && ContentMode() == Mode::kNumeric) {
    model_.NumBuildDisplay();
    SetWindowTextToDisplay();
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_IsComma(VARIANT_BOOL* value) { return Out(value, is_comma_); }

HRESULT CLuMaskEditU::put_IsComma(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE) MarkSet(DISPID_MASK_IsComma);
  is_comma_ = value;
  model_.is_comma = value != 0;
  if (edit_ && ContentMode() == Mode::kNumeric) {
    model_.NumBuildDisplay();
    SetWindowTextToDisplay();
    if (model_.sel_start == model_.sel_end) model_.sel_start = model_.sel_end = model_.Caret();
    SetEditSelection(model_.Caret(), model_.Caret());
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_MaxLength(ULONG* value) { return Out(value, max_length_); }

HRESULT CLuMaskEditU::put_MaxLength(ULONG value) {
  if (value != 18) MarkSet(DISPID_MASK_MaxLength);
  max_length_ = std::min(value, kMaxLengthLimit);
  max_length_put_ = true;
  model_.max_length = static_cast<LONG>(max_length_);
  return S_OK;
}

HRESULT CLuMaskEditU::get_MaxDecimalPlace(LONG* value) {
  return Out(value, model_.max_decimal_place);
}

HRESULT CLuMaskEditU::put_MaxDecimalPlace(LONG value) {
  if (value < -1) return Fail(u"0, -1, positive");
  if (value != 0) MarkSet(DISPID_MASK_MaxDecimalPlace);
  model_.max_decimal_place = value;
  return S_OK;
}

HRESULT CLuMaskEditU::get_UpperFlag(LONG* value) { return Out(value, model_.upper_flag); }

HRESULT CLuMaskEditU::put_UpperFlag(LONG value) {
  if (value < 0 || value > 2) return Fail(u"0, 1, 2");
  if (value != 0) MarkSet(DISPID_MASK_UpperFlag);
  model_.upper_flag = static_cast<int>(value);
  if (edit_ && ContentMode() == Mode::kGeneral) {
    LONG style = GetWindowLongW(edit_, GWL_STYLE) & ~static_cast<LONG>(ES_UPPERCASE | ES_LOWERCASE);
    if (value == 1) style |= ES_UPPERCASE;
    if (value == 2) style |= ES_LOWERCASE;
    SetWindowLongW(edit_, GWL_STYLE, style);
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_OverWrite(VARIANT_BOOL* value) { return Out(value, overwrite_); }
HRESULT CLuMaskEditU::put_OverWrite(VARIANT_BOOL value) {
  if (value == VARIANT_TRUE) MarkSet(DISPID_MASK_OverWrite);
  overwrite_ = value;
  model_.num_overwrite = value != 0;
  return S_OK;
}

HRESULT CLuMaskEditU::get_ClipMode(VARIANT_BOOL* value) { return Out(value, clip_mode_); }
HRESULT CLuMaskEditU::put_ClipMode(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE) MarkSet(DISPID_MASK_ClipMode);
  clip_mode_ = value;
  model_.clip_mode = value != 0;
  return S_OK;
}

HRESULT CLuMaskEditU::get_VisibleMaxDecimal(VARIANT_BOOL* value) {
  return Out(value, visible_max_decimal_);
}
HRESULT CLuMaskEditU::put_VisibleMaxDecimal(VARIANT_BOOL value) {
  visible_max_decimal_ = value;
  model_.visible_max_decimal = value != 0;
  return S_OK;
}

HRESULT CLuMaskEditU::get_DateModify(VARIANT_BOOL* value) { return Out(value, date_modify_); }
HRESULT CLuMaskEditU::put_DateModify(VARIANT_BOOL value) {
  date_modify_ = value;
  model_.date_modify = value != 0;
  return S_OK;
}

HRESULT CLuMaskEditU::get_InputFormatText(VARIANT_BOOL* value) {
  return Out(value, input_format_text_);
}
HRESULT CLuMaskEditU::put_InputFormatText(VARIANT_BOOL value) {
  input_format_text_ = value == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  model_.input_format_text = value == VARIANT_TRUE;
  return S_OK;
}

HRESULT CLuMaskEditU::get_LastCharEventByScript(VARIANT_BOOL* value) {
  return Out(value, last_char_by_script_);
}
HRESULT CLuMaskEditU::put_LastCharEventByScript(VARIANT_BOOL value) {
  last_char_by_script_ = value;
  model_.last_char_by_script = value != 0;
  return S_OK;
}

HRESULT CLuMaskEditU::get_AllowNumberFormatForUnActiveEditor(VARIANT_BOOL* value) {
  return Out(value, format_unactive_);
}
HRESULT CLuMaskEditU::put_AllowNumberFormatForUnActiveEditor(VARIANT_BOOL value) {
  format_unactive_ = value;
  model_.format_unactive = value != 0;
  return S_OK;
}

HRESULT CLuMaskEditU::get_UsePartMask(VARIANT_BOOL* value) { return Out(value, use_part_mask_); }
HRESULT CLuMaskEditU::put_UsePartMask(VARIANT_BOOL value) {
  use_part_mask_ = value;
  model_.use_part_mask = value != 0;
  return S_OK;
}

HRESULT CLuMaskEditU::get_SelectedYear(BSTR* value) { return Out(value, selected_year_ + u"00"); }
HRESULT CLuMaskEditU::put_SelectedYear(BSTR value) {
  MarkSet(DISPID_MASK_SelectedYear);
  std::u16string_view text = plat::BstrView(value);
  if (text.size() >= 2) selected_year_ = std::u16string(text.substr(0, 2));
  return S_OK;
}

// ---- Properties: window and look --------------------------------------------------------

HRESULT CLuMaskEditU::get_Enabled(VARIANT_BOOL* value) { return Out(value, enable_); }

HRESULT CLuMaskEditU::put_Enabled(VARIANT_BOOL value) {
  enable_ = value;
  if (!edit_) return S_OK;
  if (ContentMode() == Mode::kGeneral) {
    EnableWindow(edit_, value ? TRUE : FALSE);
    ApplyColors();
  } else {
    RecreateEdit();
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_Enable(VARIANT_BOOL* value) { return Out(value, enable_); }

HRESULT CLuMaskEditU::put_Enable(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE) MarkSet(DISPID_MASK_Enable);
  return put_Enabled(value);
}

HRESULT CLuMaskEditU::get_Visible(VARIANT_BOOL* value) { return Out(value, visible_); }

HRESULT CLuMaskEditU::put_Visible(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE) MarkSet(DISPID_MASK_Visible);
  visible_ = value;
  if (!edit_) return S_OK;
  if (ContentMode() == Mode::kGeneral) {
    ShowWindow(edit_, value ? SW_SHOW : SW_HIDE);
  } else {
    RecreateEdit();
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_Alignment(LONG* value) { return Out(value, alignment_); }
HRESULT CLuMaskEditU::put_Alignment(LONG value) {
  if (value != 0) MarkSet(DISPID_MASK_Alignment);
  alignment_ = value;
  if (edit_) RecreateEdit();
  return S_OK;
}

HRESULT CLuMaskEditU::get_InheritColor(VARIANT_BOOL* value) { return Out(value, inherit_color_); }
HRESULT CLuMaskEditU::put_InheritColor(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE) MarkSet(DISPID_MASK_InheritColor);
  inherit_color_ = value;
  ApplyColors();
  return S_OK;
}

HRESULT CLuMaskEditU::get_SelStart(LONG* value) {
  if (edit_ && ContentMode() == Mode::kGeneral) {
    DWORD start = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return Out(value, static_cast<LONG>(start));
  }
  return Out(value, model_.sel_start);
}

HRESULT CLuMaskEditU::put_SelStart(LONG value) {
  MarkSet(DISPID_MASK_SelStart);
  sel_start_prop_ = value;
  if (edit_ && ContentMode() == Mode::kGeneral) {
    SetEditSelection(value, value);
  } else {
    model_.sel_start = value;
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_SelLength(LONG* value) {
  if (edit_ && ContentMode() == Mode::kGeneral) {
    DWORD start = 0, end = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return Out(value, static_cast<LONG>(end - start));
  }
  return Out(value, model_.sel_end - model_.sel_start);
}

HRESULT CLuMaskEditU::put_SelLength(LONG value) {
  MarkSet(DISPID_MASK_SelLength);
  sel_length_prop_ = value;
  if (edit_ && ContentMode() == Mode::kGeneral) {
    DWORD start = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    SetEditSelection(static_cast<LONG>(start), static_cast<LONG>(start) + value);
  } else {
    model_.sel_end = model_.sel_start + value;
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_Border(VARIANT_BOOL* value) { return Out(value, border_); }
HRESULT CLuMaskEditU::put_Border(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE) MarkSet(DISPID_MASK_Border);
  border_ = value;
  if (edit_) RecreateEdit();
  return S_OK;
}

HRESULT CLuMaskEditU::get_MoveCaret(VARIANT_BOOL* value) { return Out(value, move_caret_); }
HRESULT CLuMaskEditU::put_MoveCaret(VARIANT_BOOL value) {
  if (value == VARIANT_TRUE) MarkSet(DISPID_MASK_MoveCaret);
  move_caret_ = value;
  return S_OK;
}

HRESULT CLuMaskEditU::get_SelectAll(VARIANT_BOOL* value) { return Out(value, select_all_); }
HRESULT CLuMaskEditU::put_SelectAll(VARIANT_BOOL value) {
  if (value == VARIANT_TRUE) MarkSet(DISPID_MASK_SelectAll);
  select_all_ = value;
  if (value && direct_select_all_ && edit_) {
    SelectWholeDisplay();
    SetEditSelection(model_.sel_start, model_.sel_end);
    SetFocus(edit_);
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_DisabledBackColor(BSTR* value) {
  return OutOrNone(value, disabled_back_color_);
}
HRESULT CLuMaskEditU::put_DisabledBackColor(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (text != u"white") MarkSet(DISPID_MASK_DisabledBackColor);
  disabled_back_color_ = text;
  ApplyColors();
  return S_OK;
}

HRESULT CLuMaskEditU::get_ReadOnlyForeColor(BSTR* value) {
  return OutOrNone(value, read_only_fore_color_);
}
HRESULT CLuMaskEditU::put_ReadOnlyForeColor(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (text != u"black") MarkSet(DISPID_MASK_ReadOnlyForeColor);
  read_only_fore_color_ = text;
  ApplyColors();
  return S_OK;
}

HRESULT CLuMaskEditU::get_ReadOnlyBackColor(BSTR* value) {
  return OutOrNone(value, read_only_back_color_);
}
HRESULT CLuMaskEditU::put_ReadOnlyBackColor(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (text != u"white") MarkSet(DISPID_MASK_ReadOnlyBackColor);
  read_only_back_color_ = text;
  ApplyColors();
  return S_OK;
}

HRESULT CLuMaskEditU::get_FontName(BSTR* value) { return OutOrNone(value, font_name_); }
HRESULT CLuMaskEditU::put_FontName(BSTR value) {
  MarkSet(DISPID_MASK_FontName);
  font_name_ = plat::BstrView(value);
  ApplyFont();
  return S_OK;
}

HRESULT CLuMaskEditU::get_FontSize(FLOAT* value) { return Out(value, font_size_); }
HRESULT CLuMaskEditU::put_FontSize(FLOAT value) {
  MarkSet(DISPID_MASK_FontSize);
  font_size_ = value;
  ApplyFont();
  return S_OK;
}

HRESULT CLuMaskEditU::get_ReadOnly(VARIANT_BOOL* value) { return Out(value, read_only_); }
HRESULT CLuMaskEditU::put_ReadOnly(VARIANT_BOOL value) {
  if (value == VARIANT_TRUE) MarkSet(DISPID_MASK_ReadOnly);
  read_only_ = value;
  if (edit_) SendMessageW(edit_, EM_SETREADONLY, value ? TRUE : FALSE, 0);
  ApplyColors();
  return S_OK;
}

HRESULT CLuMaskEditU::get_GeneralEdit(VARIANT_BOOL* value) { return Out(value, general_edit_); }

HRESULT CLuMaskEditU::put_GeneralEdit(VARIANT_BOOL value) {
  if (value == VARIANT_TRUE) MarkSet(DISPID_MASK_GeneralEdit);
  if (value == general_edit_) return S_OK;
  general_edit_ = value;
  if (value) {
    if (!max_length_put_) {
      max_length_ = kGeneralDefaultLength;
      model_.max_length = static_cast<LONG>(max_length_);
    }
    std::u16string display = model_.Display();
    if (display.size() > max_length_) display.resize(max_length_);
    model_.SetDisplay(std::move(display));
  }
  if (!edit_) return S_OK;
  if (!value) {
    RebuildDisplay();
  } else {
    if (!model_.Value().empty()) model_.SetDisplay(model_.Value());
    SetWindowTextToDisplay();
    model_.RestoreDisplay();
  }
  return S_OK;
}

HRESULT CLuMaskEditU::get_Cursor(BSTR* value) {
  return Out(value, kCursorRead[cursor_ >= 0 && cursor_ <= 7 ? cursor_ : 2]);
}

HRESULT CLuMaskEditU::put_Cursor(BSTR value) {
  if (value) MarkSet(DISPID_MASK_Cursor);
  std::u16string_view text = plat::BstrView(value);
  cursor_ = 2;
  for (const Keyword& k : kCursorPut)
    if (EqualsNoCase(text, k.text)) cursor_ = k.code;
  return S_OK;
}

HRESULT CLuMaskEditU::get_Version(BSTR* value) {
  return GetControlVersion(kLuMaskEditUModule, value);
}

HRESULT CLuMaskEditU::get_Language(LONG* value) { return Out(value, language_); }
HRESULT CLuMaskEditU::put_Language(LONG value) {
  if (value != -1) MarkSet(DISPID_MASK_Language);
  language_ = value;
  return S_OK;
}

HRESULT CLuMaskEditU::get_SelectAllOnClick(VARIANT_BOOL* value) {
  return Out(value, select_all_on_click_);
}
HRESULT CLuMaskEditU::put_SelectAllOnClick(VARIANT_BOOL value) {
  select_all_on_click_ = value == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuMaskEditU::get_SelectAllOnClickAny(VARIANT_BOOL* value) {
  return Out(value, select_all_on_click_any_);
}
HRESULT CLuMaskEditU::put_SelectAllOnClickAny(VARIANT_BOOL value) {
  select_all_on_click_any_ = value == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuMaskEditU::get_VAlign(ULONG* value) { return Out(value, valign_); }
HRESULT CLuMaskEditU::put_VAlign(ULONG value) {
  if (value != static_cast<ULONG>(-1)) MarkSet(DISPID_MASK_VAlign);
  valign_ = value;
  if (edit_) RecreateEdit();
  return S_OK;
}

HRESULT CLuMaskEditU::get_LeftMargin(SHORT* value) { return Out(value, left_margin_); }
HRESULT CLuMaskEditU::put_LeftMargin(SHORT value) {
  if (value != -1) MarkSet(DISPID_MASK_LeftMargin);
  left_margin_ = value;
  if (edit_) RecreateEdit();
  return S_OK;
}

HRESULT CLuMaskEditU::get_RightMargin(SHORT* value) { return Out(value, right_margin_); }
HRESULT CLuMaskEditU::put_RightMargin(SHORT value) {
  if (value != -1) MarkSet(DISPID_MASK_RightMargin);
  right_margin_ = value;
  if (edit_) RecreateEdit();
  return S_OK;
}

HRESULT CLuMaskEditU::get_UseNPKCrypt(VARIANT_BOOL* value) { return Out(value, use_npk_crypt_); }
HRESULT CLuMaskEditU::put_UseNPKCrypt(VARIANT_BOOL value) {
  use_npk_crypt_ = value;
  return S_OK;
}

HRESULT CLuMaskEditU::get_ErrorCode(LONG* value) { return Out(value, error_code_); }
HRESULT CLuMaskEditU::get_ErrorMsg(BSTR* value) { return OutOrNone(value, error_msg_); }

// ---- Methods ----------------------------------------------------------------------------

HRESULT CLuMaskEditU::Focus() {
  if (edit_) SetFocus(edit_);
  return S_OK;
}

// The selection arguments clamped to a text of the given length.
HRESULT CLuMaskEditU::SelTextRange(LONG sel_start, LONG sel_length, LONG* start,
                                   LONG* length) const {
  const LONG size = static_cast<LONG>(WindowText().size());
  *start = std::clamp<LONG>(sel_start, 0, size);
  *length = std::clamp<LONG>(sel_length, 0, size - *start);
  return S_OK;
}

HRESULT CLuMaskEditU::GetSelText(LONG sel_start, LONG sel_length, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!edit_) return S_OK;
  LONG start = 0, length = 0;
  SelTextRange(sel_start, sel_length, &start, &length);
  const std::u16string text = WindowText();
  return OutOrNone(value, std::u16string_view(text).substr(static_cast<size_t>(start),
                                                           static_cast<size_t>(length)));
}

HRESULT CLuMaskEditU::GetSelClipText(LONG sel_start, LONG sel_length, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (ContentMode() == Mode::kGeneral) return GetSelText(sel_start, sel_length, value);
  if (!edit_) return S_OK;
  const bool numeric = ContentMode() == Mode::kNumeric;
  const LONG size = static_cast<LONG>(model_.Value().size());
  const LONG from = std::clamp<LONG>(
      numeric ? model_.NumDisplayToValue(sel_start) : model_.DisplayToValue(sel_start), 0, size);
  const LONG length = std::clamp<LONG>(sel_length, 0, size - from);
  std::u16string part =
      model_.Value().substr(static_cast<size_t>(from), static_cast<size_t>(length));
  if (!numeric) std::replace(part.begin(), part.end(), model_.prompt, u' ');
  return OutOrNone(value, part);
}

HRESULT CLuMaskEditU::PutSelText(LONG sel_start, LONG sel_length, BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  text = text.substr(0, kSelTextLimit);
  if (sel_length <= 0) return S_OK;
  text = text.substr(0, static_cast<size_t>(sel_length));
  if (ContentMode() == Mode::kGeneral) {
    if (!edit_) return S_OK;
    // The characters from SelStart on are overwritten, within the text.
    std::u16string shown = WindowText();
    const size_t from = static_cast<size_t>(std::clamp<LONG>(sel_start, 0, shown.size()));
    const size_t n = std::min(text.size(), shown.size() - from);
    shown.replace(from, n, text.substr(0, n));
    SetWindowTextW(edit_, shown.c_str());
    AnnounceText();
    return S_OK;
  }
  const LONG shown = static_cast<LONG>(model_.Display().size());
  sel_start = std::clamp<LONG>(sel_start, 0, shown);
  model_.sel_start = sel_start;
  model_.sel_end = sel_start + sel_length - 1;
  if (!edit_) return S_OK;
  if (ContentMode() == Mode::kNumeric) {
    model_.SetCaret(sel_start + 1);
    model_.SetValueIndex(std::min<LONG>(model_.NumDisplayToValue(sel_start + 1),
                                        static_cast<LONG>(model_.Value().size())));
    for (char16_t c : text) {
      if (model_.max_decimal_place == 0 && c == model_.dec_sep) break;
      model_.NumInsertChar(c);
      model_.NumBuildDisplay();
    }
    SetWindowTextToDisplay();
    if (model_.sel_start == model_.sel_end) model_.sel_start = model_.sel_end = model_.Caret();
    SetEditSelection(model_.Caret(), model_.Caret());
  } else {
    model_.SetCaret(sel_start);
    model_.SetValueIndex(model_.DisplayToValue(sel_start));
    for (char16_t c : text) {
      model_.InsertChar(c);
      model_.BuildDisplay();
      model_.CheckCompletion(c);
    }
    SetWindowTextToDisplay();
    model_.RestoreDisplay();
    PlaceCaret();
  }
  AnnounceText();
  return S_OK;
}

HRESULT CLuMaskEditU::PutSelClipText(LONG sel_start, LONG sel_length, BSTR value) {
  return PutSelText(sel_start, sel_length, value);
}

HRESULT CLuMaskEditU::GetSelectAllOnClick(LONG factor, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  if (factor == 0) {
    *value = select_all_on_click_;
    return S_FALSE;
  }
  if (factor == 1) {
    *value = select_all_on_click_any_;
    return S_OK;
  }
  return S_FALSE;
}

HRESULT CLuMaskEditU::PutSelectAllOnClick(VARIANT_BOOL select_all, VARIANT_BOOL always) {
  select_all_on_click_ = select_all == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  select_all_on_click_any_ = always == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuMaskEditU::DoMethod(BSTR name, BSTR params, BSTR*) {
  std::u16string_view what = plat::BstrView(name);
  const bool on = !EqualsNoCase(plat::BstrView(params), u"false");
  if (EqualsNoCase(what, u"FNSyncMode")) {
    fn_sync_mode_ = on;
  } else if (EqualsNoCase(what, u"DirectSelectAll")) {
    direct_select_all_ = on;
  } else if (EqualsNoCase(what, u"OverWriteMode")) {
    model_.overwrite = on;
  }
  return S_OK;
}
