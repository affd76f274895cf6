// ColumnProp read and write rules, key by key, over the column model.
#include "grid/format/column_prop.h"

#include "common/colour.h"
#include "grid/expr/grid_values.h"
#include "grid/format/column_keys.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

namespace {

using plat::CComVariant;
using support::EqualNoCaseAscii;

constexpr LONG kNotSet = -1;
constexpr int kAutoMark = 0x7FFF0000;
constexpr int kEditAlphaEtc = 9;

bool Is(std::u16string_view v, std::u16string_view w) { return EqualNoCaseAscii(v, w); }
bool Braced(std::u16string_view v) { return !v.empty() && v[0] == u'{'; }
bool Dollar(std::u16string_view v) { return !v.empty() && v[0] == u'$'; }
CComVariant Text(std::u16string_view s) { return CComVariant(s); }
CComVariant Number(LONG n) { return CComVariant(n); }
CComVariant Flag(bool on) { return CComVariant(on ? u"TRUE" : u"FALSE"); }

std::u16string_view AlignName(int a, std::u16string_view otherwise) {
  return a == 1 ? u"LEFT" : a == 3 ? u"RIGHT" : a == 2 ? u"CENTER" : otherwise;
}
CComVariant AlignOrEmpty(int a) {
  return a >= 1 && a <= 3 ? Text(AlignName(a, u"")) : CComVariant();
}
CComVariant VAlignOrEmpty(int a) {
  return a == 1   ? Text(u"TOP")
         : a == 3 ? Text(u"BOTTOM")
         : a == 2 ? Text(u"CENTER")
                  : CComVariant();
}
int AlignWord(std::u16string_view v, int current) {
  if (Is(v, u"left")) return 1;
  if (Is(v, u"center")) return 2;
  if (Is(v, u"right")) return 3;
  return current;
}
int VAlignWord(std::u16string_view v, int current, bool middle) {
  if (Is(v, u"top")) return 1;
  if (Is(v, u"center") || (middle && Is(v, u"middle"))) return 2;
  if (Is(v, u"bottom")) return 3;
  return current;
}

std::u16string ExprText(const CColumnModel& m, LONG index) {
  if (index < 0 || index >= static_cast<LONG>(m.m_exprList.size())) return {};
  return m.m_exprList[index]->Text();
}

CComVariant ColourSource(const CColumnModel& m, int src, LONG value) {
  auto name = [&](char16_t prefix) {
    std::u16string s(1, prefix);
    if (value >= 0 && value < static_cast<LONG>(m.m_colorNames.size())) s += m.m_colorNames[value];
    return Text(s);
  };
  switch (src) {
    case COLOR_SRC_COLUMN:
      return name(u'$');
    case COLOR_SRC_EVENT:
      return name(u'@');
    case COLOR_SRC_EXPR:
      return Text(ExprText(m, value));
    case COLOR_SRC_NEGATIVE:
      return Number(-1);
    default:
      return Number(value);
  }
}

template <class Code>
void PutColourSource(CColumnModel* m, std::u16string_view v, Code* src, LONG* value) {
  if (Braced(v)) {
    *src = COLOR_SRC_EXPR;
    *value = m->AddExpression(v);
  } else if (!v.empty() && v[0] == u'@') {
    *src = COLOR_SRC_EVENT;
    *value = m->AddColorName(v.substr(1));
  } else if (v.substr(0, 2) == u"$$") {
    *src = COLOR_SRC_NEGATIVE;
    *value = -1;
  } else if (Dollar(v)) {
    *src = COLOR_SRC_COLUMN;
    *value = m->AddColorName(v.substr(1));
  } else {
    *src = COLOR_SRC_FIXED;
    *value = ParseColor(std::u16string(v).c_str(), TRUE);
  }
}

CComVariant SummaryText(int kind, const std::u16string& text) {
  if (kind == SOURCE_NONE) return Text(u"");
  if (kind == SOURCE_COLUMN) return Text(u"$" + text);
  return Text(text);
}

template <class Code>
bool PutSummary(CColumnModel* m, std::u16string_view v, Code* kind, std::u16string* text,
                int* expr) {
  const CComVariant current = SummaryText(*kind, *text);
  if (Is(v, plat::BstrView(current.bstrVal))) return false;
  if (v.empty()) {
    *kind = SOURCE_NONE;
    text->clear();
  } else if (Braced(v)) {
    *kind = SOURCE_EXPR;
    *text = v;
    *expr = m->AddExpression(v);
  } else if (Dollar(v)) {
    *kind = SOURCE_COLUMN;
    *text = v.substr(1);
  } else {
    *kind = SOURCE_CONST;
    *text = v;
  }
  return true;
}

CComVariant DecimalsForm(const CColumnModel& m, const CGridColumn& c, LONG plain) {
  if (c.m_decimalsKind == SOURCE_EXPR) return Text(ExprText(m, c.m_decimals));
  if (c.m_decimalsKind == SOURCE_COLUMN) return Text(u"$" + c.Rare().m_decimalsSource);
  return Number(plain);
}

// Step 1 of a decimals write.
void PutDecimals(CColumnModel* m, CGridColumn& c, std::u16string_view v) {
  const int n = (Braced(v) || Dollar(v)) ? 0 : LeadingInt(v);
  if (v.empty() || n < 0) {
    c.m_decimalsKind = SOURCE_NONE;
    c.m_decimals = -1;
  } else if (Braced(v)) {
    c.m_decimalsKind = SOURCE_EXPR;
    c.MutableRare().m_decimalsSource = v;
    c.m_decimals = m->AddExpression(v);
  } else if (Dollar(v)) {
    c.m_decimalsKind = SOURCE_COLUMN;
    c.MutableRare().m_decimalsSource = v.substr(1);
    c.m_decimals = 0;
  } else {
    c.m_decimalsKind = SOURCE_CONST;
    c.m_decimals = n;
  }
}

bool AutoMarked(int decimals) { return (decimals & kAutoMark) == kAutoMark; }

std::u16string_view EditName(int kind) {
  switch (kind) {
    case EDIT_NONE:
      return u"NONE";
    case 1:
      return u"UPPER";
    case 2:
      return u"LOWER";
    case 3:
      return u"NUMERIC";
    case 4:
      return u"ALPHA";
    case 5:
      return u"ALPHAUPPER";
    case 6:
      return u"ALPHALOWER";
    case 7:
      return u"ALPHANUM";
    case 8:
      return u"REALNUMERIC";
    case kEditAlphaEtc:
      return u"ALPHAETC";
    default:
      return u"ANY";
  }
}

int EditWord(std::u16string_view v) {
  static constexpr std::u16string_view kWords[] = {u"upper",    u"lower",       u"numeric",
                                                   u"alpha",    u"alphaupper",  u"alphalower",
                                                   u"alphanum", u"realnumeric", u"alphaetc"};
  if (Is(v, u"none")) return EDIT_NONE;
  for (size_t i = 0; i < std::size(kWords); ++i)
    if (Is(v, kWords[i])) return static_cast<int>(i) + 1;
  return 0;  // "any" and every other text
}

CComVariant EditStyleName(const CGridColumn& c) {
  switch (c.m_editStyle) {
    case EDITSTYLE_COMBO:
      return Text(u"COMBO");
    case EDITSTYLE_LOOKUP:
      return Text(u"LOOKUP");
    case EDITSTYLE_POPUP:
      return Text(c.Rare().m_popupFix ? u"POPUPFIX" : u"POPUP");
    case EDITSTYLE_CHECKBOX:
      return Text(u"CHECKBOX");
    case EDITSTYLE_AUTOCOMMA:
      return Text(u"AUTOCOMMA");
    case EDITSTYLE_DATECHECK:
      return Text(u"DATECHECK");
    default:
      return CComVariant();
  }
}

void PutEditStyle(CGridColumn& c, std::u16string_view v) {
  c.SetRare(&CGridColumnRare::m_popupFix, 0);
  if (Is(v, u"combo")) {
    c.m_editStyle = EDITSTYLE_COMBO;
  } else if (Is(v, u"lookup")) {
    c.m_editStyle = EDITSTYLE_LOOKUP;
  } else if (Is(v, u"autocomma")) {
    c.m_editStyle = EDITSTYLE_AUTOCOMMA;
  } else if (Is(v, u"datecheck")) {
    c.m_editStyle = EDITSTYLE_DATECHECK;
  } else if (Is(v, u"popup")) {
    c.m_editStyle = EDITSTYLE_POPUP;
  } else if (Is(v, u"popupfix")) {
    c.m_editStyle = EDITSTYLE_POPUP;
    c.MutableRare().m_popupFix = 1;
  } else if (Is(v, u"check") || Is(v, u"checkbox")) {
    c.m_editStyle = EDITSTYLE_CHECKBOX;
  } else {
    c.m_editStyle = EDITSTYLE_PLAIN;
  }
}

template <class Code>
void FlagPut(Code* field, std::u16string_view v) {
  if (Is(v, u"true")) *field = 1;
  if (Is(v, u"false")) *field = 0;
}
bool TrueOrOne(std::u16string_view v) { return Is(v, u"true") || v == u"1"; }
bool FalseOrZero(std::u16string_view v) { return Is(v, u"false") || v == u"0"; }

CComVariant CursorRead(const CColumnModel& m, const CGridColumn& c) {
  if (c.Rare().m_cursor == -1) return Text(ExprText(m, c.Rare().m_cursorTypeExpr));
  static constexpr std::u16string_view kNames[] = {u"ARROW", u"HAND", u"IBEAM", u"CROSS",
                                                   u"NO",    u"HELP", u"WAIT",  u"STARTING"};
  return Text(c.Rare().m_cursor >= 0 && c.Rare().m_cursor <= 7 ? kNames[c.Rare().m_cursor]
                                                               : kNames[0]);
}

CComVariant GetCell(const CColumnModel& m, const PropTarget& t, std::u16string_view key) {
  const CGridHeaderCell& c = *t.cell;
  switch (FindCellKey(key, kInColumnProp)) {
    case CellKey::kId:
      return Text(c.m_id);
    case CellKey::kTitle:
      return Text(c.m_text);
    case CellKey::kShow: {
      if (t.title_cell || !c.m_visible) return Flag(c.m_visible != 0);
      if (c.m_xCell < 0 || c.m_xCell >= static_cast<int>(m.m_xCells.size())) return Flag(true);
      return Flag(m.m_xCells[c.m_xCell].m_visible != 0);
    }
    case CellKey::kAlign:
      return Text(AlignName(c.m_align == 1 || c.m_align == 3 ? c.m_align : 2, u""));
    case CellKey::kVAlign:
      return Text(c.m_vAlign == 1 ? u"TOP" : c.m_vAlign == 3 ? u"BOTTOM" : u"CENTER");
    case CellKey::kBgColor:
      return Number(static_cast<LONG>(c.m_backColor));
    case CellKey::kTextColor:
      return Number(static_cast<LONG>(c.m_textColor));
    case CellKey::kMask:
      return Text(c.m_mask);
    case CellKey::kToolTipText:
      return Text(c.m_toolTipText);
    case CellKey::kHeadFontStyle:
      return Text(FontStyleName(c.m_fontStyle));
    case CellKey::kTopId:
      return Text(c.m_topId);
    default:
      return CComVariant();
  }
}

PropPutResult PutCell(const PropTarget& t, std::u16string_view key, std::u16string_view v) {
  CGridHeaderCell& c = *t.cell;
  PropPutResult r;
  switch (FindCellKey(key, kInColumnProp)) {
    case CellKey::kId:
      c.m_id = v;
      break;
    case CellKey::kTitle:
      if (Dollar(v)) {
        c.m_textKind = SOURCE_COLUMN;
        c.m_text = v.substr(1);
      } else {
        c.m_textKind = SOURCE_CONST;
        c.m_text = v;
      }
      r.refresh = PropRefresh::kHeader;
      break;
    case CellKey::kShow:
      c.m_visible = FalseOrZero(v) ? 0 : 1;
      r.refresh = PropRefresh::kLayout0;
      break;
    case CellKey::kAlign:
      c.m_align = AlignWord(v, c.m_align);
      r.refresh = PropRefresh::kHeader;
      break;
    case CellKey::kVAlign:
      c.m_vAlign = VAlignWord(v, c.m_vAlign, false);
      r.refresh = PropRefresh::kHeader;
      break;
    case CellKey::kBgColor:
      c.m_backColor = static_cast<COLORREF>(ParseColor(std::u16string(v).c_str(), TRUE));
      r.refresh = PropRefresh::kHeader;
      break;
    case CellKey::kTextColor:
      c.m_textColor = static_cast<COLORREF>(ParseColor(std::u16string(v).c_str(), TRUE));
      r.refresh = PropRefresh::kHeader;
      break;
    case CellKey::kMask:
      c.m_mask = v;
      r.refresh = PropRefresh::kHeader;
      break;
    case CellKey::kToolTipText:
      c.m_toolTipText = v;
      break;
    case CellKey::kHeadFontStyle:
      ParseFontStyle(v, &c.m_fontStyle);
      r.refresh = PropRefresh::kHeader;
      break;
    default:
      break;
  }
  return r;
}

}  // namespace

PropTarget FindPropTarget(CColumnModel* m, std::u16string_view colid) {
  PropTarget t;
  for (size_t i = m->m_columns.size(); i-- > 0;) {
    if (EqualNoCaseAscii(m->m_columns[i].m_id, colid)) {
      t.column = &m->m_columns[i];
      return t;
    }
  }
  for (size_t i = m->m_gCells.size(); i-- > 0;) {
    if (EqualNoCaseAscii(m->m_gCells[i].m_id, colid)) {
      t.cell = &m->m_gCells[i];
      return t;
    }
  }
  for (size_t i = m->m_xCells.size(); i-- > 0;) {
    if (EqualNoCaseAscii(m->m_xCells[i].m_id, colid)) {
      t.cell = &m->m_xCells[i];
      t.title_cell = true;
      return t;
    }
  }
  return t;
}

CComVariant GetColumnProp(const CColumnModel& m, const PropTarget& t, std::u16string_view key,
                          bool visible) {
  if (t.cell) return GetCell(m, t, key);
  if (!t.column) return CComVariant();
  const CGridColumn& c = *t.column;
  switch (FindColumnKey(key, kInColumnProp)) {
    case ColumnKey::kId:
      return Text(c.m_id);
    case ColumnKey::kValue:
      return Text(c.m_valueSource);
    case ColumnKey::kTitle:
      return Text(c.m_title);
    case ColumnKey::kShow:
      if (!c.Rare().m_showExprText.empty()) return Text(c.Rare().m_showExprText);
      return Flag(visible);
    case ColumnKey::kEdit:
      if (!c.Rare().m_editExprText.empty()) return Text(c.Rare().m_editExprText);
      return Text(EditName(c.m_editKind));
    case ColumnKey::kEditStyle:
      return EditStyleName(c);
    case ColumnKey::kData:
      return Text(c.m_listData);
    case ColumnKey::kPassword:
      if (c.Rare().m_passwordExpr >= 0) return Text(ExprText(m, c.Rare().m_passwordExpr));
      return Flag(c.Rare().m_password != 0);
    case ColumnKey::kReadOnly:
      return Flag((c.m_editOptions & 0x8) != 0);
    case ColumnKey::kMultiLine:
      return Flag(c.Rare().m_multiLine != 0);
    case ColumnKey::kScroll:
      return Text(c.m_editOptions & 0x80    ? u"VERT"
                  : c.m_editOptions & 0x40  ? u"HORZ"
                  : c.m_editOptions & 0x100 ? u"BOTH"
                                            : u"NONE");
    case ColumnKey::kWordWrap:
      return Text(c.m_editOptions & 0x2 ? u"WORD" : c.m_editOptions & 0x4 ? u"WORDEX" : u"NONE");
    case ColumnKey::kEditLimit: {
      std::string s = std::to_string(c.Rare().m_editLimit);
      if (c.Rare().m_editLimitDec >= 0) {
        s += '.';
        s += std::to_string(c.Rare().m_editLimitDec);
      }
      return Text(std::u16string(s.begin(), s.end()));
    }
    case ColumnKey::kEditLimitText: {
      const std::string s = std::to_string(c.Rare().m_editLimitText);
      return Text(std::u16string(s.begin(), s.end()));
    }
    case ColumnKey::kLanguage:
      return Number(c.Rare().m_language);
    case ColumnKey::kListCount:
      return Number(c.Rare().m_listCount);
    case ColumnKey::kListAlign:
      return AlignOrEmpty(c.Rare().m_listAlign);
    case ColumnKey::kListLine:
      return Number(c.Rare().m_listLine ? 1 : 0);
    case ColumnKey::kListWheel:
      return Flag(c.Rare().m_listWheel != 0);
    case ColumnKey::kCheckBoxText:
      return Text(c.Rare().m_checkText);
    case ColumnKey::kSearchLookup:
      return Flag(c.Rare().m_searchLookup != 0);
    case ColumnKey::kLookupDisplay:
      return Text(c.Rare().m_lookupDisplay);
    case ColumnKey::kLookupDefaultString:
      return Text(c.Rare().m_lookupDefaultString);
    case ColumnKey::kComboCellClick:
      return Flag(c.Rare().m_comboCellClick != 0);
    case ColumnKey::kAlwaysShowEditStyle:
      return Number(c.Rare().m_alwaysShowEditStyle);
    case ColumnKey::kUseDateMask:
      return Flag(c.Rare().m_useDateMask != 0);
    case ColumnKey::kDateMask:
      return Text(c.Rare().m_dateMask);
    case ColumnKey::kDateOrder:
      return Text(c.Rare().m_dateOrder);
    case ColumnKey::kDetailId:
      return Text(c.Rare().m_detailId);
    case ColumnKey::kTopId:
      return Text(c.Rare().m_topId);
    case ColumnKey::kGteColumnType:
      return Text(c.Rare().m_gteColumnType);
    case ColumnKey::kGteSummaryType:
      return Text(c.Rare().m_gteSummaryType);
    case ColumnKey::kDec:
      if (c.Rare().m_round || AutoMarked(c.m_decimals)) return Number(kNotSet);
      return DecimalsForm(m, c, c.m_decimals);
    case ColumnKey::kDecao:
      if (!AutoMarked(c.m_decimals) || c.m_decimals == -1) return Number(kNotSet);
      return DecimalsForm(m, c, c.m_decimals & 0xFFFF);
    case ColumnKey::kRound:
      if (!c.Rare().m_round) return Number(kNotSet);
      return DecimalsForm(m, c, c.m_decimals / 100 - 1);
    case ColumnKey::kDisplayFormat:
      return Text(c.Rare().m_displayFormat);
    case ColumnKey::kNameMask:
      return Text(c.Rare().m_titleMask);
    case ColumnKey::kMask:
      return Text(c.Rare().m_mask);
    case ColumnKey::kSum:
      return SummaryText(c.Rare().m_sumKind, c.Rare().m_sumText);
    case ColumnKey::kSumText2:
      return SummaryText(c.Rare().m_sumKind2, c.Rare().m_sumText2);
    case ColumnKey::kSubSum:
      return SummaryText(c.Rare().m_subsumKind, c.Rare().m_subsumText);
    case ColumnKey::kSumPlusText:
      return Text(c.Rare().m_sumPlusText);
    case ColumnKey::kSumPlusText2:
      return Text(c.Rare().m_sumPlusText2);
    case ColumnKey::kWidth:
      return Number(c.m_width);
    case ColumnKey::kSuppress:
      return Number(c.Rare().m_suppress);
    case ColumnKey::kSort:
      return Number(c.m_sortable);
    case ColumnKey::kTitleAlign:
      return Text(AlignName(c.m_titleAlign, u"DEFAULT"));
    case ColumnKey::kTitleVAlign:
      return VAlignOrEmpty(c.Rare().m_titleVAlign);
    case ColumnKey::kAlign:
      if (c.Rare().m_alignExpr >= 0) return Text(ExprText(m, c.Rare().m_alignExpr));
      return Text(AlignName(c.m_align, u"DEFAULT"));
    case ColumnKey::kSumTextAlign:
      return Text(AlignName(c.Rare().m_sumTextAlign, u"DEFAULT"));
    case ColumnKey::kSumTextAlign2:
      return Text(AlignName(c.Rare().m_sumTextAlign2, u"DEFAULT"));
    case ColumnKey::kImgVAlign:
      return VAlignOrEmpty(c.Rare().m_imageVAlign);
    case ColumnKey::kImgHAlign:
      return AlignOrEmpty(c.Rare().m_imageHAlign);
    case ColumnKey::kHeadBgColor:
      return Number(static_cast<LONG>(c.m_headBackColor));
    case ColumnKey::kHeadColor:
      return Number(static_cast<LONG>(c.m_headTextColor));
    case ColumnKey::kSumBgColor:
      return Number(static_cast<LONG>(c.Rare().m_sumBackColor));
    case ColumnKey::kSumTextColor:
      return Number(static_cast<LONG>(c.Rare().m_sumTextColor));
    case ColumnKey::kSumBgColor2:
      return Number(static_cast<LONG>(c.Rare().m_sumBackColor2));
    case ColumnKey::kSumTextColor2:
      return Number(static_cast<LONG>(c.Rare().m_sumTextColor2));
    case ColumnKey::kBgColor:
      return ColourSource(m, c.m_backColorSrc, c.m_backColor);
    case ColumnKey::kTextColor:
      return ColourSource(m, c.m_textColorSrc, c.m_textColor);
    case ColumnKey::kSubBgColor:
      return ColourSource(m, c.Rare().m_subBackColorSrc, c.Rare().m_subBackColor);
    case ColumnKey::kSubTextColor:
      return ColourSource(m, c.Rare().m_subTextColorSrc, c.Rare().m_subTextColor);
    case ColumnKey::kHeadCheckColor:
      return Number(c.Rare().m_headCheckColor);
    case ColumnKey::kCheckBoxColor:
      if (c.Rare().m_checkColorSrc == CHECKCOLOR_EXPR)
        return Text(ExprText(m, c.Rare().m_checkColor));
      if (c.Rare().m_checkColorSrc == CHECKCOLOR_COLUMN) {
        std::u16string s = u"@";
        if (c.Rare().m_checkColor >= 0 &&
            c.Rare().m_checkColor < static_cast<LONG>(m.m_colorNames.size()))
          s += m.m_colorNames[c.Rare().m_checkColor];
        return Text(s);
      }
      if (c.Rare().m_checkColorSrc == CHECKCOLOR_FIXED) return Number(c.Rare().m_checkColor);
      return CComVariant();
    case ColumnKey::kChangeDisabledCheckColor:
      return Number(c.Rare().m_changeDisabledCheckColor ? 1 : 0);
    case ColumnKey::kLeftLineColor:
      return Number(c.Rare().m_leftLineColor);
    case ColumnKey::kRightLineColor:
      return Number(c.Rare().m_rightLineColor);
    case ColumnKey::kSumLeftLineColor:
      return Number(c.Rare().m_sumLeftLineColor);
    case ColumnKey::kSumRightLineColor:
      return Number(c.Rare().m_sumRightLineColor);
    case ColumnKey::kLeftLineWidth:
      return Number(c.Rare().m_leftLineWidth);
    case ColumnKey::kRightLineWidth:
      return Number(c.Rare().m_rightLineWidth);
    case ColumnKey::kSumLeftLineWidth:
      return Number(c.Rare().m_sumLeftLineWidth);
    case ColumnKey::kSumRightLineWidth:
      return Number(c.Rare().m_sumRightLineWidth);
    case ColumnKey::kRightLine:
      return Number(c.m_rightLine);
    case ColumnKey::kFontStyle:
    case ColumnKey::kBodyFontStyle:
      if (c.Rare().m_fontStyleExpr >= 0) return Text(ExprText(m, c.Rare().m_fontStyleExpr));
      return Text(FontStyleName(c.m_fontStyle));
    case ColumnKey::kHeadFontStyle:
      return Text(FontStyleName(c.m_headFontStyle));
    case ColumnKey::kSumFontStyle:
      return Text(FontStyleName(c.Rare().m_sumFontStyle));
    case ColumnKey::kFontExpr:
      if (c.Rare().m_fontExpr >= 0) return Text(ExprText(m, c.Rare().m_fontExpr));
      return CComVariant();
    case ColumnKey::kCursor:
      return CursorRead(m, c);
    case ColumnKey::kCursorExpr:
      if (c.Rare().m_cursorExpr >= 0) return Text(ExprText(m, c.Rare().m_cursorExpr));
      return CComVariant();
    case ColumnKey::kImgCol:
      return Flag(c.Rare().m_imageColumn != 0);
    case ColumnKey::kImgFitStyle:
      return Number(c.Rare().m_imageFitStyle);
    case ColumnKey::kToolTipText:
      return Text(c.Rare().m_toolTipText);
    case ColumnKey::kToolTipColumn:
      return Text(c.Rare().m_toolTipColumn);
    case ColumnKey::kToolTipShow:
      return Flag(c.Rare().m_toolTipShow != 0);
    case ColumnKey::kHeadCheck:
      return Flag(c.Rare().m_headCheck != 0);
    case ColumnKey::kHeadCheckShow:
      return Flag(c.Rare().m_headCheckShow != 0);
    case ColumnKey::kHeadCheckEnable:
      return Flag(c.Rare().m_headCheckEnable != 0);
    case ColumnKey::kDragMode:
    case ColumnKey::kDropMode: {
      const int mode = FindColumnKey(key, kInColumnProp) == ColumnKey::kDragMode
                           ? c.Rare().m_dragMode
                           : c.Rare().m_dropMode;
      return Text(mode == 1 ? u"TRUE" : mode == 0 ? u"FALSE" : u"DEFAULT");
    }
    default:  // listwidth, leftmargin, rightmargin are not readable
      return CComVariant();
  }
}

PropPutResult PutColumnProp(CColumnModel* m, const PropTarget& t, std::u16string_view key,
                            const std::u16string* text) {
  const std::u16string_view v = text ? std::u16string_view(*text) : std::u16string_view{};
  if (t.cell) return PutCell(t, key, v);
  PropPutResult r;
  if (!t.column) return r;
  CGridColumn& c = *t.column;
  auto refresh = [&](PropRefresh kind) { r.refresh = kind; };
  switch (FindColumnKey(key, kInColumnProp)) {
    case ColumnKey::kId:
      if (Is(v, c.m_id)) break;
      c.m_id = v;
      r.rebind = true;
      refresh(PropRefresh::kLayout);
      break;
    case ColumnKey::kValue:
      if (Is(v, c.m_valueSource)) break;
      if (Braced(v)) {
        c.m_valueKind = SOURCE_EXPR;
        c.m_valueSource = v;
        c.m_valueIndex = m->AddExpression(v);
        if (c.m_dataDecimals == -1) c.m_dataDecimals = 0;
      } else {
        c.m_valueKind = SOURCE_COLUMN;
        c.m_valueSource = Dollar(v) ? v.substr(1) : v;
      }
      r.rebind = true;
      r.reload_images = true;
      refresh(PropRefresh::kLayout);
      break;
    case ColumnKey::kTitle:
      c.m_titleKind = Dollar(v) ? SOURCE_COLUMN : SOURCE_CONST;
      c.m_title = Dollar(v) ? v.substr(1) : v;
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kShow:
      c.m_visible = FalseOrZero(v) ? 0 : 1;
      c.MutableRare().m_showExprText.clear();
      c.SetRare(&CGridColumnRare::m_showExpr, -1);
      if (Braced(v)) {
        c.MutableRare().m_showExprText = v;
        c.MutableRare().m_showExpr = m->AddExpression(v);
      }
      refresh(PropRefresh::kLayout0);
      break;
    case ColumnKey::kEdit: {
      c.MutableRare().m_editExprText.clear();
      c.SetRare(&CGridColumnRare::m_editExpr, -1);
      const bool to_none = Is(v, u"none");
      if (c.m_editKind == EDIT_NONE && !to_none) --m->m_nonEditableColCount;
      if (c.m_editKind != EDIT_NONE && to_none) ++m->m_nonEditableColCount;
      c.m_editKind = EditWord(v);
      if (Braced(v)) {
        c.MutableRare().m_editExprText = v;
        c.MutableRare().m_editExpr = m->AddExpression(v);
      }
      refresh(PropRefresh::kEdit);
      break;
    }
    case ColumnKey::kEditStyle:
      PutEditStyle(c, v);
      SplitListData(&c, true);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kData:
      c.m_listData = v;
      SplitListData(&c, true);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kPassword:
      c.SetRare(&CGridColumnRare::m_passwordExpr, -1);
      if (Braced(v)) {
        c.MutableRare().m_passwordExpr = m->AddExpression(v);
      } else {
        c.MutableRare().m_password = FalseOrZero(v) ? 0 : 1;
      }
      refresh(PropRefresh::kLayout);
      break;
    case ColumnKey::kReadOnly:
      if (Is(v, u"true")) c.m_editOptions = (c.m_editOptions & ~0x10) | 0x8;
      if (Is(v, u"false")) c.m_editOptions = (c.m_editOptions & ~0x8) | 0x10;
      break;
    case ColumnKey::kMultiLine:
      c.MutableRare().m_multiLine = Is(v, u"true");
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kScroll: {
      const int bit = Is(v, u"none")   ? 0x20
                      : Is(v, u"horz") ? 0x40
                      : Is(v, u"vert") ? 0x80
                      : Is(v, u"both") ? 0x100
                                       : 0;
      if (bit) c.m_editOptions = (c.m_editOptions & ~0x1E0) | bit;
      break;
    }
    case ColumnKey::kWordWrap: {
      const int bit = Is(v, u"none") ? 0x1 : Is(v, u"word") ? 0x2 : Is(v, u"wordex") ? 0x4 : 0;
      if (bit) c.m_editOptions = (c.m_editOptions & ~0x7) | bit;
      refresh(PropRefresh::kFull);
      break;
    }
    case ColumnKey::kEditLimit:
      if (!v.empty())
        ParseSizeAndDecimals(v, &c.MutableRare().m_editLimit, &c.MutableRare().m_editLimitDec);
      break;
    case ColumnKey::kEditLimitText:
      if (!v.empty()) c.MutableRare().m_editLimitText = LeadingInt(v);
      break;
    case ColumnKey::kLanguage:
      c.MutableRare().m_language = LeadingInt(v);
      r.refresh_current_cell = true;
      break;
    case ColumnKey::kListCount: {
      const int n = LeadingInt(v);
      c.MutableRare().m_listCount = n >= 1 && n <= 30 ? n : 10;
      break;
    }
    case ColumnKey::kListWidth:
      c.MutableRare().m_listWidth = LeadingInt(v);
      break;
    case ColumnKey::kListAlign:
      c.MutableRare().m_listAlign = AlignWord(v, c.Rare().m_listAlign);
      break;
    case ColumnKey::kListLine:
      FlagPut(&c.MutableRare().m_listLine, v);
      break;
    case ColumnKey::kListWheel:
      c.MutableRare().m_listWheel = Is(v, u"true");
      break;
    case ColumnKey::kCheckBoxText:
      c.MutableRare().m_checkText = v;
      refresh(PropRefresh::kImmediate);
      break;
    case ColumnKey::kSearchLookup:
      c.MutableRare().m_searchLookup = TrueOrOne(v);
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kLookupDisplay:
      if (!text) break;
      c.MutableRare().m_lookupDisplay = v;
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kLookupDefaultString:
      if (!text) break;
      c.MutableRare().m_lookupDefaultString = v;
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kComboCellClick:
      c.MutableRare().m_comboCellClick = Is(v, u"true");
      break;
    case ColumnKey::kAlwaysShowEditStyle:
      c.MutableRare().m_alwaysShowEditStyle = TrueOrOne(v);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kUseDateMask:
      FlagPut(&c.MutableRare().m_useDateMask, v);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kDateMask:
      c.MutableRare().m_dateMask = v;
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kDateOrder:
      c.MutableRare().m_dateOrder = v;
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kDetailId:
      c.MutableRare().m_detailId = v;
      break;
    case ColumnKey::kGteColumnType:
      if (text) c.MutableRare().m_gteColumnType = v;
      break;
    case ColumnKey::kGteSummaryType:
      if (text) c.MutableRare().m_gteSummaryType = v;
      break;
    case ColumnKey::kDec:
      // Written also when the text equals the column's sum text.
      PutDecimals(m, c, v);
      c.SetRare(&CGridColumnRare::m_round, 0);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kDecao: {
      PutDecimals(m, c, v);
      const int n = (Braced(v) || Dollar(v)) ? 0 : LeadingInt(v);
      if (!v.empty() && n >= 0) {
        c.m_decimals = static_cast<int>(static_cast<uint32_t>(c.m_decimals) | 0x7FFF0000u);
        c.m_decaoDigits = n;
      }
      c.SetRare(&CGridColumnRare::m_round, 0);
      refresh(PropRefresh::kFull);
      break;
    }
    case ColumnKey::kRound: {
      PutDecimals(m, c, v);
      const int n = (Braced(v) || Dollar(v)) ? 0 : LeadingInt(v);
      if (!v.empty() && n >= 0) {
        if (c.m_decimalsKind == SOURCE_CONST) c.m_decimals = (n + 1) * 100;
        c.MutableRare().m_round = 1;
      } else {
        c.SetRare(&CGridColumnRare::m_round, 0);
      }
      refresh(PropRefresh::kFull);
      break;
    }
    case ColumnKey::kDisplayFormat:
      c.MutableRare().m_displayFormat = v;
      if (Braced(v)) c.MutableRare().m_displayFormatExpr = m->AddExpression(v);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kNameMask:
      c.MutableRare().m_titleMask = v;
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kMask:
      c.SetRare(&CGridColumnRare::m_mask, v);
      c.SetRare(&CGridColumnRare::m_maskKind, 0);
      c.SetRare(&CGridColumnRare::m_maskExpr, -1);
      if (Braced(v)) {
        c.MutableRare().m_maskKind = SOURCE_EXPR;
        c.MutableRare().m_maskExpr = m->AddExpression(v);
      }
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kSum:
    case ColumnKey::kSumText2:
    case ColumnKey::kSubSum: {
      const ColumnKey k = FindColumnKey(key, kInColumnProp);
      const bool changed =
          k == ColumnKey::kSum ? PutSummary(m, v, &c.MutableRare().m_sumKind,
                                            &c.MutableRare().m_sumText, &c.MutableRare().m_sumExpr)
          : k == ColumnKey::kSumText2
              ? PutSummary(m, v, &c.MutableRare().m_sumKind2, &c.MutableRare().m_sumText2,
                           &c.MutableRare().m_sumExpr2)
              : PutSummary(m, v, &c.MutableRare().m_subsumKind, &c.MutableRare().m_subsumText,
                           &c.MutableRare().m_subsumExpr);
      if (changed) {
        r.rebind = true;
        refresh(PropRefresh::kLayout);
      }
      break;
    }
    case ColumnKey::kSumPlusText:
      c.MutableRare().m_sumPlusText = v;
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kSumPlusText2:
      c.MutableRare().m_sumPlusText2 = v;
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kWidth:
      c.m_width = LeadingInt(v);
      r.width_set = true;
      refresh(PropRefresh::kLayout0);
      break;
    case ColumnKey::kSuppress:
      c.SetRare(&CGridColumnRare::m_suppress, LeadingInt(v));
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kSort:
      c.m_sortable = Is(v, u"true");
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kLeftMargin:
      c.SetRare(&CGridColumnRare::m_leftMargin, LeadingInt(v));
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kRightMargin:
      c.SetRare(&CGridColumnRare::m_rightMargin, LeadingInt(v));
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kTitleAlign:
      c.m_titleAlign = AlignWord(v, c.m_titleAlign);
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kTitleVAlign:
      c.SetRare(&CGridColumnRare::m_titleVAlign, VAlignWord(v, c.Rare().m_titleVAlign, true));
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kAlign:
      c.SetRare(&CGridColumnRare::m_alignExpr, -1);
      if (Braced(v)) {
        c.MutableRare().m_alignExpr = m->AddExpression(v);
      } else {
        c.m_align = AlignWord(v, c.m_align);
      }
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kSumTextAlign:
      c.MutableRare().m_sumTextAlign = AlignWord(v, c.Rare().m_sumTextAlign);
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kSumTextAlign2:
      c.MutableRare().m_sumTextAlign2 = AlignWord(v, c.Rare().m_sumTextAlign2);
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kImgVAlign:
      c.MutableRare().m_imageVAlign = VAlignWord(v, c.Rare().m_imageVAlign, false);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kImgHAlign:
      c.MutableRare().m_imageHAlign = AlignWord(v, c.Rare().m_imageHAlign);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kHeadBgColor:
    case ColumnKey::kHeadColor:
    case ColumnKey::kSumBgColor:
    case ColumnKey::kSumTextColor:
    case ColumnKey::kSumBgColor2:
    case ColumnKey::kSumTextColor2: {
      const COLORREF colour = static_cast<COLORREF>(ParseColor(std::u16string(v).c_str(), TRUE));
      switch (FindColumnKey(key, kInColumnProp)) {
        case ColumnKey::kHeadBgColor:
          c.m_headBackColor = colour;
          refresh(PropRefresh::kHeader);
          break;
        case ColumnKey::kHeadColor:
          c.m_headTextColor = colour;
          refresh(PropRefresh::kHeader);
          break;
        case ColumnKey::kSumBgColor:
          c.SetRare(&CGridColumnRare::m_sumBackColor, colour);
          refresh(PropRefresh::kFull);
          break;
        case ColumnKey::kSumTextColor:
          c.SetRare(&CGridColumnRare::m_sumTextColor, colour);
          refresh(PropRefresh::kFull);
          break;
        case ColumnKey::kSumBgColor2:
          c.SetRare(&CGridColumnRare::m_sumBackColor2, colour);
          refresh(PropRefresh::kFull);
          break;
        default:
          c.SetRare(&CGridColumnRare::m_sumTextColor2, colour);
          refresh(PropRefresh::kFull);
          break;
      }
      break;
    }
    case ColumnKey::kBgColor:
      PutColourSource(m, v, &c.m_backColorSrc, &c.m_backColor);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kTextColor:
      PutColourSource(m, v, &c.m_textColorSrc, &c.m_textColor);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kSubBgColor:
      PutColourSource(m, v, &c.MutableRare().m_subBackColorSrc, &c.MutableRare().m_subBackColor);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kSubTextColor:
      PutColourSource(m, v, &c.MutableRare().m_subTextColorSrc, &c.MutableRare().m_subTextColor);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kHeadCheckColor:
      c.MutableRare().m_headCheckColor = ParseColorStrict(std::u16string(v).c_str(), 0);
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kCheckBoxColor:
      if (Braced(v)) {
        c.MutableRare().m_checkColorSrc = CHECKCOLOR_EXPR;
        c.MutableRare().m_checkColor = m->AddExpression(v);
      } else if (!v.empty() && v[0] == u'@') {
        c.MutableRare().m_checkColorSrc = CHECKCOLOR_COLUMN;
        c.MutableRare().m_checkColor = m->AddColorName(v.substr(1));
      } else {
        c.MutableRare().m_checkColorSrc = CHECKCOLOR_FIXED;
        c.MutableRare().m_checkColor = ParseColorStrict(std::u16string(v).c_str(), 0);
      }
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kChangeDisabledCheckColor:
      c.MutableRare().m_changeDisabledCheckColor = Is(v, u"false") ? 0 : 1;
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kLeftLineColor:
    case ColumnKey::kRightLineColor:
    case ColumnKey::kSumLeftLineColor:
    case ColumnKey::kSumRightLineColor: {
      if (!text) break;
      const LONG colour = ParseColorStrict(std::u16string(v).c_str(), 0);
      switch (FindColumnKey(key, kInColumnProp)) {
        case ColumnKey::kLeftLineColor:
          c.SetRare(&CGridColumnRare::m_leftLineColor, colour);
          break;
        case ColumnKey::kRightLineColor:
          c.SetRare(&CGridColumnRare::m_rightLineColor, colour);
          break;
        case ColumnKey::kSumLeftLineColor:
          c.MutableRare().m_sumLeftLineColor = colour;
          break;
        default:
          c.MutableRare().m_sumRightLineColor = colour;
          break;
      }
      refresh(PropRefresh::kFull);
      break;
    }
    case ColumnKey::kLeftLineWidth:
    case ColumnKey::kRightLineWidth:
    case ColumnKey::kSumLeftLineWidth:
    case ColumnKey::kSumRightLineWidth: {
      if (!text) break;
      const int n = LeadingInt(v);
      switch (FindColumnKey(key, kInColumnProp)) {
        case ColumnKey::kLeftLineWidth:
          c.SetRare(&CGridColumnRare::m_leftLineWidth, n);
          break;
        case ColumnKey::kRightLineWidth:
          c.SetRare(&CGridColumnRare::m_rightLineWidth, n);
          break;
        case ColumnKey::kSumLeftLineWidth:
          c.MutableRare().m_sumLeftLineWidth = n;
          break;
        default:
          c.MutableRare().m_sumRightLineWidth = n;
          break;
      }
      refresh(PropRefresh::kFull);
      break;
    }
    case ColumnKey::kRightLine:
      FlagPut(&c.m_rightLine, v);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kFontStyle:
      if (text) ParseFontStyle(v, &c.m_headFontStyle);
      if (Braced(v)) {
        c.MutableRare().m_fontStyleExpr = m->AddExpression(v);
      } else {
        c.SetRare(&CGridColumnRare::m_fontStyleExpr, -1);
        ParseFontStyle(v, &c.m_fontStyle);
      }
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kBodyFontStyle:
      if (text) ParseFontStyle(v, &c.m_fontStyle);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kHeadFontStyle:
      ParseFontStyle(v, &c.m_headFontStyle);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kSumFontStyle:
      ParseFontStyle(v, &c.MutableRare().m_sumFontStyle);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kFontExpr:
      if (Braced(v)) c.MutableRare().m_fontExpr = m->AddExpression(v);
      refresh(PropRefresh::kFull);
      break;
    case ColumnKey::kCursor:
      if (Braced(v)) {
        c.SetRare(&CGridColumnRare::m_cursor, -1);
        c.MutableRare().m_cursorTypeExpr = m->AddExpression(v);
      } else {
        static constexpr std::u16string_view kWords[] = {u"hand", u"ibeam", u"cross",   u"no",
                                                         u"help", u"wait",  u"starting"};
        c.SetRare(&CGridColumnRare::m_cursor, 0);
        for (size_t i = 0; i < std::size(kWords); ++i)
          if (Is(v, kWords[i])) c.MutableRare().m_cursor = static_cast<int>(i) + 1;
      }
      break;
    case ColumnKey::kCursorExpr:
      if (Braced(v)) c.MutableRare().m_cursorExpr = m->AddExpression(v);
      break;
    case ColumnKey::kImgCol:
      c.MutableRare().m_imageColumn = FalseOrZero(v) ? 0 : 1;
      r.reload_images = true;
      refresh(PropRefresh::kLayout);
      break;
    case ColumnKey::kImgFitStyle:
      c.MutableRare().m_imageFitStyle = LeadingInt(v);
      refresh(PropRefresh::kLayout0);
      break;
    case ColumnKey::kToolTipText:
      c.MutableRare().m_toolTipText = v;
      break;
    case ColumnKey::kToolTipColumn:
      c.MutableRare().m_toolTipColumn = v;
      break;
    case ColumnKey::kToolTipShow:
      FlagPut(&c.MutableRare().m_toolTipShow, v);
      break;
    case ColumnKey::kHeadCheck:
      c.MutableRare().m_headCheck = TrueOrOne(v);
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kHeadCheckShow:
      c.MutableRare().m_headCheckShow = TrueOrOne(v);
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kHeadCheckEnable:
      c.MutableRare().m_headCheckEnable = TrueOrOne(v);
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kDragMode:
      c.MutableRare().m_dragMode = TrueOrOne(v);
      refresh(PropRefresh::kHeader);
      break;
    case ColumnKey::kDropMode:
      c.MutableRare().m_dropMode = TrueOrOne(v);
      refresh(PropRefresh::kHeader);
      break;
    default:  // topid is not writable
      break;
  }
  return r;
}
