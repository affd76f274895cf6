// The layout readers. Element and attribute names are case-sensitive, keywords fold A to Z.
// Blank text between elements is dropped as the page's XML document drops it; a comment, a
// processing instruction or other text directly in a COLUMN fails the layout.
#include "mgrid/layout/layout_readers.h"

#include <string>
#include <vector>

#include "common/colour.h"
#include "mgrid/layout/keywords.h"
#include "mgrid/layout/layout_text.h"
#include "support/ascii.h"

using plat::xml::Node;

namespace {

// The readers only walk their documents (and free the parts read).
constexpr plat::xml::Document::Use kReadOnly = plat::xml::Document::Use::kReadOnly;

// An element's attributes, read by name.
struct Attrs {
  const Node& node;
  bool Get(std::u16string_view name, std::u16string* value) const {
    bool present = false;
    *value = node.Attribute(name, &present);
    return present;
  }
  // The first of two names that is present.
  bool Get2(std::u16string_view first, std::u16string_view second, std::u16string* value) const {
    return Get(first, value) || Get(second, value);
  }
};

bool IsExpression(std::u16string_view v) { return !v.empty() && v[0] == u'@'; }

// Compiles an '@' value and binds it to the slot; a failed compile binds nothing (the
// engine has reported it).
void Bind(CMGridLayoutHost* host, CMGridCellFormat* cell, int slot, std::u16string_view value) {
  if (host) cell->SetAttrExpression(slot, host->CompileExpression(value.substr(1)));
}

COLORREF Color(const std::u16string& v) {
  return static_cast<COLORREF>(ParseColor(v.c_str(), TRUE));
}

void SetBool(const std::u16string& v, int* field) {
  int b = ParseBoolKeyword(v);
  if (b >= 0) *field = b;
}

void SetInt(const std::u16string& v, int* field) { ReadIntegerText(v, field); }

// The element's text as the page's document gives it: its descendant text without the
// white space around it.
std::u16string ElementText(const Node& n) {
  std::u16string t = n.TextContent();
  size_t b = 0, e = t.size();
  while (b < e && support::IsSpace(t[b])) ++b;
  while (e > b && support::IsSpace(t[e - 1])) --e;
  return t.substr(b, e - b);
}

// A node that may stand between elements: an element or blank text.
bool IsElementOrBlank(const Node& n) { return n.IsElement() || n.IsBlankText(); }

enum class CellKind { kHeader, kView, kSummary, kGroup, kIndicator };

// The text attribute, or a TEXT child: '@' binds slot 7; a literal is stored.
template <class Cell>
void ApplyText(Cell* cell, CellKind kind, std::u16string_view value, CMGridLayoutHost* host) {
  if (IsExpression(value)) {
    if constexpr (std::is_same_v<Cell, CMGridViewCell>) cell->SetText(value);  // keeps the '@'
    Bind(host, cell, kSlotText, value);
    return;
  }
  if constexpr (std::is_same_v<Cell, CMGridViewCell>) {
    cell->SetStaticText(value);
  } else {
    cell->SetText(value);
  }
  (void)kind;
}

void ApplyDisplayFormat(CMGridCellFormat* cell, std::u16string_view value, CMGridLayoutHost* host) {
  if (IsExpression(value)) {
    Bind(host, cell, kSlotDisplayFormat, value);
  } else {
    cell->SetDisplayFormat(value);
  }
}

void ApplyAlign(CMGridCellFormat* cell, const std::u16string& v) {
  int flags = ParseAlignKeyword(v);
  if (flags == kAlignFull) flags = -1;  // the full-cell placement
  if (flags != 0) cell->SetAlign(flags);
}

// Colour, border, font, align and margin attributes shared by the cells.
void ReadCommonFormat(const Attrs& a, CMGridCellFormat* cell, CMGridLayoutHost* host) {
  std::u16string v;
  if (a.Get(u"color", &v))
    IsExpression(v) ? Bind(host, cell, kSlotColor, v) : cell->SetColor(Color(v));
  if (a.Get(u"bgcolor", &v))
    IsExpression(v) ? Bind(host, cell, kSlotBgColor, v) : cell->SetBgColor(Color(v));
  if (a.Get(u"bordercolor", &v))
    IsExpression(v) ? Bind(host, cell, kSlotBorderColor, v) : cell->SetBorderColor(Color(v));
  if (a.Get(u"borderstyle", &v)) {
    int style = ParseBorderStyle(v);
    if (style >= 0) cell->SetBorderStyle(style);
  }
  if (a.Get(u"fontstyle", &v)) {
    if (IsExpression(v)) {
      Bind(host, cell, kSlotFontStyle, v);
    } else if (int flags = ParseFontStyle(v); flags >= 0) {
      cell->SetFontStyle(flags);
    }
  }
  if (a.Get(u"fontsize", &v)) {
    if (IsExpression(v)) {
      Bind(host, cell, kSlotFontSize, v);
    } else {
      int size = cell->GetStoredFontSize();
      if (ReadIntegerText(v, &size)) cell->SetFontSize(size);
    }
  }
  if (a.Get(u"fontname", &v))
    IsExpression(v) ? Bind(host, cell, kSlotFontName, v) : cell->SetFontName(v);
  if (a.Get(u"align", &v)) ApplyAlign(cell, v);
  static constexpr std::u16string_view kMargins[4] = {u"leftmargin", u"topmargin", u"rightmargin",
                                                      u"bottommargin"};
  // Read in the order left, right, top, bottom.
  for (int side : {0, 2, 1, 3}) {
    if (a.Get(kMargins[side], &v)) {
      int m = cell->GetMargin(side);
      if (ReadIntegerText(v, &m)) cell->SetMargin(side, m);
    }
  }
}

void ReadCursor(const Attrs& a, CMGridCellFormat* cell, int* cursor, CMGridLayoutHost* host) {
  std::u16string v;
  if (!a.Get(u"cursor", &v)) return;
  if (IsExpression(v)) {
    Bind(host, cell, kSlotCursor, v);
  } else {
    *cursor = ParseCursorName(v);  // an unknown keyword stores 0
  }
}

bool ReadRect(const Attrs& a, CMGridCellRect* r) {
  std::u16string v;
  int* fields[4] = {&r->left, &r->right, &r->top, &r->bottom};
  static constexpr std::u16string_view kNames[4] = {u"left", u"right", u"top", u"bottom"};
  for (int i = 0; i < 4; ++i) {
    if (!a.Get(kNames[i], &v)) return false;
    SetInt(v, fields[i]);
  }
  r->base_left = r->left;
  r->base_right = r->right;
  return true;
}

// TEXT and DISPLAYFORMAT children, read after the attributes (so they win).
template <class Cell>
void ReadTextChildren(const Node& element, Cell* cell, CellKind kind, CMGridLayoutHost* host) {
  element.ForEachChildElement([&](const Node& c) {
    if (c.HasName(u"TEXT")) {
      ApplyText(cell, kind, ElementText(c), host);
    } else if (c.HasName(u"DISPLAYFORMAT")) {
      ApplyDisplayFormat(cell, ElementText(c), host);
    }
  });
}

// text, then the common format, then cursor and displayformat, in the reading order.
template <class Cell>
void ReadCellAttrs(const Attrs& a, Cell* cell, CellKind kind, int* cursor, CMGridLayoutHost* host) {
  std::u16string v;
  if (a.Get(u"text", &v)) ApplyText(cell, kind, v, host);
  if constexpr (std::is_same_v<Cell, CMGridGroupCell>) {
    if (a.Get(u"level", &v)) SetInt(v, &cell->level);
  }
  ReadCommonFormat(a, cell, host);
  if (cursor) ReadCursor(a, cell, cursor, host);
  if (a.Get(u"displayformat", &v)) ApplyDisplayFormat(cell, v, host);
}

int ParseHeader(const Node& e, CMGridHeaderCell* h, CMGridLayoutHost* host) {
  Attrs a{e};
  if (!ReadRect(a, &h->rect)) return 0;
  std::u16string v;
  if (a.Get(u"fix", &v)) SetBool(v, &h->fix);
  ReadCellAttrs(a, h, CellKind::kHeader, &h->cursor, host);
  if (a.Get(u"imagepath", &v)) {
    if (v.empty()) return 0;
    h->image_path = v;
    h->SetOwnedImage(host ? host->DownloadImage(v) : nullptr);
    if ((h->GetDrawType() & 3) == 0) h->SetDrawType(9);
  }
  if (a.Get(u"imagetype", &v) && !h->image_path.empty() && v == u"stretch") h->SetDrawType(10);
  if (a.Get(u"check", &v)) SetBool(v, &h->check);
  ReadTextChildren(e, h, CellKind::kHeader, host);
  return 1;
}

int ParseView(const Node& e, CMGridViewCell* view, CMGridLayoutHost* host) {
  Attrs a{e};
  if (!ReadRect(a, &view->rect)) return 0;
  ReadCellAttrs(a, view, CellKind::kView, &view->cursor, host);
  std::u16string v;
  if (a.Get(u"usedatemask", &v)) {
    int use = view->GetUseDateMask();
    SetBool(v, &use);
    view->SetUseDateMask(use);
  }
  if (a.Get(u"datemask", &v)) view->SetDateMask(v);
  if (a.Get(u"dateorder", &v)) view->SetDateOrder(v);
  if (a.Get(u"sort", &v)) view->sort = support::EqualNoCaseAscii(v, u"true") ? 1 : 0;
  ReadTextChildren(e, view, CellKind::kView, host);
  return 1;
}

int ParseViewSummary(const Node& e, CMGridSummaryCell* s, CMGridLayoutHost* host) {
  ReadCellAttrs(Attrs{e}, s, CellKind::kSummary, nullptr, host);
  ReadTextChildren(e, s, CellKind::kSummary, host);
  return 1;
}

int ParseGroup(const Node& e, CMGridGroupList* groups, CMGridLayoutHost* host) {
  CMGridGroupCell g;
  ReadCellAttrs(Attrs{e}, &g, CellKind::kGroup, nullptr, host);
  ReadTextChildren(e, &g, CellKind::kGroup, host);
  groups->AddTail(g);
  return 1;
}

int ParseSuppress(const Node& e, CMGridSuppressList* list) {
  e.ForEachChildElement([&](const Node& c) {
    if (c.HasName(u"REFCOLID") || c.HasName(u"REFERENCECOLUMNID"))
      list->AddTail(CMGridSuppressEntry{ElementText(c), nullptr, -1});
  });
  return 1;
}

int ParseTree(const Node& e, CMGridRowTree* tree) {
  Attrs a{e};
  std::u16string v;
  int n = 0;
  if (a.Get(u"type", &v) && ReadIntegerText(v, &n) && n >= 0 && n <= 2) tree->type = n;
  if (a.Get(u"expand", &v)) SetBool(v, &tree->expand);
  if (a.Get(u"levelcolumn", &v)) tree->level_column = v;
  if (a.Get(u"hasline", &v)) SetBool(v, &tree->hasline);
  for (auto [name, field] :
       {std::pair{u"indentwidth", &tree->indent_width}, std::pair{u"thumbsize", &tree->thumb_size},
        std::pair{u"iconsize", &tree->icon_size}}) {
    n = 0;
    if (a.Get(name, &v) && ReadIntegerText(v, &n) && n > 0) *field = n;
  }
  if (a.Get(u"imageccolumn", &v)) tree->image_c_column = v;
  if (a.Get(u"imageecolumn", &v)) tree->image_e_column = v;
  return 1;
}

int ReadComboItems(const Node& parent, CMGridList<CMGridComboItem>* items) {
  parent.ForEachChildElement([&](const Node& c) {
    if (!c.HasName(u"COMBOITEM")) return;
    CMGridComboItem item;
    item.code = c.Attribute(u"code");
    item.text = c.Attribute(u"text");
    items->AddTail(item);
  });
  return 1;
}

}  // namespace

bool ReadIntegerText(std::u16string_view text, int* value) {
  if (text.size() > kMaxIntegerChars) return false;
  size_t i = 0;
  while (i < text.size() && support::IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long n = 0;
  for (; i < text.size() && support::IsDigit(text[i]); ++i) {
    n = n * 10 + (text[i] - u'0');
    if (n > 0x7FFFFFFFLL) n = 0x7FFFFFFFLL;  // held within int like the platform's reader
  }
  *value = static_cast<int>(negative ? -n : n);
  return true;
}

namespace {

// Reads one COLUMN element and appends its column; 0 when it fails (nothing appended). Kept
// out of line: the reading of columns below columns recurses, the column record does not.
__attribute__((noinline)) int ReadColumn(const Node& e, CMGridColumnList* columns,
                                         CMGridRowTree* tree, CMGridLayoutHost* host) {
  CMGridColumn col;
  Attrs a{e};
  std::u16string v;
  if (!a.Get(u"id", &col.id)) return 0;
  if (a.Get2(u"referencecolumnid", u"refcolid", &v)) col.ref_column_id = v;
  if (a.Get(u"view", &v)) SetBool(v, &col.view_flag);
  if (a.Get(u"xl_cellformat", &v)) col.xl_cellformat = v;
  if (a.Get(u"index", &v)) SetInt(v, &col.index);
  for (Node c = e.FirstChild(); c; c = c.NextSibling()) {
    if (!IsElementOrBlank(c)) return 0;
    if (!c.IsElement()) continue;
    int ok = 1;
    if (c.HasName(u"HEADER")) {
      ok = ParseHeader(c, &col.header, host);
    } else if (c.HasName(u"VIEW")) {
      ok = ParseView(c, &col.view, host);
    } else if (c.HasName(u"VIEWSUMMARY")) {
      ok = ParseViewSummary(c, &col.summary, host);
    } else if (c.HasName(u"GROUP")) {
      ok = ParseGroup(c, &col.groups, host);
    } else if (c.HasName(u"SUPPRESS")) {
      ok = ParseSuppress(c, &col.suppress);
    } else if (c.HasName(u"CHILD")) {
      ok = ParseChild(c, &col.edit, host);
    } else if (c.HasName(u"TREE")) {
      col.tree_flag = 1;
      if (tree) ok = ParseTree(c, tree);
    }
    if (!ok) return 0;
  }
  columns->AddTail(col);
  return 1;
}

// Reads the COLUMN elements below the node, at any depth, in document order: a column as soon
// as the walk meets it, then the columns below it. A column's elements are not looked at
// again once it and the columns below it are read, so they are freed then, while warm (a
// large layout's tree does not fit the cache; a walk that came back to it later met it cold).
int ReadColumnsBelow(plat::xml::Document* doc, const Node& n, CMGridColumnList* columns,
                     CMGridRowTree* tree, CMGridLayoutHost* host) {
  for (Node c = n.FirstChild(); c;) {
    const Node next = c.NextSibling();
    if (c.IsElement()) {
      const bool column = c.HasName(u"COLUMN");
      if (column && !ReadColumn(c, columns, tree, host)) return 0;
      if (!ReadColumnsBelow(doc, c, columns, tree, host)) return 0;
      if (column) doc->Remove(c);
    }
    c = next;
  }
  return 1;
}

}  // namespace

int ParseColumnInfo(std::u16string_view text, CMGridColumnList* columns, CMGridRowTree* tree,
                    CMGridLayoutHost* host) {
  plat::xml::Document doc;
  if (!LoadXmlText(&doc, PrepareXmlText(text), kReadOnly)) return 0;
  const Node root = doc.Root();
  if (root.HasName(u"COLUMN") && !ReadColumn(root, columns, tree, host)) return 0;
  return ReadColumnsBelow(&doc, root, columns, tree, host);
}

int ParseChild(const Node& element, CMGridEditInfo* edit, CMGridLayoutHost* host) {
  Attrs a{element};
  std::u16string v;
  if (a.Get(u"type", &v)) {
    int type = ParseEditorType(v);
    if (type >= 0) edit->type = type;
    if (type == 4 && host) {
      edit->checked_picture = host->GetPicture(kPictureChecked);
      edit->unchecked_picture = host->GetPicture(kPictureUnchecked);
    } else if (type == 6 && host) {
      edit->radio_on_picture = host->GetPicture(kPictureRadioOn);
      edit->radio_off_picture = host->GetPicture(kPictureRadioOff);
    }
  }
  if (a.Get(u"checktext", &v)) edit->SetCheckText(v);
  if (a.Get(u"radiotext", &v)) edit->SetRadioText(v);
  if (a.Get(u"subtype", &v)) {
    int s = ParseEditorSubtype(v);
    if (s >= 0) edit->subtype = s;
  }
  if (a.Get(u"limitlength", &v)) SetInt(v, &edit->limit_length);
  if (a.Get(u"inputtype", &v)) edit->input_type = ParseInputType(v);
  if (a.Get(u"ime", &v)) {
    int m = ParseImeMode(v);
    if (m >= 0) edit->ime = m;
  }
  if (a.Get(u"select", &v)) SetBool(v, &edit->select);
  if (a.Get(u"decimal", &v)) SetInt(v, &edit->decimal);
  if (a.Get(u"showitemcount", &v)) SetInt(v, &edit->show_item_count);
  if (a.Get(u"lookupdataid", &v)) {
    edit->lookup_data_id = v;
    IDataSetU* dataset = nullptr;
    if (host && host->FindDataSet(v, &dataset) && dataset) {
      edit->SetLookupDataSet(dataset);
      dataset->Release();
    }
  }
  if (a.Get(u"lookupcode", &v)) edit->lookup_code = v;
  if (a.Get(u"lookuptext", &v)) edit->lookup_text = v;
  if (a.Get(u"editable", &v)) {
    if (IsExpression(v)) {
      Bind(host, edit, kSlotText, v);
    } else {
      edit->SetEditable(v);
    }
  }
  if (a.Get(u"min", &v)) SetInt(v, &edit->min);
  if (a.Get(u"max", &v)) SetInt(v, &edit->max);
  if (a.Get(u"align", &v)) {
    int side = ParseBarSide(v);
    if (side >= 0) edit->bar_side = side;
  }
  if (a.Get(u"bgcolor", &v)) edit->bar_color = Color(v);
  if (a.Get(u"color", &v)) edit->bar_text_color = Color(v);
  if (a.Get(u"text", &v)) {
    edit->SetText(v);
    if (IsExpression(v)) Bind(host, edit, kSlotText, v);
  }
  return ReadComboItems(element, &edit->combo_items);
}

int ParseComboItemList(std::u16string_view text, CMGridList<CMGridComboItem>* items) {
  plat::xml::Document doc;
  if (!LoadXmlText(&doc, text, kReadOnly)) return 0;
  return ReadComboItems(doc.Root(), items);
}

int ParseIndicatorInfo(std::u16string_view text, CMGridIndicator* indicator,
                       CMGridLayoutHost* host) {
  plat::xml::Document doc;
  if (!LoadXmlText(&doc, PrepareXmlText(text), kReadOnly)) return 0;
  Node root = doc.Root();
  Attrs a{root};
  std::u16string v;
  if (a.Get(u"width", &v)) SetInt(v, &indicator->width);
  ReadCommonFormat(a, indicator, host);
  if (a.Get(u"indexnumber", &v)) SetBool(v, &indicator->index_number);
  return 1;
}

int ParseBackgroundInfo(std::u16string_view text, CMGridBackground* background,
                        CMGridLayoutHost* host) {
  plat::xml::Document doc;
  if (!LoadXmlText(&doc, PrepareXmlText(text), kReadOnly)) return 0;
  Node root = doc.Root();
  Attrs a{root};
  std::u16string v;
  if (a.Get(u"bgcolor", &v))
    IsExpression(v) ? Bind(host, background, kSlotBgColor, v) : background->SetBgColor(Color(v));
  // A keyword outside the table leaves the style; the border is applied again either way.
  if (a.Get(u"borderstyle", &v) && host) host->ApplyWindowBorder(ParseWindowBorder(v));
  if (a.Get(u"bordercolor", &v))
    IsExpression(v) ? Bind(host, background, kSlotBorderColor, v)
                    : background->SetBorderColor(Color(v));
  if (a.Get(u"backimage", &v)) SetBool(v, &background->back_image);
  if (a.Get(u"imagepath", &v)) background->SetImage(host ? host->DownloadImage(v) : nullptr);
  if (a.Get(u"align", &v)) ApplyAlign(background, v);
  if (a.Get2(u"alphablendrate", u"alpharate", &v)) {
    int rate = background->GetAlphaRate();
    if (ReadIntegerText(v, &rate)) background->SetAlphaRate(rate);
  }
  if (a.Get2(u"transparent", u"trans", &v)) SetBool(v, &background->transparent);
  if (a.Get2(u"transparentcolor", u"transcolor", &v)) background->SetTransparentColor(Color(v));
  return 1;
}

int ParseMenuItem(const Node& element, CMGridMenuItem* item, int depth) {
  if (!element.IsElement() || depth > kMaxMenuDepth) return 0;
  Attrs a{element};
  std::u16string v;
  if (!a.Get(u"text", &item->text)) return 0;
  if (item->IsSeparator()) return 1;
  if (!a.Get(u"code", &v)) return 0;
  int code = 0;
  if (!ReadIntegerText(v, &code)) return 0;
  item->code = code;
  if (a.Get(u"enable", &v) && support::EqualNoCaseAscii(v, u"false")) item->state = 0;
  for (Node c = element.FirstChild(); c; c = c.NextSibling()) {
    if (c.IsBlankText()) continue;
    CMGridMenuItem sub;
    if (!ParseMenuItem(c, &sub, depth + 1)) return 0;
    item->sub_items.push_back(std::move(sub));
  }
  return 1;
}

int ParseMenuInfo(std::u16string_view text, CMGridMenuList* items) {
  plat::xml::Document doc;
  if (!LoadXmlText(&doc, text, kReadOnly)) return 0;
  for (Node c = doc.Root().FirstChild(); c; c = c.NextSibling()) {
    if (c.IsBlankText()) continue;
    CMGridMenuItem item;
    if (!ParseMenuItem(c, &item)) return 0;
    items->push_back(std::move(item));
  }
  return 1;
}
