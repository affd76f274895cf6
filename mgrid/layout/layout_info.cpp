// LayoutInfo's reading and writing: the item path, the column, TREE, cell, SUPPRESS and
// CHILD attributes, the indicator and the background, each value kind checked before
// anything is stored.
#include "mgrid/layout/layout_info.h"

#include <string>
#include <vector>

#include "common/colour.h"
#include "mgrid/layout/keywords.h"
#include "mgrid/layout/layout_readers.h"
#include "mgrid/layout/layout_text.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

using plat::CComVariant;

namespace {

// A face name is cut to what a font description holds.
constexpr size_t kMaxFaceChars = 31;

std::u16string_view Text(const VARIANT& v) {
  return v.vt == VT_BSTR ? plat::BstrView(v.bstrVal) : std::u16string_view();
}
bool IsText(const VARIANT& v) { return v.vt == VT_BSTR; }
bool IsExpression(std::u16string_view v) { return !v.empty() && v[0] == u'@'; }

void SetOut(VARIANT* out, long n) {
  VariantClear(out);
  out->vt = VT_I4;
  out->lVal = n;
}
void SetOut(VARIANT* out, std::u16string_view text) {
  VariantClear(out);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Number: a text read as an integer, or VT_I4.
bool Number(const VARIANT& v, int* n) {
  if (v.vt == VT_I4) {
    *n = static_cast<int>(v.lVal);
    return true;
  }
  return IsText(v) && ReadIntegerText(Text(v), n);
}
// Boolean: "true" or "false" (folded), or VT_BOOL stored unchanged.
bool Boolean(const VARIANT& v, int* b) {
  if (v.vt == VT_BOOL) {
    *b = v.boolVal;
    return true;
  }
  if (!IsText(v)) return false;
  const int k = ParseBoolKeyword(Text(v));
  if (k < 0) return false;
  *b = k;
  return true;
}
// Colour: a text read leniently, or VT_I4.
bool Colour(const VARIANT& v, COLORREF* c) {
  if (v.vt == VT_I4) {
    *c = static_cast<COLORREF>(v.lVal);
    return true;
  }
  if (!IsText(v)) return false;
  *c = static_cast<COLORREF>(ParseColor(std::u16string(Text(v)).c_str(), TRUE));
  return true;
}

void Bind(CMGridLayoutHost* host, CMGridCellFormat* cell, int slot, std::u16string_view text) {
  if (host) cell->SetAttrExpression(slot, host->CompileExpression(text.substr(1)));
}

enum class Kind { kHeader, kView, kGroup, kSummary, kIndicator, kBackground };

// The attributes every cell kind shares (colours, border, font, align, margins); null when
// the name is none of them.
bool ReadCommon(const CMGridCellFormat& cell, std::u16string_view name, VARIANT* out) {
  if (name == u"color") return SetOut(out, static_cast<long>(cell.GetColor())), true;
  if (name == u"bgcolor") return SetOut(out, static_cast<long>(cell.GetBgColor())), true;
  if (name == u"bordercolor") return SetOut(out, static_cast<long>(cell.GetBorderColor())), true;
  if (name == u"borderstyle") return SetOut(out, BorderStyleToKeyword(cell.GetBorderStyle())), true;
  if (name == u"fontstyle") return SetOut(out, FontStyleToKeyword(cell.GetFontStyle())), true;
  if (name == u"fontsize") return SetOut(out, static_cast<long>(cell.GetFontSize())), true;
  if (name == u"fontname") return SetOut(out, cell.GetFontName()), true;
  if (name == u"align") return SetOut(out, AlignToKeyword(cell.GetAlign())), true;
  if (name == u"displayformat") return SetOut(out, cell.GetDisplayFormat()), true;
  static constexpr std::u16string_view kMargins[4] = {u"leftmargin", u"topmargin", u"rightmargin",
                                                      u"bottommargin"};
  for (int side = 0; side < 4; ++side)
    if (name == kMargins[side]) return SetOut(out, static_cast<long>(cell.GetMargin(side))), true;
  return false;
}

// 1 taken, 0 refused, -1 not a shared attribute.
int WriteCommon(CMGridCellFormat* cell, Kind kind, std::u16string_view name, const VARIANT& v,
                CMGridLayoutHost* host) {
  const std::u16string_view t = Text(v);
  const bool expr = IsText(v) && IsExpression(t);
  auto colour = [&](int slot, void (CMGridCellFormat::*set)(COLORREF)) {
    if (expr) {
      Bind(host, cell, slot, t);
      return 1;
    }
    COLORREF c = 0;
    if (!Colour(v, &c)) return 0;
    (cell->*set)(c);
    return 1;
  };
  if (name == u"color") return colour(kSlotColor, &CMGridCellFormat::SetColor);
  if (name == u"bgcolor") return colour(kSlotBgColor, &CMGridCellFormat::SetBgColor);
  if (name == u"bordercolor") return colour(kSlotBorderColor, &CMGridCellFormat::SetBorderColor);
  if (name == u"borderstyle") {
    const int style = IsText(v) ? ParseBorderStyle(t) : -1;
    if (style < 0) return 0;
    cell->SetBorderStyle(style);
    return 1;
  }
  if (name == u"fontstyle") {
    if (expr) return Bind(host, cell, kSlotFontStyle, t), 1;
    const int flags = IsText(v) ? ParseFontStyle(t) : -1;
    if (flags < 0) return 0;
    cell->SetFontStyle(flags);
    return 1;
  }
  if (name == u"fontsize") {
    if (expr) return Bind(host, cell, kSlotFontSize, t), 1;
    int n = 0;
    if (!Number(v, &n)) return 0;
    cell->SetFontSize(n);
    return 1;
  }
  if (name == u"fontname") {
    if (!IsText(v)) return 0;
    if (expr) return Bind(host, cell, kSlotFontName, t), 1;
    cell->SetFontName(t.substr(0, kMaxFaceChars));
    return 1;
  }
  if (name == u"align") {
    if (!IsText(v)) return 0;
    int flags = ParseAlignKeyword(t);
    if (flags == 0) return 0;
    if (flags == kAlignFull) {
      if (kind != Kind::kView && kind != Kind::kBackground) return 0;
      flags = -1;
    }
    cell->SetAlign(flags);
    return 1;
  }
  if (name == u"displayformat") {
    if (!IsText(v)) return 0;
    if (expr) return Bind(host, cell, kSlotDisplayFormat, t), 1;
    cell->SetDisplayFormat(t);
    return 1;
  }
  static constexpr std::u16string_view kMargins[4] = {u"leftmargin", u"topmargin", u"rightmargin",
                                                      u"bottommargin"};
  for (int side = 0; side < 4; ++side) {
    if (name != kMargins[side]) continue;
    int n = 0;
    if (!Number(v, &n) || n < 0) return 0;
    cell->SetMargin(side, n);
    return 1;
  }
  return -1;
}

CMGridColumn* FindColumn(CMGridColumnList* columns, std::u16string_view id) {
  auto* n = columns->FindIf([&](const CMGridColumn& c) { return c.id == id; });
  return n ? n->value() : nullptr;
}

CMGridGroupCell* FindGroup(CMGridColumn* c, std::u16string_view level) {
  int n = 0;
  if (!ReadIntegerText(level, &n)) return nullptr;
  auto* g = c->groups.FindIf([&](const CMGridGroupCell& cell) { return cell.level == n; });
  return g ? g->value() : nullptr;
}

std::u16string InputTypeNames(int flags) {
  std::u16string out;
  const std::pair<int, std::u16string_view> names[] = {
      {1, u"numeric"}, {8, u"password"}, {2, u"upper"}, {4, u"lower"}};
  for (const auto& [bit, name] : names) {
    if (!(flags & bit)) continue;
    if (!out.empty()) out += u',';
    out += name;
  }
  return out;
}

std::u16string EditorTypeName(int type) {
  static constexpr std::u16string_view kNames[] = {u"none",  u"edit",  u"combo", u"lookup",
                                                   u"check", u"image", u"radio", u"bar"};
  return type >= 0 && type < 8 ? std::u16string(kNames[type]) : std::u16string();
}

std::u16string BarSideName(int side) {
  switch (side) {
    case 1:
      return u"left";
    case 4:
      return u"right";
    case 8:
      return u"top";
    case 32:
      return u"bottom";
    default:
      return u"";
  }
}

// ---- Reading ----

void ReadCell(const CMGridCellFormat& cell, Kind kind, std::u16string_view name, VARIANT* out) {
  if (ReadCommon(cell, name, out)) return;
  if (kind == Kind::kHeader) {
    const auto& h = static_cast<const CMGridHeaderCell&>(cell);
    if (name == u"text") return SetOut(out, h.GetText());
    if (name == u"fix") return SetOut(out, static_cast<long>(h.fix));
    if (name == u"cursor") return SetOut(out, CursorIdToName(h.GetCursor()));
    if (name == u"imagepath") return SetOut(out, h.image_path);
    if (name == u"imagetype") return SetOut(out, (h.GetDrawType() & 2) ? u"stretch" : u"blt");
    if (name == u"check") return SetOut(out, static_cast<long>(h.check));
  } else if (kind == Kind::kView) {
    const auto& view = static_cast<const CMGridViewCell&>(cell);
    if (name == u"text") return SetOut(out, view.GetStoredText());
    if (name == u"cursor") return SetOut(out, CursorIdToName(view.GetCursor()));
    if (name == u"usedatemask") return SetOut(out, view.GetUseDateMask() ? u"TRUE" : u"FALSE");
    if (name == u"datemask") return SetOut(out, view.GetDateMask());
    if (name == u"dateorder") return SetOut(out, view.GetDateOrder());
  } else if (kind == Kind::kGroup) {
    if (name == u"text") return SetOut(out, static_cast<const CMGridGroupCell&>(cell).GetText());
  } else if (kind == Kind::kSummary) {
    if (name == u"text") return SetOut(out, static_cast<const CMGridSummaryCell&>(cell).GetText());
  }
}

void ReadChild(const CMGridEditInfo& e, std::u16string_view name, VARIANT* out) {
  if (name == u"type") return SetOut(out, EditorTypeName(e.type));
  if (name == u"subtype") {
    static constexpr std::u16string_view kNames[] = {u"none", u"popup", u"popupfix"};
    return SetOut(out, e.subtype >= 0 && e.subtype < 3 ? kNames[e.subtype] : u"");
  }
  if (name == u"limitlength") return SetOut(out, static_cast<long>(e.limit_length));
  if (name == u"decimal") return SetOut(out, static_cast<long>(e.decimal));
  if (name == u"ime") return SetOut(out, static_cast<long>(e.ime));
  if (name == u"inputtype") return SetOut(out, InputTypeNames(e.input_type));
  if (name == u"select") return SetOut(out, static_cast<long>(e.select));
  if (name == u"checktext") return SetOut(out, e.GetCheckText());
  if (name == u"radiotext") return SetOut(out, e.GetRadioText());
  if (name == u"showitemcount") return SetOut(out, static_cast<long>(e.show_item_count));
  if (name == u"comboitemlist") return SetOut(out, e.combo_item_text);
  if (name == u"lookupdataid") return SetOut(out, e.lookup_data_id);
  if (name == u"lookupcode") return SetOut(out, e.lookup_code);
  if (name == u"lookuptext") return SetOut(out, e.lookup_text);
  if (name == u"editable") return SetOut(out, e.GetStoredEditable());
  if (name == u"min") return SetOut(out, static_cast<long>(e.min));
  if (name == u"max") return SetOut(out, static_cast<long>(e.max));
  if (name == u"align") return SetOut(out, BarSideName(e.bar_side));
  if (name == u"color") return SetOut(out, static_cast<long>(e.bar_text_color));
  if (name == u"bgcolor") return SetOut(out, static_cast<long>(e.bar_color));
  if (name == u"text") return SetOut(out, e.GetText());
}

void ReadColumn(const CMGridLayoutRecords& r, const std::vector<std::u16string>& parts,
                VARIANT* out) {
  if (parts.size() < 2) return;
  CMGridColumn* c = FindColumn(r.columns, parts[0]);
  if (!c) return;
  const std::u16string& section = parts[1];
  if (section == u"refcolid" || section == u"referencecolumnid")
    return SetOut(out, c->ref_column_id);
  if (section == u"xl_cellformat") return SetOut(out, c->xl_cellformat);
  if (section == u"view") return SetOut(out, static_cast<long>(c->view_flag ? 1 : 0));
  if (section == u"index") return SetOut(out, static_cast<long>(c->index));
  if (section == u"<SUPPRESS>") {
    std::u16string ids;
    for (auto* s = c->suppress.GetHead(); s; s = s->next) {
      if (!ids.empty()) ids += u',';
      ids += s->value()->column_id;
    }
    return SetOut(out, ids);
  }
  if (parts.size() < 3) return;
  const std::u16string& name = parts[2];
  if (section == u"<TREE>") {
    if (!c->IsTreeColumn()) return;
    const CMGridRowTree& t = *r.tree;
    if (name == u"indentwidth") return SetOut(out, static_cast<long>(t.indent_width));
    if (name == u"thumbsize") return SetOut(out, static_cast<long>(t.thumb_size));
    if (name == u"iconsize") return SetOut(out, static_cast<long>(t.icon_size));
    if (name == u"hasline") return SetOut(out, static_cast<long>(t.hasline));
    if (name == u"levelcolumn") return SetOut(out, t.level_column);
    return;
  }
  if (section == u"<HEADER>") return ReadCell(c->header, Kind::kHeader, name, out);
  if (section == u"<VIEW>") return ReadCell(c->view, Kind::kView, name, out);
  if (section == u"<VIEWSUMMARY>") return ReadCell(c->summary, Kind::kSummary, name, out);
  if (section == u"<CHILD>") return ReadChild(c->edit, name, out);
  if (section == u"<GROUP>" && parts.size() >= 4) {
    if (CMGridGroupCell* g = FindGroup(c, name)) ReadCell(*g, Kind::kGroup, parts[3], out);
  }
}

// ---- Writing ----

bool WriteHeader(CMGridHeaderCell* h, std::u16string_view name, const VARIANT& v,
                 CMGridLayoutHost* host) {
  const std::u16string_view t = Text(v);
  if (name == u"text") {
    if (!IsText(v)) return false;
    if (IsExpression(t)) return Bind(host, h, kSlotText, t), true;
    h->SetText(t);
    return true;
  }
  if (name == u"fix") {
    if (v.vt != VT_I4 && v.vt != VT_BOOL) return false;
    h->fix = (v.vt == VT_I4 ? v.lVal : v.boolVal) != 0 ? 1 : 0;
    host->RefixColumns();
    return true;
  }
  if (name == u"cursor") {
    if (!IsText(v)) return false;
    if (IsExpression(t)) return Bind(host, h, kSlotCursor, t), true;
    h->cursor = ParseCursorName(t);
    return true;
  }
  if (name == u"imagepath") {
    if (!IsText(v)) return false;
    h->image_path = t;
    if (t.empty() || support::EqualNoCaseAscii(t, u"none")) {
      h->SetDrawType(0);
      return true;
    }
    h->SetOwnedImage(host->DownloadImage(t));
    if ((h->GetDrawType() & 3) == 0) h->SetDrawType(9);
    return true;
  }
  if (name == u"imagetype") {
    if (!IsText(v) || h->image_path.empty() || t == u"none") return false;
    h->SetDrawType(t == u"stretch" ? 10 : 9);
    return true;
  }
  if (name == u"check") {
    if (t == u"true" || t == u"1")
      h->check = 1;
    else if (t == u"false" || t == u"0")
      h->check = 0;
    else
      return false;
    return IsText(v);
  }
  return false;
}

bool WriteView(CMGridColumn* c, std::u16string_view name, const VARIANT& v,
               CMGridLayoutHost* host) {
  CMGridViewCell* view = &c->view;
  const std::u16string_view t = Text(v);
  if (name == u"text") {
    if (!IsText(v)) return false;
    if (IsExpression(t)) {
      view->SetText(t);
      Bind(host, view, kSlotText, t);
    } else {
      view->SetStaticText(t);
    }
    return true;
  }
  if (name == u"cursor") {
    if (!IsText(v)) return false;
    if (IsExpression(t)) return Bind(host, view, kSlotCursor, t), true;
    view->cursor = ParseCursorName(t);
    return true;
  }
  if (name == u"sort") {
    CComVariant n;
    if (FAILED(VariantChangeType(&n, &v, 0, VT_I4))) return false;
    view->sort = (n.lVal & 0xFFFF) != 0 ? 1 : 0;
    if (!view->sort) c->header.SetIconState(0);
    return true;
  }
  if (name == u"usedatemask") {
    int b = 0;
    if (!Boolean(v, &b)) return false;
    view->SetUseDateMask(b);
    return true;
  }
  if (name == u"datemask" || name == u"dateorder") {
    if (!IsText(v)) return false;
    name == u"datemask" ? view->SetDateMask(t) : view->SetDateOrder(t);
    return true;
  }
  return false;
}

bool WriteText(CMGridCellFormat* cell, Kind kind, const VARIANT& v, CMGridLayoutHost* host) {
  if (!IsText(v)) return false;
  const std::u16string_view t = Text(v);
  if (IsExpression(t)) return Bind(host, cell, kSlotText, t), true;
  if (kind == Kind::kGroup) static_cast<CMGridGroupCell*>(cell)->SetText(t);
  if (kind == Kind::kSummary) static_cast<CMGridSummaryCell*>(cell)->SetText(t);
  return true;
}

bool WriteChild(CMGridEditInfo* e, std::u16string_view name, const VARIANT& v,
                CMGridLayoutHost* host) {
  const std::u16string_view t = Text(v);
  int n = 0;
  if (name == u"type") {
    const int type = IsText(v) ? ParseEditorType(t) : -1;
    if (type < 0) return false;
    e->type = type;
    if (type == 4) {
      e->checked_picture = host->GetPicture(kPictureChecked);
      e->unchecked_picture = host->GetPicture(kPictureUnchecked);
    } else if (type == 6) {
      e->radio_on_picture = host->GetPicture(kPictureRadioOn);
      e->radio_off_picture = host->GetPicture(kPictureRadioOff);
    } else if (type == 5) {
      host->LoadImageColumns();
    }
    return true;
  }
  if (name == u"subtype") {
    if (!IsText(v)) return false;
    if (t == u"none")
      e->subtype = 0;
    else if (t == u"popup")
      e->subtype = 1;
    else if (t == u"popupfix")
      e->subtype = 2;
    else
      return false;
    return true;
  }
  if (name == u"limitlength") {
    if (!Number(v, &n) || n <= 0) return false;
    e->limit_length = n;
    return true;
  }
  if (name == u"decimal" || name == u"min" || name == u"max") {
    if (!Number(v, &n) || n < 0) return false;
    (name == u"decimal" ? e->decimal : name == u"min" ? e->min : e->max) = n;
    return true;
  }
  if (name == u"ime") {
    if (v.vt == VT_I4)
      e->ime = static_cast<int>(v.lVal);  // stored as given
    else if (IsText(v))
      e->ime = t == u"native" ? 1 : t == u"english" ? 2 : 0;
    else
      e->ime = 0;
    return true;
  }
  if (name == u"inputtype") {
    if (!IsText(v)) return false;
    e->input_type = ParseInputType(t);
    return true;
  }
  if (name == u"select") return Boolean(v, &e->select);
  if (name == u"showitemcount") return Number(v, &e->show_item_count);
  if (name == u"checktext") {
    if (!IsText(v)) return false;
    e->SetCheckText(t);
    return true;
  }
  if (name == u"comboitemlist") {
    if (!IsText(v)) return false;
    CMGridList<CMGridComboItem> items;
    // A list that does not read keeps the items there are.
    if (!ParseComboItemList(t, &items)) return false;
    e->combo_items = items;
    e->combo_item_text = t;
    return true;
  }
  if (name == u"lookupdataid") {
    if (!IsText(v)) return false;
    e->lookup_data_id = t;
    IDataSetU* dataset = nullptr;
    if (host->FindDataSet(t, &dataset) && dataset) {
      e->SetLookupDataSet(dataset);
      dataset->Release();
    }
    return true;
  }
  if (name == u"lookupcode" || name == u"lookuptext") {
    if (!IsText(v)) return false;
    (name == u"lookupcode" ? e->lookup_code : e->lookup_text) = t;
    return true;
  }
  if (name == u"editable" || name == u"text") {
    if (!IsText(v)) return false;
    if (IsExpression(t)) return Bind(host, e, kSlotText, t), true;
    name == u"editable" ? e->SetEditable(t) : e->SetText(t);
    return true;
  }
  if (name == u"align") {
    if (!IsText(v)) return false;
    const int side = ParseBarSide(t);
    if (side < 0) return false;
    e->bar_side = side;
    return true;
  }
  if (name == u"color" || name == u"bgcolor") {
    COLORREF c = 0;
    if (!Colour(v, &c) || (IsText(v) && IsExpression(t))) return false;
    (name == u"color" ? e->bar_text_color : e->bar_color) = c;
    return true;
  }
  return false;
}

bool WriteColumn(const CMGridLayoutRecords& r, CMGridLayoutHost* host,
                 const std::vector<std::u16string>& parts, const VARIANT& v) {
  if (parts.size() < 2) return false;
  CMGridColumn* c = FindColumn(r.columns, parts[0]);
  if (!c) return false;
  const std::u16string& section = parts[1];
  const std::u16string_view t = Text(v);
  if (section == u"refcolid" || section == u"referencecolumnid" || section == u"xl_cellformat") {
    if (!IsText(v)) return false;
    (section == u"xl_cellformat" ? c->xl_cellformat : c->ref_column_id) = t;
    return true;
  }
  if (section == u"index") return Number(v, &c->index);
  if (section == u"view") {
    // Only a number or a truth value: the text "false" is refused.
    if (v.vt != VT_I4 && v.vt != VT_BOOL) return false;
    const bool shown = (v.vt == VT_I4 ? v.lVal : v.boolVal) != 0;
    c->view_flag = shown ? 1 : 0;
    if (!shown) host->OnColumnHidden(*c);
    host->SetColumnViewInXml(c->id, u"view", shown ? u"true" : u"false");
    return true;
  }
  if (section == u"<SUPPRESS>") {
    if (!IsText(v)) return false;
    std::vector<std::u16string> ids;
    SplitByDelimiter(&ids, t, u",", u" \t\r\n", 0);
    c->suppress.RemoveAll();
    for (const std::u16string& id : ids)
      if (!id.empty()) c->suppress.AddTail(CMGridSuppressEntry{id, nullptr, -1});
    host->BindSuppressColumns();
    return true;
  }
  if (parts.size() < 3) return false;
  const std::u16string& name = parts[2];
  if (section == u"<TREE>") {
    CMGridRowTree& tree = *r.tree;
    int n = 0;
    if (name == u"indentwidth" || name == u"thumbsize" || name == u"iconsize") {
      if (!Number(v, &n) || n < 0) return false;
      (name == u"indentwidth" ? tree.indent_width
       : name == u"thumbsize" ? tree.thumb_size
                              : tree.icon_size) = n;
      return true;
    }
    if (name == u"hasline") return Boolean(v, &tree.hasline);
    if (name == u"levelcolumn") {
      if (!IsText(v)) return false;
      const bool differs = !support::EqualNoCaseAscii(tree.level_column, t);
      tree.level_column = t;
      if (differs) host->RebuildTreeRows();
      return true;
    }
    return false;
  }
  if (section == u"<CHILD>") return WriteChild(&c->edit, name, v, host);
  Kind kind;
  CMGridCellFormat* cell;
  std::u16string_view attr = name;
  if (section == u"<HEADER>") {
    kind = Kind::kHeader;
    cell = &c->header;
  } else if (section == u"<VIEW>") {
    kind = Kind::kView;
    cell = &c->view;
  } else if (section == u"<VIEWSUMMARY>") {
    kind = Kind::kSummary;
    cell = &c->summary;
  } else if (section == u"<GROUP>" && parts.size() >= 4) {
    kind = Kind::kGroup;
    cell = FindGroup(c, name);
    attr = parts[3];
    if (!cell) return false;
  } else {
    return false;
  }
  const int common = WriteCommon(cell, kind, attr, v, host);
  if (common >= 0) return common == 1;
  if (kind == Kind::kHeader) return WriteHeader(&c->header, attr, v, host);
  if (kind == Kind::kView) return WriteView(c, attr, v, host);
  if (attr == u"text") return WriteText(cell, kind, v, host);
  return false;
}

bool WriteIndicator(const CMGridLayoutRecords& r, CMGridLayoutHost* host, std::u16string_view name,
                    const VARIANT& v) {
  CMGridIndicator* ind = r.indicator;
  if (name == u"width") {
    int n = 0;
    if (!Number(v, &n) || n < 0) return false;
    const int old = ind->width == -100 ? 0 : ind->width;
    ind->width = n;
    host->OffsetColumns(n - old);
    return true;
  }
  if (name == u"indexnumber") return Boolean(v, &ind->index_number);
  if (name == u"leftmargin" || name == u"rightmargin" || name == u"topmargin" ||
      name == u"bottommargin" || name == u"displayformat")
    return false;
  return WriteCommon(ind, Kind::kIndicator, name, v, host) == 1;
}

bool WriteBackground(const CMGridLayoutRecords& r, CMGridLayoutHost* host, std::u16string_view name,
                     const VARIANT& v) {
  CMGridBackground* b = r.background;
  const std::u16string_view t = Text(v);
  int n = 0;
  bool taken = false;
  if (name == u"align" || name == u"bgcolor" || name == u"bordercolor") {
    taken = WriteCommon(b, Kind::kBackground, name, v, host) == 1;
  } else if (name == u"borderstyle") {
    const int style = IsText(v) ? ParseWindowBorder(t) : -1;
    if (style < 0) return false;
    host->ApplyWindowBorder(style);
    taken = true;
  } else if (name == u"backimage") {
    taken = Boolean(v, &b->back_image);
  } else if (name == u"imagepath") {
    if (!IsText(v)) return false;
    b->SetImage(host->DownloadImage(t));
    b->image_path = t;
    taken = true;
  } else if (name == u"alphablendrate" || name == u"alpharate") {
    if (!Number(v, &n) || n < 0 || n > 100) return false;
    b->SetAlphaRate(n);
    taken = true;
  } else if (name == u"transparent" || name == u"trans") {
    taken = Boolean(v, &b->transparent);
  } else if (name == u"transparentcolor" || name == u"transcolor") {
    COLORREF c = 0;
    if (!Colour(v, &c) || (IsText(v) && IsExpression(t))) return false;
    b->SetTransparentColor(c);
    taken = true;
  }
  if (taken) host->ApplyBackgroundMode();
  return taken;
}

std::vector<std::u16string> SplitItem(std::u16string_view item) {
  std::vector<std::u16string> parts;
  SplitByDelimiter(&parts, item, u"::", u"", 0);
  return parts;
}

}  // namespace

void GetLayoutInfo(const CMGridLayoutRecords& r, std::u16string_view info_type,
                   std::u16string_view item, VARIANT* out) {
  VariantClear(out);
  const std::vector<std::u16string> parts = SplitItem(item);
  if (support::EqualNoCaseAscii(info_type, u"columninfo")) return ReadColumn(r, parts, out);
  if (parts.empty()) return;
  const std::u16string& name = parts[0];
  if (support::EqualNoCaseAscii(info_type, u"indicatorinfo")) {
    if (name == u"width") return SetOut(out, static_cast<long>(r.indicator->width));
    if (name == u"indexnumber") return SetOut(out, static_cast<long>(r.indicator->index_number));
    if (name.find(u"margin") != std::u16string::npos || name == u"displayformat") return;
    ReadCommon(*r.indicator, name, out);
    return;
  }
  if (support::EqualNoCaseAscii(info_type, u"backgroundinfo")) {
    const CMGridBackground& b = *r.background;
    if (name == u"align") return SetOut(out, AlignToKeyword(b.GetAlign()));
    if (name == u"bgcolor") return SetOut(out, static_cast<long>(b.GetBgColor()));
    if (name == u"bordercolor") return SetOut(out, static_cast<long>(b.GetBorderColor()));
    if (name == u"backimage") return SetOut(out, b.HasBackImage() ? 1L : 0L);
    if (name == u"borderstyle" && r.window_border)
      return SetOut(out, WindowBorderToKeyword(*r.window_border));
    if (name == u"imagepath") return SetOut(out, b.image_path);
    if (name == u"alphablendrate" || name == u"alpharate")
      return SetOut(out, static_cast<long>(b.GetAlphaRate()));
    if (name == u"transparent" || name == u"trans")
      return SetOut(out, static_cast<long>(b.transparent));
    if (name == u"transparentcolor" || name == u"transcolor")
      return SetOut(out, static_cast<long>(b.GetTransparentColor()));
  }
}

bool PutLayoutInfo(const CMGridLayoutRecords& r, CMGridLayoutHost* host,
                   std::u16string_view info_type, std::u16string_view item, const VARIANT& value) {
  const std::vector<std::u16string> parts = SplitItem(item);
  if (support::EqualNoCaseAscii(info_type, u"columninfo"))
    return WriteColumn(r, host, parts, value);
  if (parts.empty()) return false;
  if (support::EqualNoCaseAscii(info_type, u"indicatorinfo"))
    return WriteIndicator(r, host, parts[0], value);
  if (support::EqualNoCaseAscii(info_type, u"backgroundinfo"))
    return WriteBackground(r, host, parts[0], value);
  return false;
}
