// The grid's column property page ("Grid.LuGridUColumnPropPg.1"): the Format's records as a
// tree of columns and groups, each record's attributes edited in the controls beside it, and
// Apply writing the tree back as Format with DataID, Editable and ViewSummary.
//
// The tree lives in a CColumnTree, which answers the calls the page makes of a tree view
// (insert, delete, select, get and set an item, next item, the selection notice); the dialog
// keeps the tree's place (control 248).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "grid/proppage/column_tree.h"
#include "platform/win/property_page_base.h"

// Dialog 112 and its controls.
namespace grid_column_page {
constexpr int kTree = 248, kAdd = 249, kModify = 250, kDelete = 251, kDataId = 265;
constexpr int kColumnStyle = 266, kName = 267, kId = 268, kShowColumn = 269, kAlign = 270;
constexpr int kHeadAlign = 271, kEditType = 272, kEditStyle = 273, kFontStyle = 274, kCursor = 275;
constexpr int kSuppress = 277, kValue = 278, kWidth = 279, kMask = 280, kCheckBoxText = 281;
constexpr int kDec = 282, kData = 283, kListCount = 284, kTitleMask = 285, kSumText = 286;
constexpr int kSubSumText = 287, kTextSwatch = 288, kUp = 291, kDown = 292, kReset = 294;
constexpr int kChild = 296, kLanguage = 299, kViewSummary = 300, kEditable = 301;
constexpr int kBackText = 302, kTextText = 303, kSort = 305, kBackSwatch = 1009;
constexpr int kHeadBackSwatch = 1011, kSumSwatch = 1012, kSumBackSwatch = 1013;
constexpr int kSubBackSwatch = 1015, kHeadSwatch = 1016, kSubSwatch = 1017;
}  // namespace grid_column_page

// Registers the page under its CLSID and ProgIDs.
HRESULT RegisterLuGridUColumnPropPg();

class LuGridUColumnPropPg : public plat::win::PropertyPageBase {
 public:
  // The column tree and its nodes, as the page holds them.
  CColumnTree& Tree() { return tree_; }
  const std::vector<CColumnNode>& Nodes() const { return nodes_; }
  // Whether a record of kind may be placed under parent (the root item or a record).
  bool PlacementAllowed(CColumnTree::Item parent, int kind) const;

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"&Grid Format"; }
  std::u16string_view DocString() const override { return u"Your Help String"; }
  std::u16string_view HelpFile() const override { return u"Help File Name"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override;

 private:
  enum Colour { kText, kBack, kHead, kHeadBack, kSum, kSumBack, kSub, kSubBack, kColourCount };
  enum class Mode { kColumn, kGroup, kRepeating };

  void OnTreeSelChanged(CColumnTree::Item item);
  void SetMode(Mode mode);
  void ModeForKind(int kind);
  void OnReset();
  CColumnNode ReadControlsIntoNode();
  void OnAdd();
  void OnChild();
  void OnModify();
  void OnDelete();
  void MoveNode(bool up);
  void OnSwatchClicked(int swatch);
  void ShowNode(const CColumnNode& node);
  CColumnNode* CurrentNode();
  void SelectByText(int combo, const std::u16string& value);
  void Repaint(int id);

  struct DataSetEntry {
    std::u16string id;
    std::u16string data_id;
  };
  std::vector<DataSetEntry> datasets_;
  CColumnTree tree_;
  std::vector<CColumnNode> nodes_;
  CColumnTree::Item current_item_ = CColumnTree::kNoItem;
  bool editable_ = false;
  LONG view_summary_ = 0;
  std::array<COLORREF, kColourCount> colours_{};
  std::u16string text_colour_text_, back_colour_text_;
  bool reset_painting_ = false;
  bool data_id_chosen_ = false;  // the developer chose a DataID: Apply writes it
};
