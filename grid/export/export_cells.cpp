// What the exports read of a grid (export_cells.h).
#include "grid/export/export_cells.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/wide_string.h"
#include "grid/export/html_text.h"
#include "grid/format/column_keys.h"
#include "platform/com/bstr.h"
#include "platform/gdi/font.h"
#include "platform/gdi/objects.h"

namespace gridexport {

namespace {

using plat::CComBSTR;
using plat::CComVariant;

constexpr char16_t kDefaultFace[] = u"돋움";
constexpr int kDefaultPoints = 11;
constexpr char16_t kDateMask[] = u"XXXX/XX/XX";

bool ValidExpr(const CLuGridU& grid, int index) {
  return index >= 0 && index < static_cast<int>(grid.Expressions().size());
}

bool TruthOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2:
      return v.iVal != 0;
    case VT_I4:
      return v.lVal != 0;
    case VT_I8:
      return v.llVal != 0;
    case VT_R4:
      return v.fltVal != 0;
    case VT_R8:
      return v.dblVal != 0;
    case VT_BOOL:
      return v.boolVal != 0;
    case VT_BSTR:
      return StrICmpW(plat::BstrView(v.bstrVal).empty() ? u"" : v.bstrVal, u"true") == 0;
    default:
      return false;
  }
}

bool IsNumberType(int type) { return type == 0 || type == 2 || type == 3 || type == 9; }

bool IsPasswordCell(CLuGridU& grid, LONG row, const CGridColumn& c) {
  if (c.Rare().m_password) return true;
  if (!ValidExpr(grid, c.Rare().m_passwordExpr) || !grid.DataSet()) return false;
  CComVariant v;
  grid.Expressions()[c.Rare().m_passwordExpr]->Evaluate(grid.DataSet(), nullptr, row, 0, 0, &v, 0);
  return TruthOf(v);
}

// Combo and lookup columns show the text their code stands for.
void TranslateListValue(CLuGridU& grid, CGridColumn& c, LONG row, int32_t decimals,
                        CComVariant* value) {
  if (c.m_editStyle != EDITSTYLE_COMBO && c.m_editStyle != EDITSTYLE_LOOKUP) return;
  std::u16string key;
  grid.VariantToText(*value, &key, decimals, c.m_dataDecimals, false);
  if (c.m_editStyle == EDITSTYLE_COMBO) {
    for (const std::u16string& item : c.Rare().m_listItems) {
      const size_t colon = item.find(u':');
      const std::u16string_view code =
          std::u16string_view(item).substr(0, colon == std::u16string::npos ? item.size() : colon);
      if (code == key) {
        *value = CComVariant(colon == std::u16string::npos ? item : item.substr(colon + 1));
        return;
      }
    }
    return;
  }
  if (!c.Rare().m_pLookupDataSet.p && !c.Rare().m_lookupDataId.empty()) {
    grid.FindDataSetByID(c.Rare().m_lookupDataId,
                         std::addressof(c.MutableRare().m_pLookupDataSet.p));
  }
  IDataSetU* lookup = c.Rare().m_pLookupDataSet.p.get();
  if (!lookup || key.empty()) return;
  LONG found = -1;
  CComBSTR key_col(c.Rare().m_lookupKeyCol), key_text(key);
  if (SUCCEEDED(lookup->get_NameValueRow(key_col, key_text, &found)) && found > 0) {
    std::u16string display = c.Rare().m_lookupDisplay;
    if (display.empty() && !c.Rare().m_lookupCols.empty()) display = c.Rare().m_lookupCols[0];
    CComVariant shown;
    CComBSTR name(display);
    lookup->get_NameValue(found, name, &shown);
    *value = shown;
  } else if (!c.Rare().m_lookupDefaultString.empty()) {
    *value = CComVariant(c.Rare().m_lookupDefaultString);
  }
  (void)row;
}

int AlignByType(int type) {
  if (type == kTypeDate) return 2;
  if (type == kTypeInt || type == kTypeDecimal || type == kTypeBigInt) return 3;
  return 1;
}

}  // namespace

bool StyleBold(int s) { return s == 1 || s == 4 || s == 6 || s == 7; }
bool StyleItalic(int s) { return s == 2 || s == 4 || s == 5 || s == 7; }
bool StyleUnderline(int s) { return s == 3 || s == 5 || s == 6 || s == 7; }

ColumnMap BuildColumnMap(CLuGridU& grid, long flags) {
  ColumnMap out;
  const auto& columns = grid.Columns();
  out.map.assign(columns.size(), -1);
  for (size_t i = 0; i < columns.size(); ++i) {
    const CGridColumn& c = columns[i];
    bool resolved = true;
    if (c.m_valueKind == SOURCE_COLUMN) resolved = c.m_valueIndex > 0;
    if (c.m_valueKind == SOURCE_EXPR) resolved = ValidExpr(grid, c.m_valueIndex);
    if (!resolved) continue;
    if (!c.m_visible && !(flags & kOptHidden)) continue;
    out.map[i] = out.count++;
  }
  return out;
}

ExportFont ExportFontOf(CLuGridU& grid) {
  ExportFont font;
  if (grid.Window()) {
    LOGFONTW lf{};
    if (HFONT handle = grid.GridFont(); handle && GetObjectW(handle, sizeof lf, &lf)) {
      font.face = lf.lfFaceName;
      if (lf.lfHeight < 0) font.size = -MulDiv(lf.lfHeight, 72, 96);
      if (!font.face.empty()) return font;
    }
  }
  CComBSTR name;
  grid.get_FontName(&name.m_str);
  font.face = name.view().empty() ? std::u16string(kDefaultFace) : std::u16string(name.view());
  DOUBLE size = 0;
  grid.get_FontSize(&size);
  font.size = kDefaultPoints;
  if (size != 0 && std::isfinite(size))
    font.size = static_cast<int>(std::clamp(size, -4096.0, 4096.0));
  return font;
}

RowCellReader::RowCellReader(CLuGridU& grid, const std::vector<int>& columns)
    : source_(plat::ComQuery<IDataSetUCells>(grid.DataSet())),
      slot_(grid.Columns().size(), -1) {
  if (!source_) return;
  for (int col : columns) {
    if (col < 0 || static_cast<size_t>(col) >= slot_.size() || slot_[col] >= 0) continue;
    const CGridColumn& c = grid.Columns()[col];
    if (c.m_valueKind != SOURCE_COLUMN || c.m_valueIndex <= 0) continue;
    slot_[col] = static_cast<int>(ids_.size());
    ids_.push_back(c.m_valueIndex);
  }
  cells_.resize(ids_.size());
  if (ids_.empty()) source_.Release();
}

bool RowCellReader::Read(LONG row) {
  read_ = false;
  if (!source_) return false;
  if (FAILED(source_->ReadRowCells(row + 1, static_cast<LONG>(ids_.size()), ids_.data(),
                                   cells_.data()))) {
    source_.Release();
    return false;
  }
  read_ = true;
  return true;
}

BodyCell ReadBodyCell(CLuGridU& grid, LONG row, int col, bool subtotal, bool expression_styles) {
  BodyCell cell;
  ReadBodyCellInto(grid, row, col, subtotal, expression_styles, nullptr, &cell);
  return cell;
}

void ReadBodyCellInto(CLuGridU& grid, LONG row, int col, bool subtotal, bool expression_styles,
                      const DataSetCellRef* read, BodyCell* out) {
  CGridColumn& c = grid.Columns()[col];
  BodyCell& cell = *out;
  cell.text.clear();
  cell.decimals = grid.GetCellDecimals(row, col);
  cell.font_style = c.m_fontStyle;
  CComVariant value;
  // A text read in place stays a view into the dataset while nothing needs it as a variant:
  // no list to translate, no date mask, no colour by sign.
  std::u16string_view in_place;
  bool viewed = false;
  if (read && !subtotal) {
    switch (read->vt) {
      case VT_BSTR:
        if (c.m_editStyle != EDITSTYLE_COMBO && c.m_editStyle != EDITSTYLE_LOOKUP &&
            c.m_dataType != kTypeDate && c.m_textColorSrc != COLOR_SRC_NEGATIVE) {
          in_place = read->text ? std::u16string_view(read->text) : std::u16string_view();
          viewed = true;
        } else {
          value = CComVariant(read->text ? std::u16string_view(read->text) : std::u16string_view());
        }
        break;
      case VT_I4:
        value = CComVariant(static_cast<LONG>(read->integer));
        break;
      case VT_I8:
        value = CComVariant(static_cast<LONGLONG>(read->integer));
        break;
      case VT_R8:
        value = CComVariant(read->number);
        break;
      default:
        break;
    }
  } else {
    grid.GetCellValue(subtotal ? 1 : 0, row, col, &value);
  }
  TranslateListValue(grid, c, row, cell.decimals, &value);
  // A column without a mask leaves every text as it is.
  const bool masked_column = !c.Rare().m_mask.empty() || c.Rare().m_maskExpr >= 0;
  if (viewed) {
    // A text the mask leaves as it is keeps its string.
    std::u16string masked;
    if (masked_column && grid.FormatMaskedText(in_place, col, row, &masked) &&
        masked != in_place) {
      value = CComVariant(masked);
      viewed = false;
    }
  } else if (c.m_dataType == kTypeDate) {
    if (value.vt == VT_BSTR) {
      value = CComVariant(grid.ApplyDisplayMask(plat::BstrView(value.bstrVal), kDateMask));
    } else {
      value.Clear();
    }
  } else if (value.vt == VT_BSTR && !subtotal && masked_column) {
    // A text the mask leaves as it is keeps its string.
    std::u16string masked;
    if (grid.FormatMaskedText(plat::BstrView(value.bstrVal), col, row, &masked) &&
        masked != plat::BstrView(value.bstrVal)) {
      value = CComVariant(masked);
    }
  }
  if (subtotal) {
    const bool back_set = c.Rare().m_subBackColor != kGridDefaultColor;
    const bool fore_set = c.Rare().m_subTextColor != kGridDefaultColor;
    cell.back = grid.ResolveCellColor(back_set ? c.Rare().m_subBackColorSrc : c.m_backColorSrc,
                                      back_set ? c.Rare().m_subBackColor : c.m_backColor,
                                      GetSysColor(COLOR_INFOBK), row);
    cell.fore = grid.ResolveTextColor(fore_set ? c.Rare().m_subTextColorSrc : c.m_textColorSrc,
                                      fore_set ? c.Rare().m_subTextColor : c.m_textColor,
                                      GetSysColor(COLOR_INFOTEXT), row, value);
  } else {
    cell.back =
        grid.ResolveCellColor(c.m_backColorSrc, c.m_backColor, GetSysColor(COLOR_WINDOW), row);
    cell.fore = grid.ResolveTextColor(c.m_textColorSrc, c.m_textColor,
                                      GetSysColor(COLOR_WINDOWTEXT), row, value);
  }
  cell.align = c.m_align == 1 ? 1 : c.m_align == 3 ? 3 : c.m_align ? 2 : AlignByType(c.m_dataType);
  if (viewed) {
    cell.vt = VT_BSTR;
    cell.text.assign(in_place);
  } else {
    cell.vt = value.vt;
    grid.VariantToText(value, &cell.text, cell.decimals, c.m_dataDecimals,
                       IsNumberType(c.m_dataType));
  }
  if (expression_styles && grid.DataSet()) {
    const auto& exprs = grid.Expressions();
    if (ValidExpr(grid, c.Rare().m_fontStyleExpr)) {
      CComVariant v;
      exprs[c.Rare().m_fontStyleExpr]->Evaluate(grid.DataSet(), nullptr, row, 0, 0, &v, 0);
      int style = 0;
      if (v.vt == VT_BSTR) ParseFontStyle(plat::BstrView(v.bstrVal), &style);
      cell.font_style = style;
    } else if (ValidExpr(grid, c.Rare().m_fontExpr)) {
      CComVariant v;
      exprs[c.Rare().m_fontExpr]->Evaluate(grid.DataSet(), nullptr, row, 0, 0, &v, 0);
      cell.font_style = TruthOf(v) ? c.m_fontStyle : 0;
    }
    if (ValidExpr(grid, c.Rare().m_alignExpr)) {
      CComVariant v;
      exprs[c.Rare().m_alignExpr]->Evaluate(grid.DataSet(), nullptr, row, 0, 0, &v, 0);
      const std::u16string word(v.vt == VT_BSTR ? plat::BstrView(v.bstrVal) : u"");
      cell.align = !StrICmpW(word.c_str(), u"left") ? 1 : !StrICmpW(word.c_str(), u"right") ? 3 : 2;
    }
  }
  // A password cell goes out as stars, as it shows.
  if (IsPasswordCell(grid, row, c)) cell.text.assign(cell.text.size(), u'*');
}

SummaryCell ReadSummaryCell(CLuGridU& grid, int col, bool second) {
  const CGridColumn& c = grid.Columns()[col];
  SummaryCell cell;
  IDataSetU* ds = grid.DataSet();
  int kind = c.m_dataType;
  CComVariant value;
  bool date_mask = false;
  const std::u16string_view text = second ? c.Rare().m_sumText2 : c.Rare().m_sumText;
  const int sum_kind = second ? c.Rare().m_sumKind2 : c.Rare().m_sumKind;
  const int sum_expr = second ? c.Rare().m_sumExpr2 : c.Rare().m_sumExpr;
  LONG ds_col = c.m_valueIndex;
  int ds_type = c.m_dataType;
  if (second && ds) {
    // The second row's words work on the dataset column named like the grid column.
    CComBSTR id(c.m_id);
    ds_col = 0;
    ds->get_ColumnIndex(id, &ds_col);
    LONG type = 0;
    if (ds_col > 0) ds->get_ColumnType(ds_col, &type);
    ds_type = static_cast<int>(type);
  }
  if (sum_kind == SOURCE_EXPR && ValidExpr(grid, sum_expr) && ds) {
    grid.Expressions()[sum_expr]->Evaluate(ds, nullptr, -1, 0, 0, &value, 0);
    kind = value.vt == VT_I4 ? kTypeInt : value.vt == VT_I8 ? kTypeBigInt : kTypeDecimal;
  } else if (sum_kind == SOURCE_COLUMN && ds) {
    CComBSTR name(text);
    ds->get_NameValue(0, name, &value);
    date_mask = true;
  } else if (!text.empty() && text[0] == u'@' && ds && ds_col > 0) {
    const std::u16string word(text.substr(1));
    const LONG rows = grid.GetRowCount();
    if (!StrICmpW(word.c_str(), u"sum")) {
      ds->get_Sum(ds_col, 1, rows, &value);
    } else if (!StrICmpW(word.c_str(), u"max")) {
      ds->get_Max(ds_col, 1, rows, &value);
    } else if (!StrICmpW(word.c_str(), u"min")) {
      ds->get_Min(ds_col, 1, rows, &value);
    } else if (!StrICmpW(word.c_str(), u"avg")) {
      if (IsNumberType(ds_type) && ds_type != 0) {
        DOUBLE avg = 0;
        ds->get_Avg(ds_col, 1, rows, &avg);
        value = CComVariant(avg);
        kind = kTypeDecimal;
      }
    } else if (!StrICmpW(word.c_str(), u"cnt") || !StrICmpW(word.c_str(), u"count")) {
      LONG n = 0;
      ds->get_RealCount(1, rows, &n);
      value = CComVariant(n);
      kind = kTypeInt;
    }
    date_mask = true;
  } else if (!text.empty() && text[0] == u'$' && ds) {
    CComBSTR name(text.substr(1));
    ds->get_NameValue(0, name, &value);
    kind = 1;
  } else if (!text.empty()) {
    value = CComVariant(text);
    kind = 1;
  }
  if (date_mask && kind == kTypeDate && value.vt == VT_BSTR) {
    value = CComVariant(grid.ApplyDisplayMask(plat::BstrView(value.bstrVal), kDateMask));
  }
  grid.VariantToText(value, &cell.text, grid.GetCellDecimals(0, col), c.m_dataDecimals, true);
  switch (second ? c.Rare().m_sumTextAlign2 : c.Rare().m_sumTextAlign) {
    case 0:
      cell.align = kind == kTypeInt || kind == kTypeDecimal || kind == kTypeBigInt ? 3
                   : kind == kTypeDate                                             ? 2
                                                                                   : 1;
      break;
    case 1:
      cell.align = 1;
      break;
    case 3:
      cell.align = 3;
      break;
    default:
      cell.align = 2;
  }
  return cell;
}

std::u16string HeaderCellText(CLuGridU& grid, int col, int kind, std::u16string_view line_break) {
  std::u16string text;
  std::u16string_view mask;
  if (kind == 0) {
    const CGridColumn& c = grid.Columns()[col];
    text = grid.HeaderElementText(c.m_titleKind, c.m_titleExpr, c.m_id, c.m_title, 0);
    mask = c.Rare().m_titleMask;
  } else {
    const auto& cells = kind == 1 ? grid.GCells() : grid.XCells();
    const CGridColumn& c = grid.Columns()[col];
    const int index = kind == 1 ? c.m_gCell : c.m_xCell;
    if (index < 0 || index >= static_cast<int>(cells.size())) return {};
    const CGridHeaderCell& cell = cells[index];
    text = grid.HeaderElementText(cell.m_textKind, cell.m_textExpr, cell.m_id, cell.m_text, 0);
    mask = cell.m_mask;
  }
  if (!mask.empty()) return grid.ApplyDisplayMask(text, mask);
  const char16_t sep = text.find(u'\\') != std::u16string::npos ? u'\\' : u';';
  if (text.find(sep) == std::u16string::npos) return text;
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(sep, start);
    if (at == std::u16string::npos) {
      if (start < text.size()) parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  std::u16string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += line_break;
    std::u16string part = parts[i];
    if (!part.empty()) TrimOrUnquoteW(part.data(), true);
    out += part.c_str();
  }
  return out;
}

namespace {

bool SameCellValue(const VARIANT& a, const VARIANT& b) {
  auto text_of = [](const VARIANT& v, std::u16string_view* out) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
      *out = {};
      return true;
    }
    if (v.vt != VT_BSTR) return false;
    *out = plat::BstrView(v.bstrVal);
    return true;
  };
  std::u16string_view ta, tb;
  const bool a_text = text_of(a, &ta), b_text = text_of(b, &tb);
  if (a_text && b_text) return ta == tb;
  if (a.vt != b.vt) return true;  // values of different types do not end a run
  switch (a.vt) {
    case VT_R8:
      return a.dblVal == b.dblVal;
    case VT_I4:
      return a.lVal == b.lVal;
    case VT_I8:
      return a.llVal == b.llVal;
    default:
      return true;
  }
}

bool RowsEqual(CLuGridU& grid, LONG r1, LONG r2, int col, const ColumnMap& map) {
  const auto& columns = grid.Columns();
  const int level = columns[col].Rare().m_suppress;
  for (size_t j = 0; j < columns.size(); ++j) {
    if (map.map[j] < 0 || columns[j].Rare().m_suppress < level) continue;
    CComVariant a, b;
    grid.GetCellValue(0, r1, static_cast<int>(j), &a);
    grid.GetCellValue(0, r2, static_cast<int>(j), &b);
    if (!SameCellValue(a, b)) return false;
  }
  return true;
}

}  // namespace

int CountMergedRows(CLuGridU& grid, int col, LONG row, const ColumnMap& map, int mode,
                    bool across_subtotals) {
  if (mode == 0) return row > 0 && RowsEqual(grid, row, row - 1, col, map) ? 1 : 0;
  const LONG rows = grid.GetRowCount();
  int n = 1;
  for (LONG r = row + 1; r < rows; ++r) {
    if (!across_subtotals && grid.GetRowLevel(r) > 0) break;
    if (!RowsEqual(grid, r, r - 1, col, map)) break;
    ++n;
  }
  return n;
}

namespace {

// Text of digits, blanks, "+", "-" and "." only (not empty): the sheet would read a number.
bool LooksNumeric(std::u16string_view v) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char16_t c) {
    return (c >= u'0' && c <= u'9') || c == u' ' || c == u'+' || c == u'-' || c == u'.';
  });
}

// The decimals of a number format from a cell's decimals code, else the dataset's.
int FormatDecimals(int32_t code, int ds_dec) {
  if (code == kDecimalsNone || code < 0) return std::max(ds_dec, 0);
  return static_cast<int>(code & 0xFFFF) % 100;
}

LONG SheetColor(COLORREF c) {
  return c == static_cast<COLORREF>(-1) ? kNoSheetColor : static_cast<LONG>(c);
}

}  // namespace

SheetCellOut ReadSheetCell(CLuGridU& grid, LONG row, int col, int level, LONG run_option) {
  CGridColumn& c = grid.Columns()[col];
  SheetCellOut out;
  const int32_t d = grid.GetCellDecimals(row, col);
  CComVariant value;
  grid.GetCellValue(level > 0 ? 1 : 0, row, col, &value);
  TranslateListValue(grid, c, row, d, &value);
  bool prefixed = false;
  if (c.m_dataType == kTypeDate) {
    value = value.vt == VT_BSTR
                ? CComVariant(grid.ApplyDisplayMask(plat::BstrView(value.bstrVal), kDateMask))
                : CComVariant();
  } else if (value.vt == VT_BSTR) {
    std::u16string text(plat::BstrView(value.bstrVal));
    std::u16string masked;
    if (level == 0 && !c.Rare().m_mask.empty() && grid.FormatMaskedText(text, col, row, &masked)) {
      text = LooksNumeric(masked) ? u"'" + masked : masked;
      prefixed = true;
    } else if (LooksNumeric(text)) {
      text.insert(0, 1, u'\'');
      prefixed = true;
    }
    value = CComVariant(text);
  }
  if (level > 0) {
    const bool back_set = c.Rare().m_subBackColor != kGridDefaultColor;
    const bool fore_set = c.Rare().m_subTextColor != kGridDefaultColor;
    out.back = SheetColor(grid.ResolveCellColor(
        back_set ? c.Rare().m_subBackColorSrc : c.m_backColorSrc,
        back_set ? c.Rare().m_subBackColor : c.m_backColor, GetSysColor(COLOR_INFOBK), row));
    out.fore =
        SheetColor(grid.ResolveTextColor(fore_set ? c.Rare().m_subTextColorSrc : c.m_textColorSrc,
                                         fore_set ? c.Rare().m_subTextColor : c.m_textColor,
                                         GetSysColor(COLOR_INFOTEXT), row, value));
  } else {
    out.back = SheetColor(
        grid.ResolveCellColor(c.m_backColorSrc, c.m_backColor, GetSysColor(COLOR_WINDOW), row));
    out.fore = SheetColor(grid.ResolveTextColor(c.m_textColorSrc, c.m_textColor,
                                                GetSysColor(COLOR_WINDOWTEXT), row, value));
  }
  out.align = c.m_align == 2 ? 2 : c.m_align == 3 ? 3 : c.m_align ? 1 : AlignByType(c.m_dataType);
  grid.VariantToText(value, &out.text, d, c.m_dataDecimals, false);
  if (IsPasswordCell(grid, row, c)) {
    out.text.assign(out.text.size(), u'*');
    prefixed = true;
  }
  if (!prefixed && ((c.m_dataType == 1 && (run_option & 1)) ||
                    (c.m_dataType == 0 && c.m_valueKind == SOURCE_EXPR)))
    out.text.insert(0, 1, u'\'');
  if (c.m_dataType == kTypeInt || c.m_dataType == kTypeBigInt) out.decimals = 0;
  if (c.m_dataType == kTypeDecimal) out.decimals = FormatDecimals(d, c.m_dataDecimals);
  return out;
}

SheetCellOut ReadSheetSummaryCell(CLuGridU& grid, int col) {
  const CGridColumn& c = grid.Columns()[col];
  SheetCellOut out;
  out.back = SheetColor(c.Rare().m_sumBackColor);
  out.fore = SheetColor(c.Rare().m_sumTextColor);
  out.has_value = !c.Rare().m_sumText.empty();
  // The summary's kind: the column's type for "@sum", "@max" and "@min", 3 for "@avg", 2 for
  // "@cnt" and "@count", the column's type for an expression or reference that gives a
  // number, else text.
  int kind = 1;
  const std::u16string_view sum = c.Rare().m_sumText;
  const SummaryCell cell = out.has_value ? ReadSummaryCell(grid, col) : SummaryCell{};
  std::u16string plain = cell.text;
  plain.erase(std::remove(plain.begin(), plain.end(), grid.Separators().thousand), plain.end());
  if (!sum.empty() && sum[0] == u'@') {
    const std::u16string_view word = sum.substr(1);
    if (!StrICmpW(std::u16string(word).c_str(), u"avg")) {
      kind = kTypeDecimal;
    } else if (!StrICmpW(std::u16string(word).c_str(), u"cnt") ||
               !StrICmpW(std::u16string(word).c_str(), u"count")) {
      kind = kTypeInt;
    } else {
      kind = c.m_dataType;
    }
  } else if (out.has_value && (sum[0] == u'{' || sum[0] == u'$') && LooksNumeric(plain)) {
    kind = plain.find(u'.') == std::u16string::npos ? kTypeInt : kTypeDecimal;
  }
  out.align = c.m_align == 3 ? 3 : c.m_align ? 2 : (IsNumberType(kind) && kind ? 3 : 2);
  out.text = cell.text;
  if (kind == kTypeDate && out.has_value) out.text = grid.ApplyDisplayMask(out.text, kDateMask);
  if (out.has_value && !out.text.empty() && LooksNumeric(plain)) {
    if (kind == kTypeInt || kind == kTypeBigInt) out.decimals = 0;
    if (kind == kTypeDecimal)
      out.decimals = FormatDecimals(grid.GetCellDecimals(0, col), c.m_dataDecimals);
  }
  return out;
}

bool DecimalsVaryByRow(const CGridColumn& c) {
  return c.m_dataType == kTypeDecimal &&
         (c.m_decimalsKind == SOURCE_COLUMN || c.m_decimalsKind == SOURCE_EXPR ||
          (c.m_decimals >= 0 && (c.m_decimals & kDecimalsTrimBits) == kDecimalsTrimBits));
}

std::u16string ColumnNumberFormatCss(CLuGridU& grid, LONG row, int col, bool summary,
                                     std::u16string_view cell_text) {
  const CGridColumn& c = grid.Columns()[col];
  return ExcelNumberFormatCss(summary ? c.Rare().m_gteSummaryType : c.Rare().m_gteColumnType,
                              summary, c.m_dataType, grid.GetCellDecimals(row, col),
                              std::max(c.m_dataDecimals, 0), cell_text);
}

void CompileExpressions(CLuGridU& grid) {
  for (const auto& expr : grid.Expressions()) expr->Compile();
}

}  // namespace gridexport
