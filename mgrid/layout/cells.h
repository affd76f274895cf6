// The multi-row grid's column and cell records: header, view, summary and group cells, the
// editor record of CHILD with its combo items, suppress entries and CMGridColumn, and the
// indicator, background and menu item records. Records are values with the copy rules of the
// grid: expressions and the engine's pictures are shared, never owned.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/dataset.h"
#include "mgrid/layout/cell_format.h"
#include "mgrid/layout/mgrid_list.h"
#include "platform/com/unknown.h"

// A cell with a rectangle (left, top, right, bottom) and its unscrolled left and right edges.
struct CMGridCellRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int base_left = 0, base_right = 0;
  int GetHeight() const { return bottom - top; }
};

class CMGridHeaderCell : public CMGridCellFormat {
 public:
  CMGridHeaderCell();
  CMGridCellRect rect;
  int cursor = 1;
  int fix = 0;
  std::u16string image_path;
  int check = 0;
  int check_state = 0;
  // Holds a downloaded picture; the last copy of the header deletes it.
  void SetOwnedImage(HBITMAP image);
  // The engine's check-box pictures (223 unchecked, 224 checked): shared, not owned.
  HBITMAP checked_picture = nullptr;
  HBITMAP unchecked_picture = nullptr;
  // The engine's sort marks (208 ascending, 211 descending): shared, not owned.
  HBITMAP sort_up_picture = nullptr;
  HBITMAP sort_down_picture = nullptr;

  int GetTop() const { return rect.top; }
  int GetBottom() const { return rect.bottom; }
  int GetBaseLeft() const { return rect.base_left; }
  int GetBaseRight() const { return rect.base_right; }
  int GetHeight() const { return rect.GetHeight(); }
  // A literal text clears the text slot's flag.
  void SetText(std::u16string_view text);
  // The expression's value when the text slot holds one, else the stored text.
  std::u16string GetText() const { return GetTextAttr(text_); }
  const std::u16string& GetStoredText() const { return text_; }
  int GetCursor() const { return GetCursorAttr(cursor); }

 private:
  std::u16string text_;
  std::shared_ptr<void> image_owner_;
};

class CMGridViewCell : public CMGridCellFormat {
 public:
  CMGridCellRect rect;
  int cursor = 1;
  int sort = 0;
  int GetBaseRight() const { return rect.base_right; }
  // Stores the text only ('@' texts keep their source here).
  void SetText(std::u16string_view text) { text_ = text; }
  // Stores the text and makes the cell show it: the flag word becomes 0x200.
  void SetStaticText(std::u16string_view text);
  std::u16string GetText() const { return GetTextAttr(text_); }
  const std::u16string& GetStoredText() const { return text_; }
  bool IsStaticText() const { return GetExprFlags() == kStaticTextFlag; }
  int GetCursor() const { return GetCursorAttr(cursor); }

 private:
  std::u16string text_;
};

class CMGridSummaryCell : public CMGridCellFormat {
 public:
  void SetText(std::u16string_view text);
  std::u16string GetText() const { return GetTextAttr(text_); }
  const std::u16string& GetStoredText() const { return text_; }

 private:
  std::u16string text_;
};

class CMGridGroupCell : public CMGridCellFormat {
 public:
  int level = 0;
  void SetText(std::u16string_view text);
  std::u16string GetText() const { return GetTextAttr(text_); }
  // The keyword as written ("bind", "inherit" or a literal), which sub-totals read.
  const std::u16string& GetStoredText() const { return text_; }

 private:
  std::u16string text_ = u"bind";
};
using CMGridGroupList = CMGridList<CMGridGroupCell>;

struct CMGridComboItem {
  std::u16string text;
  std::u16string code;
};

class CMGridEditInfo : public CMGridCellFormat {
 public:
  CMGridEditInfo();

  int type = 0;
  int subtype = 0;
  int limit_length = -1;
  int input_type = 0;
  int ime = 0;
  int decimal = -1;
  int select = 1;
  int show_item_count = 5;
  std::u16string combo_item_text;
  std::u16string lookup_data_id, lookup_code, lookup_text;
  int min = 1;
  int max = 100;
  int bar_side = 0;
  COLORREF bar_text_color;
  COLORREF bar_color;
  HBITMAP checked_picture = nullptr, unchecked_picture = nullptr;
  HBITMAP radio_on_picture = nullptr, radio_off_picture = nullptr;
  CMGridList<CMGridComboItem> combo_items;

  // A literal editable text clears the whole expression flag word.
  void SetEditable(std::u16string_view text);
  const std::u16string& GetStoredEditable() const { return editable_; }
  // False when the stored text, or the value of the text slot's expression, is "false".
  bool IsEditable() const;
  // "none" (letters folded) stores the empty text.
  void SetCheckText(std::u16string_view text);
  void SetRadioText(std::u16string_view text);
  void SetText(std::u16string_view text);
  const std::u16string& GetCheckText() const { return check_text_; }
  const std::u16string& GetRadioText() const { return radio_text_; }
  const std::u16string& GetStoredText() const { return text_; }
  std::u16string GetText() const { return GetTextAttr(text_); }
  // Holds a reference on the dataset; the previous one is released.
  void SetLookupDataSet(IDataSetU* dataset);
  IDataSetU* GetLookupDataSet() const { return lookup_.p; }
  // An in-cell edit (not a pop-up): type edit and subtype not popupfix.
  bool IsInCellEdit() const { return type == 1 && subtype != 2; }

 private:
  std::u16string editable_ = u"true";
  std::u16string check_text_, radio_text_, text_;
  plat::CComPtr<IDataSetU> lookup_;  // a copy takes its own reference
};

struct CMGridColumn;
struct CMGridSuppressEntry {
  std::u16string column_id;
  const CMGridColumn* column = nullptr;  // resolved by the engine
  long column_index = -1;
};
using CMGridSuppressList = CMGridList<CMGridSuppressEntry>;

struct CMGridColumn {
  CMGridHeaderCell header;
  CMGridViewCell view;
  CMGridSummaryCell summary;
  CMGridGroupList groups;
  CMGridSuppressList suppress;
  CMGridEditInfo edit;
  std::u16string xl_cellformat;
  std::u16string ref_column_id;
  std::u16string id;
  int view_flag = 1;
  int tree_flag = 0;
  int index = -1;

  bool IsVisible() const { return view_flag != 0; }
  bool IsTreeColumn() const { return tree_flag != 0; }
  const std::u16string& GetRefColumnID() const { return ref_column_id; }
  const std::u16string& GetXlCellFormat() const { return xl_cellformat; }
};
using CMGridColumnList = CMGridList<CMGridColumn>;

class CMGridIndicator : public CMGridCellFormat {
 public:
  CMGridIndicator();
  int width = -100;  // 0 or less: no indicator column
  int index_number = 0;
};

// The background record owns its picture: replacing or destroying it deletes the bitmap.
class CMGridBackground : public CMGridCellFormat {
 public:
  CMGridBackground();
  ~CMGridBackground() override;
  CMGridBackground(const CMGridBackground&) = delete;
  CMGridBackground& operator=(const CMGridBackground&) = delete;

  int back_image = 0;
  int transparent = 0;
  std::u16string image_path;
  void SetImage(HBITMAP image);
  bool HasBackImage() const { return back_image != 0 && GetImage() != nullptr; }
};

struct CMGridMenuItem {
  int state = 1;  // 1 enabled, 0 disabled
  std::vector<CMGridMenuItem> sub_items;
  std::u16string text;
  long code = 0;
  bool IsSeparator() const;
  size_t GetSubItemCount() const { return sub_items.size(); }
};
using CMGridMenuList = std::vector<CMGridMenuItem>;
