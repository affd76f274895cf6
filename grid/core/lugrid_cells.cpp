// The grid's cell services: what a cell holds (read from the dataset on demand, or computed),
// its decimals, its text as shown (numbers, masks, list, lookup and check translation) and
// its colours, plus the script members that steer them. Nothing here keeps cell data.
#include <algorithm>
#include <cmath>
#include <memory>

#include "common/colour.h"
#include "common/split.h"
#include "common/variant_type.h"
#include "common/wide_string.h"
#include "grid/core/lugrid_control.h"
#include "grid/expr/grid_values.h"
#include "platform/gdi/objects.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

constexpr COLORREF kNegativeRed = 255;

bool IsUnsetColor(LONG colour) {
  return colour == -1 || static_cast<uint32_t>(colour) == 0xFF000000u;
}

std::u16string_view TextOf(BSTR text) { return plat::BstrView(text); }

bool NumberIsNegative(const VARIANT& v) {
  switch (v.vt) {
    case VT_I4:
      return v.lVal < 0;
    case VT_R4:
      return v.fltVal < 0;
    case VT_R8:
      return v.dblVal < 0;
    case VT_I8:
      return v.llVal < 0;
    case VT_BSTR:
      return v.bstrVal && v.bstrVal[0] == u'-';
    default:
      return false;
  }
}

// A value read from data as a colour: numbers as they are, texts through ParseColor.
LONG ColorFromValue(const VARIANT& v, LONG fallback) {
  switch (v.vt) {
    case VT_I4:
      return v.lVal;
    case VT_I8:
      return static_cast<LONG>(static_cast<uint32_t>(v.llVal));
    case VT_R4:
      return static_cast<LONG>(std::trunc(std::clamp<double>(v.fltVal, INT32_MIN, INT32_MAX)));
    case VT_R8:
      return std::isnan(v.dblVal) ? fallback
                                  : static_cast<LONG>(std::trunc(
                                        std::clamp<double>(v.dblVal, INT32_MIN, INT32_MAX)));
    case VT_BSTR:
      if (!v.bstrVal || v.bstrVal[0] == 0 || v.bstrVal[0] == u' ') return fallback;
      return ParseColor(v.bstrVal, TRUE);
    default:
      return fallback;
  }
}

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool IsBlankText(std::u16string_view text) {
  return text.find_first_not_of(u" \t\r\n") == std::u16string_view::npos;
}

}  // namespace

bool IsCheckValueTrue(const VARIANT& value) {
  switch (value.vt) {
    case VT_BSTR:
      return value.bstrVal && value.bstrVal[0] == u'T';
    case VT_I4:
      return value.lVal != 0;
    case VT_I8:
      return value.llVal != 0;
    case VT_R4:
      return value.fltVal != 0;
    case VT_R8:
      return value.dblVal != 0;
    case VT_BOOL:
      return value.boolVal != 0;
    default:
      return false;
  }
}

// ---- Values and decimals ----

void CLuGridU::GetCellValue(int level, LONG row, int col, VARIANT* out) const {
  if (!out || col < 0 || col >= static_cast<int>(m_columns.size()) || !m_pDataSet) return;
  const CGridColumn& c = m_columns[col];
  if (level > 0 && c.Rare().m_subsumKind != SOURCE_NONE) {
    switch (c.Rare().m_subsumKind) {
      case SOURCE_CONST:
        ClearVariant(out);
        CComVariant(c.Rare().m_subsumText).Detach(out);
        return;
      case SOURCE_COLUMN: {
        ClearVariant(out);
        CComBSTR name(c.Rare().m_subsumText);
        m_pDataSet->get_NameValue(row + 1, name, out);
        return;
      }
      case SOURCE_EXPR:
        if (c.Rare().m_subsumExpr >= 0 &&
            c.Rare().m_subsumExpr < static_cast<int>(m_exprList.size())) {
          ClearVariant(out);
          m_exprList[c.Rare().m_subsumExpr]->Evaluate(m_pDataSet.get(), nullptr, row, 0, 0, out, 0);
          return;
        }
        break;
      default:
        break;
    }
  }
  if (c.m_valueKind == SOURCE_COLUMN) {
    ClearVariant(out);
    if (c.m_valueIndex > 0) m_pDataSet->get_ColumnValue(row + 1, c.m_valueIndex, out);
    return;
  }
  GetColumnCellValue(row, c.m_valueKind, c.m_valueIndex, c.m_valueSource, out);
}

void CLuGridU::GetCellCompareValue(LONG row, int col, int cur_col, const VARIANT& cur_value,
                                   VARIANT* out) const {
  if (col == cur_col) {
    CopyVariantOrError(out, &cur_value);
    return;
  }
  GetCellValue(0, row, col, out);
}

int32_t CLuGridU::GetCellDecimals(LONG row, int col) const {
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return kDecimalsNone;
  const CGridColumn& c = m_columns[col];
  if (c.m_decimalsKind == SOURCE_NONE) return kDecimalsNone;
  const bool trimmed = (c.m_decimals & kDecimalsTrimBits) == kDecimalsTrimBits;
  int32_t code = trimmed ? static_cast<int32_t>(static_cast<uint32_t>(c.m_decimals) & 0x8000FFFFu)
                         : c.m_decimals;
  if (m_pDataSet && (c.m_decimalsKind == SOURCE_COLUMN || c.m_decimalsKind == SOURCE_EXPR)) {
    CComVariant v;
    bool read = false;
    if (c.m_decimalsKind == SOURCE_COLUMN) {
      CComBSTR name(c.Rare().m_decimalsSource);
      m_pDataSet->get_NameValue(row + 1, name, &v);
      read = true;
    } else if (code >= 0 && code < static_cast<int32_t>(m_exprList.size())) {
      m_exprList[code]->Evaluate(m_pDataSet.get(), nullptr, row, 0, 0, &v, 0);
      read = true;
    }
    if (read) {
      switch (v.vt) {
        case VT_I4:
          code = v.lVal;
          break;
        case VT_R4:
          code = static_cast<int32_t>(std::clamp<double>(v.fltVal, INT32_MIN, INT32_MAX));
          break;
        case VT_R8:
          code = std::isnan(v.dblVal)
                     ? 0
                     : static_cast<int32_t>(std::clamp<double>(v.dblVal, INT32_MIN, INT32_MAX));
          break;
        case VT_EMPTY:
          break;
        default:
          code = 0;
      }
      // A round expression gives its decimals; stored as the round code.
      if (c.m_decimalsKind == SOURCE_EXPR && c.Rare().m_round && code >= 0 &&
          code <= kMaxFormatDecimals) {
        code = code * 100 + 100;
      }
    }
  }
  if (trimmed) code |= kDecimalsTrimBits;
  return code;
}

// ---- Texts ----

bool CLuGridU::VariantToText(const VARIANT& value, std::u16string* out, int32_t code, int ds_dec,
                             bool format) const {
  out->clear();
  switch (value.vt) {
    case VT_BSTR:
      *out = TextOf(value.bstrVal);
      return true;
    case VT_BOOL:
      *out = value.boolVal ? u"TRUE" : u"FALSE";
      return true;
    case VT_I4:
      *out = format ? FormatDouble(value.lVal, 0, kPrecisionOneMore)
                    : Ascii(std::to_string(value.lVal));
      return true;
    case VT_I8:
      *out = format ? FormatInt64(value.llVal, 0) : Ascii(std::to_string(value.llVal));
      return true;
    case VT_R4:
    case VT_R8: {
      const double d = value.vt == VT_R8 ? value.dblVal : value.fltVal;
      if (format) {
        *out = code >= 0 ? FormatDouble(d, code, kPrecisionExact - ds_dec)
                         : FormatDouble(d, ds_dec, kPrecisionOneMore);
        return true;
      }
      CComVariant copy(value);
      if (SUCCEEDED(ChangeVariantType(&copy, VT_BSTR))) *out = TextOf(copy.bstrVal);
      return true;
    }
    default:
      return false;
  }
}

std::u16string CLuGridU::FormatCellValue(const VARIANT& value, int col, bool drop_grouping,
                                         LONG row) const {
  const int32_t code = GetCellDecimals(row, col);
  const int declared =
      col >= 0 && col < static_cast<int>(m_columns.size()) ? m_columns[col].m_dataDecimals : 0;
  std::u16string text;
  switch (value.vt) {
    case VT_BSTR:
      // The mask of an expression is evaluated for the cell's own row.
      FormatMaskedText(TextOf(value.bstrVal), col, row, &text);
      return text;
    case VT_I4:
      text = FormatDouble(value.lVal, 0, kPrecisionOneMore);
      break;
    case VT_I8:
      text = FormatInt64(value.llVal, 0);
      break;
    case VT_R4:
    case VT_R8: {
      const double d = value.vt == VT_R8 ? value.dblVal : value.fltVal;
      text = code < 0 ? FormatDouble(d, std::max(declared, 0), kPrecisionOneMore)
                      : FormatDouble(d, code, kPrecisionExact - std::max(declared, 0));
      break;
    }
    default:
      return {};
  }
  if (drop_grouping && m_thousandSeparator) std::erase(text, m_thousandSeparator);
  return text;
}

bool CLuGridU::FormatMaskedText(std::u16string_view text, int col, LONG row,
                                std::u16string* out) const {
  out->clear();
  if (col < 0 || col >= static_cast<int>(m_columns.size())) {
    *out = text;
    return true;
  }
  const CGridColumn& c = m_columns[col];
  if (c.Rare().m_maskExpr >= 0 && c.Rare().m_maskExpr < static_cast<int>(m_exprList.size())) {
    if (!m_pDataSet) return false;
    CComVariant mask;
    m_exprList[c.Rare().m_maskExpr]->Evaluate(m_pDataSet.get(), nullptr, row, 0, 0, &mask, 0);
    if (mask.vt != VT_BSTR) return false;
    *out = ApplyDisplayMask(text, TextOf(mask.bstrVal));
    return true;
  }
  *out = ApplyDisplayMask(text, c.Rare().m_mask);
  return true;
}

int CLuGridU::GetCellDisplayText(const VARIANT& value, LONG visible_row, int col, bool translate,
                                 int level, std::u16string* out) {
  out->clear();
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return 1;
  CGridColumn& c = m_columns[col];
  const LONG row = visible_row + m_topRow;
  const int32_t code = GetCellDecimals(row, col);
  switch (c.m_editStyle) {
    case EDITSTYLE_COMBO: {
      if (!translate) return 0;
      std::u16string key;
      VariantToText(value, &key, code, c.m_dataDecimals, false);
      if (key.empty()) return 1;
      for (const std::u16string& item : c.Rare().m_listItems) {
        const size_t colon = item.find(u':');
        if (colon == 0 || colon == std::u16string::npos) continue;
        if (std::u16string_view(item).substr(0, colon) == key) {
          *out = item.substr(colon + 1);
          return 0;
        }
      }
      return 1;
    }
    case EDITSTYLE_LOOKUP: {
      if (!translate) return 1;
      if (!c.Rare().m_pLookupDataSet.p && !c.Rare().m_lookupDataId.empty()) {
        FindDataSetByID(c.Rare().m_lookupDataId,
                        std::addressof(c.MutableRare().m_pLookupDataSet.p));
      }
      IDataSetU* lookup = c.Rare().m_pLookupDataSet.p.get();
      if (!lookup) return 1;
      std::u16string key;
      VariantToText(value, &key, code, c.m_dataDecimals, false);
      if (key.empty()) return 1;
      LONG found = -1;
      CComBSTR key_col(c.Rare().m_lookupKeyCol), key_text(key);
      if (FAILED(lookup->get_NameValueRow(key_col, key_text, &found)) || found <= 0) return 1;
      std::u16string display = c.Rare().m_lookupDisplay;
      if (display.empty() && !c.Rare().m_lookupCols.empty()) display = c.Rare().m_lookupCols[0];
      CComVariant shown;
      CComBSTR display_name(display);
      lookup->get_NameValue(found, display_name, &shown);
      switch (shown.vt) {
        case VT_BSTR:
          if (level == 0 && !c.Rare().m_mask.empty()) {
            *out = ApplyDisplayMask(TextOf(shown.bstrVal), c.Rare().m_mask);
          } else {
            *out = TextOf(shown.bstrVal);
          }
          break;
        case VT_I4:
          *out = FormatDouble(shown.lVal, 0, kPrecisionOneMore);
          break;
        case VT_I8:
          *out = FormatInt64(shown.llVal, 0);
          break;
        case VT_R4:
        case VT_R8: {
          const double d = shown.vt == VT_R8 ? shown.dblVal : shown.fltVal;
          const int declared = std::max(c.m_dataDecimals, 0);
          *out = code < 0 ? FormatDouble(d, declared, kPrecisionOneMore)
                          : FormatDouble(d, code, kPrecisionExact - declared);
          break;
        }
        default:
          break;
      }
      return 0;
    }
    case EDITSTYLE_CHECKBOX: {
      if (!c.Rare().m_checkText.empty() && m_pDataSet) {
        CComBSTR name(c.Rare().m_checkText), text;
        m_pDataSet->get_NameString(row + 1, name, &text);
        *out = text.view();
      }
      return 0;
    }
    default:
      return 1;
  }
}

// ---- Colours ----

COLORREF CLuGridU::ResolveCellColor(int source, LONG value, COLORREF fallback, LONG row) {
  const COLORREF def = m_defaultBackColor != kGridNoColor ? m_defaultBackColor : fallback;
  LONG colour = static_cast<LONG>(def);
  switch (source) {
    case COLOR_SRC_FIXED:
      colour = value;
      break;
    case COLOR_SRC_COLUMN:
      if (m_pDataSet && value >= 0 && value < static_cast<LONG>(model_.m_colorNames.size())) {
        CComVariant v;
        CComBSTR name(model_.m_colorNames[value]);
        m_pDataSet->get_NameValue(row + 1, name, &v);
        colour = ColorFromValue(v, colour);
      }
      break;
    case COLOR_SRC_EVENT:
      if (value >= 0 && value < static_cast<LONG>(model_.m_colorNames.size())) {
        std::u16string answer = events_.Fire_OnUserColor(row + 1, model_.m_colorNames[value]);
        if (!IsBlankText(answer)) colour = ParseColor(answer.c_str(), TRUE);
      }
      break;
    case COLOR_SRC_EXPR:
      if (m_pDataSet && value >= 0 && value < static_cast<LONG>(m_exprList.size())) {
        CComVariant v;
        m_exprList[value]->Evaluate(m_pDataSet.get(), nullptr, row, 0, 0, &v, 0);
        colour = ColorFromValue(v, colour);
      }
      break;
    default:
      break;
  }
  return IsUnsetColor(colour) ? def : static_cast<COLORREF>(colour);
}

COLORREF CLuGridU::ResolveTextColor(int source, LONG value, COLORREF fallback, LONG row,
                                    const VARIANT& cell) {
  const COLORREF def = m_defaultTextColor != kGridNoColor ? m_defaultTextColor : fallback;
  switch (source) {
    case COLOR_SRC_NEGATIVE:
      return NumberIsNegative(cell) ? kNegativeRed : def;
    case CHECKCOLOR_COLUMN:
    case CHECKCOLOR_EXPR: {
      CComVariant v;
      if (source == CHECKCOLOR_COLUMN) {
        if (!m_pDataSet || value < 0 || value >= static_cast<LONG>(model_.m_colorNames.size())) {
          return kGridNoColor;
        }
        CComBSTR name(model_.m_colorNames[value]), text;
        m_pDataSet->get_NameString(row + 1, name, &text);
        if (IsBlankText(text.view())) return kGridNoColor;
        std::u16string t(text.view());
        return static_cast<COLORREF>(ParseColorStrict(t.c_str(), 0));
      }
      if (!m_pDataSet || value < 0 || value >= static_cast<LONG>(m_exprList.size())) return -1;
      m_exprList[value]->Evaluate(m_pDataSet.get(), nullptr, row, 0, 0, &v, 0);
      if (v.vt != VT_BSTR || IsBlankText(TextOf(v.bstrVal))) return kGridNoColor;
      return static_cast<COLORREF>(ParseColorStrict(v.bstrVal, 1));
    }
    default: {
      // Sources 0, 2, 3 and 4 read as for backgrounds, with the text default.
      const COLORREF saved = m_defaultBackColor;
      m_defaultBackColor = kGridNoColor;
      COLORREF colour = ResolveCellColor(source, value, def, row);
      m_defaultBackColor = saved;
      return colour;
    }
  }
}

void CLuGridU::GetCellBackColor(int level, LONG row, int col, const VARIANT& value, COLORREF* back,
                                COLORREF* text) {
  const CGridColumn& c = m_columns[col];
  if (level > 0) {
    int back_src = c.Rare().m_subBackColorSrc;
    LONG back_val = c.Rare().m_subBackColor;
    if (back_src == COLOR_SRC_FIXED && back_val == kGridDefaultColor) {
      back_src = c.m_backColorSrc;
      back_val = c.m_backColor;
    }
    int text_src = c.Rare().m_subTextColorSrc;
    LONG text_val = c.Rare().m_subTextColor;
    if (text_src == COLOR_SRC_FIXED && text_val == kGridDefaultColor) {
      text_src = c.m_textColorSrc;
      text_val = c.m_textColor;
    }
    *back = ResolveCellColor(back_src, back_val, GetSysColor(COLOR_INFOBK), row);
    *text = ResolveTextColor(text_src, text_val, GetSysColor(COLOR_INFOTEXT), row, value);
    return;
  }
  *back = ResolveCellColor(c.m_backColorSrc, c.m_backColor, GetSysColor(COLOR_WINDOW), row);
  *text =
      ResolveTextColor(c.m_textColorSrc, c.m_textColor, GetSysColor(COLOR_WINDOWTEXT), row, value);
}

void CLuGridU::GetCellTextColor(LONG row, int col, int cur_col, const VARIANT& value, COLORREF back,
                                COLORREF text, COLORREF* out_back, COLORREF* out_text) {
  if (col == cur_col) {
    *out_back = back;
    *out_text = text;
    return;
  }
  GetCellBackColor(0, row, col, value, out_back, out_text);
}

void CLuGridU::CellValuesEqual(COLORREF back1, COLORREF back2, COLORREF text1, COLORREF text2,
                               VARIANT* v1, VARIANT* v2, bool* types_differ,
                               bool* values_differ) const {
  if (!m_suppressIgnoreColors && (back1 != back2 || text1 != text2)) *values_differ = true;
  if (v1->vt != v2->vt) {
    *types_differ = true;
  } else {
    switch (v1->vt) {
      case VT_I4:
        if (v1->lVal != v2->lVal) *values_differ = true;
        break;
      case VT_R4:
        if (v1->fltVal != v2->fltVal) *values_differ = true;
        break;
      case VT_R8:
        if (v1->dblVal != v2->dblVal) *values_differ = true;
        break;
      case VT_I8:
        if (v1->llVal != v2->llVal) *values_differ = true;
        break;
      case VT_BSTR: {
        std::u16string_view a = TextOf(v1->bstrVal), b = TextOf(v2->bstrVal);
        if (a.empty() || b.empty() || a != b) *values_differ = true;
        break;
      }
      default:
        break;
    }
  }
  ClearVariant(v1);
  ClearVariant(v2);
}

// ---- Show, edit and truth ----

int CLuGridU::EvalShowExpr(LONG row, int col) const {
  const RowEditTest test = RowEditTestOf(col);
  if (test.never) return 0;
  return test.show ? test.show->EvaluateTruth(m_pDataSet.get(), row) : 1;
}

int CLuGridU::EvalEditExpr(LONG row, int col) const {
  const CGridExpr* edit = RowEditTestOf(col).edit;
  return edit ? edit->EvaluateTruth(m_pDataSet.get(), row) : 1;
}

// A cell takes edits when a dataset is bound, Editable is on, its column is bound and not
// "edit" none, its show and edit expressions are true for the row, and the dataset lets the
// cell be written.
BOOL CLuGridU::IsCellEditable(LONG row, int col) const {
  if (row < 0 || !ColumnTakesEdits(col)) return FALSE;
  return IsCellEditableInRow(row, col);
}

bool CLuGridU::ColumnTakesEdits(int col) const {
  if (!m_pDataSet || !m_editable) return false;
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return false;
  const CGridColumn& c = m_columns[col];
  return c.m_valueIndex > 0 && c.m_editKind != EDIT_NONE;
}

CLuGridU::RowEditTest CLuGridU::RowEditTestOf(int col) const {
  RowEditTest test;
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return test;
  const CGridColumn& c = m_columns[col];
  test.value_index = c.m_valueIndex;
  const CGridColumnRare& rare = c.Rare();
  test.never = rare.m_formatHidden != 0;
  const auto compiled = [this](const std::u16string& text, int index) -> const CGridExpr* {
    if (text.empty() || index < 0 || index >= static_cast<int>(m_exprList.size())) {
      return nullptr;
    }
    return m_exprList[index].get();
  };
  test.show = compiled(rare.m_showExprText, rare.m_showExpr);
  test.edit = compiled(rare.m_editExprText, rare.m_editExpr);
  return test;
}

BOOL CLuGridU::IsCellEditableInRow(LONG row, const RowEditTest& test) const {
  if (test.never) return FALSE;
  if (test.show && !test.show->EvaluateTruth(m_pDataSet.get(), row)) return FALSE;
  if (test.edit && !test.edit->EvaluateTruth(m_pDataSet.get(), row)) return FALSE;
  LONG writable = 0;
  if (FAILED(m_pDataSet->get_RWStatus(row + 1, test.value_index, &writable))) return FALSE;
  return writable != 0 ? TRUE : FALSE;
}

BOOL CLuGridU::IsCellEditableInRow(LONG row, int col) const {
  return IsCellEditableInRow(row, RowEditTestOf(col));
}

int CLuGridU::IsCellValueTrue(LONG row, int col) const {
  if (!m_pDataSet || col < 0 || col >= static_cast<int>(m_columns.size())) return 0;
  CComVariant v;
  if (m_columns[col].m_valueIndex > 0) {
    m_pDataSet->get_ColumnValue(row + 1, m_columns[col].m_valueIndex, &v);
  }
  return IsCheckValueTrue(v) ? 1 : 0;
}

// ---- Script members ----

void CLuGridU::SeparatorPut(BSTR value, char16_t* field, bool editor) {
  if (!value) return;
  (void)editor;  // the in-cell editor takes the decimal character when it exists
  const char16_t c = value[0];
  if (c == *field) return;
  *field = c;
  Repaint(true);
}

HRESULT CLuGridU::get_DecimalSeparator(BSTR* value) {
  if (!value) return E_POINTER;
  *value = SysAllocStringLen(&m_decimalSeparator, m_decimalSeparator ? 1 : 0);
  return S_OK;
}

HRESULT CLuGridU::put_DecimalSeparator(BSTR value) {
  SeparatorPut(value, &m_decimalSeparator, true);
  return S_OK;
}

HRESULT CLuGridU::get_ThousandSeparator(BSTR* value) {
  if (!value) return E_POINTER;
  *value = SysAllocStringLen(&m_thousandSeparator, m_thousandSeparator ? 1 : 0);
  return S_OK;
}

HRESULT CLuGridU::put_ThousandSeparator(BSTR value) {
  SeparatorPut(value, &m_thousandSeparator, false);
  return S_OK;
}

HRESULT CLuGridU::get_DefaultColor(BSTR property, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  COLORREF colour;
  if (property && StrICmpW(property, u"BgColor") == 0) {
    colour = m_defaultBackColor == kGridNoColor ? GetSysColor(COLOR_WINDOW) : m_defaultBackColor;
  } else if (property && StrICmpW(property, u"TextColor") == 0) {
    colour =
        m_defaultTextColor == kGridNoColor ? GetSysColor(COLOR_WINDOWTEXT) : m_defaultTextColor;
  } else {
    *value = SysAllocString(u"");
    return S_OK;
  }
  char text[8];
  snprintf(text, sizeof text, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
           (colour >> 16) & 0xFF);
  *value = SysAllocString(Ascii(text).c_str());
  return S_OK;
}

HRESULT CLuGridU::put_DefaultColor(BSTR property, BSTR value) {
  if (!property) return S_OK;
  COLORREF* field = nullptr;
  if (StrICmpW(property, u"BgColor") == 0) field = &m_defaultBackColor;
  if (StrICmpW(property, u"TextColor") == 0) field = &m_defaultTextColor;
  if (!field) return S_OK;
  const LONG colour = value ? ParseColor(value, TRUE) : -1;
  *field = colour == -1 ? kGridNoColor : static_cast<COLORREF>(colour);
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_ViewCRLF(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_viewCRLF;
  return S_OK;
}

HRESULT CLuGridU::put_ViewCRLF(LONG value) {
  const SHORT flag = value ? 1 : 0;  // reads back 1, not -1
  if (flag == m_viewCRLF) return S_OK;
  m_viewCRLF = flag;
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_SuppressOption(LONG* value) {
  if (!value) return E_POINTER;
  *value = (m_suppressIgnoreColors ? 1 : 0) | (m_suppressHideLines ? 0 : 2);
  return S_OK;
}

HRESULT CLuGridU::put_SuppressOption(LONG value) {
  m_suppressIgnoreColors = (value & 1) ? 1 : 0;
  m_suppressHideLines = (value & 2) ? 0 : 1;
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_SuppressLineExpr(BSTR* value) {
  if (!value) return E_POINTER;
  *value = SysAllocString(m_suppressLineExpr.c_str());
  return S_OK;
}

HRESULT CLuGridU::put_SuppressLineExpr(BSTR value) {
  const std::u16string_view text = TextOf(value);
  if (text == m_suppressLineExpr) return S_OK;
  m_suppressLineExpr = text;
  m_suppressLines = ParseSuppressLines(text);
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_DecRealData(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_decRealData;
  return S_OK;
}

HRESULT CLuGridU::put_DecRealData(LONG value) {
  m_decRealData = value ? 1 : 0;
  return S_OK;
}

HRESULT CLuGridU::get_UsePartMask(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_usePartMask;
  return S_OK;
}

HRESULT CLuGridU::put_UsePartMask(LONG value) {
  m_usePartMask = value ? 1 : 0;
  return S_OK;
}

namespace {

// Script gets locale-neutral numbers: the separators are "." and "," for the call.
class NeutralSeparators {
 public:
  NeutralSeparators(char16_t* decimal, char16_t* thousand)
      : decimal_(decimal), thousand_(thousand), saved_{*decimal, *thousand} {
    *decimal_ = u'.';
    *thousand_ = u',';
  }
  ~NeutralSeparators() {
    *decimal_ = saved_[0];
    *thousand_ = saved_[1];
  }

 private:
  char16_t* decimal_;
  char16_t* thousand_;
  char16_t saved_[2];
};

}  // namespace

HRESULT CLuGridU::get_VirtualString(LONG row, BSTR colid, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const int col = model_.FindNoCase(TextOf(colid));
  if (col < 0 || row < 1) return S_OK;
  NeutralSeparators neutral(&m_decimalSeparator, &m_thousandSeparator);
  const CGridColumn& c = m_columns[col];
  CComVariant v;
  if (c.m_valueKind != SOURCE_COLUMN) {
    GetColumnCellValue(row - 1, c.m_valueKind, c.m_valueIndex, c.m_valueSource, &v);
  }
  std::u16string text = FormatCellValue(v, col, false, row - 1);
  if (text.empty() && m_pDataSet) {
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
      if (m_columns[i].m_id != TextOf(colid)) continue;
      CComBSTR raw;
      m_pDataSet->get_NameString(row, colid, &raw);
      CComVariant raw_value(raw.view());
      std::u16string shown;
      const LONG saved_top = m_topRow;
      m_topRow = 0;  // the row is given absolutely
      if (GetCellDisplayText(raw_value, row - 1, i, true, 0, &shown) == 0) text = shown;
      m_topRow = saved_top;
      break;
    }
  }
  *value = SysAllocString(text.c_str());
  return S_OK;
}

HRESULT CLuGridU::get_VirtualString2(LONG row, BSTR colid, UINT option, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const int col = model_.FindNoCase(TextOf(colid));
  if (col < 0 || row < 1) return S_OK;
  NeutralSeparators neutral(&m_decimalSeparator, &m_thousandSeparator);
  CGridColumn& c = m_columns[col];
  CComVariant v;
  GetCellValue(GetRowLevel(row - 1), row - 1, col, &v);
  const int32_t code = GetCellDecimals(row - 1, col);
  if (c.m_editStyle == EDITSTYLE_COMBO) {
    std::u16string key;
    VariantToText(v, &key, code, c.m_dataDecimals, false);
    for (const std::u16string& item : c.Rare().m_listItems) {
      if (key.empty() || item.compare(0, key.size(), key) != 0) continue;
      const size_t colon = item.find(u':');
      v = CComVariant(colon == std::u16string::npos ? item : item.substr(colon + 1));
      break;
    }
  } else if (c.m_editStyle == EDITSTYLE_LOOKUP) {
    std::u16string shown;
    const LONG saved_top = m_topRow;
    m_topRow = 0;
    const int missing = GetCellDisplayText(v, row - 1, col, true, 0, &shown);
    m_topRow = saved_top;
    if (missing == 0) {
      v = CComVariant(shown);
    } else if (!c.Rare().m_lookupDefaultString.empty()) {
      v = CComVariant(c.Rare().m_lookupDefaultString);
    }
  }
  std::u16string text = FormatCellValue(v, col, (option & 1) != 0, row - 1);
  *value = SysAllocString(text.c_str());
  return S_OK;
}

// ---- Stored properties read by the painter ----

LONG CLuGridU::StoredLong(DISPID id, LONG fallback) const {
  CComVariant v = StoredProperty(id);
  if (v.vt == VT_EMPTY || FAILED(ChangeVariantType(&v, VT_I4))) return fallback;
  return v.lVal;
}

bool CLuGridU::StoredBool(DISPID id, bool fallback) const {
  CComVariant v = StoredProperty(id);
  if (v.vt == VT_EMPTY || FAILED(ChangeVariantType(&v, VT_BOOL))) return fallback;
  return v.boolVal != 0;
}

std::u16string CLuGridU::StoredText(DISPID id) const {
  CComVariant v = StoredProperty(id);
  if (v.vt == VT_EMPTY || FAILED(ChangeVariantType(&v, VT_BSTR))) return {};
  return std::u16string(TextOf(v.bstrVal));
}
