// The tree's nodes from dataset rows: the loader and its parent rule, the node attributes,
// the full reload on a dataset notice (a row appended at the end adds one node), the selection and
// the dataset's current row kept in step (the alive flag keeps the control's own moves from
// echoing), and the node members.
#include <algorithm>
#include <string>

#include "common/colour.h"
#include "listctl/tree/row_cells.h"
#include "listctl/tree/tree_control.h"
#include "platform/com/bstr.h"
#include "platform/win/window.h"
#include "support/ascii.h"

using treecells::ColumnIndexOf;
using treecells::PictureNames;
using treecells::RowCells;

namespace {

// The design sample: text, type, level.
struct SampleNode {
  const char16_t* text;
  LONG type;
  LONG level;
};
constexpr SampleNode kSample[] = {
    {u"Type 1", 1, 0}, {u"Type 2", 2, 1}, {u"Type 3", 3, 2}, {u"Type 4", 4, 3}};
// AddItem's text and numbers that ask for the design sample.
constexpr std::u16string_view kSampleText = u"TEST";
constexpr LONG kSampleNumber = -999;

std::u16string HandleText(HWND hwnd) {
  std::string digits = std::to_string(reinterpret_cast<intptr_t>(hwnd));
  return std::u16string(digits.begin(), digits.end());
}

HRESULT OutText(BSTR* out, std::u16string_view text) {
  if (!out) return E_POINTER;
  *out = plat::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Holds the alive flag at 0 for a scope, so that the tree's notices change nothing.
class QuietScope {
 public:
  explicit QuietScope(bool* alive) : alive_(alive), saved_(*alive) { *alive = false; }
  ~QuietScope() { *alive_ = saved_; }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;

 private:
  bool* alive_;
  bool saved_;
};

}  // namespace

// ---- Node records -------------------------------------------------------------------------

namespace {

// Every field at its default; the texts keep their room.
void ResetNode(CTreeNodeData* node) {
  static const CTreeNodeData kDefault;
  node->text.clear();
  node->type = kDefault.type;
  node->level = kDefault.level;
  node->row = kDefault.row;
  if (node->more.Made()) {
    CTreeNodeTexts& more = node->more.Write();
    more.font_face.clear();
    more.cursor_name.clear();
    more.tool_tip.clear();
  }
  node->text_colour = kDefault.text_colour;
  node->back_colour = kDefault.back_colour;
  node->bold = kDefault.bold;
  node->italic = kDefault.italic;
  node->enabled = kDefault.enabled;
  node->default_picture = kDefault.default_picture;
  node->closed_picture = kDefault.closed_picture;
  node->open_picture = kDefault.open_picture;
}

}  // namespace

CTreeNodeData* CTreeNodePool::Make() {
  CTreeNodeData* node = nullptr;
  if (!free_.empty()) {
    node = free_.back();
    free_.pop_back();
  } else {
    if (used_ == blocks_.size() * kBlockNodes)
      blocks_.push_back(std::make_unique<CTreeNodeData[]>(kBlockNodes));
    node = &blocks_[used_ / kBlockNodes][used_ % kBlockNodes];
    ++used_;
  }
  ResetNode(node);
  return node;
}

void CTreeNodePool::Free(CTreeNodeData* node) {
  if (node) free_.push_back(node);
}

void CTreeNodePool::FreeAll() {
  free_.clear();
  used_ = 0;
}

// ---- Cells and records ------------------------------------------------------------------

std::u16string CLuTreeU::CellText(LONG row, const std::u16string& column) const {
  return CellText(row, plat::CComBSTR(column));
}

std::u16string CLuTreeU::CellText(LONG row, BSTR column) const {
  IDataSetU* data = dataset_.Target();
  if (!data) return {};
  plat::CComVariant value;
  if (FAILED(data->get_NameValue(row, column, &value)) || value.vt != VT_BSTR) return {};
  return std::u16string(plat::BstrView(value.bstrVal));
}

LONG CLuTreeU::CellInt(LONG row, const std::u16string& column) const {
  return CellInt(row, plat::CComBSTR(column));
}

LONG CLuTreeU::CellInt(LONG row, BSTR column) const {
  IDataSetU* data = dataset_.Target();
  if (!data) return -1;
  plat::CComVariant value;
  if (FAILED(data->get_NameValue(row, column, &value))) return -1;
  if (FAILED(VariantChangeType(&value, &value, 0, VT_I4))) return 0;
  return value.lVal;
}

CTreeNodeData* CLuTreeU::NodeOf(HTREEITEM item) const {
  if (!tree_ || !item) return nullptr;
  TVITEMW fields;
  fields.mask = TVIF_PARAM;
  fields.hItem = item;
  if (!TreeView_GetItem(tree_, &fields)) return nullptr;
  return reinterpret_cast<CTreeNodeData*>(fields.lParam);
}

const CTreeNodeData* CLuTreeU::Node(HTREEITEM item) const { return NodeOf(item); }

HTREEITEM CLuTreeU::ItemOfRow(LONG row) const {
  if (row < 1 || static_cast<size_t>(row) >= row_map_.size()) return nullptr;
  return row_map_[static_cast<size_t>(row)];
}

HTREEITEM CLuTreeU::Selected() const { return tree_ ? TreeView_GetSelection(tree_) : nullptr; }

LONG CLuTreeU::DataSetRowCount() const {
  LONG rows = -1;
  IDataSetU* data = dataset_.Target();
  if (!data || FAILED(data->get_CountRow(&rows))) return -1;
  return rows;
}

template <class ReadText>
void CLuTreeU::ApplyNodeAttributes(CTreeNodeData* node, const ReadText& read) const {
  node->text_colour = fore_colour_;
  node->back_colour = back_colour_;
  node->bold = 0;
  node->italic = 0;
  node->enabled = 1;
  std::u16string text;
  auto cell = [&](const std::u16string& column) { return !column.empty() && read(column, &text); };
  if (cell(item_tool_tip_)) node->more.Write().tool_tip = text;
  if (cell(item_enable_) && text == u"0") node->enabled = 0;
  if (cell(item_fore_color_))
    node->text_colour = static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));
  if (cell(item_back_color_))
    node->back_colour = static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));
  if (cell(item_font_bold_) && text == u"1") node->bold = 1;
  if (cell(item_font_italic_) && text == u"1") node->italic = 1;
  if (cell(item_cursor_)) node->more.Write().cursor_name = text;
  if (cell(item_font_face_)) node->more.Write().font_face = text;
}

void CLuTreeU::ReadNodeAttributes(CTreeNodeData* node, LONG row) const {
  IDataSetU* data = dataset_.Target();
  if (!data) return;
  ApplyNodeAttributes(node, [&](const std::u16string& column, std::u16string* out) {
    LONG index = 0;
    plat::CComBSTR name(column);
    if (FAILED(data->get_ColumnIndex(name, &index))) return false;
    plat::CComVariant value;
    if (FAILED(data->get_ColumnValue(row, index, &value)) || value.vt != VT_BSTR ||
        !value.bstrVal) {
      return false;
    }
    *out = plat::BstrView(value.bstrVal);
    return true;
  });
}

// ---- The loader and the parent rule -----------------------------------------------------

void CLuTreeU::AddItemFromDataSet() {
  IDataSetU* data = dataset_.Target();
  if (!data || !tree_) return;
  LONG columns = 0;
  if (FAILED(data->get_CountColumn(&columns))) {
    plat::CComBSTR why;
    data->get_ErrorMsg(&why);
    ReportError(kTreeErrorCountColumn, u"ErrorMsg=" + std::u16string(plat::BstrView(why)));
    return;
  }
  LONG rows = 0;
  if (FAILED(data->get_CountRow(&rows)) || rows < 0) rows = 0;
  cur_item_ = nullptr;
  first_row_changed_ = false;
  row_map_.assign(static_cast<size_t>(rows) + 1, nullptr);
  // The columns are found once for the whole load, and each row's cells read in one go: the
  // node's own ones first, then those of the node attributes.
  enum : size_t { kText, kLevel, kType, kImgD, kImgC, kImgO, kFirstAttribute };
  const std::u16string* attributes[] = {&item_tool_tip_,   &item_enable_,    &item_fore_color_,
                                        &item_back_color_, &item_font_bold_, &item_font_italic_,
                                        &item_cursor_,     &item_font_face_};
  std::vector<LONG> indexes;
  for (const std::u16string* column : {&text_column_, &level_column_, &type_column_, &img_d_column_,
                                       &img_c_column_, &img_o_column_}) {
    // Image mode shows no node's type: its column is not read.
    const bool unused = image_mode_ && column == &type_column_;
    indexes.push_back(unused ? 0 : ColumnIndexOf(data, *column));
  }
  for (const std::u16string* column : attributes) indexes.push_back(ColumnIndexOf(data, *column));
  RowCells cells(data, std::move(indexes));
  auto attribute = [&](const std::u16string& column, std::u16string* out) {
    for (size_t i = 0; i < std::size(attributes); ++i) {
      std::u16string_view text;
      if (attributes[i] == &column && cells.NonNullText(kFirstAttribute + i, &text)) {
        out->assign(text);
        return true;
      }
    }
    return false;
  };
  // The picture list's build left the picture names to this load: each row's are read with its
  // node, and the node's pictures are theirs.
  plat::CComPtr<IImageSetUBuf> names_from = pending_names_;
  pending_names_.Release();
  int32_t names[3] = {PictureNames::kNone, PictureNames::kNone, PictureNames::kNone};
  // A reload of the same rows finds each row's picture names where the last load left them:
  // checked in place, in the columns the dataset has (the others name "" in every row, known
  // after the first), they need no look-up.
  size_t picture_columns[3];
  size_t picture_column_count = 0;
  for (size_t i = kImgD; i <= kImgO; ++i)
    if (cells.Present(i)) picture_columns[picture_column_count++] = i;
  auto known_names = [&](LONG row) {
    const size_t at = 3 * static_cast<size_t>(row - 1);
    if (row == 1 || row_picture_names_.size() < at + 3) return false;
    const int32_t* last = &row_picture_names_[at];
    for (size_t k = 0; k < picture_column_count; ++k) {
      const size_t i = picture_columns[k];
      const char16_t* text = cells.InPlaceText(i);
      if (!text || !picture_names_.MatchesTerminated(last[i - kImgD], text)) return false;
    }
    for (size_t k = 0; k < picture_column_count; ++k)
      names[picture_columns[k] - kImgD] = last[picture_columns[k] - kImgD];
    picture_name_count_ += 3;
    return true;
  };
  auto picture = [&](size_t i) {
    if (names_from) return cells.NonNull(i) ? picture_names_.Position(names[i - kImgD]) : -1;
    std::u16string_view name;
    return cells.NonNullText(i, &name) ? PictureOfName(name) : -1;
  };
  struct LoadingRows {
    bool* flag;
    ~LoadingRows() { *flag = false; }
  } loading{&loading_rows_};
  loading_rows_ = true;
  for (LONG row = 1; row <= rows; ++row) {
    cells.Read(row);
    if (names_from && !known_names(row)) ReadPictureNames(cells, row, kImgD, names_from, names);
    std::u16string_view text;
    cells.Text(kText, &text);
    CTreeNodeData* node = MakeNode(text, cells.Int(kLevel), row);
    if (image_mode_) {
      node->default_picture = picture(kImgD);
      node->closed_picture = picture(kImgC);
      node->open_picture = picture(kImgO);
    } else {
      node->type = static_cast<SHORT>(cells.Int(kType));
    }
    ApplyNodeAttributes(node, attribute);
    if (HTREEITEM item = PlaceNode(node)) cur_item_ = item;
  }
  loading_rows_ = false;  // before the check boxes, which may change pictures
  if (enable_check_boxes_ == 1) ApplyCheckBoxRefs();
}

CTreeNodeData* CLuTreeU::MakeNode(std::u16string_view text, LONG level, LONG row) {
  CTreeNodeData* node = nodes_.Make();
  if (text.empty()) {
    node->text.assign(u" ");
  } else {
    node->text.assign(text);
  }
  node->level = static_cast<SHORT>(std::max<LONG>(level, 0));
  node->row = row;
  return node;
}

HTREEITEM CLuTreeU::AddNode(std::u16string_view text, LONG type, LONG level, LONG row) {
  if (!tree_) return nullptr;
  CTreeNodeData* node = MakeNode(text, level, row);
  node->type = static_cast<SHORT>(type);
  ReadNodeAttributes(node, row);
  return PlaceNode(node);
}

HTREEITEM CLuTreeU::AddImageNode(std::u16string_view text, LONG picture_d, LONG picture_c,
                                 LONG picture_o, LONG level, LONG row) {
  if (!tree_) return nullptr;
  CTreeNodeData* node = MakeNode(text, level, row);
  node->default_picture = picture_d;
  node->closed_picture = picture_c;
  node->open_picture = picture_o;
  ReadNodeAttributes(node, row);
  return PlaceNode(node);
}

// Places the node by the parent rule relative to the current item, inserts it as the last
// child of its parent and gives the parent its closed-folder picture.
HTREEITEM CLuTreeU::PlaceNode(CTreeNodeData* node) {
  HTREEITEM parent = nullptr;
  constexpr size_t kNotOnPath = static_cast<size_t>(-1);
  size_t parent_at = kNotOnPath;  // the parent's place in path_ when it is known there
  const bool known = !path_.empty() && path_.back().item == cur_item_;
  if (known) {
    const LONG p = path_.back().level;
    // Up once for a sibling, p - level + 1 times for a shallower node, not at all for a
    // deeper one (however deep).
    LONG up = node->level == p ? 1 : node->level > p ? 0 : p - node->level + 1;
    while (up-- > 0 && !path_.empty()) path_.pop_back();
    if (node->level > p || !path_.empty()) {
      parent = node->level > p ? cur_item_ : path_.back().item;
      parent_at = path_.size() - 1;
    }
  } else if (const CTreeNodeData* prev = NodeOf(cur_item_)) {
    const LONG p = prev->level;
    if (node->level == p) {
      parent = TreeView_GetParent(tree_, cur_item_);
    } else if (node->level > p) {
      parent = cur_item_;
    } else {
      parent = cur_item_;
      for (LONG up = p - node->level + 1; up > 0 && parent; --up)
        parent = TreeView_GetParent(tree_, parent);
    }
  }
  TVINSERTSTRUCTW insert;
  insert.hParent = parent ? parent : TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  TVITEMW& item = insert.item;
  item.mask = TVIF_TEXT | TVIF_PARAM;
  item.pszText = node->text.data();
  item.lParam = reinterpret_cast<LPARAM>(node);
  const bool pictures = use_image_ == VARIANT_TRUE;
  if (node->bold) {
    item.mask |= TVIF_STATE;
    item.state = TVIS_BOLD;
    item.stateMask = TVIS_BOLD;
  }
  if (pictures) {
    item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    if (!image_mode_) {
      item.iImage = static_cast<int>(TypeNodePicture(node->type));
    } else if (node->default_picture != -1) {
      item.iImage = static_cast<int>(node->default_picture);
    } else {
      // No picture and no state: the item shows its text alone.
      item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
      item.iImage = -1;
    }
    item.iSelectedImage = item.iImage;
  }
  HTREEITEM made = TreeView_InsertItem(tree_, &insert);
  if (!made) {
    nodes_.Free(node);
    return nullptr;
  }
  if (!known && parent) {
    path_.clear();  // the ancestors are not known here: the next node asks the tree
  } else {
    if (!parent) path_.clear();
    path_.push_back({made, node->level, node});
  }
  if (node->row > 0) {
    if (static_cast<size_t>(node->row) >= row_map_.size())
      row_map_.resize(static_cast<size_t>(node->row) + 1, nullptr);
    row_map_[static_cast<size_t>(node->row)] = made;
  }
  // While every row is placed, nothing else changes a picture: a parent gets its folder
  // picture from its first child placed and keeps it for the others.
  OpenNode* on_path = parent_at != kNotOnPath ? &path_[parent_at] : nullptr;
  const bool shown = loading_rows_ && on_path && on_path->folder_shown;
  if (node->level > 0 && pictures && parent && !shown) {
    if (const CTreeNodeData* up = on_path ? on_path->node : NodeOf(parent)) {
      if (image_mode_) {
        if (up->closed_picture != -1) SetItemPicture(parent, up->closed_picture);
      } else if (up->type != 3 && up->type != 4 && up->type != 5) {
        SetItemPicture(parent, TypeFolderPicture(up->type, false));
      }
    }
    if (loading_rows_ && on_path) on_path->folder_shown = true;
  }
  return made;
}

// ---- Reloads ------------------------------------------------------------------------------

void CLuTreeU::RefreshTree(bool report) {
  // The load that follows reads the picture names with the nodes, each row once; without a
  // load they are read here all the same.
  if (use_image_ == VARIANT_TRUE) BuildPictureList(false);
  if (!data_id_.empty()) {
    if (dataset_.Target()) {
      CheckPictureColumn(img_d_column_, report ? kTreeErrorImgDColumn : 0, u"ImgDColumn:");
      CheckPictureColumn(img_o_column_, report ? kTreeErrorImgOColumn : 0, u"ImgOColumn:");
      CheckPictureColumn(img_c_column_, report ? kTreeErrorImgCColumn : 0, u"ImgCColumn:");
    }
    if (DataSetRowCount() >= 0) ReloadNodes(true);
  }
  FinishPictureNames();
}

void CLuTreeU::CheckPictureColumn(const std::u16string& column, LONG error, const char16_t* label) {
  IDataSetU* data = dataset_.Target();
  if (!error || column.empty() || !data) return;
  LONG index = 0;
  plat::CComBSTR name(column);
  if (FAILED(data->get_ColumnIndex(name, &index)) || index < 1)
    ReportError(error, std::u16string(label) + column);
}

// Hides the tree, clears it, loads every row when asked, shows it.
void CLuTreeU::ReloadNodes(bool load) {
  if (!tree_) return;
  ShowWindow(tree_, SW_HIDE);
  ClearNodes();
  if (load) AddItemFromDataSet();
  ShowWindow(tree_, SW_SHOW);
}

void CLuTreeU::ClearNodes() {
  QuietScope quiet(&alive_);
  // The tree was told that its parent frees the records itself on a clear: no item is left,
  // so no record is in use.
  if (tree_) TreeView_DeleteAllItems(tree_);
  nodes_.FreeAll();
  cur_item_ = nullptr;
  row_map_.clear();
  path_.clear();
  ViewChange();
}

// The record of a deleted item goes (the tree tells each one, but for a clear of the whole
// tree), and its row has no item afterwards.
void CLuTreeU::DeleteSubtree(HTREEITEM item, CTreeNodeData* node) {
  path_.clear();
  if (!node) return;
  if (item == cur_item_) cur_item_ = nullptr;
  if (node->row > 0 && ItemOfRow(node->row) == item)
    row_map_[static_cast<size_t>(node->row)] = nullptr;
  nodes_.Free(node);
}

// ---- Expansion ----------------------------------------------------------------------------

void CLuTreeU::ExpandToLevel(LONG level, HTREEITEM start) {
  if (!tree_) return;
  if (level == 0) {
    CollapseAll();
    return;
  }
  if (start) {
    ExpandChildren(start, level);
    return;
  }
  for (HTREEITEM root = TreeView_GetRoot(tree_); root; root = TreeView_GetNextSibling(tree_, root))
    TreeView_Expand(tree_, root, TVE_EXPAND);
  for (HTREEITEM root = TreeView_GetRoot(tree_); root; root = TreeView_GetNextSibling(tree_, root))
    ExpandChildren(root, level);
}

// Expands each child whose level is at most level and goes on into it (without recursion:
// a level column can make chains as deep as the rows).
void CLuTreeU::ExpandChildren(HTREEITEM parent, LONG level) {
  std::vector<HTREEITEM> stack{parent};
  while (!stack.empty()) {
    HTREEITEM at = stack.back();
    stack.pop_back();
    for (HTREEITEM c = TreeView_GetChild(tree_, at); c; c = TreeView_GetNextSibling(tree_, c)) {
      const CTreeNodeData* node = NodeOf(c);
      if (!node || node->level > level) continue;
      TreeView_Expand(tree_, c, TVE_EXPAND);
      stack.push_back(c);
    }
  }
}

void CLuTreeU::CollapseAll() {
  std::vector<HTREEITEM> stack;
  for (HTREEITEM root = TreeView_GetRoot(tree_); root; root = TreeView_GetNextSibling(tree_, root))
    stack.push_back(root);
  while (!stack.empty()) {
    HTREEITEM at = stack.back();
    stack.pop_back();
    TreeView_Expand(tree_, at, TVE_COLLAPSE);
    for (HTREEITEM c = TreeView_GetChild(tree_, at); c; c = TreeView_GetNextSibling(tree_, c))
      stack.push_back(c);
  }
}

void CLuTreeU::ShowSample() {
  ClearNodes();
  LONG row = 1;
  for (const SampleNode& s : kSample) {
    HTREEITEM item = AddNode(s.text, s.type, s.level, row++);
    if (!item) continue;
    cur_item_ = item;
    if (row > 2) TreeView_EnsureVisible(tree_, item);
  }
}

// ---- Selection and the dataset's current row ----------------------------------------------

void CLuTreeU::SelectQuietly(HTREEITEM item) {
  QuietScope quiet(&alive_);
  if (tree_) TreeView_SelectItem(tree_, item);
}

LRESULT CLuTreeU::OnSelChanged(const NMTREEVIEWW& nm) {
  if (!alive_) return 0;
  if (!IsWindow(tree_)) {
    ReportError(kTreeErrorWindow, u"Tree Windows handle=" + HandleText(tree_));
    return -1;
  }
  HTREEITEM item = nm.itemNew.hItem;
  const CTreeNodeData* node = NodeOf(item);
  if (!node || node->row < 0) return -1;
  IDataSetU* data = dataset_.Target();
  // A node script added has no row: selecting it moves no dataset row.
  if (!data || node->row == 0) {
    cur_item_ = item;
    FireEvent(DISPID_TREEEVT_OnSelChanged);
    return 0;
  }
  selecting_ = true;
  LONG now = 0;
  if (SUCCEEDED(data->put_RowPosition(node->row)) && SUCCEEDED(data->get_RowPosition(&now)) &&
      now == node->row) {
    cur_item_ = item;
    cur_row_ = node->row;
    selecting_ = false;
    FireEvent(DISPID_TREEEVT_OnSelChanged);
    return 0;
  }
  // The dataset refused the move: the previous node is selected again, without an event.
  SelectQuietly(nm.itemOld.hItem);
  selecting_ = false;
  return 0;
}

HRESULT CLuTreeU::OnRowPosChanged(LONG, LONG row) {
  if (redraw_ != VARIANT_TRUE) return S_OK;
  if (!first_row_changed_) {
    first_row_changed_ = true;  // the first notice after a load is only recorded
    return S_OK;
  }
  if (!alive_ || row < 1) return E_FAIL;
  if (!IsWindow(tree_)) {
    ReportError(kTreeErrorWindow, u"handle=" + HandleText(tree_));
    return E_FAIL;
  }
  if (static_cast<UINT>(row) > TreeView_GetCount(tree_)) return E_FAIL;
  if (HTREEITEM item = ItemOfRow(row)) {
    TreeView_SelectItem(tree_, item);
    cur_item_ = item;
    ViewChange();
  }
  return S_OK;
}

HRESULT CLuTreeU::CanRowPosChange(LONG, LONG, BOOL* change) {
  if (change) *change = VARIANT_TRUE;
  return S_OK;
}

HRESULT CLuTreeU::OnLoadCompleted(LONG, LONG) {
  RefreshTree(false);
  if (expand_level_ > 0) ExpandToLevel(expand_level_, nullptr);
  return S_OK;
}

HRESULT CLuTreeU::OnRowsetChanged(LONG) {
  if (redraw_ != VARIANT_TRUE || !dataset_.Target()) return S_OK;
  LONG rows = DataSetRowCount();
  if (rows < 0 || selecting_) return S_OK;
  ReloadNodes(rows > 0);
  return S_OK;
}

// Whether the tree holds exactly one node for each of the dataset's first rows rows - 1
// and nothing else, so that a row appended after them is placed as a reload would place it.
bool CLuTreeU::HoldsRowsBefore(LONG rows) const {
  if (!tree_ || rows < 2 || static_cast<size_t>(rows) != row_map_.size() ||
      TreeView_GetCount(tree_) != static_cast<UINT>(rows - 1)) {
    return false;
  }
  return std::all_of(row_map_.begin() + 1, row_map_.end(), [](HTREEITEM item) { return item; });
}

// A row appended after rows that the tree holds already becomes one node, placed by the parent
// rule after the node of the row before it, as a reload would place it; the other nodes keep
// their items, states and check boxes.
bool CLuTreeU::AppendRowNode(LONG row) {
  if (!HoldsRowsBefore(row)) return false;
  cur_item_ = ItemOfRow(row - 1);
  path_.clear();  // the parent rule asks the tree about the node before
  first_row_changed_ = false;
  HTREEITEM item;
  if (image_mode_) {
    item = AddImageNode(CellText(row, text_column_), ImageIndexOfName(row, img_d_column_),
                        ImageIndexOfName(row, img_c_column_), ImageIndexOfName(row, img_o_column_),
                        CellInt(row, level_column_), row);
  } else {
    item = AddNode(CellText(row, text_column_), CellInt(row, type_column_),
                   CellInt(row, level_column_), row);
  }
  if (!item) return false;
  cur_item_ = item;
  if (enable_check_boxes_ == 1) ApplyCheckBoxRef(item, row, plat::CComBSTR(enable_check_box_ref_));
  ViewChange();
  return true;
}

HRESULT CLuTreeU::OnRowInserted(LONG, LONG row) {
  IDataSetU* data = dataset_.Target();
  if (redraw_ != VARIANT_TRUE || !data) return S_OK;
  if (!alive_ || row < 1) return E_FAIL;
  const CTreeNodeData* current = NodeOf(cur_item_);
  LONG keep = current ? current->row : 1;
  LONG rows = DataSetRowCount();
  if (rows >= 0 && !(row == rows && AppendRowNode(row))) ReloadNodes(rows > 0);
  if (row == rows) {  // a row appended at the end becomes the current one
    data->put_RowPosition(row);
    keep = row;
  }
  put_index(keep);
  cur_item_ = ItemOfRow(keep);
  if (cur_item_ && tree_) TreeView_SelectItem(tree_, cur_item_);
  ViewChange();
  return S_OK;
}

HRESULT CLuTreeU::OnRowDeleted(LONG, LONG row) {
  IDataSetU* data = dataset_.Target();
  if (redraw_ != VARIANT_TRUE || !data) return S_OK;
  if (!alive_ || row < 1) return E_FAIL;
  ReloadNodes(true);
  cur_item_ = nullptr;
  LONG position = 0;
  data->get_RowPosition(&position);
  cur_row_ = position;
  cur_item_ = ItemOfRow(position);
  if (cur_item_ && tree_) TreeView_SelectItem(tree_, cur_item_);
  ViewChange();
  return S_OK;
}

HRESULT CLuTreeU::OnColumnChanged(LONG, LONG row, LONG col) {
  IDataSetU* data = dataset_.Target();
  if (redraw_ != VARIANT_TRUE || !data || !alive_ || row < 1) return S_OK;
  const std::u16string* names[] = {&text_column_,  &type_column_,  &level_column_,
                                   &img_d_column_, &img_c_column_, &img_o_column_};
  LONG index[6] = {};
  for (int i = 0; i < 6; ++i) {
    plat::CComBSTR name(*names[i]);
    if (FAILED(data->get_ColumnIndex(name, &index[i]))) return S_OK;
  }
  const LONG* match = std::find(std::begin(index), std::end(index), col);
  if (match == std::end(index)) return S_OK;
  HTREEITEM item = ItemOfRow(row);
  CTreeNodeData* node = NodeOf(item);
  if (!node) return E_FAIL;
  switch (match - std::begin(index)) {
    case 0: {  // TextColumn
      std::u16string text = CellText(row, text_column_);
      node->text = text.empty() ? std::u16string(u" ") : text;
      TVITEMW fields;
      fields.mask = TVIF_TEXT;
      fields.hItem = item;
      fields.pszText = node->text.data();
      TreeView_SetItem(tree_, &fields);
      break;
    }
    case 1:  // TypeColumn
      if (!image_mode_) {
        node->type = static_cast<SHORT>(CellInt(row, type_column_));
        SetItemPicture(item, TypeNodePicture(node->type));
      }
      break;
    case 2: {  // LevelColumn: the whole tree again, the dataset's row selected without echo
      LONG rows = DataSetRowCount();
      if (rows < 0) break;
      ReloadNodes(rows > 0);
      LONG position = 0;
      data->get_RowPosition(&position);
      OnRowPosChanged(kTreeNodeBinding.cookie, position);
      if (position > 0 && position <= rows) {
        if (HTREEITEM again = ItemOfRow(position)) SelectQuietly(again);
      }
      break;
    }
    default: {  // a picture column
      if (!image_mode_) break;
      const std::u16string& column = *names[match - std::begin(index)];
      LONG picture = ImageIndexOfName(row, column);
      if (&column == &img_d_column_) node->default_picture = picture;
      if (&column == &img_c_column_) node->closed_picture = picture;
      if (&column == &img_o_column_) node->open_picture = picture;
      if (picture != -1) SetItemPicture(item, picture);
      break;
    }
  }
  ViewChange();
  return S_OK;
}

// ---- Node members -------------------------------------------------------------------------

HRESULT CLuTreeU::get_DataID(BSTR* value) { return OutText(value, data_id_); }
HRESULT CLuTreeU::put_DataID(BSTR value) {
  MarkSet(DISPID_TREE_DataID);
  std::u16string_view id = plat::BstrView(value);
  if (plat::EqualNoCaseAscii(id, data_id_)) return S_OK;
  data_id_ = id;
  dataset_.Bind(this, data_id_.c_str());
  if (!dataset_.Target()) ReportError(kTreeErrorNoPeer, u"Dataset=NULL");
  return S_OK;
}

HRESULT CLuTreeU::AddItem(BSTR text, LONG type, LONG level) {
  if (!dataset_.Target() || !tree_) return S_OK;
  std::u16string_view given = plat::BstrView(text);
  if (given == kSampleText && type == kSampleNumber && level == kSampleNumber) {
    ShowSample();
    return S_OK;
  }
  // A node of script's own carries row 0: it takes no row of the dataset.
  bool saved = image_mode_;
  image_mode_ = false;  // placed and pictured by type, whatever the picture mode
  HTREEITEM item = AddNode(given, type, std::max<LONG>(level, 0), 0);
  image_mode_ = saved;
  if (item) cur_item_ = item;
  if (enable_check_boxes_ == 1) ApplyCheckBoxRefs();
  return S_OK;
}

HRESULT CLuTreeU::DeleteItem() {
  if (!tree_ || !cur_item_) return S_OK;
  HTREEITEM item = cur_item_;
  cur_item_ = TreeView_GetParent(tree_, item);
  TreeView_DeleteItem(tree_, item);
  ViewChange();
  return S_OK;
}

HRESULT CLuTreeU::ClearAll() {
  ReloadNodes(false);
  return S_OK;
}

HRESULT CLuTreeU::Reset() {
  RefreshTree(false);
  if (expand_level_ > 0) ExpandToLevel(expand_level_, nullptr);
  return S_OK;
}

HRESULT CLuTreeU::Expand(LONG row) {
  if (!tree_) return S_OK;
  for (HTREEITEM item = ItemOfRow(row); item; item = TreeView_GetParent(tree_, item))
    TreeView_Expand(tree_, item, TVE_EXPAND);
  return S_OK;
}

HRESULT CLuTreeU::get_ExpandLevel(SHORT* value) {
  if (!value) return E_POINTER;
  *value = expand_level_;
  return S_OK;
}
HRESULT CLuTreeU::put_ExpandLevel(SHORT value) {
  if (value < 0) return S_OK;
  MarkSet(DISPID_TREE_ExpandLevel);
  expand_level_ = value;
  ExpandToLevel(value, nullptr);
  return S_OK;
}

HRESULT CLuTreeU::get_ItemText(BSTR* value) {
  HTREEITEM item = Selected();
  if (tree_ && item) {
    cur_item_ = item;
    const CTreeNodeData* node = NodeOf(item);
    return OutText(value, node ? node->text : std::u16string());
  }
  return OutText(value, item_text_);
}
HRESULT CLuTreeU::put_ItemText(BSTR value) {
  MarkSet(DISPID_TREE_ItemText);
  item_text_ = plat::BstrView(value);
  HTREEITEM item = Selected();
  if (tree_ && item) {
    cur_item_ = item;
    if (CTreeNodeData* node = NodeOf(item)) {
      node->text = item_text_;
      TVITEMW fields;
      fields.mask = TVIF_TEXT;
      fields.hItem = item;
      fields.pszText = node->text.data();
      TreeView_SetItem(tree_, &fields);
    }
  }
  ViewChange();
  return S_OK;
}

HRESULT CLuTreeU::get_ItemType(SHORT* value) {
  if (!value) return E_POINTER;
  if (!tree_) {
    *value = item_type_;
    return S_OK;
  }
  HTREEITEM item = Selected();
  if (item) cur_item_ = item;
  const CTreeNodeData* node = NodeOf(item);
  *value = node ? node->type : SHORT{-1};
  return S_OK;
}
HRESULT CLuTreeU::put_ItemType(SHORT value) {
  MarkSet(DISPID_TREE_ItemType);
  item_type_ = value;
  HTREEITEM item = Selected();
  if (tree_ && use_image_ != 0 && item) {
    cur_item_ = item;
    if (CTreeNodeData* node = NodeOf(item)) {
      node->type = value;
      if (!image_mode_) {
        SetItemPicture(item, TypeNodePicture(value));
        if (TreeView_GetChild(tree_, item))
          UpdateFolderPicture(TreeView_GetItemState(tree_, item, TVIS_EXPANDED) != 0, item);
      }
    }
  }
  ViewChange();
  return S_OK;
}

HRESULT CLuTreeU::get_ItemLevel(SHORT* value) {
  if (!value) return E_POINTER;
  HTREEITEM item = Selected();
  if (!tree_ || !item) return S_OK;
  cur_item_ = item;
  const CTreeNodeData* node = NodeOf(item);
  *value = node ? node->level : SHORT{-1};
  return S_OK;
}

HRESULT CLuTreeU::get_index(LONG* value) {
  if (!value) return E_POINTER;
  if (!tree_) {
    *value = index_;
    return S_OK;
  }
  HTREEITEM item = Selected();
  if (item) cur_item_ = item;
  const CTreeNodeData* node = NodeOf(item);
  *value = node ? node->row : -1;
  return S_OK;
}
HRESULT CLuTreeU::put_index(LONG value) {
  MarkSet(DISPID_TREE_index);
  index_ = value;
  HTREEITEM item = Selected();
  if (tree_ && item) {
    cur_item_ = item;
    if (HTREEITEM target = ItemOfRow(value)) {
      TreeView_SelectItem(tree_, target);
      ViewChange();
    }
  }
  return S_OK;
}

HRESULT CLuTreeU::get_ReDraw(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = redraw_;
  return S_OK;
}
HRESULT CLuTreeU::put_ReDraw(VARIANT_BOOL value) {
  if (value == redraw_) return S_OK;
  MarkSet(DISPID_TREE_ReDraw);
  redraw_ = value;
  IDataSetU* data = dataset_.Target();
  if (value != VARIANT_TRUE || !data) return S_OK;
  LONG rows = DataSetRowCount();
  if (rows < 0) return S_OK;
  ReloadNodes(rows > 0);
  ExpandToLevel(expand_level_, nullptr);
  LONG position = 0;
  data->get_RowPosition(&position);
  cur_row_ = position;
  cur_item_ = ItemOfRow(position);
  if (cur_item_ && tree_) TreeView_SelectItem(tree_, cur_item_);
  return S_OK;
}
