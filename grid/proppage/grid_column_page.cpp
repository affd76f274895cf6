// The grid's column page: its dialog, the column tree's handlers (selection, Add, Child,
// Modify, Delete, Up, Down, Reset), the control modes, the colour swatches and Apply.
#include "grid/proppage/grid_column_page.h"

#include "common/colour.h"
#include "grid/core/lugrid_control.h"
#include "grid/proppage/grid_props.h"
#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/objects.h"
#include "platform/web/page.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/controls.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "support/ascii.h"

using namespace grid_column_page;
using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::ComQuery;
using plat::win::DialogItem;
using plat::win::DialogTemplate;
using TreeItem = CColumnTree::Item;

namespace {

constexpr DWORD kVisible = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEdit = kVisible | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kCombo = kVisible | CBS_DROPDOWN | WS_VSCROLL;
constexpr DWORD kSwatchStyle = WS_VISIBLE | SS_NOTIFY | WS_BORDER;

constexpr std::u16string_view kViewSummaries[] = {u"None", u"Lower", u"Upper"};
constexpr std::u16string_view kCursors[] = {u"Hand", u"IBeam", u"Cross", u"No", u"Help", u"Arrow"};
constexpr std::u16string_view kEditTypes[] = {u"None",  u"Upper",      u"Lower",      u"Numeric",
                                              u"Alpha", u"AlphaUpper", u"AlphaLower", u"AlphaNum"};
constexpr std::u16string_view kEditStyles[] = {u"Combo", u"Lookup", u"Popup", u"CheckBox"};
constexpr std::u16string_view kAligns[] = {u"Right", u"Center", u"Left"};
constexpr std::u16string_view kFontStyles[] = {
    u"Bold", u"Under", u"Underbold", u"Italic", u"BoldItalic", u"Underitalic", u"UnderboldItalic"};
constexpr std::u16string_view kColumnStyles[] = {
    u"Column",      u"Fixed Column",   u"First Column",         u"Group",
    u"Fixed Group", u"Extended Group", u"Fixed Extended Group", u"Repeating Group"};
constexpr std::u16string_view kLanguages[] = {u"Undefined", u"Alphabet", u"Native"};

constexpr int kDetailControls[] = {
    kId,        kShowColumn, kSuppress,      kWidth,      kValue,      kMask,           kCursor,
    kEditType,  kEditStyle,  kDec,           kData,       kListCount,  kCheckBoxText,   kAlign,
    kFontStyle, kTextSwatch, kBackSwatch,    kHeadAlign,  kHeadSwatch, kHeadBackSwatch, kTitleMask,
    kSumText,   kSumSwatch,  kSumBackSwatch, kSubSumText, kSubSwatch,  kSubBackSwatch,  kSort};
constexpr int kEditControls[] = {kEditStyle, kData,         kListCount,
                                 kEditType,  kCheckBoxText, kLanguage};
constexpr int kSummaryControls[] = {kSumSwatch,  kSumText,   kSumBackSwatch,
                                    kSubSumText, kSubSwatch, kSubBackSwatch};
constexpr int kHeaderControls[] = {kTitleMask, kHeadSwatch, kHeadBackSwatch, kHeadAlign};
constexpr int kSwatches[] = {kTextSwatch, kBackSwatch,    kHeadSwatch, kHeadBackSwatch,
                             kSumSwatch,  kSumBackSwatch, kSubSwatch,  kSubBackSwatch};

// The colour a swatch paints and the node text behind it.
std::u16string CColumnNode::*SwatchField(int swatch) {
  switch (swatch) {
    case kTextSwatch:
      return &CColumnNode::color;
    case kBackSwatch:
      return &CColumnNode::bg_color;
    case kHeadSwatch:
      return &CColumnNode::head_color;
    case kHeadBackSwatch:
      return &CColumnNode::head_bg_color;
    case kSumSwatch:
      return &CColumnNode::sum_color;
    case kSumBackSwatch:
      return &CColumnNode::sum_bg_color;
    case kSubSwatch:
      return &CColumnNode::sub_color;
    default:
      return &CColumnNode::sub_bg_color;
  }
}

int SwatchColour(int swatch) {
  switch (swatch) {
    case kTextSwatch:
      return 0;
    case kBackSwatch:
      return 1;
    case kHeadSwatch:
      return 2;
    case kHeadBackSwatch:
      return 3;
    case kSumSwatch:
      return 4;
    case kSumBackSwatch:
      return 5;
    case kSubSwatch:
      return 6;
    default:
      return 7;
  }
}

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kFace = 0xD8E9EC;  // #ece9d8, the default header and sum back colour
constexpr COLORREF kNoColour = 0xFF000000;

std::u16string HtmlColour(COLORREF colour) {
  BSTR text = ColorToHtml(colour);
  std::u16string out(plat::BstrView(text));
  SysFreeString(text);
  return out;
}

std::array<COLORREF, 16>& CustomColours() {
  static std::array<COLORREF, 16> colours{};
  return colours;
}

}  // namespace

HRESULT RegisterLuGridUColumnPropPg() {
  return plat::RegisterComClassOf<LuGridUColumnPropPg>(
      CLSID_LuGridUColumnPropPg, u"Grid.LuGridUColumnPropPg.1", u"Grid.LuGridUColumnPropPg",
      u"LuGridUColumnPropPg Class");
}

const DialogTemplate& LuGridUColumnPropPg::Template() const {
  static const DialogTemplate page = [] {
    DialogTemplate t;
    t.cx = 450;
    t.cy = 324;
    t.font_face = u"GulimChe";
    auto edit = [](int id, short x, short y, short cx, DWORD extra = 0) {
      return DialogItem{u"Edit", u"", id, kEdit | extra, 0, x, y, cx, 12, {}};
    };
    auto combo = [](int id, short x, short y, short cx, DWORD style = kCombo) {
      return DialogItem{u"ComboBox", u"", id, style, 0, x, y, cx, 60, {}};
    };
    auto button = [](int id, std::u16string_view text, short x, short y, short cx = 38) {
      return DialogItem{
          u"Button", std::u16string(text), id, kVisible | BS_PUSHBUTTON, 0, x, y, cx, 16, {}};
    };
    auto swatch = [](int id, short x, short y) {
      return DialogItem{u"Static", u"", id, kSwatchStyle, 0, x, y, 11, 12, {}};
    };
    auto check = [](int id, std::u16string_view text, short x, short y, short cx) {
      return DialogItem{
          u"Button", std::u16string(text), id, kVisible | BS_AUTOCHECKBOX, 0, x, y, cx, 10, {}};
    };
    t.items = {
        {u"Button", u"", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 3, 201, 149, {}},
        // The column tree's place.
        {u"Static", u"", kTree, WS_VISIBLE | WS_BORDER, 0, 14, 9, 183, 119, {}},
        button(kUp, u"Up", 49, 130, 24),
        button(kDown, u"Down", 129, 130, 24),
        {u"Button", u"Data Set", -1, WS_VISIBLE | BS_GROUPBOX, 0, 211, 3, 229, 56, {}},
        combo(kDataId, 284, 11, 143),
        combo(kViewSummary, 284, 28, 105, kVisible | CBS_DROPDOWNLIST),
        check(kEditable, u"Editable", 221, 45, 48),
        {u"Button", u"Column Tag", -1, WS_VISIBLE | BS_GROUPBOX, 0, 211, 60, 232, 65, {}},
        combo(kColumnStyle, 273, 69, 74, kVisible | CBS_DROPDOWNLIST),
        button(kReset, u"Reset", 385, 84, 50),
        edit(kName, 273, 87, 99),
        edit(kId, 273, 105, 74),
        edit(kWidth, 387, 105, 48, ES_NUMBER),
        button(kChild, u"Child", 223, 131),
        button(kAdd, u"Add", 280, 131),
        button(kModify, u"Modify", 337, 131),
        button(kDelete, u"Delete", 394, 131),
        {u"Button", u"Header", -1, WS_VISIBLE | BS_GROUPBOX, 0, 8, 157, 435, 23, {}},
        edit(kTitleMask, 72, 165, 51),
        swatch(kHeadSwatch, 194, 164),
        swatch(kHeadBackSwatch, 305, 164),
        combo(kHeadAlign, 372, 163, 48),
        {u"Button", u"Detail", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 182, 435, 90, {}},
        check(kShowColumn, u"Show Column", 22, 191, 60),
        check(kSort, u"Sort", 94, 191, 32),
        edit(kValue, 185, 189, 137),
        combo(kLanguage, 379, 188, 56, kVisible | CBS_DROPDOWNLIST),
        combo(kEditStyle, 71, 204, 48),
        edit(kData, 185, 204, 137),
        edit(kSuppress, 379, 205, 55, ES_NUMBER),
        combo(kEditType, 71, 220, 48),
        edit(kCheckBoxText, 221, 220, 101),
        edit(kListCount, 379, 221, 55, ES_NUMBER),
        edit(kMask, 48, 236, 115),
        edit(kDec, 264, 236, 59, ES_NUMBER),
        combo(kCursor, 379, 236, 55),
        combo(kFontStyle, 71, 254, 48),
        edit(kTextText, 170, 254, 38),
        swatch(kTextSwatch, 210, 254),
        edit(kBackText, 290, 254, 38),
        swatch(kBackSwatch, 329, 254),
        combo(kAlign, 380, 254, 55),
        {u"Button", u"Summary", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 274, 435, 43, {}},
        edit(kSumText, 71, 283, 105),
        swatch(kSumSwatch, 243, 283),
        swatch(kSumBackSwatch, 358, 283),
        edit(kSubSumText, 71, 299, 105),
        swatch(kSubSwatch, 244, 299),
        swatch(kSubBackSwatch, 358, 299),
    };
    return t;
  }();
  return page;
}

void LuGridUColumnPropPg::OnInitDialog() {
  std::u16string grid_data_id;
  CComPtr<IOleClientSite> site;
  for (auto& object : Objects()) {
    CComPtr<IDispatch> grid = ComQuery<IGridU>(object);
    if (!grid) continue;
    grid_data_id = grid_props::GetText(grid, u"DataID");
    site = ClientSiteOf(object);
    view_summary_ = grid_props::GetLong(grid, u"ViewSummary");
    editable_ = grid_props::GetBool(grid, u"Editable");
  }
  datasets_.clear();
  plat::web::ClientSite* page_site = plat::web::ClientSite::FromSite(site);
  if (plat::web::Document* document = page_site ? page_site->GetDocument() : nullptr) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      CComPtr<IDataSetU> dataset = element ? ComQuery<IDataSetU>(element->Object()) : nullptr;
      if (!dataset || element->Id().empty()) continue;
      CComBSTR data_id;
      dataset->get_DataID(&data_id);
      datasets_.push_back({element->Id(), std::u16string(data_id.view())});
    }
  }
  SetChecked(kEditable, editable_);
  ClearCombo(kDataId);
  int chosen = datasets_.empty() ? -1 : 0;
  for (size_t i = 0; i < datasets_.size(); ++i) {
    AddComboItem(kDataId, datasets_[i].id);
    if (datasets_[i].id == grid_data_id && chosen == 0) chosen = static_cast<int>(i);
  }
  if (chosen >= 0) SelectCombo(kDataId, chosen);
  data_id_chosen_ = false;

  FillCombo(kViewSummary, kViewSummaries);
  FillCombo(kCursor, kCursors);
  FillCombo(kEditType, kEditTypes);
  FillCombo(kEditStyle, kEditStyles);
  FillCombo(kAlign, kAligns);
  FillCombo(kHeadAlign, kAligns);
  FillCombo(kFontStyle, kFontStyles);
  FillCombo(kColumnStyle, kColumnStyles);
  FillCombo(kLanguage, kLanguages);
  CComPtr<IDispatch> first = Objects().empty() ? nullptr : ComQuery<IGridU>(Objects()[0]);
  SelectCombo(kViewSummary, grid_props::GetLong(first, u"ViewSummary"));
  SelectCombo(kLanguage, 0);

  tree_.OnSelectionChanged([this](TreeItem item) { OnTreeSelChanged(item); });
  nodes_.clear();
  BuildColumnTree(grid_props::GetText(first, u"Format"), &tree_, &nodes_);
  current_item_ = tree_.Root();
  SetMode(Mode::kColumn);
}

void LuGridUColumnPropPg::OnObjectChanged(DISPID) {
  CComPtr<IDispatch> first = Objects().empty() ? nullptr : ComQuery<IGridU>(Objects()[0]);
  BuildColumnTree(grid_props::GetText(first, u"Format"), &tree_, &nodes_);
  SelectCombo(kViewSummary, grid_props::GetLong(first, u"ViewSummary"));
  SetDirty(false);
}

CColumnNode* LuGridUColumnPropPg::CurrentNode() {
  int index = tree_.Data(current_item_);
  return index >= 0 && static_cast<size_t>(index) < nodes_.size()
             ? &nodes_[static_cast<size_t>(index)]
             : nullptr;
}

void LuGridUColumnPropPg::SetMode(Mode mode) {
  switch (mode) {
    case Mode::kColumn:
      Enable(kDetailControls, true);
      Enable(kEditControls, editable_);
      Enable(kSummaryControls, view_summary_ != 0);
      break;
    case Mode::kGroup:
      Enable(kDetailControls, false);
      Enable(kLanguage, false);
      Enable(kHeaderControls, true);
      break;
    case Mode::kRepeating:
      Enable(kDetailControls, false);
      Enable(kLanguage, false);
      break;
  }
  Enable(kName, mode != Mode::kRepeating);
}

void LuGridUColumnPropPg::ModeForKind(int kind) {
  if (CColumnNode::IsColumnKind(kind)) {
    SetMode(Mode::kColumn);
  } else if (CColumnNode::IsGroupKind(kind)) {
    SetMode(Mode::kGroup);
  } else if (kind >= 0) {
    SetMode(Mode::kRepeating);
  }
}

void LuGridUColumnPropPg::Repaint(int id) { InvalidateRect(Item(id), nullptr, TRUE); }

void LuGridUColumnPropPg::OnReset() {
  SelectCombo(kColumnStyle, 0);
  SetText(kName, u"Column");
  SetText(kWidth, u"100");
  SetText(kHeadAlign, u"Center");
  for (int id : {kId, kSuppress, kValue, kMask, kCursor, kEditType, kEditStyle, kDec, kData,
                 kListCount, kCheckBoxText, kAlign, kFontStyle, kTitleMask, kSumText, kSubSumText,
                 kTextText, kBackText}) {
    SetText(id, u"");
  }
  SetChecked(kShowColumn, true);
  SetChecked(kSort, false);
  Enable(kSummaryControls, view_summary_ != 0);
  // The swatches start again from the default colours.
  reset_painting_ = true;
  back_colour_text_ = u"#ffffff";
  text_colour_text_ = u"#000000";
  colours_ = {kBlack, kWhite, kBlack, kFace, kBlack, kFace, kNoColour, kNoColour};
  for (int swatch : kSwatches) Repaint(swatch);
}

void LuGridUColumnPropPg::SelectByText(int combo, const std::u16string& value) {
  if (value.empty()) return;
  for (int i = 0; i < ComboCount(combo); ++i) {
    if (support::EqualNoCaseAscii(ComboItem(combo, i), value)) return SelectCombo(combo, i);
  }
  // The combos take free text: a value of the record's own shows as it is.
  SetText(combo, value);
}

void LuGridUColumnPropPg::ShowNode(const CColumnNode& node) {
  const std::pair<int, const std::u16string*> texts[] = {
      {kName, &node.name},         {kId, &node.id},
      {kWidth, &node.width},       {kValue, &node.value},
      {kMask, &node.mask},         {kTitleMask, &node.name_mask},
      {kDec, &node.dec},           {kListCount, &node.list_count},
      {kSuppress, &node.suppress}, {kCheckBoxText, &node.check_box_text},
      {kSumText, &node.sum_text},  {kSubSumText, &node.sub_sum_text},
      {kData, &node.data}};
  for (auto [id, value] : texts) {
    if (!value->empty()) SetText(id, *value);
  }
  SelectByText(kAlign, node.align);
  SelectByText(kHeadAlign, node.head_align);
  SelectByText(kCursor, node.cursor);
  SelectByText(kEditType, node.edit);
  SelectByText(kEditStyle, node.edit_style);
  SelectByText(kFontStyle, node.font_style);
  if (node.language.empty()) SelectCombo(kLanguage, 0);
  if (node.language == u"0") SelectCombo(kLanguage, 1);
  if (node.language == u"1") SelectCombo(kLanguage, 2);
  SetChecked(kShowColumn, node.show);
  SetChecked(kSort, support::EqualNoCaseAscii(node.sort, u"true"));
  if (!node.color.empty()) SetText(kTextText, node.color);
  if (!node.bg_color.empty()) SetText(kBackText, node.bg_color);
  for (int swatch : kSwatches) {
    const std::u16string& text = node.*SwatchField(swatch);
    if (text.empty()) continue;
    colours_[static_cast<size_t>(SwatchColour(swatch))] =
        static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));
    Repaint(swatch);
  }
}

void LuGridUColumnPropPg::OnTreeSelChanged(TreeItem item) {
  OnReset();
  reset_painting_ = false;
  current_item_ = item;
  if (item == tree_.Root() || item == CColumnTree::kNoItem) {
    OnReset();
    Enable(kDetailControls, false);
    Enable(kLanguage, false);
    Enable(kName, true);
    return;
  }
  CColumnNode* node = CurrentNode();
  if (!node) return;
  if (node->kind >= 0 && node->kind <= CColumnNode::kRepeatingGroup)
    SelectCombo(kColumnStyle, node->kind);
  ModeForKind(node->kind);
  ShowNode(*node);
}

CColumnNode LuGridUColumnPropPg::ReadControlsIntoNode() {
  CColumnNode node;
  node.kind = ComboSelection(kColumnStyle);
  const std::pair<int, std::u16string CColumnNode::*> texts[] = {
      {kName, &CColumnNode::name},
      {kId, &CColumnNode::id},
      {kSuppress, &CColumnNode::suppress},
      {kWidth, &CColumnNode::width},
      {kValue, &CColumnNode::value},
      {kMask, &CColumnNode::mask},
      {kCursor, &CColumnNode::cursor},
      {kEditType, &CColumnNode::edit},
      {kEditStyle, &CColumnNode::edit_style},
      {kDec, &CColumnNode::dec},
      {kListCount, &CColumnNode::list_count},
      {kCheckBoxText, &CColumnNode::check_box_text},
      {kAlign, &CColumnNode::align},
      {kFontStyle, &CColumnNode::font_style},
      {kHeadAlign, &CColumnNode::head_align},
      {kTitleMask, &CColumnNode::name_mask},
      {kSumText, &CColumnNode::sum_text},
      {kSubSumText, &CColumnNode::sub_sum_text},
      {kData, &CColumnNode::data}};
  for (auto [id, field] : texts) {
    std::u16string text = Text(id);
    if (!text.empty()) node.*field = std::move(text);
  }
  const int language = ComboSelection(kLanguage);
  node.language = language == 1 ? u"0" : language == 2 ? u"1" : u"";
  node.show = Checked(kShowColumn);
  if (std::u16string text = Text(kTextText); !text.empty()) text_colour_text_ = node.color = text;
  if (std::u16string text = Text(kBackText); !text.empty())
    back_colour_text_ = node.bg_color = text;
  node.head_color = HtmlColour(colours_[kHead]);
  node.head_bg_color = HtmlColour(colours_[kHeadBack]);
  node.sum_color = HtmlColour(colours_[kSum]);
  node.sub_color = HtmlColour(colours_[kSub]);
  node.sub_bg_color = HtmlColour(colours_[kSubBack]);
  // White as the sum back colour stands for the default.
  if (std::u16string sum_back = HtmlColour(colours_[kSumBack]); sum_back != u"#ffffff") {
    node.sum_bg_color = sum_back;
  }
  node.sort = Checked(kSort) ? u"true" : u"";
  return node;
}

bool LuGridUColumnPropPg::PlacementAllowed(TreeItem parent, int kind) const {
  if (parent == tree_.Root()) return kind >= 0 && kind <= CColumnNode::kRepeatingGroup;
  int index = tree_.Data(parent);
  if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return false;
  switch (nodes_[static_cast<size_t>(index)].kind) {
    case CColumnNode::kGroup:
    case CColumnNode::kFixedGroup:
      return CColumnNode::IsColumnKind(kind) || kind == CColumnNode::kRepeatingGroup;
    case CColumnNode::kExtendedGroup:
    case CColumnNode::kFixedExtendedGroup:
      return CColumnNode::IsColumnKind(kind) || kind == CColumnNode::kGroup ||
             kind == CColumnNode::kFixedGroup || kind == CColumnNode::kRepeatingGroup;
    case CColumnNode::kRepeatingGroup:
      return kind != CColumnNode::kRepeatingGroup && PlacementAllowed(tree_.Parent(parent), kind);
    default:
      return false;  // a column, or a record the page does not edit, takes no children
  }
}

void LuGridUColumnPropPg::OnAdd() {
  nodes_.push_back(ReadControlsIntoNode());
  const int index = static_cast<int>(nodes_.size()) - 1;
  if (current_item_ == CColumnTree::kNoItem || current_item_ == tree_.Root()) return;
  const CColumnNode& node = nodes_.back();
  const TreeItem parent = tree_.Parent(current_item_);
  TreeItem placed = CColumnTree::kNoItem;
  if (parent == tree_.Root()) {
    placed = tree_.Insert(parent, CColumnTree::kLast, NodeLabel(node, LabelForm::kMade), index);
  } else if (PlacementAllowed(parent, node.kind)) {
    placed = tree_.Insert(parent, current_item_, NodeLabel(node, LabelForm::kMade), index);
  }
  if (placed != CColumnTree::kNoItem) tree_.Select(placed);
  SetDirty(true);
}

void LuGridUColumnPropPg::OnChild() {
  nodes_.push_back(ReadControlsIntoNode());
  const int index = static_cast<int>(nodes_.size()) - 1;
  if (current_item_ == CColumnTree::kNoItem) current_item_ = tree_.Root();
  const CColumnNode& node = nodes_.back();
  TreeItem placed = CColumnTree::kNoItem;
  if (current_item_ == tree_.Root()) {
    placed =
        tree_.Insert(current_item_, CColumnTree::kLast, NodeLabel(node, LabelForm::kMade), index);
  } else {
    // A column takes no child (nor does a repeating group inside a column): nothing happens.
    const int current_kind = CurrentNode() ? CurrentNode()->kind : CColumnNode::kNone;
    const int parent_index = tree_.Data(tree_.Parent(current_item_));
    const bool in_column =
        current_kind == CColumnNode::kRepeatingGroup && parent_index >= 0 &&
        CColumnNode::IsColumnKind(nodes_[static_cast<size_t>(parent_index)].kind);
    if (CColumnNode::IsColumnKind(current_kind) || current_kind == CColumnNode::kOther || in_column)
      return;
    if (PlacementAllowed(current_item_, node.kind)) {
      placed =
          tree_.Insert(current_item_, CColumnTree::kLast, NodeLabel(node, LabelForm::kMade), index);
    }
  }
  if (placed != CColumnTree::kNoItem) tree_.Select(placed);
  SetDirty(true);
}

void LuGridUColumnPropPg::OnModify() {
  CColumnNode scratch = ReadControlsIntoNode();
  CColumnNode* node = CurrentNode();
  if (!node) return;
  const int selected = scratch.kind;
  if (CColumnNode::IsColumnKind(node->kind)) {
    node->TakeColumnAttributes(scratch);
    if (CColumnNode::IsColumnKind(selected)) {
      node->kind = selected;
      tree_.SetText(current_item_, NodeLabel(*node, LabelForm::kModified));
    }
  } else if (CColumnNode::IsGroupKind(node->kind) && selected >= 0) {
    const bool plain_group =
        node->kind == CColumnNode::kGroup || node->kind == CColumnNode::kFixedGroup;
    if (selected == CColumnNode::kRepeatingGroup ||
        (plain_group && (selected == CColumnNode::kExtendedGroup ||
                         selected == CColumnNode::kFixedExtendedGroup))) {
      return;
    }
    node->kind = selected;
    node->name = scratch.name;
    node->head_align = scratch.head_align;
    node->head_bg_color = scratch.head_bg_color;
    node->head_color = scratch.head_color;
    node->name_mask = scratch.name_mask;
    tree_.SetText(current_item_, NodeLabel(*node, LabelForm::kModified));
  } else {
    return;  // a repeating group, or a record the page does not edit, is never modified
  }
  SetDirty(true);
}

void LuGridUColumnPropPg::OnDelete() {
  const TreeItem item = tree_.Selection();
  if (item == CColumnTree::kNoItem || item == tree_.Root()) return;
  tree_.Delete(item);
  SetDirty(true);
}

namespace {

// Copies item and everything under it to a new place; the copies keep the same nodes.
TreeItem CopySubtree(CColumnTree& tree, TreeItem item, TreeItem parent, TreeItem after) {
  TreeItem copy = tree.Insert(parent, after, tree.Text(item), tree.Data(item));
  tree.SetExpanded(copy, tree.Expanded(item));
  for (TreeItem child : tree.Children(item)) CopySubtree(tree, child, copy, CColumnTree::kLast);
  return copy;
}

}  // namespace

void LuGridUColumnPropPg::MoveNode(bool up) {
  const TreeItem item = current_item_;
  if (item == CColumnTree::kNoItem || item == tree_.Root()) return;
  const TreeItem parent = tree_.Parent(item);
  TreeItem copy;
  if (up) {
    const TreeItem previous = tree_.PreviousSibling(item);
    if (previous == CColumnTree::kNoItem) return;
    const TreeItem before = tree_.PreviousSibling(previous);
    copy = CopySubtree(tree_, item, parent,
                       before == CColumnTree::kNoItem ? CColumnTree::kFirst : before);
  } else {
    const TreeItem next = tree_.NextSibling(item);
    copy =
        CopySubtree(tree_, item, parent, next == CColumnTree::kNoItem ? CColumnTree::kLast : next);
  }
  tree_.Delete(item);
  tree_.Select(copy);
}

void LuGridUColumnPropPg::OnSwatchClicked(int swatch) {
  reset_painting_ = false;
  CHOOSECOLORW choose;
  choose.hwndOwner = Dialog();
  choose.rgbResult = 0;
  choose.lpCustColors = CustomColours().data();
  choose.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorW(&choose)) return;
  const std::u16string text = HtmlColour(choose.rgbResult);
  CColumnNode* node = CurrentNode();
  if (node) node->*SwatchField(swatch) = text;
  if (swatch == kTextSwatch) {
    text_colour_text_ = text;
    SetText(kTextText, text);
  } else if (swatch == kBackSwatch) {
    back_colour_text_ = text;
    SetText(kBackText, text);
  }
  colours_[static_cast<size_t>(SwatchColour(swatch))] = choose.rgbResult;
  Repaint(swatch);
}

HBRUSH LuGridUColumnPropPg::OnCtlColorStatic(HDC, HWND control) {
  const int id = GetDlgCtrlID(control);
  if (std::find(std::begin(kSwatches), std::end(kSwatches), id) == std::end(kSwatches))
    return nullptr;
  COLORREF colour = colours_[static_cast<size_t>(SwatchColour(id))];
  if (const CColumnNode* node = CurrentNode(); node && !reset_painting_) {
    const std::u16string& text = node->*SwatchField(id);
    if (text.empty() || text.find(u'@') != std::u16string::npos) return nullptr;
    colour = static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));
  }
  // No colour, or a text that names none: default painting.
  if (colour == kNoColour || colour == static_cast<COLORREF>(-1)) return nullptr;
  return SwatchBrush(colour);
}

void LuGridUColumnPropPg::OnCommand(int id, WORD code) {
  if (code == BN_CLICKED) {
    switch (id) {
      case kUp:
        return MoveNode(true);
      case kDown:
        return MoveNode(false);
      case kEditable:
        editable_ = Checked(kEditable);
        Enable(kEditControls, editable_);
        return SetDirty(true);
      case kReset:
        return OnReset();
      case kAdd:
        return OnAdd();
      case kChild:
        return OnChild();
      case kModify:
        return OnModify();
      case kDelete:
        return OnDelete();
      case kSort:
        return SetDirty(true);
      default:
        break;
    }
  }
  if (code == STN_CLICKED &&
      std::find(std::begin(kSwatches), std::end(kSwatches), id) != std::end(kSwatches)) {
    return OnSwatchClicked(id);
  }
  if (id == kColumnStyle && code == CBN_SELCHANGE) return ModeForKind(ComboSelection(kColumnStyle));
  if (id == kViewSummary && code == CBN_SELCHANGE) {
    view_summary_ = ComboSelection(kViewSummary);
    Enable(kSummaryControls, view_summary_ != 0);
    return SetDirty(true);
  }
  if (id == kLanguage && code == CBN_SELCHANGE) return SetDirty(true);
  if (id == kDataId && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
    data_id_chosen_ = true;
    SetDirty(true);
  }
}

HRESULT LuGridUColumnPropPg::OnRecord(const plat::win::DesignToolRecord& record) {
  auto* service = dynamic_cast<const plat::win::ServiceDescription*>(&record);
  if (!service) return S_FALSE;
  const LONG index = service->current_variable;
  if (index >= 0 && static_cast<size_t>(index) < service->first_variables.size()) {
    SetText(kId, service->first_variables[static_cast<size_t>(index)]);
  }
  for (size_t i = 0; i < datasets_.size(); ++i) {
    if (!service->service_name.empty() &&
        datasets_[i].data_id.find(service->service_name) != std::u16string::npos) {
      SelectCombo(kDataId, static_cast<int>(i));
      data_id_chosen_ = true;
      SetDirty(true);
      break;
    }
  }
  return S_OK;
}

HRESULT LuGridUColumnPropPg::ApplyToObjects() {
  const std::u16string format = WriteFormatFromTree(tree_, nodes_);
  const std::u16string data_id = Text(kDataId);
  for (auto& object : Objects()) {
    CComPtr<IDispatch> grid = ComQuery<IGridU>(object);
    if (!grid) return ReportPutFailure(E_NOINTERFACE);
    HRESULT hr = grid_props::Put(grid, u"Format", CComVariant(std::u16string_view(format)));
    // The grid's DataID changes only when the developer chose another.
    if (SUCCEEDED(hr) && data_id_chosen_)
      hr = grid_props::Put(grid, u"DataID", CComVariant(std::u16string_view(data_id)));
    if (SUCCEEDED(hr)) hr = grid_props::Put(grid, u"Editable", CComVariant(editable_));
    if (SUCCEEDED(hr)) hr = grid_props::Put(grid, u"ViewSummary", CComVariant(view_summary_));
    if (FAILED(hr)) return ReportPutFailure(hr);
  }
  data_id_chosen_ = false;
  return S_OK;
}
