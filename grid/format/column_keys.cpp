// The key table of columns and header cells, and what each key does to the column model
// when the Format gives it.
#include "grid/format/column_keys.h"

#include <array>
#include <string>

#include "common/colour.h"
#include "common/split.h"
#include "grid/expr/grid_values.h"
#include "support/ascii.h"
#include "support/name_index.h"

namespace {

struct ColumnAlias {
  std::u16string_view name;
  ColumnKey key;
  unsigned use;
};

constexpr unsigned kBoth = kInFormat | kInColumnProp;

constexpr ColumnAlias kColumnAliases[] = {
    {u"id", ColumnKey::kId, kBoth},
    {u"col", ColumnKey::kId, kBoth},
    {u"column", ColumnKey::kId, kBoth},
    {u"value", ColumnKey::kValue, kBoth},
    {u"name", ColumnKey::kTitle, kBoth},
    {u"title", ColumnKey::kTitle, kBoth},
    {u"show", ColumnKey::kShow, kBoth},
    {u"size", ColumnKey::kWidth, kBoth},
    {u"width", ColumnKey::kWidth, kBoth},
    {u"align", ColumnKey::kAlign, kBoth},
    {u"titlealign", ColumnKey::kTitleAlign, kBoth},
    {u"headalign", ColumnKey::kTitleAlign, kBoth},
    {u"titlevalign", ColumnKey::kTitleVAlign, kBoth},
    {u"headvalign", ColumnKey::kTitleVAlign, kBoth},
    {u"leftmargin", ColumnKey::kLeftMargin, kBoth},
    {u"rightmargin", ColumnKey::kRightMargin, kBoth},
    {u"rightline", ColumnKey::kRightLine, kBoth},
    {u"LeftLineColor", ColumnKey::kLeftLineColor, kBoth},
    {u"LeftLineWidth", ColumnKey::kLeftLineWidth, kBoth},
    {u"RightLineColor", ColumnKey::kRightLineColor, kBoth},
    {u"RightLineWidth", ColumnKey::kRightLineWidth, kBoth},
    {u"suppress", ColumnKey::kSuppress, kBoth},
    {u"level", ColumnKey::kSuppress, kBoth},
    {u"sort", ColumnKey::kSort, kBoth},
    {u"topid", ColumnKey::kTopId, kBoth},
    {u"namemask", ColumnKey::kNameMask, kBoth},
    {u"headbgcolor", ColumnKey::kHeadBgColor, kBoth},
    {u"headbkcolor", ColumnKey::kHeadBgColor, kBoth},
    {u"headbackcolor", ColumnKey::kHeadBgColor, kBoth},
    {u"hdbgcolor", ColumnKey::kHeadBgColor, kBoth},
    {u"headcolor", ColumnKey::kHeadColor, kBoth},
    {u"hdcolor", ColumnKey::kHeadColor, kBoth},
    {u"hdtextcolor", ColumnKey::kHeadColor, kBoth},
    {u"headtextcolor", ColumnKey::kHeadColor, kBoth},
    {u"headfontstyle", ColumnKey::kHeadFontStyle, kBoth},
    {u"headmove", ColumnKey::kHeadMove, kInFormat},
    {u"headcheck", ColumnKey::kHeadCheck, kBoth},
    {u"headcheckshow", ColumnKey::kHeadCheckShow, kBoth},
    {u"headcheckEnable", ColumnKey::kHeadCheckEnable, kBoth},
    {u"headcheckcolor", ColumnKey::kHeadCheckColor, kBoth},
    {u"backcolor", ColumnKey::kBgColor, kBoth},
    {u"bkcolor", ColumnKey::kBgColor, kBoth},
    {u"bgcolor", ColumnKey::kBgColor, kBoth},
    {u"textcolor", ColumnKey::kTextColor, kBoth},
    {u"color", ColumnKey::kTextColor, kBoth},
    {u"subbackcolor", ColumnKey::kSubBgColor, kBoth},
    {u"subbkcolor", ColumnKey::kSubBgColor, kBoth},
    {u"subbgcolor", ColumnKey::kSubBgColor, kBoth},
    {u"subtextcolor", ColumnKey::kSubTextColor, kBoth},
    {u"subcolor", ColumnKey::kSubTextColor, kBoth},
    {u"sum", ColumnKey::kSum, kBoth},
    {u"sumtext", ColumnKey::kSum, kBoth},
    {u"sumplustext", ColumnKey::kSumPlusText, kBoth},
    {u"sumtext2", ColumnKey::kSumText2, kBoth},
    {u"sumplustext2", ColumnKey::kSumPlusText2, kBoth},
    {u"subsum", ColumnKey::kSubSum, kBoth},
    {u"subtext", ColumnKey::kSubSum, kInFormat},
    {u"subsumtext", ColumnKey::kSubSum, kBoth},
    {u"sumtextalign", ColumnKey::kSumTextAlign, kBoth},
    {u"sumtextalign2", ColumnKey::kSumTextAlign2, kBoth},
    {u"sumbgcolor", ColumnKey::kSumBgColor, kBoth},
    {u"sumbkcolor", ColumnKey::kSumBgColor, kBoth},
    {u"sumbackcolor", ColumnKey::kSumBgColor, kBoth},
    {u"sumcolor", ColumnKey::kSumTextColor, kBoth},
    {u"sumtextcolor", ColumnKey::kSumTextColor, kBoth},
    {u"sumbgcolor2", ColumnKey::kSumBgColor2, kBoth},
    {u"sumtextcolor2", ColumnKey::kSumTextColor2, kBoth},
    {u"sumfontstyle", ColumnKey::kSumFontStyle, kBoth},
    {u"SumLeftLineColor", ColumnKey::kSumLeftLineColor, kBoth},
    {u"SumLeftLineWidth", ColumnKey::kSumLeftLineWidth, kBoth},
    {u"SumRightLineColor", ColumnKey::kSumRightLineColor, kBoth},
    {u"SumRightLineWidth", ColumnKey::kSumRightLineWidth, kBoth},
    {u"dec", ColumnKey::kDec, kBoth},
    {u"decimal", ColumnKey::kDec, kBoth},
    {u"decao", ColumnKey::kDecao, kBoth},
    {u"round", ColumnKey::kRound, kBoth},
    {u"mask", ColumnKey::kMask, kBoth},
    {u"dispmask", ColumnKey::kMask, kBoth},
    {u"editmask", ColumnKey::kMask, kBoth},
    {u"displayformat", ColumnKey::kDisplayFormat, kBoth},
    {u"edit", ColumnKey::kEdit, kBoth},
    {u"editstyle", ColumnKey::kEditStyle, kBoth},
    {u"data", ColumnKey::kData, kBoth},
    {u"listcount", ColumnKey::kListCount, kBoth},
    {u"listcnt", ColumnKey::kListCount, kBoth},
    {u"listwidth", ColumnKey::kListWidth, kBoth},
    {u"listalign", ColumnKey::kListAlign, kBoth},
    {u"listline", ColumnKey::kListLine, kBoth},
    {u"listwheel", ColumnKey::kListWheel, kBoth},
    {u"comboCellClick", ColumnKey::kComboCellClick, kBoth},
    {u"searchlookup", ColumnKey::kSearchLookup, kBoth},
    {u"LookupDisplay", ColumnKey::kLookupDisplay, kBoth},
    {u"LookupDefaultString", ColumnKey::kLookupDefaultString, kBoth},
    {u"multiline", ColumnKey::kMultiLine, kBoth},
    {u"scroll", ColumnKey::kScroll, kBoth},
    {u"readonly", ColumnKey::kReadOnly, kBoth},
    {u"wordwrap", ColumnKey::kWordWrap, kBoth},
    {u"editlimit", ColumnKey::kEditLimit, kBoth},
    {u"editlimittext", ColumnKey::kEditLimitText, kBoth},
    {u"password", ColumnKey::kPassword, kBoth},
    {u"language", ColumnKey::kLanguage, kBoth},
    {u"alwaysshoweditstyle", ColumnKey::kAlwaysShowEditStyle, kBoth},
    {u"usedatemask", ColumnKey::kUseDateMask, kBoth},
    {u"dateorder", ColumnKey::kDateOrder, kBoth},
    {u"datemask", ColumnKey::kDateMask, kBoth},
    {u"checkboxtext", ColumnKey::kCheckBoxText, kBoth},
    {u"boxtext", ColumnKey::kCheckBoxText, kBoth},
    {u"checktext", ColumnKey::kCheckBoxText, kBoth},
    {u"checkboxcolor", ColumnKey::kCheckBoxColor, kBoth},
    {u"changedisabledcheckcolor", ColumnKey::kChangeDisabledCheckColor, kBoth},
    {u"fontstyle", ColumnKey::kFontStyle, kBoth},
    {u"bodyfontstyle", ColumnKey::kBodyFontStyle, kBoth},
    {u"fontexpr", ColumnKey::kFontExpr, kBoth},
    {u"pointer", ColumnKey::kCursor, kBoth},
    {u"cursor", ColumnKey::kCursor, kBoth},
    {u"cursortype", ColumnKey::kCursor, kBoth},
    {u"cursorexpr", ColumnKey::kCursorExpr, kBoth},
    {u"pointerexpr", ColumnKey::kCursorExpr, kBoth},
    {u"imgcol", ColumnKey::kImgCol, kBoth},
    {u"imgfitstyle", ColumnKey::kImgFitStyle, kBoth},
    {u"imgvalign", ColumnKey::kImgVAlign, kBoth},
    {u"imghalign", ColumnKey::kImgHAlign, kBoth},
    {u"ttt", ColumnKey::kToolTipText, kBoth},
    {u"tooltiptext", ColumnKey::kToolTipText, kBoth},
    {u"ttc", ColumnKey::kToolTipColumn, kBoth},
    {u"tooltipcolumn", ColumnKey::kToolTipColumn, kBoth},
    {u"tts", ColumnKey::kToolTipShow, kBoth},
    {u"tooltipshow", ColumnKey::kToolTipShow, kBoth},
    {u"dragmode", ColumnKey::kDragMode, kBoth},
    {u"dropmode", ColumnKey::kDropMode, kBoth},
    {u"detailid", ColumnKey::kDetailId, kBoth},
    {u"gte_columntype", ColumnKey::kGteColumnType, kInColumnProp},
    {u"gte_summarytype", ColumnKey::kGteSummaryType, kInColumnProp},
};

struct CellAlias {
  std::u16string_view name;
  CellKey key;
  unsigned use;
};

constexpr CellAlias kCellAliases[] = {
    {u"id", CellKey::kId, kBoth},
    {u"col", CellKey::kId, kBoth},
    {u"column", CellKey::kId, kBoth},
    {u"name", CellKey::kTitle, kBoth},
    {u"title", CellKey::kTitle, kBoth},
    {u"show", CellKey::kShow, kBoth},
    {u"titlealign", CellKey::kAlign, kBoth},
    {u"headalign", CellKey::kAlign, kBoth},
    {u"align", CellKey::kAlign, kBoth},
    {u"titlevalign", CellKey::kVAlign, kBoth},
    {u"headvalign", CellKey::kVAlign, kBoth},
    {u"valign", CellKey::kVAlign, kInColumnProp},
    {u"headbgcolor", CellKey::kBgColor, kBoth},
    {u"headbkcolor", CellKey::kBgColor, kBoth},
    {u"headbackcolor", CellKey::kBgColor, kBoth},
    {u"hdbgcolor", CellKey::kBgColor, kBoth},
    {u"backcolor", CellKey::kBgColor, kBoth},
    {u"bkcolor", CellKey::kBgColor, kBoth},
    {u"bgcolor", CellKey::kBgColor, kBoth},
    {u"headcolor", CellKey::kTextColor, kBoth},
    {u"hdcolor", CellKey::kTextColor, kBoth},
    {u"hdtextcolor", CellKey::kTextColor, kBoth},
    {u"headtextcolor", CellKey::kTextColor, kBoth},
    {u"color", CellKey::kTextColor, kBoth},
    {u"textcolor", CellKey::kTextColor, kBoth},
    {u"mask", CellKey::kMask, kBoth},
    {u"namemask", CellKey::kMask, kBoth},
    {u"dispmask", CellKey::kMask, kBoth},
    {u"editmask", CellKey::kMask, kBoth},
    {u"fontstyle", CellKey::kFontStyle, kInFormat},
    {u"headfontstyle", CellKey::kHeadFontStyle, kBoth},
    {u"fixalign", CellKey::kFixAlign, kInFormat},
    {u"topid", CellKey::kTopId, kBoth},
    {u"ttt", CellKey::kToolTipText, kBoth},
    {u"tooltiptext", CellKey::kToolTipText, kBoth},
    {u"headmove", CellKey::kHeadMove, kInFormat},
};

using support::EqualNoCaseAscii;

bool Is(std::u16string_view v, std::u16string_view word) { return EqualNoCaseAscii(v, word); }
bool IsTrueOrOne(std::u16string_view v) { return Is(v, u"true") || v == u"1"; }
bool IsFalseOrZero(std::u16string_view v) { return Is(v, u"false") || v == u"0"; }
int Number(std::u16string_view v) { return LeadingInt(v); }
bool StartsWith(std::u16string_view v, char16_t c) { return !v.empty() && v[0] == c; }

int Align(std::u16string_view v, int current) {
  if (Is(v, u"left")) return 1;
  if (Is(v, u"center")) return 2;
  if (Is(v, u"right")) return 3;
  return current;
}
int VAlign(std::u16string_view v, int current) {
  if (Is(v, u"top")) return 1;
  if (Is(v, u"center")) return 2;
  if (Is(v, u"bottom")) return 3;
  return current;
}
LONG Colour(std::u16string_view v) { return ParseColor(std::u16string(v).c_str(), TRUE); }
LONG StrictColour(std::u16string_view v) { return ParseColorStrict(std::u16string(v).c_str(), 0); }
int LineWidth(std::u16string_view v) {
  const int n = Number(v);
  return n >= 1 && n <= 3 ? n : 1;
}

// A summary-like text in its three Format forms.
template <class Code>
void SourceText(CColumnModel* m, std::u16string_view v, int k, Code* kind, std::u16string* text,
                int* expr) {
  if (StartsWith(v, u'{')) {
    *kind = SOURCE_EXPR;
    AssignExpanded(text, v, k);
    *expr = m->AddExpression(*text);
  } else if (StartsWith(v, u'$')) {
    *kind = SOURCE_COLUMN;
    AssignExpanded(text, v.substr(1), k);
  } else {
    *kind = SOURCE_CONST;
    *text = v;
  }
}

// A cell colour in its five forms; text_colour: "$$" makes negative values red.
template <class Code>
void CellColour(CColumnModel* m, std::u16string_view v, int k, bool text_colour, Code* src,
                LONG* value) {
  if (StartsWith(v, u'{')) {
    *src = COLOR_SRC_EXPR;
    *value = m->AddExpression(Expanded(v, k));
  } else if (StartsWith(v, u'@')) {
    *src = COLOR_SRC_EVENT;
    *value = m->AddColorName(Expanded(v.substr(1), k));
  } else if (v.substr(0, 2) == u"$$") {
    if (text_colour) {
      *src = COLOR_SRC_NEGATIVE;
      *value = -1;
    }
  } else if (StartsWith(v, u'$')) {
    *src = COLOR_SRC_COLUMN;
    *value = m->AddColorName(Expanded(v.substr(1), k));
  } else {
    *src = COLOR_SRC_FIXED;
    *value = Colour(v);
  }
}

void Decimals(CColumnModel* m, CGridColumn& c, ColumnKey key, std::u16string_view v, int k) {
  int n = 0;
  if (StartsWith(v, u'{')) {
    c.m_decimalsKind = SOURCE_EXPR;
    c.MutableRare().m_decimalsSource = Expanded(v, k);
    c.m_decimals = m->AddExpression(c.Rare().m_decimalsSource);
  } else if (StartsWith(v, u'$')) {
    c.m_decimalsKind = SOURCE_COLUMN;
    c.MutableRare().m_decimalsSource = Expanded(v.substr(1), k);
    c.m_decimals = 0;
  } else {
    n = Number(v);
    c.m_decimalsKind = SOURCE_CONST;
    c.m_decimals = n;
  }
  c.m_decaoDigits = 0;
  if (key == ColumnKey::kDecao) {
    c.m_decimals = static_cast<int>(static_cast<uint32_t>(c.m_decimals) | 0x7FFF0000u);
    c.m_decaoDigits = n;
    c.SetRare(&CGridColumnRare::m_round, 0);
  } else if (key == ColumnKey::kRound) {
    c.m_decimals = static_cast<int>((static_cast<uint32_t>(n) + 1u) * 100u);
    c.MutableRare().m_round = 1;
  } else {
    c.SetRare(&CGridColumnRare::m_round, 0);
  }
}

int EditKind(std::u16string_view v) {
  struct Kind {
    std::u16string_view word;
    int code;
  };
  static constexpr Kind kKinds[] = {{u"upper", 1},    {u"lower", 2},      {u"numeric", 3},
                                    {u"alpha", 4},    {u"alphaupper", 5}, {u"alphalower", 6},
                                    {u"alphanum", 7}, {u"realnumeric", 8}};
  for (const Kind& kind : kKinds)
    if (Is(v, kind.word)) return kind.code;
  return 0;
}

void ApplyEditStyle(CGridColumn& c, std::u16string_view v) {
  if (Is(v, u"combo")) {
    c.m_editStyle = EDITSTYLE_COMBO;
  } else if (Is(v, u"lookup")) {
    c.m_editStyle = EDITSTYLE_LOOKUP;
  } else if (Is(v, u"popup")) {
    c.m_editStyle = EDITSTYLE_POPUP;
    c.SetRare(&CGridColumnRare::m_popupFix, 0);
  } else if (Is(v, u"popupfix")) {
    c.m_editStyle = EDITSTYLE_POPUP;
    c.MutableRare().m_popupFix = 1;
  } else if (Is(v, u"check") || Is(v, u"checkbox")) {
    c.m_editStyle = EDITSTYLE_CHECKBOX;
  } else if (Is(v, u"autocomma")) {
    c.m_editStyle = EDITSTYLE_AUTOCOMMA;
  } else if (Is(v, u"datecheck")) {
    c.m_editStyle = EDITSTYLE_DATECHECK;
  }
}

void SetBits(int* options, int set, int group) { *options = (*options & ~group) | set; }

}  // namespace

ColumnKey FindColumnKey(std::u16string_view name, KeyUse use) {
  static const support::FoldedNameIndex<ColumnAlias> index(kColumnAliases);
  const ColumnAlias* a = index.Find(name, [use](const ColumnAlias& row) { return row.use & use; });
  return a ? a->key : ColumnKey::kNone;
}

CellKey FindCellKey(std::u16string_view name, KeyUse use) {
  static const support::FoldedNameIndex<CellAlias> index(kCellAliases);
  const CellAlias* a = index.Find(name, [use](const CellAlias& row) { return row.use & use; });
  return a ? a->key : CellKey::kNone;
}

std::optional<int> FontStyleCode(std::u16string_view w) {
  if (Is(w, u"bold")) return 1;
  if (Is(w, u"italic")) return 2;
  if (Is(w, u"under") || Is(w, u"underline")) return 3;
  if (Is(w, u"bolditalic")) return 4;
  if (Is(w, u"underitalic")) return 5;
  if (Is(w, u"underbold") || Is(w, u"boldunder")) return 6;
  if (Is(w, u"underbolditalic") || Is(w, u"boldunderitalic")) return 7;
  if (Is(w, u"default")) return 0;
  return std::nullopt;
}

std::u16string_view FontStyleName(int code) {
  static constexpr std::array<std::u16string_view, 8> kNames = {
      u"DEFAULT",    u"BOLD",        u"ITALIC",    u"UNDERLINE",
      u"BOLDITALIC", u"UNDERITALIC", u"UNDERBOLD", u"UNDERBOLDITALIC"};
  return code >= 0 && code < 8 ? kNames[code] : kNames[0];
}

int ExpandCrosstabKey(std::u16string_view text, int k, std::u16string* out) {
  if (text.size() <= 3) return 0;
  constexpr std::u16string_view kMark = u"_$$";
  size_t at = text.find(kMark);
  if (at == std::u16string_view::npos) {
    if (out) out->assign(text);
    return 0;
  }
  if (!out) return 1;
  const std::string digits = std::to_string(k);
  std::u16string& result = *out;
  result.clear();
  result.reserve(text.size() + 4 * digits.size());
  size_t from = 0;
  for (; at != std::u16string_view::npos; at = text.find(kMark, from)) {
    result.append(text.substr(from, at - from));
    result += u'_';
    result.append(digits.begin(), digits.end());
    from = at + kMark.size();
  }
  result.append(text.substr(from));
  return 1;
}

std::u16string Expanded(std::u16string_view text, int k) {
  std::u16string out;
  AssignExpanded(&out, text, k);
  return out;
}

void AssignExpanded(std::u16string* out, std::u16string_view text, int k) {
  // ExpandCrosstabKey assigns the text itself when it holds no mark, but leaves out alone
  // for a short text.
  if (text.size() <= 3) {
    out->assign(text);
  } else {
    ExpandCrosstabKey(text, k, out);
  }
}

void SplitListData(CGridColumn* column, bool keep_lookup_on_short) {
  CGridColumn& c = *column;
  if (!c.Rare().m_listItems.empty()) c.MutableRare().m_listItems.clear();
  if (c.m_listData.empty()) return;
  auto split = [&](LPCWSTR delims) {
    CStrArray parts;
    SplitStringExW(c.m_listData.c_str(), parts, delims, u'\\', true, true, true);
    std::vector<std::u16string> out;
    for (int i = 0; i < parts.GetCount(); ++i) {
      LPCWSTR s = parts.GetAt(i);
      out.emplace_back(s ? s : u"");
    }
    return out;
  };
  if (c.m_editStyle == EDITSTYLE_COMBO) {
    c.MutableRare().m_listItems = split(u",");
    return;
  }
  if (c.m_editStyle != EDITSTYLE_LOOKUP) return;
  std::vector<std::u16string> parts = split(u":");
  if (parts.size() < 2) {
    if (keep_lookup_on_short) return;
    return;
  }
  CGridColumnRare& rare = c.MutableRare();
  rare.m_lookupDataId = parts[0];
  rare.m_lookupKeyCol = parts[1];
  rare.m_pLookupDataSet.p.Release();
  rare.m_lookupCols.clear();
  rare.m_lookupExtra.clear();
  if (parts.size() == 2) {
    rare.m_lookupCols.push_back(parts[1]);
    return;
  }
  rare.m_lookupCols.assign(parts.begin() + 2, parts.end());
  CStrArray pieces;
  SplitStringExW(rare.m_lookupCols.back().c_str(), pieces, u",", u'\\', true, true, true);
  if (pieces.GetCount() == 2) {
    rare.m_lookupCols.back() = pieces.GetAt(0) ? pieces.GetAt(0) : u"";
    rare.m_lookupExtra = pieces.GetAt(1) ? pieces.GetAt(1) : u"";
  }
}

int ParseSizeAndDecimals(std::u16string_view text, int* size, int* dec) {
  *size = -1;
  *dec = -1;
  size_t point = std::u16string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'.') {
      if (point != std::u16string_view::npos) return 0;
      point = i;
    } else if (text[i] < u'0' || text[i] > u'9') {
      return 0;
    }
  }
  if (text.empty()) return 0;
  *size = Number(text.substr(0, point));
  *dec = point == std::u16string_view::npos ? 0 : Number(text.substr(point + 1));
  return 1;
}

void ApplyColumnFormatKey(CColumnModel* m, int col, ColumnKey key, const std::u16string_view* value,
                          int k, bool remembered) {
  if (col < 0 || col >= static_cast<int>(m->m_columns.size())) return;  // no element to touch
  CGridColumn& c = m->m_columns[col];
  const std::u16string_view v = value ? *value : std::u16string_view{};
  switch (key) {
    case ColumnKey::kId:
      AssignExpanded(&c.m_id, v, k);
      if (c.m_valueSource.empty()) {
        if (StartsWith(c.m_id, u'{')) {
          c.m_valueKind = SOURCE_EXPR;
          c.m_valueSource = v;
          c.m_valueIndex = m->AddExpression(c.m_id);
        } else {
          c.m_valueKind = SOURCE_COLUMN;
          c.m_valueSource = StartsWith(c.m_id, u'$') ? c.m_id.substr(1) : c.m_id;
        }
      }
      break;
    case ColumnKey::kValue:
      if (StartsWith(v, u'{')) {
        c.m_valueKind = SOURCE_EXPR;
        AssignExpanded(&c.m_valueSource, v, k);
        c.m_valueIndex = m->AddExpression(c.m_valueSource);
        if (c.m_dataDecimals == -1) c.m_dataDecimals = 0;
      } else {
        c.m_valueKind = SOURCE_COLUMN;
        AssignExpanded(&c.m_valueSource, StartsWith(v, u'$') ? v.substr(1) : v, k);
      }
      break;
    case ColumnKey::kTopId:
      if (remembered && value) c.MutableRare().m_topId = v;
      break;
    case ColumnKey::kSuppress:
      c.SetRare(&CGridColumnRare::m_suppress, Number(v));
      break;
    case ColumnKey::kSort:
      if (Is(v, u"true")) c.m_sortable = 1;
      break;
    case ColumnKey::kDetailId:
      c.MutableRare().m_detailId = v;
      break;
    case ColumnKey::kShow:
      c.m_visible = IsFalseOrZero(v) ? 0 : 1;
      c.SetRare(&CGridColumnRare::m_formatHidden, c.m_visible ? 0 : 1);
      if (StartsWith(v, u'{')) {
        c.MutableRare().m_showExprText = Expanded(v, k);
        c.MutableRare().m_showExpr = m->AddExpression(c.Rare().m_showExprText);
      }
      break;
    case ColumnKey::kWidth:
      if (!v.empty() && v.back() == u'%') {
        c.MutableRare().m_widthPercent = Number(v);
      } else {
        c.m_width = c.m_origWidth = Number(v);
      }
      break;
    case ColumnKey::kAlign:
      c.SetRare(&CGridColumnRare::m_alignExpr, -1);
      if (StartsWith(v, u'{')) {
        c.MutableRare().m_alignExpr = m->AddExpression(v);
      } else {
        c.m_align = Align(v, c.m_align);
      }
      break;
    case ColumnKey::kLeftMargin:
      c.SetRare(&CGridColumnRare::m_leftMargin, Number(v));
      break;
    case ColumnKey::kRightMargin:
      c.SetRare(&CGridColumnRare::m_rightMargin, Number(v));
      break;
    case ColumnKey::kRightLine:
      c.m_rightLine = Is(v, u"false") ? 0 : 1;
      break;
    case ColumnKey::kLeftLineWidth:
      c.SetRare(&CGridColumnRare::m_leftLineWidth, LineWidth(v));
      break;
    case ColumnKey::kRightLineWidth:
      c.SetRare(&CGridColumnRare::m_rightLineWidth, LineWidth(v));
      break;
    case ColumnKey::kSumLeftLineWidth:
      c.MutableRare().m_sumLeftLineWidth = LineWidth(v);
      break;
    case ColumnKey::kSumRightLineWidth:
      c.MutableRare().m_sumRightLineWidth = LineWidth(v);
      break;
    case ColumnKey::kLeftLineColor:
      c.SetRare(&CGridColumnRare::m_leftLineColor, StrictColour(v));
      break;
    case ColumnKey::kRightLineColor:
      c.SetRare(&CGridColumnRare::m_rightLineColor, StrictColour(v));
      break;
    case ColumnKey::kSumLeftLineColor:
      c.MutableRare().m_sumLeftLineColor = StrictColour(v);
      break;
    case ColumnKey::kSumRightLineColor:
      c.MutableRare().m_sumRightLineColor = StrictColour(v);
      break;
    case ColumnKey::kTitle:
      SourceText(m, v, k, &c.m_titleKind, &c.m_title, &c.m_titleExpr);
      break;
    case ColumnKey::kTitleAlign:
      c.m_titleAlign = Align(v, c.m_titleAlign);
      break;
    case ColumnKey::kTitleVAlign:
      c.SetRare(&CGridColumnRare::m_titleVAlign, VAlign(v, c.Rare().m_titleVAlign));
      break;
    case ColumnKey::kNameMask:
      c.MutableRare().m_titleMask = v;
      break;
    case ColumnKey::kHeadBgColor:
      c.m_headBackColor = static_cast<COLORREF>(Colour(v));
      break;
    case ColumnKey::kHeadColor:
      c.m_headTextColor = static_cast<COLORREF>(Colour(v));
      break;
    case ColumnKey::kHeadFontStyle:
      ParseFontStyle(v, &c.m_headFontStyle);
      break;
    case ColumnKey::kHeadMove:
      if (value && Is(v, u"true")) c.SetRare(&CGridColumnRare::m_headMove, 1);
      if (value && Is(v, u"false")) c.SetRare(&CGridColumnRare::m_headMove, 0);
      break;
    case ColumnKey::kHeadCheck:
      c.MutableRare().m_headCheck = IsTrueOrOne(v);
      break;
    case ColumnKey::kHeadCheckShow:
      c.MutableRare().m_headCheckShow = IsTrueOrOne(v);
      break;
    case ColumnKey::kHeadCheckEnable:
      c.MutableRare().m_headCheckEnable = IsTrueOrOne(v);
      break;
    case ColumnKey::kHeadCheckColor:
      c.MutableRare().m_headCheckColor = StrictColour(v);
      break;
    case ColumnKey::kBgColor:
      CellColour(m, v, k, false, &c.m_backColorSrc, &c.m_backColor);
      break;
    case ColumnKey::kTextColor:
      CellColour(m, v, k, true, &c.m_textColorSrc, &c.m_textColor);
      break;
    case ColumnKey::kSubBgColor:
      CellColour(m, v, k, false, &c.MutableRare().m_subBackColorSrc,
                 &c.MutableRare().m_subBackColor);
      break;
    case ColumnKey::kSubTextColor:
      CellColour(m, v, k, false, &c.MutableRare().m_subTextColorSrc,
                 &c.MutableRare().m_subTextColor);
      break;
    case ColumnKey::kSum:
      SourceText(m, v, k, &c.MutableRare().m_sumKind, &c.MutableRare().m_sumText,
                 &c.MutableRare().m_sumExpr);
      break;
    case ColumnKey::kSumText2:
      SourceText(m, v, k, &c.MutableRare().m_sumKind2, &c.MutableRare().m_sumText2,
                 &c.MutableRare().m_sumExpr2);
      break;
    case ColumnKey::kSubSum:
      SourceText(m, v, k, &c.MutableRare().m_subsumKind, &c.MutableRare().m_subsumText,
                 &c.MutableRare().m_subsumExpr);
      break;
    case ColumnKey::kSumPlusText:
      c.MutableRare().m_sumPlusText = v;
      break;
    case ColumnKey::kSumPlusText2:
      c.MutableRare().m_sumPlusText2 = v;
      break;
    case ColumnKey::kSumTextAlign:
      c.MutableRare().m_sumTextAlign = Align(v, c.Rare().m_sumTextAlign);
      break;
    case ColumnKey::kSumTextAlign2:
      c.MutableRare().m_sumTextAlign2 = Align(v, c.Rare().m_sumTextAlign2);
      break;
    case ColumnKey::kSumBgColor:
      c.SetRare(&CGridColumnRare::m_sumBackColor, static_cast<COLORREF>(Colour(v)));
      break;
    case ColumnKey::kSumTextColor:
      c.SetRare(&CGridColumnRare::m_sumTextColor, static_cast<COLORREF>(Colour(v)));
      break;
    case ColumnKey::kSumBgColor2:
      c.SetRare(&CGridColumnRare::m_sumBackColor2, static_cast<COLORREF>(Colour(v)));
      break;
    case ColumnKey::kSumTextColor2:
      c.SetRare(&CGridColumnRare::m_sumTextColor2, static_cast<COLORREF>(Colour(v)));
      break;
    case ColumnKey::kSumFontStyle:
      ParseFontStyle(v, &c.MutableRare().m_sumFontStyle);
      break;
    case ColumnKey::kDec:
    case ColumnKey::kDecao:
    case ColumnKey::kRound:
      Decimals(m, c, key, v, k);
      break;
    case ColumnKey::kMask:
      c.SetRare(&CGridColumnRare::m_mask, v);
      if (StartsWith(v, u'{')) {
        c.MutableRare().m_maskKind = SOURCE_EXPR;
        c.MutableRare().m_maskExpr = m->AddExpression(Expanded(v, k));
      }
      break;
    case ColumnKey::kDisplayFormat:
      c.MutableRare().m_displayFormat = v;
      if (StartsWith(v, u'{'))
        c.MutableRare().m_displayFormatExpr = m->AddExpression(Expanded(v, k));
      break;
    case ColumnKey::kEdit:
      if (Is(v, u"none")) {
        c.m_editKind = EDIT_NONE;
        ++m->m_nonEditableColCount;
      } else if (StartsWith(v, u'{')) {
        c.MutableRare().m_editExprText = Expanded(v, k);
        c.MutableRare().m_editExpr = m->AddExpression(c.Rare().m_editExprText);
      } else {
        c.m_editKind = EditKind(v);
      }
      break;
    case ColumnKey::kEditStyle:
      ApplyEditStyle(c, v);
      SplitListData(&c, false);
      break;
    case ColumnKey::kData:
      c.m_listData = v;
      SplitListData(&c, false);
      break;
    case ColumnKey::kListCount: {
      const int n = Number(v);
      c.MutableRare().m_listCount = n >= 1 && n <= 30 ? n : 10;
      break;
    }
    case ColumnKey::kListWidth:
      c.MutableRare().m_listWidth = Number(v);
      break;
    case ColumnKey::kListAlign:
      c.MutableRare().m_listAlign = Align(v, c.Rare().m_listAlign);
      break;
    case ColumnKey::kListLine:
      c.MutableRare().m_listLine = Is(v, u"false") ? 0 : 1;
      break;
    case ColumnKey::kListWheel:
      c.MutableRare().m_listWheel = Is(v, u"true");
      break;
    case ColumnKey::kComboCellClick:
      c.MutableRare().m_comboCellClick = Is(v, u"true");
      break;
    case ColumnKey::kSearchLookup:
      c.MutableRare().m_searchLookup = IsTrueOrOne(v);
      break;
    case ColumnKey::kLookupDisplay:
      if (value) c.MutableRare().m_lookupDisplay = v;
      break;
    case ColumnKey::kLookupDefaultString:
      if (value) c.MutableRare().m_lookupDefaultString = v;
      break;
    case ColumnKey::kMultiLine:
      c.MutableRare().m_multiLine = Is(v, u"true");
      break;
    case ColumnKey::kScroll:
      if (Is(v, u"none")) SetBits(&c.m_editOptions, 0x20, 0x1E0);
      if (Is(v, u"horz")) SetBits(&c.m_editOptions, 0x40, 0x1E0);
      if (Is(v, u"vert")) SetBits(&c.m_editOptions, 0x80, 0x1E0);
      if (Is(v, u"both")) SetBits(&c.m_editOptions, 0x100, 0x1E0);
      break;
    case ColumnKey::kReadOnly:
      if (Is(v, u"true")) SetBits(&c.m_editOptions, 0x8, 0x18);
      if (Is(v, u"false")) SetBits(&c.m_editOptions, 0x10, 0x18);
      break;
    case ColumnKey::kWordWrap:
      if (Is(v, u"none")) SetBits(&c.m_editOptions, 0x1, 0x7);
      if (Is(v, u"word")) SetBits(&c.m_editOptions, 0x2, 0x7);
      if (Is(v, u"wordex")) SetBits(&c.m_editOptions, 0x4, 0x7);
      break;
    case ColumnKey::kEditLimit:
      ParseSizeAndDecimals(v, &c.MutableRare().m_editLimit, &c.MutableRare().m_editLimitDec);
      break;
    case ColumnKey::kEditLimitText:
      ParseSizeAndDecimals(v, &c.MutableRare().m_editLimitText, &c.MutableRare().m_editLimitDec);
      break;
    case ColumnKey::kPassword:
      c.SetRare(&CGridColumnRare::m_passwordExpr, -1);
      if (StartsWith(v, u'{')) {
        c.MutableRare().m_passwordExpr = m->AddExpression(v);
      } else {
        c.MutableRare().m_password = IsFalseOrZero(v) ? 0 : 1;
      }
      break;
    case ColumnKey::kLanguage:
      c.MutableRare().m_language = Number(v);
      break;
    case ColumnKey::kAlwaysShowEditStyle:
      c.MutableRare().m_alwaysShowEditStyle = IsFalseOrZero(v) ? 0 : 1;
      break;
    case ColumnKey::kUseDateMask:
      if (Is(v, u"true")) c.MutableRare().m_useDateMask = 1;
      if (Is(v, u"false")) c.MutableRare().m_useDateMask = 0;
      break;
    case ColumnKey::kDateOrder:
      c.MutableRare().m_dateOrder = v;
      break;
    case ColumnKey::kDateMask:
      c.MutableRare().m_dateMask = v;
      break;
    case ColumnKey::kCheckBoxText:
      c.MutableRare().m_checkText = Expanded(v, k);
      break;
    case ColumnKey::kCheckBoxColor:
      if (StartsWith(v, u'{')) {
        c.MutableRare().m_checkColorSrc = CHECKCOLOR_EXPR;
        c.MutableRare().m_checkColor = m->AddExpression(Expanded(v, k));
      } else if (StartsWith(v, u'@')) {
        c.MutableRare().m_checkColorSrc = CHECKCOLOR_COLUMN;
        c.MutableRare().m_checkColor = m->AddColorName(Expanded(v.substr(1), k));
      } else {
        c.MutableRare().m_checkColorSrc = CHECKCOLOR_FIXED;
        c.MutableRare().m_checkColor = StrictColour(v);
      }
      break;
    case ColumnKey::kChangeDisabledCheckColor:
      c.MutableRare().m_changeDisabledCheckColor = Is(v, u"false") ? 0 : 1;
      break;
    case ColumnKey::kFontStyle:
    case ColumnKey::kBodyFontStyle:
      if (StartsWith(v, u'{')) {
        c.MutableRare().m_fontStyleExpr = m->AddExpression(Expanded(v, k));
      } else {
        c.SetRare(&CGridColumnRare::m_fontStyleExpr, -1);
        ParseFontStyle(v, &c.m_fontStyle);
      }
      break;
    case ColumnKey::kFontExpr:
      if (StartsWith(v, u'{')) c.MutableRare().m_fontExpr = m->AddExpression(Expanded(v, k));
      break;
    case ColumnKey::kCursor:
      if (StartsWith(v, u'{')) {
        c.MutableRare().m_cursor = -1;
        c.MutableRare().m_cursorTypeExpr = m->AddExpression(Expanded(v, k));
      } else {
        static constexpr std::u16string_view kWords[] = {u"hand", u"ibeam", u"cross",   u"no",
                                                         u"help", u"wait",  u"starting"};
        c.SetRare(&CGridColumnRare::m_cursor, 0);
        for (size_t i = 0; i < std::size(kWords); ++i)
          if (Is(v, kWords[i])) c.MutableRare().m_cursor = static_cast<int>(i) + 1;
      }
      break;
    case ColumnKey::kCursorExpr:
      if (StartsWith(v, u'{')) c.MutableRare().m_cursorExpr = m->AddExpression(Expanded(v, k));
      break;
    case ColumnKey::kImgCol:
      c.MutableRare().m_imageColumn = IsFalseOrZero(v) ? 0 : 1;
      break;
    case ColumnKey::kImgFitStyle:
      c.MutableRare().m_imageFitStyle = Number(v);
      break;
    case ColumnKey::kImgVAlign:
      c.MutableRare().m_imageVAlign = VAlign(v, c.Rare().m_imageVAlign);
      break;
    case ColumnKey::kImgHAlign:
      c.MutableRare().m_imageHAlign = Align(v, c.Rare().m_imageHAlign);
      break;
    case ColumnKey::kToolTipText:
      c.MutableRare().m_toolTipText = v;
      break;
    case ColumnKey::kToolTipColumn:
      c.MutableRare().m_toolTipColumn = v;
      break;
    case ColumnKey::kToolTipShow:
      if (Is(v, u"true")) c.MutableRare().m_toolTipShow = 1;
      if (Is(v, u"false")) c.MutableRare().m_toolTipShow = 0;
      break;
    case ColumnKey::kDragMode:
      c.MutableRare().m_dragMode = IsTrueOrOne(v);
      break;
    case ColumnKey::kDropMode:
      c.MutableRare().m_dropMode = IsTrueOrOne(v);
      break;
    case ColumnKey::kGteColumnType:
    case ColumnKey::kGteSummaryType:
    case ColumnKey::kNone:
      break;
  }
}

void ApplyCellFormatKey(CColumnModel* m, CGridHeaderCell* cell, CellKey key,
                        const std::u16string_view* value, int k, bool remembered) {
  if (!cell) return;
  CGridHeaderCell& c = *cell;
  const std::u16string_view v = value ? *value : std::u16string_view{};
  switch (key) {
    case CellKey::kId:
      c.m_id = Expanded(v, k);
      if (c.m_text.empty()) c.m_text = c.m_id;
      break;
    case CellKey::kTitle:
      SourceText(m, v, k, &c.m_textKind, &c.m_text, &c.m_textExpr);
      if (c.m_id.empty()) c.m_id = c.m_text;
      break;
    case CellKey::kShow:
      c.m_visible = IsFalseOrZero(v) ? 0 : 1;
      break;
    case CellKey::kAlign:
      c.m_align = Align(v, c.m_align);
      break;
    case CellKey::kVAlign:
      c.m_vAlign = VAlign(v, c.m_vAlign);
      break;
    case CellKey::kBgColor:
      c.m_backColor = static_cast<COLORREF>(Colour(v));
      break;
    case CellKey::kTextColor:
      c.m_textColor = static_cast<COLORREF>(Colour(v));
      break;
    case CellKey::kMask:
      c.m_mask = v;
      break;
    case CellKey::kFontStyle:
    case CellKey::kHeadFontStyle:
      ParseFontStyle(v, &c.m_fontStyle);
      break;
    case CellKey::kFixAlign:
      if (Is(v, u"true")) c.m_fixAlign = 1;
      break;
    case CellKey::kTopId:
      if (remembered && value) c.m_topId = v;
      break;
    case CellKey::kToolTipText:
      c.m_toolTipText = v;
      break;
    case CellKey::kHeadMove:
      if (value && Is(v, u"true")) c.m_headMove = 1;
      if (value && Is(v, u"false")) c.m_headMove = 0;
      break;
    case CellKey::kNone:
      break;
  }
}
