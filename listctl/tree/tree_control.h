// The tree control ("Tree.LuTreeU.1"): the rows of a dataset on the page as a hierarchy of
// nodes in a tree view, one node per row in dataset order, the level column deciding each
// node's parent. The selected node and the dataset's current row follow each other. Node
// pictures come from the control's own icons by node type (type mode) or from an image set
// named by three picture columns (image mode). Members, persistence and events follow one
// member table (tree_members.cpp); nodes are tree_nodes.cpp, pictures tree_pictures.cpp,
// the windows, font and colours tree_window.cpp.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/chunk_url_loader.h"
#include "common/peer_binding.h"
#include "interfaces/dataset.h"
#include "interfaces/image_set.h"
#include "listctl/tree/picture_names.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/font.h"
#include "platform/gdi/objects.h"
#include "platform/web/page.h"
#include "platform/win/defs.h"
#include "platform/win/image_list.h"
#include "platform/win/tree_view.h"
#include "support/rare_block.h"

namespace treecells {
class RowCells;
}  // namespace treecells

struct ITreeU : IDispatch {
  virtual HRESULT AddItem(BSTR text, LONG type, LONG level) = 0;
  virtual HRESULT DeleteItem() = 0;
  virtual HRESULT get_HasButtons(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_HasButtons(VARIANT_BOOL value) = 0;
  virtual HRESULT get_HasLines(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_HasLines(VARIANT_BOOL value) = 0;
  virtual HRESULT get_LinesAtRoot(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_LinesAtRoot(VARIANT_BOOL value) = 0;
  virtual HRESULT get_SingleExpand(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SingleExpand(VARIANT_BOOL value) = 0;
  virtual HRESULT get_FullRowSelect(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_FullRowSelect(VARIANT_BOOL value) = 0;
  virtual HRESULT get_IndentSize(LONG* value) = 0;
  virtual HRESULT put_IndentSize(LONG value) = 0;
  virtual HRESULT get_ItemText(BSTR* value) = 0;
  virtual HRESULT put_ItemText(BSTR value) = 0;
  virtual HRESULT get_ItemType(SHORT* value) = 0;
  virtual HRESULT put_ItemType(SHORT value) = 0;
  virtual HRESULT get_DataID(BSTR* value) = 0;
  virtual HRESULT put_DataID(BSTR value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT get_BackColor(BSTR* value) = 0;
  virtual HRESULT put_BackColor(BSTR value) = 0;
  virtual HRESULT get_ForeColor(BSTR* value) = 0;
  virtual HRESULT put_ForeColor(BSTR value) = 0;
  virtual HRESULT get_TextColumn(BSTR* value) = 0;
  virtual HRESULT put_TextColumn(BSTR value) = 0;
  virtual HRESULT get_TypeColumn(BSTR* value) = 0;
  virtual HRESULT put_TypeColumn(BSTR value) = 0;
  virtual HRESULT get_LevelColumn(BSTR* value) = 0;
  virtual HRESULT put_LevelColumn(BSTR value) = 0;
  virtual HRESULT get_index(LONG* value) = 0;
  virtual HRESULT put_index(LONG value) = 0;
  virtual HRESULT get_FontName(BSTR* value) = 0;
  virtual HRESULT put_FontName(BSTR value) = 0;
  virtual HRESULT get_FontSize(FLOAT* value) = 0;
  virtual HRESULT put_FontSize(FLOAT value) = 0;
  virtual HRESULT get_ItemLevel(SHORT* value) = 0;
  virtual HRESULT get_UseImage(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_UseImage(VARIANT_BOOL value) = 0;
  virtual HRESULT ClearAll() = 0;
  virtual HRESULT Focus() = 0;
  virtual HRESULT get_ImgDataID(BSTR* value) = 0;
  virtual HRESULT put_ImgDataID(BSTR value) = 0;
  virtual HRESULT get_ImgDColumn(BSTR* value) = 0;
  virtual HRESULT put_ImgDColumn(BSTR value) = 0;
  virtual HRESULT get_ImgOColumn(BSTR* value) = 0;
  virtual HRESULT put_ImgOColumn(BSTR value) = 0;
  virtual HRESULT get_ImgCColumn(BSTR* value) = 0;
  virtual HRESULT put_ImgCColumn(BSTR value) = 0;
  virtual HRESULT get_BorderStyle(LONG* value) = 0;
  virtual HRESULT put_BorderStyle(LONG value) = 0;
  virtual HRESULT get_MenuData(BSTR* value) = 0;
  virtual HRESULT put_MenuData(BSTR value) = 0;
  virtual HRESULT TrackPopupMenu(LONG x, LONG y) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_Enable(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Enable(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ItemToolTip(BSTR* value) = 0;
  virtual HRESULT put_ItemToolTip(BSTR value) = 0;
  virtual HRESULT get_ItemEnable(BSTR* value) = 0;
  virtual HRESULT put_ItemEnable(BSTR value) = 0;
  virtual HRESULT get_ItemForeColor(BSTR* value) = 0;
  virtual HRESULT put_ItemForeColor(BSTR value) = 0;
  virtual HRESULT get_ItemBackColor(BSTR* value) = 0;
  virtual HRESULT put_ItemBackColor(BSTR value) = 0;
  virtual HRESULT get_ItemFontBold(BSTR* value) = 0;
  virtual HRESULT put_ItemFontBold(BSTR value) = 0;
  virtual HRESULT get_ItemFontItalic(BSTR* value) = 0;
  virtual HRESULT put_ItemFontItalic(BSTR value) = 0;
  virtual HRESULT get_ItemCursor(BSTR* value) = 0;
  virtual HRESULT put_ItemCursor(BSTR value) = 0;
  virtual HRESULT get_ItemFontFace(BSTR* value) = 0;
  virtual HRESULT put_ItemFontFace(BSTR value) = 0;
  virtual HRESULT get_ExpandLevel(SHORT* value) = 0;
  virtual HRESULT put_ExpandLevel(SHORT value) = 0;
  virtual HRESULT Expand(LONG row) = 0;
  virtual HRESULT get_BackImage(BSTR* value) = 0;
  virtual HRESULT put_BackImage(BSTR value) = 0;
  virtual HRESULT get_ExpandOneClick(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ExpandOneClick(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ItemHeight(LONG* value) = 0;
  virtual HRESULT put_ItemHeight(LONG value) = 0;
  virtual HRESULT get_EnsureVisible(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_EnsureVisible(VARIANT_BOOL value) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT get_EnableCheckBoxes(SHORT* value) = 0;
  virtual HRESULT put_EnableCheckBoxes(SHORT value) = 0;
  virtual HRESULT GetCheckedBox(LONG index, VARIANT_BOOL* value) = 0;
  virtual HRESULT SetCheckedBox(LONG index, VARIANT_BOOL value) = 0;
  virtual HRESULT SetEnableCheckBox(LONG index, VARIANT_BOOL value) = 0;
  virtual HRESULT get_EnableCheckBoxRef(BSTR* value) = 0;
  virtual HRESULT put_EnableCheckBoxRef(BSTR value) = 0;
  virtual HRESULT get_ReDraw(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ReDraw(VARIANT_BOOL value) = 0;
  virtual HRESULT get_SelectBackColor(BSTR* value) = 0;
  virtual HRESULT put_SelectBackColor(BSTR value) = 0;
  virtual HRESULT get_SelectForeColor(BSTR* value) = 0;
  virtual HRESULT put_SelectForeColor(BSTR value) = 0;
  virtual HRESULT get_SelectColorMode(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SelectColorMode(VARIANT_BOOL value) = 0;
  virtual HRESULT get_NFSelectBackColor(BSTR* value) = 0;
  virtual HRESULT put_NFSelectBackColor(BSTR value) = 0;
  virtual HRESULT get_NFSelectForeColor(BSTR* value) = 0;
  virtual HRESULT put_NFSelectForeColor(BSTR value) = 0;
  virtual HRESULT GetEnableCheckBox(LONG index, VARIANT_BOOL* value) = 0;
};
PLAT_INTERFACE_IID(ITreeU, IDispatch, "D91EA3CD-3FA1-4E0C-8CF5-426D90358C6E");

constexpr CLSID CLSID_LuTreeU = plat::GuidFromLiteral("C1781C5C-0C32-40F2-8927-46FE4BCB5B87");
constexpr CLSID CLSID_LuTreeCtlUPropPg =
    plat::GuidFromLiteral("EB9044D1-1E14-4BF4-BBB6-A5D50A42BE90");
constexpr IID DIID__ITreeUEvents = plat::GuidFromLiteral("7B650640-7016-4FF1-B866-357BA9978B65");
constexpr IID LIBID_LUTREEULib = plat::GuidFromLiteral("CCB4EEA8-B14A-4D97-AD76-6A3FE55D684F");
constexpr std::u16string_view kLuTreeUProgID = u"Tree.LuTreeU.1";
constexpr std::u16string_view kLuTreeUModule = u"LuTreeU.dll";

// Dispids of ITreeU.
enum : DISPID {
  DISPID_TREE_AddItem = 0x1,
  DISPID_TREE_DeleteItem = 0x2,
  DISPID_TREE_HasButtons = 0x3,
  DISPID_TREE_HasLines = 0x4,
  DISPID_TREE_LinesAtRoot = 0x5,
  DISPID_TREE_SingleExpand = 0x6,
  DISPID_TREE_FullRowSelect = 0x7,
  DISPID_TREE_IndentSize = 0x8,
  DISPID_TREE_ItemText = 0x9,
  DISPID_TREE_ItemType = 0xb,
  DISPID_TREE_DataID = 0xd,
  DISPID_TREE_ErrorCode = 0xe,
  DISPID_TREE_ErrorMsg = 0xf,
  DISPID_TREE_BackColor = 0x11,
  DISPID_TREE_ForeColor = 0x12,
  DISPID_TREE_TextColumn = 0x13,
  DISPID_TREE_TypeColumn = 0x14,
  DISPID_TREE_LevelColumn = 0x15,
  DISPID_TREE_index = 0x16,
  DISPID_TREE_FontName = 0x19,
  DISPID_TREE_FontSize = 0x1a,
  DISPID_TREE_ItemLevel = 0x1b,
  DISPID_TREE_UseImage = 0x1c,
  DISPID_TREE_ClearAll = 0x1d,
  DISPID_TREE_Focus = 0x1e,
  DISPID_TREE_ImgDataID = 0x20,
  DISPID_TREE_ImgDColumn = 0x21,
  DISPID_TREE_ImgOColumn = 0x22,
  DISPID_TREE_ImgCColumn = 0x23,
  DISPID_TREE_BorderStyle = 0x24,
  DISPID_TREE_MenuData = 0x25,
  DISPID_TREE_TrackPopupMenu = 0x26,
  DISPID_TREE_Version = 0x27,
  DISPID_TREE_Reset = 0x28,
  DISPID_TREE_ItemToolTip = 0x32,
  DISPID_TREE_ItemEnable = 0x33,
  DISPID_TREE_ItemForeColor = 0x34,
  DISPID_TREE_ItemBackColor = 0x35,
  DISPID_TREE_ItemFontBold = 0x36,
  DISPID_TREE_ItemFontItalic = 0x37,
  DISPID_TREE_ItemCursor = 0x38,
  DISPID_TREE_ItemFontFace = 0x39,
  DISPID_TREE_ExpandLevel = 0x3a,
  DISPID_TREE_Expand = 0x3b,
  DISPID_TREE_BackImage = 0x3c,
  DISPID_TREE_ExpandOneClick = 0x3d,
  DISPID_TREE_ItemHeight = 0x3e,
  DISPID_TREE_EnsureVisible = 0x3f,
  DISPID_TREE_EnableCheckBoxes = 0x40,
  DISPID_TREE_GetCheckedBox = 0x41,
  DISPID_TREE_SetCheckedBox = 0x42,
  DISPID_TREE_SetEnableCheckBox = 0x43,
  DISPID_TREE_EnableCheckBoxRef = 0x44,
  DISPID_TREE_ReDraw = 0x45,
  DISPID_TREE_SelectBackColor = 0x46,
  DISPID_TREE_SelectForeColor = 0x47,
  DISPID_TREE_SelectColorMode = 0x48,
  DISPID_TREE_NFSelectBackColor = 0x49,
  DISPID_TREE_NFSelectForeColor = 0x4a,
  DISPID_TREE_GetEnableCheckBox = 0x4b,
  DISPID_TREE_Enable = -514,
};

// Events of _ITreeUEvents.
enum : DISPID {
  DISPID_TREEEVT_OnDblClick = 0x1,
  DISPID_TREEEVT_OnSelChanged = 0x2,
  DISPID_TREEEVT_OnError = 0x3,
  DISPID_TREEEVT_OnClick = 0x4,
  DISPID_TREEEVT_OnKillFocus = 0x5,
  DISPID_TREEEVT_OnRClick = 0x6,
  DISPID_TREEEVT_OnContextMenu = 0x7,
  DISPID_TREEEVT_OnCommand = 0x8,
  DISPID_TREEEVT_OnItemClick = 0x9,
  DISPID_TREEEVT_OnExpanding = 0xa,
  DISPID_TREEEVT_OnCheckBoxClick = 0xb,
};

// Error ids the tree reports.
constexpr LONG kTreeErrorNoPeer = 50007;
constexpr LONG kTreeErrorWindow = 50046;
constexpr LONG kTreeErrorBackColor = 50048;
constexpr LONG kTreeErrorForeColor = 50049;
constexpr LONG kTreeErrorImageList = 50050;
constexpr LONG kTreeErrorCountColumn = 50051;
constexpr LONG kTreeErrorImgCColumn = 50066;
constexpr LONG kTreeErrorImgDColumn = 50067;
constexpr LONG kTreeErrorImgOColumn = 50068;

// The type-mode pictures, in the order they enter the picture list (icon resource ids).
enum TreeTypePicture : int {
  kPicType1Node,    // 4007
  kPicType1Closed,  // 4004
  kPicType1Open,    // 4003
  kPicType2Node,    // 4009
  kPicType2Closed,  // 4005
  kPicType2Open,    // 4006
  kPicOtherClosed,  // 171
  kPicOtherOpen,    // 172
  kPicType4Node,    // 4001 (also type 4 collapsed)
  kPicType4Open,    // 204
  kPicOtherNode,    // 152
  kPicType5Node,    // 4002
  kPicType3Node,    // 4008
  kTypePictureCount,
};
// The icon resource id of each type-mode picture, in list order.
extern const int kTreeTypeIcons[kTypePictureCount];

// One node of the tree, the item data (lParam) of its tree item, owned by the control.
// A node's texts that only a few trees read from their columns, out of line so that a node
// record of a tree without them stays within one or two cache lines.
struct CTreeNodeTexts {
  std::u16string font_face;
  std::u16string cursor_name;
  std::u16string tool_tip;
};

struct CTreeNodeData {
  std::u16string text;  // " " for a null or empty text
  SHORT type = -1;
  SHORT level = 0;
  LONG row = 0;  // 1-based dataset row; 0 for a node script added (it has no row)
  support::RareBlock<CTreeNodeTexts> more;
  COLORREF text_colour = 0;
  COLORREF back_colour = 0xFFFFFF;
  LONG bold = 0;
  LONG italic = 0;
  LONG enabled = 1;
  LONG default_picture = -1;  // image mode: positions in the picture list, -1 for none
  LONG closed_picture = -1;
  LONG open_picture = -1;
};

// The node records of the tree's items, in blocks kept for the control's life: a record let
// go returns to a free list and serves the next node, its texts keeping their room, and after
// every record is let go at once (the tree cleared) the records are handed out again in order
// from the first block, so that a reload allocates no record once the tree has held as many
// nodes before.
class CTreeNodePool {
 public:
  CTreeNodePool() = default;
  CTreeNodePool(const CTreeNodePool&) = delete;
  CTreeNodePool& operator=(const CTreeNodePool&) = delete;

  // A record with every field at its default.
  CTreeNodeData* Make();
  void Free(CTreeNodeData* node);
  // Every record is free again (none is in use any more).
  void FreeAll();

 private:
  static constexpr size_t kBlockNodes = 1024;
  std::vector<std::unique_ptr<CTreeNodeData[]>> blocks_;
  size_t used_ = 0;                   // records handed out in order since the last FreeAll
  std::vector<CTreeNodeData*> free_;  // records let go one by one since then
};

// One member of ITreeU: its dispatch entry and how the property bag treats it (the VARTYPE of
// the bag value, the place in the load order and in the save order; 0: not loaded / saved).
template <class T>
struct TreeMember {
  plat::DispMember<T> member;
  VARTYPE bag_vt;
  int load_rank;
  int save_rank;
  const char16_t* bag_name = nullptr;  // the bag's name when it differs from the member's
};

// Registers the class under its CLSID and ProgIDs, and its module for the version.
HRESULT RegisterLuTreeU();

class CLuTreeU : public plat::ComObject<plat::DispatchImpl<CLuTreeU, ITreeU>,
                                        IConnectionPointContainer, plat::ControlBase>,
                 public IImageSetLinkHandler,
                 public IChunkLoaderOwner {
 public:
  CLuTreeU();
  ~CLuTreeU() override;
  static std::span<const TreeMember<CLuTreeU>> Members();
  static std::span<const plat::DispMember<CLuTreeU>> DispMembers();

  // ---- ITreeU ----
  HRESULT AddItem(BSTR text, LONG type, LONG level) override;
  HRESULT DeleteItem() override;
  HRESULT get_HasButtons(VARIANT_BOOL* value) override;
  HRESULT put_HasButtons(VARIANT_BOOL value) override;
  HRESULT get_HasLines(VARIANT_BOOL* value) override;
  HRESULT put_HasLines(VARIANT_BOOL value) override;
  HRESULT get_LinesAtRoot(VARIANT_BOOL* value) override;
  HRESULT put_LinesAtRoot(VARIANT_BOOL value) override;
  HRESULT get_SingleExpand(VARIANT_BOOL* value) override;
  HRESULT put_SingleExpand(VARIANT_BOOL value) override;
  HRESULT get_FullRowSelect(VARIANT_BOOL* value) override;
  HRESULT put_FullRowSelect(VARIANT_BOOL value) override;
  HRESULT get_IndentSize(LONG* value) override;
  HRESULT put_IndentSize(LONG value) override;
  HRESULT get_ItemText(BSTR* value) override;
  HRESULT put_ItemText(BSTR value) override;
  HRESULT get_ItemType(SHORT* value) override;
  HRESULT put_ItemType(SHORT value) override;
  HRESULT get_DataID(BSTR* value) override;
  HRESULT put_DataID(BSTR value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT get_BackColor(BSTR* value) override;
  HRESULT put_BackColor(BSTR value) override;
  HRESULT get_ForeColor(BSTR* value) override;
  HRESULT put_ForeColor(BSTR value) override;
  HRESULT get_TextColumn(BSTR* value) override;
  HRESULT put_TextColumn(BSTR value) override;
  HRESULT get_TypeColumn(BSTR* value) override;
  HRESULT put_TypeColumn(BSTR value) override;
  HRESULT get_LevelColumn(BSTR* value) override;
  HRESULT put_LevelColumn(BSTR value) override;
  HRESULT get_index(LONG* value) override;
  HRESULT put_index(LONG value) override;
  HRESULT get_FontName(BSTR* value) override;
  HRESULT put_FontName(BSTR value) override;
  HRESULT get_FontSize(FLOAT* value) override;
  HRESULT put_FontSize(FLOAT value) override;
  HRESULT get_ItemLevel(SHORT* value) override;
  HRESULT get_UseImage(VARIANT_BOOL* value) override;
  HRESULT put_UseImage(VARIANT_BOOL value) override;
  HRESULT ClearAll() override;
  HRESULT Focus() override;
  HRESULT get_ImgDataID(BSTR* value) override;
  HRESULT put_ImgDataID(BSTR value) override;
  HRESULT get_ImgDColumn(BSTR* value) override;
  HRESULT put_ImgDColumn(BSTR value) override;
  HRESULT get_ImgOColumn(BSTR* value) override;
  HRESULT put_ImgOColumn(BSTR value) override;
  HRESULT get_ImgCColumn(BSTR* value) override;
  HRESULT put_ImgCColumn(BSTR value) override;
  HRESULT get_BorderStyle(LONG* value) override;
  HRESULT put_BorderStyle(LONG value) override;
  HRESULT get_MenuData(BSTR* value) override;
  HRESULT put_MenuData(BSTR value) override;
  HRESULT TrackPopupMenu(LONG x, LONG y) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_Enable(VARIANT_BOOL* value) override;
  HRESULT put_Enable(VARIANT_BOOL value) override;
  HRESULT get_ItemToolTip(BSTR* value) override;
  HRESULT put_ItemToolTip(BSTR value) override;
  HRESULT get_ItemEnable(BSTR* value) override;
  HRESULT put_ItemEnable(BSTR value) override;
  HRESULT get_ItemForeColor(BSTR* value) override;
  HRESULT put_ItemForeColor(BSTR value) override;
  HRESULT get_ItemBackColor(BSTR* value) override;
  HRESULT put_ItemBackColor(BSTR value) override;
  HRESULT get_ItemFontBold(BSTR* value) override;
  HRESULT put_ItemFontBold(BSTR value) override;
  HRESULT get_ItemFontItalic(BSTR* value) override;
  HRESULT put_ItemFontItalic(BSTR value) override;
  HRESULT get_ItemCursor(BSTR* value) override;
  HRESULT put_ItemCursor(BSTR value) override;
  HRESULT get_ItemFontFace(BSTR* value) override;
  HRESULT put_ItemFontFace(BSTR value) override;
  HRESULT get_ExpandLevel(SHORT* value) override;
  HRESULT put_ExpandLevel(SHORT value) override;
  HRESULT Expand(LONG row) override;
  HRESULT get_BackImage(BSTR* value) override;
  HRESULT put_BackImage(BSTR value) override;
  HRESULT get_ExpandOneClick(VARIANT_BOOL* value) override;
  HRESULT put_ExpandOneClick(VARIANT_BOOL value) override;
  HRESULT get_ItemHeight(LONG* value) override;
  HRESULT put_ItemHeight(LONG value) override;
  HRESULT get_EnsureVisible(VARIANT_BOOL* value) override;
  HRESULT put_EnsureVisible(VARIANT_BOOL value) override;
  HRESULT Reset() override;
  HRESULT get_EnableCheckBoxes(SHORT* value) override;
  HRESULT put_EnableCheckBoxes(SHORT value) override;
  HRESULT GetCheckedBox(LONG index, VARIANT_BOOL* value) override;
  HRESULT SetCheckedBox(LONG index, VARIANT_BOOL value) override;
  HRESULT SetEnableCheckBox(LONG index, VARIANT_BOOL value) override;
  HRESULT get_EnableCheckBoxRef(BSTR* value) override;
  HRESULT put_EnableCheckBoxRef(BSTR value) override;
  HRESULT get_ReDraw(VARIANT_BOOL* value) override;
  HRESULT put_ReDraw(VARIANT_BOOL value) override;
  HRESULT get_SelectBackColor(BSTR* value) override;
  HRESULT put_SelectBackColor(BSTR value) override;
  HRESULT get_SelectForeColor(BSTR* value) override;
  HRESULT put_SelectForeColor(BSTR value) override;
  HRESULT get_SelectColorMode(VARIANT_BOOL* value) override;
  HRESULT put_SelectColorMode(VARIANT_BOOL value) override;
  HRESULT get_NFSelectBackColor(BSTR* value) override;
  HRESULT put_NFSelectBackColor(BSTR value) override;
  HRESULT get_NFSelectForeColor(BSTR* value) override;
  HRESULT put_NFSelectForeColor(BSTR value) override;
  HRESULT GetEnableCheckBox(LONG index, VARIANT_BOOL* value) override;

  // ---- IConnectionPointContainer: _ITreeUEvents and the property-notify point ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- The page's site, persistence, window ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT Close(DWORD save_option) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT OnPropertiesLoaded() override;
  // The container's drawing of the control: the tree window's image, else the design sample.
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<ITreeU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuTreeU; }
  IID DefaultEventsIid() override { return DIID__ITreeUEvents; }
  std::vector<CLSID> PropertyPageClsids() override { return {CLSID_LuTreeCtlUPropPg}; }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;

  // ---- IDataSetLinkHandler (the dataset, cookie 1; the image set's load notices, cookie 2) ----
  HRESULT OnLoadStarted(LONG) override { return S_OK; }
  HRESULT OnLayoutChanged(LONG, LONG) override { return S_OK; }
  HRESULT OnLoadProcess(LONG, LONG) override { return S_OK; }
  HRESULT OnLoadCompleted(LONG cookie, LONG rowcount) override;
  HRESULT CanRowPosChange(LONG cookie, LONG row, BOOL* change) override;
  HRESULT OnRowPosChanged(LONG cookie, LONG row) override;
  HRESULT OnRowsetChanged(LONG cookie) override;
  HRESULT OnRowStatChanged(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnRowInserted(LONG cookie, LONG row) override;
  HRESULT OnRowDeleted(LONG cookie, LONG row) override;
  HRESULT OnColumnChanged(LONG cookie, LONG row, LONG col) override;
  HRESULT OnImageSetLoadError(LONG) override { return E_NOTIMPL; }

  // ---- IChunkLoaderOwner: the background picture's download ----
  void OnLoaderData(CChunkUrlLoader* loader, const BYTE* data, DWORD length) override;
  void OnLoaderError(CChunkUrlLoader*, HRESULT, std::u16string_view) override {}
  plat::web::ClientSite* LinkClientSite() override { return site_; }

  // ---- Views for tests ----
  HWND ControlWindow() const { return hwnd_; }
  HWND TreeWindow() const { return tree_; }
  HTREEITEM CurrentItem() const { return cur_item_; }
  HTREEITEM HoverItem() const { return hover_; }
  HTREEITEM ItemOfRow(LONG row) const;
  const CTreeNodeData* Node(HTREEITEM item) const;
  IDataSetU* BoundDataSet() const { return dataset_.Target(); }
  bool ImageMode() const { return image_mode_; }
  HIMAGELIST PictureList() const { return pictures_; }
  HIMAGELIST CheckList() const { return check_list_; }
  LONG TypePicture(TreeTypePicture which) const { return type_pictures_[which]; }
  HFONT ControlFont() const { return font_; }
  UINT DataCodePage() const { return code_page_; }
  UINT MessageCodePage() const { return message_code_page_; }
  bool WasSet(DISPID id) const;
  size_t PictureNameCount() const { return picture_name_count_; }
  HBITMAP BackBitmap() const { return back_bitmap_; }
  CChunkUrlLoader* BackLoader() const { return back_loader_.get(); }

  // ErrorCode, ErrorMsg ("[TREE-<id>] " + message + "\n" + detail), OnError.
  void ReportError(LONG id, std::u16string_view detail = {});
  void FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args = {});
  void AttachControlWindow(HWND hwnd) { hwnd_ = hwnd; }
  LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  LRESULT OnTreeMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  WNDPROC TreeDefaultProc() const { return tree_proc_; }

 private:
  // Lets go of the bindings of the dataset and the image set: at Close, and at the end of a control
  // never closed.
  void ReleasePeers();
  friend struct TreeMemberAccess;
  void MarkSet(DISPID id);
  HRESULT PutColumn(DISPID id, BSTR value, std::u16string* field);
  void ViewChange();
  bool UserMode() const;
  void ReadCodePages();

  // Windows, font, colours (tree_window.cpp).
  void OnCreate();
  void BuildFont(bool from_ambient);
  DWORD TreeStyle() const;
  void ApplyBorderStyle();
  void SetStyleBit(DWORD bit, bool on);
  bool AmbientColour(DISPID id, COLORREF* colour) const;
  LRESULT OnNotify(NMHDR* hdr);
  void LoadCheckList();

  // Nodes (tree_nodes.cpp).
  std::u16string CellText(LONG row, const std::u16string& column) const;
  std::u16string CellText(LONG row, BSTR column) const;
  LONG CellInt(LONG row, const std::u16string& column) const;
  LONG CellInt(LONG row, BSTR column) const;
  void AddItemFromDataSet();
  HTREEITEM AddNode(std::u16string_view text, LONG type, LONG level, LONG row);
  HTREEITEM AddImageNode(std::u16string_view text, LONG picture_d, LONG picture_c, LONG picture_o,
                         LONG level, LONG row);
  // A record from the pool with the node's text (" " for none), level and row.
  CTreeNodeData* MakeNode(std::u16string_view text, LONG level, LONG row);
  HTREEITEM PlaceNode(CTreeNodeData* node);
  void ReadNodeAttributes(CTreeNodeData* node, LONG row) const;
  // The node attributes from cells that read(column, &text) gives, true for a text cell.
  template <class ReadText>
  void ApplyNodeAttributes(CTreeNodeData* node, const ReadText& read) const;
  void RefreshTree(bool report);
  void ReloadNodes(bool load);
  bool HoldsRowsBefore(LONG rows) const;
  bool AppendRowNode(LONG row);
  void ClearNodes();
  void DeleteSubtree(HTREEITEM item, CTreeNodeData* node);
  void ExpandToLevel(LONG level, HTREEITEM start);
  void ExpandChildren(HTREEITEM parent, LONG level);
  void CollapseAll();
  void ShowSample();
  HTREEITEM Selected() const;
  CTreeNodeData* NodeOf(HTREEITEM item) const;
  LRESULT OnSelChanged(const NMTREEVIEWW& nm);
  void SelectQuietly(HTREEITEM item);
  void SelectRow(LONG row);
  LONG DataSetRowCount() const;

  // Mouse, keys, check boxes and the context menu (tree_input.cpp).
  POINT CursorInTree() const;
  HTREEITEM ItemAtPoint(POINT client) const;
  HTREEITEM SelectAtCursor();
  LRESULT OnClickNotice();
  LRESULT OnRightClickNotice();
  LRESULT OnKeyNotice(const NMTVKEYDOWN& nm);
  LRESULT OnExpandingNotice(const NMTREEVIEWW& nm);
  LRESULT OnInfoTip(NMTVGETINFOTIPW* nm);
  bool OnTreeSetCursor();
  void FireContextMenu(POINT screen);
  void ApplyCheckBoxRefs();
  void ToggleCheckBox(HTREEITEM item);
  UINT CheckState(HTREEITEM item) const;
  void SetCheckState(HTREEITEM item, UINT state);
  void ApplyCheckBoxRef(HTREEITEM item, LONG row, BSTR column);
  void RenewFolderPicture(HTREEITEM item);
  void ApplySingleExpand();

  // Per-node look (tree_look.cpp).
  bool HasItemStyling() const;
  void DrawItemText(HTREEITEM item, bool hovered, HDC given);
  void DrawSelectedItem(HDC dc, const RECT& text, bool enabled, bool hovered, LONG width, LONG u,
                        std::u16string_view label);
  void DrawStyledItems(HDC dc);
  void OnTreeMouseMove(LPARAM lParam);
  void OnTreeMouseLeave();

  // The background picture (tree_background.cpp).
  void LoadBackImage(const std::vector<BYTE>& bytes);
  void DeleteBackImage();
  void PaintWithBackImage(HDC given);
  LONG TreeDrawnWidth(LONG width) const;
  void LayTiles(HDC dc, const RECT& area, const plat::gdi::Pixels& tile, LONG top);

  // Pictures (tree_pictures.cpp).
  // scan_names false: the load that follows reads every row's picture names with its nodes.
  void BuildPictureList(bool scan_names = true);
  void BuildTypeImageList();
  void LoadImageListFromImgDataSet(bool scan_names);
  void FinishPictureNames();
  void ReadPictureNames(const treecells::RowCells& cells, LONG row, size_t first,
                        IImageSetUBuf* buffer, int32_t names[3]);
  void DestroyPictureList();
  LONG ImageIndexOfName(LONG row, const std::u16string& column) const;
  LONG ImageIndexOfName(LONG row, BSTR column) const;
  // The picture list position of a picture name (A-Z folded), -1 for a name not in it.
  LONG PictureOfName(std::u16string_view name) const;
  LONG TypeNodePicture(LONG type) const;
  LONG TypeFolderPicture(LONG type, bool expanded) const;
  void SetItemPicture(HTREEITEM item, LONG picture);
  void UpdateFolderPicture(bool expanded, HTREEITEM item);
  void UpdateImagePicture(bool expanded, HTREEITEM item);
  void CheckPictureColumn(const std::u16string& column, LONG error, const char16_t* label);

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_ = nullptr;
  plat::web::ClientSite* site_ = nullptr;
  std::vector<DISPID> was_set_;

  // Property values.
  VARIANT_BOOL has_buttons_ = VARIANT_TRUE, has_lines_ = VARIANT_TRUE;
  VARIANT_BOOL lines_at_root_ = VARIANT_TRUE, single_expand_ = VARIANT_FALSE;
  VARIANT_BOOL full_row_select_ = VARIANT_FALSE, use_image_ = VARIANT_TRUE;
  VARIANT_BOOL enable_ = VARIANT_TRUE, expand_one_click_ = VARIANT_FALSE;
  VARIANT_BOOL ensure_visible_ = 1, redraw_ = VARIANT_TRUE, select_color_mode_ = VARIANT_FALSE;
  LONG indent_size_ = -1, index_ = -1, border_style_ = 2, item_height_ = 18;
  SHORT item_type_ = -1, expand_level_ = 0, enable_check_boxes_ = 0;
  FLOAT font_size_ = 0.0f;
  std::u16string item_text_, data_id_, back_color_, fore_color_, text_column_, type_column_;
  std::u16string level_column_, font_name_, img_data_id_, img_d_column_, img_o_column_;
  std::u16string img_c_column_, menu_data_, item_tool_tip_, item_enable_, item_fore_color_;
  std::u16string item_back_color_, item_font_bold_, item_font_italic_, item_cursor_;
  std::u16string item_font_face_, back_image_, enable_check_box_ref_;
  std::u16string select_back_color_, select_fore_color_, nf_select_back_color_;
  std::u16string nf_select_fore_color_;
  LONG select_back_colour_ = -1, select_fore_colour_ = -1;
  LONG nf_select_back_colour_ = -1, nf_select_fore_colour_ = -1;
  LONG error_code_ = 0;
  std::u16string error_msg_;

  // Font and colours.
  HFONT font_ = nullptr;
  bool own_font_ = false;
  COLORREF back_colour_ = 0xFFFFFF;
  COLORREF fore_colour_ = 0;
  bool back_colour_set_ = false;
  bool fore_colour_set_ = false;
  UINT code_page_ = 0;
  UINT message_code_page_ = 0;

  // Windows.
  HWND hwnd_ = nullptr;
  HWND tree_ = nullptr;
  WNDPROC tree_proc_ = nullptr;

  // Bindings.
  CDataSetBinding dataset_{kTreeNodeBinding};
  CImageSetBinding image_set_{kTreePictureCookie};
  bool image_mode_ = false;

  // Node state.
  HTREEITEM cur_item_ = nullptr;
  LONG cur_row_ = 0;
  bool first_row_changed_ = false;
  bool alive_ = true;
  bool selecting_ = false;
  std::vector<HTREEITEM> row_map_;  // by dataset row (index 0 unused)
  CTreeNodePool nodes_;             // the records of the items' lParam
  // The node placed last and its ancestors (root first): the parent rule reads them here
  // instead of asking the tree while nodes are added one after another.
  struct OpenNode {
    HTREEITEM item;
    SHORT level;
    const CTreeNodeData* node;
    bool folder_shown = false;  // a child placed in this load gave it its folder picture
  };
  std::vector<OpenNode> path_;
  bool loading_rows_ = false;  // every row is being placed, the tree hidden

  // Pictures.
  HIMAGELIST pictures_ = nullptr;
  HIMAGELIST check_list_ = nullptr;
  LONG type_pictures_[kTypePictureCount];
  size_t picture_name_count_ = 0;  // the names read from the picture columns, every row
  // First entry of each case-folded name (the answer the table's first match gives).
  treecells::PictureNames picture_names_;
  // The image set while the picture list waits for the names of the picture columns.
  plat::CComPtr<IImageSetUBuf> pending_names_;
  // Each row's three name numbers as the last reading of the picture names found them: a table
  // built again from the same rows numbers them alike, so a reading tries the row's number
  // before it looks the name up (a number whose name differs now is looked up as any).
  std::vector<int32_t> row_picture_names_;

  // The background picture and its download.
  plat::CComPtr<CChunkUrlLoader> back_loader_;
  std::vector<BYTE> download_;
  HBITMAP back_bitmap_ = nullptr;
  LONG back_width_ = 0;
  LONG back_height_ = 0;
  LONG text_encoding_ = -1;  // written by the loader; the tree does not read it
  // The off-screen picture of the background paint, kept while the window keeps its size.
  HBITMAP canvas_ = nullptr;
  uint32_t* canvas_bits_ = nullptr;
  SIZE canvas_size_{};
  // The tile repeated across the window's width, two tile heights tall.
  HBITMAP strip_ = nullptr;
  SIZE strip_size_{};
  // Hover.
  HTREEITEM hover_ = nullptr;
  bool tracking_ = false;
};
